#pragma once
// What the token and mail tests share: a temporary OSTRAK_HOME holding the
// connection file, PGPORT pointing at the fixture's cluster (the file names
// no port), a login role of the test program's own with a password (the
// fixture checks passwords of every role but its superuser), and a handle of
// the test's own on the security stand-in, which keeps it loaded (and its
// record of calls alive) while AuthMail loads and frees it per call.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

#include <openssl/sha.h>

#include "platform/core/DynLibs.h"
#include "platform/core/ExportAbi.h"
#include "support/PgFixture.h"

namespace amtest {

inline const char* kShippedKey = "Wk7rQpL3vNx8HbT2mYc5JdF9gAe4sRu1";

// The test's home: c/OSTRAK/VERSION/CONEXIONES.INI under it.
class TAuthMailHome {
public:
    TAuthMailHome()
    {
        qputenv("OSTRAK_HOME", m_dir.path().toUtf8());
        QDir().mkpath(m_dir.path() + "/c/OSTRAK/VERSION");
        qputenv("PGPORT", QByteArray::number(ostrak::test::pgInfo().port));
        qputenv("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
        qunsetenv("OSTRAK_AUTHMAIL_AES_KEY");
    }
    QString Path() const { return m_dir.path(); }
    QString IniPath() const { return m_dir.path() + "/c/OSTRAK/VERSION/CONEXIONES.INI"; }
    void WriteIni(const QByteArray& text) const
    {
        QFile f(IniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // One section for a PostgreSQL database on the fixture's host.
    static QByteArray Section(const QString& name, const QString& database, const QString& server = QString())
    {
        const QString host = server.isEmpty() ? ostrak::test::pgInfo().host : server;
        return QStringLiteral("[%1]\r\nDriverID=PG\r\nServer=%2\r\nDatabase=%3\r\n\r\n")
            .arg(name, host, database)
            .toUtf8();
    }

private:
    QTemporaryDir m_dir;
};

// A login role named as the suite user (quoted: the name keeps its case),
// with SELECT on the two tables, and the user's GN_USUAR row.
inline void MakeSuiteUser(const QString& code, const QString& password, const QString& mailbox,
                          bool grant = true)
{
    ostrak::test::pgExec(QStringLiteral("DO $$ BEGIN CREATE ROLE \"%1\" LOGIN PASSWORD '%2'; "
                                        "EXCEPTION WHEN duplicate_object THEN "
                                        "ALTER ROLE \"%1\" LOGIN PASSWORD '%2'; END $$")
                             .arg(code, password));
    if (grant)
        ostrak::test::pgExec(QStringLiteral("GRANT SELECT ON GN_POAUT, GN_USUAR TO \"%1\"").arg(code));
    ostrak::test::pgExec(QStringLiteral("DELETE FROM GN_USUAR WHERE COD_USUA = '%1'").arg(code));
    ostrak::test::pgExec(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, USU_MBOX) VALUES ('%1', "
                                        "'USUARIO DE PRUEBA', %2)")
                             .arg(code, mailbox.isNull() ? QStringLiteral("NULL") : "'" + mailbox + "'"));
}

// The test's own handle on a security library (by name, through
// OSTRAK_LIB_PATH as AuthMail finds it).
class TLumHandle {
public:
    explicit TLumHandle(const QString& name = QStringLiteral("LumSecurity"))
        : m_handle(LoadLibrary(name))
    {
    }
    ~TLumHandle()
    {
        if (m_handle)
            FreeLibrary(m_handle);
    }
    HMODULE Handle() const { return m_handle; }

    // The cipher text of clear under key, made by the library itself.
    QString Encrypt(const QString& clear, const QString& key) const
    {
        auto setKey = GetProcAddressAs<void (*)(const char*)>(m_handle, "SetKey");
        auto encrypt = GetProcAddressAs<int (*)(const char*, char**)>(m_handle, "DataEncryptionAes");
        auto freeText = GetProcAddressAs<void (*)(char*)>(m_handle, "LumSecurityFreeString");
        if (!setKey || !encrypt || !freeText)
            return QString();
        setKey(key.toUtf8().constData());
        char* out = nullptr;
        const int rc = encrypt(clear.toUtf8().constData(), &out);
        const QString text = QString::fromUtf8(out ? out : "");
        freeText(out);
        return rc == 0 ? text : QString();
    }
    void SetKey(const QString& key) const
    {
        auto setKey = GetProcAddressAs<void (*)(const char*)>(m_handle, "SetKey");
        if (setKey)
            setKey(key.toUtf8().constData());
    }
    QList<QJsonObject> Calls() const
    {
        auto calls = GetProcAddressAs<char* (*)()>(m_handle, "LumSecurityCalls");
        auto freeText = GetProcAddressAs<void (*)(char*)>(m_handle, "LumSecurityFreeString");
        QList<QJsonObject> list;
        if (!calls || !freeText)
            return list;
        char* text = calls();
        for (const QByteArray& line : QByteArray(text).split('\n'))
            if (!line.isEmpty())
                list.append(QJsonDocument::fromJson(line).object());
        freeText(text);
        return list;
    }
    void ResetCalls() const
    {
        if (auto reset = GetProcAddressAs<void (*)()>(m_handle, "LumSecurityResetCalls"))
            reset();
    }

private:
    HMODULE m_handle;
};

// The fingerprint the stand-in records for a key.
inline QString KeyPrint(const QString& key)
{
    const QByteArray bytes = key.toUtf8();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), digest);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), 8).toHex());
}

}  // namespace amtest
