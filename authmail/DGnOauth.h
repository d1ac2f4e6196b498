#pragma once
// The data module of the token and mail library: one database connection of
// its own, configured per call from the connection file
// "C:\OSTRAK\VERSION\CONEXIONES.INI" (through the path mapper) with the
// user code and password the host hands to the export, and the two queries
// that read a company's OAuth 2.0 parameters (GN_POAUT) and a user's
// mailbox (GN_USUAR). Both queries open through the access-profile hook
// with no profile list, so only its error wrapping acts (the error kind
// stays).
//
// ConsultarParametros fills the library-wide OAuth parameter set for the
// current company code (gSmCodEmpr) and a user, and always disconnects. The
// set is cleared before every read and again when a read fails or finds no
// parameters, so a call never goes on with values read for another company
// or another user. Its outcomes:
//   0  read (a user without a GN_USUAR row gets an empty mailbox);
//   3  the company has no GN_POAUT row, or a table is missing;
//   raises, the class kept and the message replaced, for a refused login
//   ("Error de inicio de sesión del usuario "U". Valide archivo de
//   conexiones por favor."), for any other database-engine error (the same
//   with ". Otros. Valide ..."), and for every other error (the login text).
// Engine messages never reach the caller: they may name the login.
//
// The secret is decrypted in memory only; nothing here writes a log line,
// a password, the client secret or a token anywhere (GenerarLog only makes
// sure the log folder exists and drops its line).

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "data/USDatabase.h"
#include "data/USQuery.h"
#include "platform/core/Exceptions.h"
#include "platform/db/ADConnection.h"

OSTRAK_EXCEPTION(TOstrakException, Exception);

// The connection settings of one section of the connection file, built
// without touching a server. Read(key, default) gives a key of the section.
struct TOauthConexion {
    QString Section;     // the section used (the user's, or "OSTRAK7")
    QString Driver;      // "DriverID" upper-cased
    bool Configured = false;  // false: "Server" or "Database" is missing
    QStringList Params;  // name=value, in the order the connection takes them
};
using TOauthIniRead = std::function<QString(const QString& key, const QString& defaultValue)>;

// The parameter list for a section (sectionExists false: "OSTRAK7" is read
// instead, through the same reader the caller points at it). Raises
// TOstrakException "LMR0010-..." when the driver is missing or holds "ERROR".
TOauthConexion ArmarConexionOauth(const QString& section, const TOauthIniRead& read,
                                  const QString& pStCodUsua, const QString& pStPassWord);
// The data-type map rules of a driver (exact, case-sensitive text).
QList<TADMapRule> ReglasMapeoOauth(const QString& driver);

class TDtmGnOauth {
public:
    TDtmGnOauth();
    ~TDtmGnOauth();
    TDtmGnOauth(const TDtmGnOauth&) = delete;
    TDtmGnOauth& operator=(const TDtmGnOauth&) = delete;

    SDatabase* Database() const { return m_database.get(); }
    SQuery* QryGnPoaut() const { return m_qryGnPoaut.get(); }
    SQuery* QryGnUsuar() const { return m_qryGnUsuar.get(); }

    void AsignarConexion(const QString& pStConex, const QString& pStCodUsua, const QString& pStPassWord);
    void GenerarLog(const QString& pStArchivo, const QString& pStLinea);
    void LimpiarLog(const QString& pStArchivo);

    QString Driver() const { return gStDriver; }

private:
    void AsignarMapRules();

    QString gStDriver;
    bool m_configured = false;
    std::unique_ptr<SDatabase> m_database;
    std::unique_ptr<SQuery> m_qryGnPoaut;
    std::unique_ptr<SQuery> m_qryGnUsuar;
};

// The connection file and the log folder, as the suite names them.
extern const QString kConexionesIni;
extern const QString kCarpetaLogAuthMail;

// The OAuth parameter set (library-wide; see above).
extern qint16 gSmCodEmpr;
extern QString gStUrlToken;
extern QString gStClientID;
extern QString gStSecret;
extern QString gStScope;
extern QString gStApiGraph;
extern QString gStUser;
// The data module of the running export, or null.
extern TDtmGnOauth* gDtmGnOauth;

// Clears (and wipes) the parameter strings.
void LimpiarParametrosOauth();
int ConsultarParametros(const QString& pStCodUsua, const QString& pStPassWord);
