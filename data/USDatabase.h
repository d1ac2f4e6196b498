#pragma once
// SDatabase: the suite's database connection, a TADConnection that carries
// the program name, the user, the user's password, a transaction flag and an
// isolation level for the code that logs or audits on this connection.
// Connecting, parameters, LoginPrompt, DriverName and ExecSQL are the base
// connection's own.
//
// SPassword lives in memory only: it is not a published property, so no
// saved layout or property dump carries it, it has no default, and the
// destructor wipes it.

#include "platform/db/ADConnection.h"

#include <QString>

class SDatabase : public TADConnection {
    Q_OBJECT
    Q_PROPERTY(QString SProgramName READ SProgramName WRITE SetSProgramName)
    Q_PROPERTY(QString SUser READ SUser WRITE SetSUser)
    Q_PROPERTY(bool STransac READ STransac WRITE SetSTransac)
    Q_PROPERTY(int SIsolationLevel READ SIsolationLevel WRITE SetSIsolationLevel)
public:
    explicit SDatabase(TComponent* AOwner = nullptr);
    ~SDatabase() override;

    QString SProgramName() const { return m_programName; }
    void SetSProgramName(const QString& value) { m_programName = value; }
    QString SUser() const { return m_user; }
    void SetSUser(const QString& value) { m_user = value; }
    QString SPassword() const { return m_password; }
    void SetSPassword(const QString& value);
    bool STransac() const { return m_transac; }
    void SetSTransac(bool value) { m_transac = value; }
    int SIsolationLevel() const { return m_isolationLevel; }
    void SetSIsolationLevel(int value) { m_isolationLevel = value; }

private:
    QString m_programName;
    QString m_user;
    QString m_password;
    bool m_transac = false;
    int m_isolationLevel = 0;
};

// Overwrites the characters of a secret before it is dropped.
void WipeSecret(QString& secret);
