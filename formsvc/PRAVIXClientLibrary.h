#pragma once
// TPRAVIXClientObject: the client of the translation and dictionary service,
// one method per operation the suite uses. Each call opens a proxy on URL
// (empty: the development default), makes one request and drops the proxy.
//
// The methods share one convention: pDataOUT and pStError are cleared first;
// the result is the service's result (0 success), and any failure of the
// Exception family on the way (no connection, time-out, an HTTP error, a
// SOAP fault, an answer without its result, an argument that is not the
// array the call needs) gives 1 with the exception's message in pStError.
// Nothing of that family escapes a call.
//
// Especificacion: pDataIN = [language code, program code], both sent as
// text; pDataOUT becomes a one-element array whose element is the JSON
// language text when the service's ExitCode is 0, Empty otherwise (the
// result is then the ExitCode).
// Diccionario and Traducir: pDataIN is sent as it is; pDataOUT is the
// service's output array (empty when it sent none) and pStError its text.

#include <QString>
#include <QVariant>

class TPRAVIXClientObject {
public:
    // Registers the service's wire types (again).
    TPRAVIXClientObject();
    TPRAVIXClientObject(const TPRAVIXClientObject&) = delete;
    TPRAVIXClientObject& operator=(const TPRAVIXClientObject&) = delete;

    QString URL() const { return FURL; }
    void SetURL(const QString& value) { FURL = value; }

    int Especificacion(const QVariant& pDataIN, QVariant& pDataOUT, QString& pStError);
    int Diccionario(const QVariant& pDataIN, QVariant& pDataOUT, QString& pStError);
    int Traducir(const QVariant& pDataIN, QVariant& pDataOUT, QString& pStError);

private:
    QString FURL;
};
