/*
 * Loads one company's OAuth settings and one user's mailbox from the database into global strings.
 * ConsultarParametros drives the work: it empties the strings, lets the module in gDtmGnOauth
 * connect through AsignarConexion, runs the two queries, decrypts the secret and disconnects. The
 * caller must have set gSmCodEmpr and gDtmGnOauth beforehand. ArmarConexionOauth and
 * ReglasMapeoOauth are pure steps that turn connection settings into lists, so they work without a
 * server.
 */
#include "authmail/DGnOauth.h"

#include "authmail/Ostrak.AesCrypt.h"
#include "platform/core/IniFiles.h"
#include "platform/core/WinPaths.h"
#include "sqlrewrite/Ostrak.PacdaQuery.h"

const QString kConexionesIni = QStringLiteral("C:\\OSTRAK\\VERSION\\CONEXIONES.INI");
const QString kCarpetaLogAuthMail = QStringLiteral("C:\\ostrak\\ggen\\wrk\\AuthMail\\EnviarMail\\");

qint16 gSmCodEmpr = 0;
QString gStUrlToken;
QString gStClientID;
QString gStSecret;
QString gStScope;
QString gStApiGraph;
QString gStUser;
TDtmGnOauth* gDtmGnOauth = nullptr;

namespace {

// The library's strings go when it is unloaded, the secret wiped first.
struct TOauthParamsFinalizer {
    // Objects of one source file are destroyed in reverse order of definition, so this object must
    // stay below the strings: its destructor then still finds them alive.
    ~TOauthParamsFinalizer() { LimpiarParametrosOauth(); }
} g_oauthParamsFinalizer;

bool OauthIsOracle(const QString& driver)
{
    // The comparison is exact because ArmarConexionOauth has already upper-cased the driver.
    return driver == QLatin1String("ORA") || driver == QLatin1String("ORACLE");
}

QString OauthLoginText(const QString& user, bool otros)
{
    return QStringLiteral("Error de inicio de sesión del usuario \"") + user +
           (otros ? QStringLiteral("\". Otros. Valide archivo de conexiones por favor.")
                  : QStringLiteral("\". Valide archivo de conexiones por favor."));
}

// A rule given without bounds carries -1 in all four limits, as every MSSQL and PG rule does.
TADMapRule OauthRule(TADDataType from, TADDataType to, int precMin = -1, int precMax = -1, int scaleMin = -1,
                     int scaleMax = -1)
{
    TADMapRule r;
    r.SourceDataType = from;
    r.TargetDataType = to;
    r.PrecMin = precMin;
    r.PrecMax = precMax;
    r.ScaleMin = scaleMin;
    r.ScaleMax = scaleMax;
    return r;
}

}  // namespace

TOauthConexion ArmarConexionOauth(const QString& section, const TOauthIniRead& read,
                                  const QString& pStCodUsua, const QString& pStPassWord)
{
    TOauthConexion c;
    c.Section = section;
    c.Params << QStringLiteral("Conexion=") + section;
    c.Driver = read(QStringLiteral("DriverID"), QStringLiteral("ERROR")).toUpper();
    // "ERROR" is both the default for a missing key and a forbidden part of the name: a driver
    // "error1" becomes "ERROR1" and raises too.
    if (c.Driver.contains(QLatin1String("ERROR")))
        throw TOstrakException(QStringLiteral("LMR0010-Base de Datos no localizada en archivo de Configuración"));
    // Oracle needs no "Server" key. Its server text stays empty and passes the test below, so only
    // a missing "Database" can leave an Oracle section unconfigured.
    const bool oracle = OauthIsOracle(c.Driver);
    const QString server = oracle ? QString() : read(QStringLiteral("Server"), QStringLiteral("error"));
    const QString database = read(QStringLiteral("Database"), QStringLiteral("error"));
    // Only the exact lower-case "error" marks a missing key. For section VENTAS the result then
    // holds the driver and the single parameter "Conexion=VENTAS", with Configured still false.
    if (server == QLatin1String("error") || database == QLatin1String("error"))
        return c;
    c.Params << QStringLiteral("DriverID=") + c.Driver << QStringLiteral("MetaCurSchema=*")
             << QStringLiteral("MetaDefSchema=*");
    if (!oracle)
        c.Params << QStringLiteral("MetaCaseIns=True") << QStringLiteral("MetaCurCatalog=*")
                 << QStringLiteral("MetaDefCatalog=*") << QStringLiteral("Server=") + server
                 << QStringLiteral("MARS=Yes");
    c.Params << QStringLiteral("Database=") + database << QStringLiteral("User_Name=") + pStCodUsua
             << QStringLiteral("Password=") + pStPassWord << QStringLiteral("ApplicationName=AuthMail.dll");
    c.Configured = true;
    return c;
}

