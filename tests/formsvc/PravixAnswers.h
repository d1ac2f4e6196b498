#pragma once
// Answers of the translation service as its framework writes them, for the
// loopback peer, and a reader of the requests it receives.
#include <QByteArray>
#include <QString>

#include <memory>

#include "platform/net/SoapReader.h"
#include "support/NetPeers.h"

namespace pravix_test {

inline QByteArray Escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

inline QByteArray Envelope(const QByteArray& body)
{
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" + body +
           "</s:Body></s:Envelope>";
}

// The answer of GetEspecificactionByLenguage.
inline QByteArray Especificacion(int exitCode, const QString& text)
{
    return Envelope(
        "<GetEspecificactionByLenguageResponse xmlns=\"http://tempuri.org/\">"
        "<GetEspecificactionByLenguageResult "
        "xmlns:a=\"http://schemas.datacontract.org/2004/07/Lumeria.Pravix.Common\" "
        "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<a:Especification>" +
        Escaped(text) + "</a:Especification><a:ExitCode>" + QByteArray::number(exitCode) +
        "</a:ExitCode></GetEspecificactionByLenguageResult></GetEspecificactionByLenguageResponse>");
}

inline QByteArray Fault(const QString& text)
{
    return Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring xml:lang=\"es-CO\">" +
                    Escaped(text) + "</faultstring></s:Fault>");
}

inline TPeerAnswer FaultAnswer(const QString& text)
{
    TPeerAnswer a;
    a.Status = 500;
    a.Body = Fault(text);
    return a;
}

// The body's first element of a request the peer received.
struct TReceived {
    std::unique_ptr<TSoapDocument> Doc;
    const TSoapNode* Wrapper = nullptr;
};

inline TReceived Read(const TPeerRequest& request)
{
    TReceived r;
    r.Doc = std::make_unique<TSoapDocument>(request.Body, request.Body);
    const TSoapNode* body = r.Doc->Root() ? r.Doc->Root()->Child(QStringLiteral("Body")) : nullptr;
    r.Wrapper = body ? body->FirstChild() : nullptr;
    return r;
}

}  // namespace pravix_test
