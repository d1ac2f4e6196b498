#pragma once
// SOAP 1.1 calls over HTTP.
//
// TSoapClient posts an envelope to its address, either as one text/xml
// message or as MTOM/XOP (multipart/related), with the SOAP action quoted in
// the SOAPAction header, and reads the answer into a TSoapResponse. The
// answer may be plain XML or multipart/related with XOP parts; bytes read the
// same either way.
//
// Raises ENetError: a Fault (with HTTP 500 or 200) as kind Fault whose message
// is the faultstring; any other status outside 2xx, or an answer that is not a
// SOAP envelope, as kind Protocol with the status and the start of the body;
// transport failures with their own kinds. A call ends after the plain
// total time-out of its settings, or after the transfer time-out when it is
// sent as MTOM or the caller says it moves a file (TNetCall::Transfer).

#include <QString>

#include <memory>
#include <optional>

#include "platform/net/HttpClient.h"
#include "platform/net/SoapEnvelope.h"
#include "platform/net/SoapReader.h"

enum class TSoapEncoding { Inline, Mtom };

class TSoapResponse {
public:
    // Reads an HTTP answer; raises as the class comment says.
    static TSoapResponse FromHttp(const THttpResponse& http);

    int Status() const { return m_status; }
    const TSoapNode* Envelope() const { return m_doc->Root(); }
    // The first element under Body (the operation's response wrapper).
    const TSoapNode* Result() const;
    // The header element of that local name, nullptr when absent.
    const TSoapNode* Header(const QString& localName) const;

    // The same, with the body taken in by a stream (finished) when given.
    static TSoapResponse FromAnswer(const THttpResponse& http, const TSoapAnswerStream* stream);

private:
    int m_status = 0;
    std::shared_ptr<TSoapDocument> m_doc;
};

class TSoapClient {
public:
    explicit TSoapClient(const QString& url = QString(), const TNetSettings& settings = DefaultNetSettings());

    QString Url() const { return m_url; }
    void SetUrl(const QString& url) { m_url = url; }
    const TNetSettings& Settings() const { return m_http.Settings(); }
    void SetSettings(const TNetSettings& settings) { m_http.SetSettings(settings); }

    TSoapResponse Call(const QString& soapAction, const TSoapEnvelope& envelope,
                       TSoapEncoding encoding = TSoapEncoding::Inline,
                       const std::optional<TNetSettings>& settings = std::nullopt,
                       TNetCall call = TNetCall::Plain);

private:
    QString m_url;
    THttpClient m_http;
};