QList<TADMapRule> ReglasMapeoOauth(const QString& driver)
{
    if (driver == QLatin1String("MSSQL"))
        return {OauthRule(dtBCD, dtDouble), OauthRule(dtFmtBCD, dtDouble), OauthRule(dtCurrency, dtDouble),
                OauthRule(dtDateTimeStamp, dtDateTime), OauthRule(dtWideString, dtAnsiString)};
    // The number ranges overlap: a BCD column of precision 8 and scale 0 fits the dtInt32 range
    // and also the wider dtDouble one, while precision 12 with scale 2 fits only dtDouble.
    if (driver == QLatin1String("ORA"))
        return {OauthRule(dtBCD, dtInt16, 4, 5, 0, 0), OauthRule(dtBCD, dtInt32, 6, 10, 0, 0),
                OauthRule(dtBCD, dtDouble, 1, 30, 0, 20),  OauthRule(dtFmtBCD, dtDouble),
                OauthRule(dtWideHMemo, dtMemo),            OauthRule(dtWideString, dtAnsiString)};
    if (driver == QLatin1String("PG"))
        return {OauthRule(dtDateTimeStamp, dtDateTime), OauthRule(dtBCD, dtDouble), OauthRule(dtFmtBCD, dtDouble),
                OauthRule(dtWideString, dtAnsiString)};
    return {};
}

TDtmGnOauth::TDtmGnOauth()
    : m_database(std::make_unique<SDatabase>()),
      m_qryGnPoaut(std::make_unique<SQuery>()),
      m_qryGnUsuar(std::make_unique<SQuery>())
{
    m_database->SetName(QStringLiteral("Database"));
    m_database->SetLoginPrompt(false);
    m_database->SetSTransac(false);
    m_database->SetSIsolationLevel(0);
    m_database->FormatOptions().OwnMapRules = true;
    // A connection that AsignarConexion left without parameters must not
    // fall back on the client library's defaults (the local socket, the
    // system user): opening it fails.
    m_database->BeforeConnect = [this](TComponent*) {
        // The flag is read at each connection attempt, not when the handler is installed, so this
        // one handler follows every later AsignarConexion.
        if (!m_configured)
            throw EDatabaseError(QStringLiteral("The connection has no parameters: the connection file "
                                                "names no server or no database"));
    };

    struct QueryDef {
        SQuery* query;
        const char* name;
        QStringList lines;
    };
    const QueryDef defs[] = {
        {m_qryGnPoaut.get(), "QryGnPoaut",
         {QStringLiteral("SELECT COD_EMPR, TIP_TENT, URL_TOKE, CLI_ENID,"), QStringLiteral("SEC_RETO, SCO_PESV, END_MAIL"),
          QStringLiteral("FROM GN_POAUT"), QStringLiteral("WHERE COD_EMPR = :PSM_COD_EMPR")}},
        {m_qryGnUsuar.get(), "QryGnUsuar",
         {QStringLiteral("SELECT COD_USUA, NOM_USUA, USU_MBOX, USU_EMAI"), QStringLiteral("FROM GN_USUAR"),
          QStringLiteral("WHERE COD_USUA = :PST_COD_USUA")}},
    };
    for (const QueryDef& d : defs) {
        d.query->SetName(QString::fromLatin1(d.name));
        d.query->SetConnection(m_database.get());
        d.query->SetCompany(0);
        d.query->SetDebugMode(false);
        d.query->SetSLogSQL(false);
        d.query->SQL()->SetText(d.lines.join(QLatin1Char('\n')));
        UsePacdaFilter(*d.query);
    }
    // The parameters belong to the SQL text assigned in the loop, so their types are set after it.
    m_qryGnPoaut->ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetDataType(ftSmallint);
    m_qryGnUsuar->ParamByName(QStringLiteral("PST_COD_USUA"))->SetDataType(ftString);
}

TDtmGnOauth::~TDtmGnOauth()
{
    // The queries point to the database and go first. The handler captures this object, so it is
    // removed before the database is destroyed.
    m_qryGnPoaut.reset();
    m_qryGnUsuar.reset();
    m_database->BeforeConnect = nullptr;
    m_database.reset();
}

void TDtmGnOauth::AsignarConexion(const QString& pStConex, const QString& pStCodUsua, const QString& pStPassWord)
{
    // The old connection is closed and the flag lowered before anything can fail. If a step below
    // throws or returns early, the module stays unconfigured and keeps nothing of the previous
    // user's login.
    m_database->Close();
    m_configured = false;
    m_database->FormatOptions().MapRules.clear();
    m_database->Params()->Clear();

    TIniFile ini(kConexionesIni);
    // The fallback changes the section, not the login: user ANA without a section [ANA] connects
    // with the settings of [OSTRAK7], still as ANA.
    const QString section = ini.SectionExists(pStConex) ? pStConex : QStringLiteral("OSTRAK7");
    const TOauthConexion c = ArmarConexionOauth(
        section, [&](const QString& key, const QString& def) { return ini.ReadString(section, key, def); },
        pStCodUsua, pStPassWord);
    gStDriver = c.Driver;
    // Nothing is raised here; a later attempt to open the connection meets the BeforeConnect
    // check.
    if (!c.Configured)
        return;
    m_database->Params()->SetText(c.Params.join(QLatin1Char('\n')));
    AsignarMapRules();
    // The flag must be raised before Open, or BeforeConnect would refuse the connection.
    m_configured = true;
    m_database->Open();
}

