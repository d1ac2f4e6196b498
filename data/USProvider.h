#pragma once
// SProvider: the suite's dataset provider, a TDataSetProvider over one
// TADConnection that is also a component, with the audit settings a screen
// stores on it (audit setting text, program name, client IP and machine, log
// host, database, user and password) and GenerarAuditoria, a published hook
// of the after-update-record shape that does nothing. Reading, executing and
// resolving are the base provider's own.
//
// SPasswordDataBaseLog lives in memory only: it is not a published property,
// has no default and is wiped when the provider goes.

#include "platform/appserver/DataSetProvider.h"
#include "platform/core/Component.h"

#include <QString>

class SProvider : public TComponent, public TDataSetProvider {
    Q_OBJECT
    Q_PROPERTY(QString SAuditoria READ SAuditoria WRITE SetSAuditoria)
    Q_PROPERTY(QString SProgramName READ SProgramName WRITE SetSProgramName)
    Q_PROPERTY(QString SIPcliente READ SIPcliente WRITE SetSIPcliente)
    Q_PROPERTY(QString SMaquinaCliente READ SMaquinaCliente WRITE SetSMaquinaCliente)
    Q_PROPERTY(QString SHostNameLog READ SHostNameLog WRITE SetSHostNameLog)
    Q_PROPERTY(QString SDataBaseLog READ SDataBaseLog WRITE SetSDataBaseLog)
    Q_PROPERTY(QString SUserDataBaseLog READ SUserDataBaseLog WRITE SetSUserDataBaseLog)
public:
    // The platform's provider resolves on a connection, so it takes one.
    explicit SProvider(TADConnection& connection, TComponent* AOwner = nullptr);
    ~SProvider() override;

    QString SAuditoria() const { return m_auditoria; }
    void SetSAuditoria(const QString& value) { m_auditoria = value; }
    QString SProgramName() const { return m_programName; }
    void SetSProgramName(const QString& value) { m_programName = value; }
    QString SIPcliente() const { return m_ipCliente; }
    void SetSIPcliente(const QString& value) { m_ipCliente = value; }
    QString SMaquinaCliente() const { return m_maquinaCliente; }
    void SetSMaquinaCliente(const QString& value) { m_maquinaCliente = value; }
    QString SHostNameLog() const { return m_hostNameLog; }
    void SetSHostNameLog(const QString& value) { m_hostNameLog = value; }
    QString SDataBaseLog() const { return m_dataBaseLog; }
    void SetSDataBaseLog(const QString& value) { m_dataBaseLog = value; }
    QString SUserDataBaseLog() const { return m_userDataBaseLog; }
    void SetSUserDataBaseLog(const QString& value) { m_userDataBaseLog = value; }
    QString SPasswordDataBaseLog() const { return m_passwordDataBaseLog; }
    void SetSPasswordDataBaseLog(const QString& value);

    // Shaped for AfterUpdateRecord; the suite audits elsewhere.
    void GenerarAuditoria(TDataSetProvider* Sender, const TProviderUpdateRecord& Record);

private:
    QString m_auditoria;
    QString m_programName;
    QString m_ipCliente;
    QString m_maquinaCliente;
    QString m_hostNameLog;
    QString m_dataBaseLog;
    QString m_userDataBaseLog;
    QString m_passwordDataBaseLog;
};
