#pragma once
// TOstrakAppServer: the local application server that stands in for the
// suite's own. It is registered in the COM class registry under the ProgID
// "OstrakServer.AppServer" and the class identifier
// {5E0B8C71-3A2F-4D9E-B6C4-1F7A2D93E8B5}; every client connection
// (TDCOMConnection) creates one server object, which owns one TADConnection
// to PostgreSQL (opened on first use) and the session of the client.
//
// Where it connects: the TAppServerSettings given to RegisterOstrakAppServer
// (server, port, database, user, password). Its clock is the local clock
// unless the settings (or SetClock) give one, so that tests can fix "now".
// A database session that broke (the server restarted, the backend was
// ended) is dropped at the next method call or provider request, and that
// call opens a new one; the client's session state above (user, company,
// program) lives in the server object and carries over.
//
// Late-bound methods (arguments by reference, as the client sends them):
//   BuscarFechaServidor()                      -> the clock's date-time (varDate)
//   EjecutarSQL(Params, Data, Message)         -> 0, or 1 with the server's text
//       Params[0] is one statement with :NAME parameters, Params[1..] the
//       values of its distinct names in order of first appearance, always
//       bound, never spliced; a text with a second statement is refused and
//       nothing of it runs. Data is left as sent.
//   ProgramLogin(In, Out, Error)               -> 0 logged in, 2 logged in
//       without a password (the suite's menu must vouch for the session),
//       1 refused with the reason in Error. The user must exist in GN_USUAR;
//       a password given (In[2]) must match the user's salted hash in
//       PAS_HASH (HashClaveUsuario's form; a user without one has no
//       password that logs in);
//       one whose EST_USUA is not "A" is logged in as blocked (Out[4] true,
//       Out[3] the reason). Out holds the sixteen elements the clients read;
//       the permission string is the company code, the user-type letter and
//       nine flags from AS_PERMI (type "D" has every right, "A" consults and
//       reports, a user type the clients do not know counts as "C"). The
//       session is written to AS_SESIO; its number is Out[12].
//   Set_Appserver(Protocol, Address)            -> remembered for the session
//   AsignaEmpresa(Company)                      -> sets the session's company;
//       an unknown company raises; 0 stands for every company
//   DiviPol(In, Out, Message)                   -> 0 with Out = names of the
//       country, department, municipality and locality of the codes in In
//       (0 gives ""), or 1 with the message when a code names nothing
//   ActualizarSalidas(Program)                  -> stamps the session's exit
//   Generic(In, Out)                            -> In[0] names a function,
//       In[1..] its arguments; 0 with Out[0] "" and the results in Out[1..],
//       or 1 with the error text in Out[0] (unknown functions included).
//       Built in: "CamposTabla" [table] -> Out[1] = array of column names.
//
// Extension: other units add Generic functions and providers by name with
// RegisterGenericFunction and RegisterProviderClass (at start-up, before
// clients connect); every server object created afterwards has them.

#include "platform/appserver/AppServer.h"
#include "platform/appserver/Provider.h"
#include "platform/core/DateUtils.h"
#include "platform/db/ADConnection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

inline const QString OstrakAppServerProgID = QStringLiteral("OstrakServer.AppServer");
inline const QString OstrakAppServerCLSID = QStringLiteral("{5E0B8C71-3A2F-4D9E-B6C4-1F7A2D93E8B5}");

using TServerClock = std::function<QDateTime()>;

struct TAppServerSettings {
    QString Server;
    int Port = 0;
    QString Database;
    QString UserName;
    QString Password;
    // Null: the local clock.
    TServerClock Clock;
    // Providers this server does not export (names without case).
    QStringList OmitProviders;
};

class TOstrakAppServer : public TAppServerObject {
public:
    // Returns 0 or 1; writes Out as the Generic contract says (Out[0] is
    // the error text; results from Out[1]).
    using TGenericFunction =
        std::function<int(TOstrakAppServer& server, const QVariantList& args, QVariantList& out)>;
    using TProviderFactory = std::function<std::shared_ptr<IProvider>(TOstrakAppServer& server)>;

    explicit TOstrakAppServer(const TAppServerSettings& settings);
    ~TOstrakAppServer() override;

    TADConnection& Connection() { return *m_connection; }
    const TAppServerSettings& Settings() const { return m_settings; }

    void SetClock(TServerClock clock) { m_settings.Clock = std::move(clock); }
    TDateTime ServerNow() const;

    // The session, as the login and the later calls left it.
    qint64 SessionID() const { return m_sessionId; }
    QString UserCode() const { return m_userCode; }
    int Company() const { return m_company; }
    QString Program() const { return m_program; }
    QString Protocol() const { return m_protocol; }
    QString Address() const { return m_address; }

    static void RegisterGenericFunction(const QString& name, TGenericFunction function);
    static void RegisterProviderClass(const QString& name, TProviderFactory factory);

    QVariant Call(const QString& method, QVariantList& args) override;
    using TAppServerObject::Call;
    IProvider& Provider(const QString& name) override;

private:
    // Drops a broken database session so the call at hand opens a new one.
    void reviveSession();
    QVariant BuscarFechaServidor(QVariantList& args);
    QVariant EjecutarSQL(QVariantList& args);
    QVariant ProgramLogin(QVariantList& args);
    QVariant Set_Appserver(QVariantList& args);
    QVariant Generic(QVariantList& args);
    QVariant AsignaEmpresa(QVariantList& args);
    QVariant DiviPol(QVariantList& args);
    QVariant ActualizarSalidas(QVariantList& args);

    TAppServerSettings m_settings;
    std::unique_ptr<TADConnection> m_connection;
    qint64 m_sessionId = 0;
    QString m_userCode;
    int m_company = 0;
    QString m_program;
    QString m_protocol;
    QString m_address;
};

// Registers (or re-registers with new settings) the local server under its
// ProgID and class identifier.
void RegisterOstrakAppServer(const TAppServerSettings& settings);

// A stored password: "pbkdf2-sha256$<iterations>$<salt>$<hash>" (base64),
// PBKDF2-HMAC-SHA-256 over the UTF-8 text with a fresh random salt.
QString HashClaveUsuario(const QString& clave);
// True when clave is the password stored; false for a malformed value.
bool VerificarClaveUsuario(const QString& clave, const QString& guardada);