void TDtmGnOauth::AsignarMapRules()
{
    m_database->FormatOptions().OwnMapRules = true;
    m_database->FormatOptions().MapRules = ReglasMapeoOauth(gStDriver);
}

void TDtmGnOauth::GenerarLog(const QString& pStArchivo, const QString& pStLinea)
{
    Q_UNUSED(pStArchivo);
    Q_UNUSED(pStLinea);
    // ConsultarParametros calls this inside its try block, where a folder error would otherwise be
    // reported as a failed login.
    try {
        ForceDirectories(kCarpetaLogAuthMail);
    } catch (...) {
    }
}

void TDtmGnOauth::LimpiarLog(const QString& pStArchivo)
{
    // Unlike in GenerarLog, an exception raised here reaches the caller.
    ForceDirectories(kCarpetaLogAuthMail);
    const QString file = kCarpetaLogAuthMail + pStArchivo;
    if (FileExists(file))
        DeleteFile(file);
}

void LimpiarParametrosOauth()
{
    // The wipe has to come first, because clear() only lets go of the buffer and does not
    // overwrite its characters. gSmCodEmpr is left alone: it is the input of the next read.
    WipeSecret(gStSecret);
    gStSecret.clear();
    gStUrlToken.clear();
    gStClientID.clear();
    gStScope.clear();
    gStApiGraph.clear();
    gStUser.clear();
}

int ConsultarParametros(const QString& pStCodUsua, const QString& pStPassWord)
{
    // Clearing comes before the check for a module, so even that early exception leaves an empty
    // set.
    LimpiarParametrosOauth();
    TDtmGnOauth* dtm = gDtmGnOauth;
    if (!dtm)
        throw TOstrakException(QStringLiteral("No data module is running"));
    int result = 0;
    // Close errors are swallowed because this also runs inside the handlers below, where a new
    // exception would replace the one being reported.
    auto disconnect = [dtm] {
        try {
            dtm->QryGnPoaut()->Close();
            dtm->QryGnUsuar()->Close();
            dtm->Database()->Close();
        } catch (...) {
        }
    };
    try {
        dtm->GenerarLog(QStringLiteral("ConsultarParametros.txt"), QStringLiteral("Inicio"));
        dtm->AsignarConexion(pStCodUsua, pStCodUsua, pStPassWord);
        SQuery* poaut = dtm->QryGnPoaut();
        poaut->Close();
        poaut->ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(gSmCodEmpr);
        poaut->Open();
        if (poaut->IsEmpty()) {
            // The code is kept in a variable instead of returned here, so this path also reaches
            // the common disconnect at the end.
            result = 3;
        } else {
            gStUrlToken = poaut->FieldByName(QStringLiteral("URL_TOKE"))->AsString();
            gStClientID = poaut->FieldByName(QStringLiteral("CLI_ENID"))->AsString();
            // A failed decryption goes to the handlers below, which also clear the address and
            // client id already stored above.
            gStSecret = TZAESCrypt::Decode(poaut->FieldByName(QStringLiteral("SEC_RETO"))->AsString(), QString());
            gStScope = poaut->FieldByName(QStringLiteral("SCO_PESV"))->AsString();
            gStApiGraph = poaut->FieldByName(QStringLiteral("END_MAIL"))->AsString();
            SQuery* usuar = dtm->QryGnUsuar();
            usuar->Close();
            usuar->ParamByName(QStringLiteral("PST_COD_USUA"))->SetAsString(pStCodUsua);
            usuar->Open();
            gStUser = usuar->IsEmpty() ? QString() : usuar->FieldByName(QStringLiteral("USU_MBOX"))->AsString();
        }
    } catch (const EADDBEngineException& e) {
        // The engine class has to be caught ahead of the general Exception handler, since only
        // here is the error kind at hand.
        disconnect();
        LimpiarParametrosOauth();
        // This covers both queries: when GN_USUAR is the missing table, the company's values read
        // before it are dropped and the result is still 3.
        if (e.Kind() == ekObjNotExists)
            return 3;
        // A refused password gives the plain login text; any other kind, such as a lost server,
        // adds "Otros."
        RaiseWithMessage(e, OauthLoginText(pStCodUsua, e.Kind() != ekUserPwdInvalid));
    } catch (const Exception& e) {
        disconnect();
        LimpiarParametrosOauth();
        // The LMR0010 error of ArmarConexionOauth also ends here: its class survives, its text is
        // replaced by the login text.
        RaiseWithMessage(e, OauthLoginText(pStCodUsua, false));
    } catch (const std::exception& e) {
        disconnect();
        LimpiarParametrosOauth();
        throw TOstrakException(OauthLoginText(pStCodUsua, false));
    }
    // Only a completed read or an empty GN_POAUT result gets this far; each handler above has
    // disconnected for itself.
    disconnect();
    if (result == 3)
        LimpiarParametrosOauth();
    return result;
}
