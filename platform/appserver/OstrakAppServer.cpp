/*
 * Answers a client's named calls over a single PostgreSQL connection per server object. Two
 * process-wide lists hold the Generic functions and the provider factories; the constructor builds
 * its providers from the second, so that list must be filled before a server is created. Call and
 * Provider first drop a lost database session, then leave the dispatch to the base class.
 * ProgramLogin writes the session row and keeps its number, which AsignaEmpresa and
 * ActualizarSalidas later use to update that row. Failures mostly return as a code plus text in
 * the arguments, but AsignaEmpresa, which has no argument for a message, raises.
 */
#include "platform/appserver/OstrakAppServer.h"

#include "platform/appserver/ServerProviders.h"

#include "platform/core/Classes.h"
#include "platform/core/Variants.h"
#include "platform/db/ADMetadata.h"

#include <QCryptographicHash>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QPair>
#include <QRandomGenerator>

namespace {

struct TGenericEntry {
    QString Name;
    TOstrakAppServer::TGenericFunction Function;
};
struct TProviderClass {
    QString Name;
    TOstrakAppServer::TProviderFactory Factory;
};

// Declared ahead of its body because the initial list below already refers to it.
int camposTabla(TOstrakAppServer& server, const QVariantList& args, QVariantList& out);

QList<TGenericEntry>& genericFunctions()
{
    // A local static is built on first use, so a registration made during another unit's static
    // initialization still finds the list ready.
    static QList<TGenericEntry> list = {{QStringLiteral("CamposTabla"), camposTabla}};
    return list;
}

// Starts empty: nothing is exported until RegisterProviderClass has been called.
QList<TProviderClass>& providerClasses()
{
    static QList<TProviderClass> list;
    return list;
}

// Generic hands over out with one empty string in it, so an error replaces out[0] while the result
// is appended and lands in out[1].
int camposTabla(TOstrakAppServer& server, const QVariantList& args, QVariantList& out)
{
    const QString table = args.isEmpty() ? QString() : VarToStr(args[0]).trimmed();
    const QStringList names = TADMetadata(server.Connection()).GetFieldNames(table);
    // An empty column list is taken to mean that the table does not exist; a call without
    // arguments ends here too, with an empty name in the message.
    if (names.isEmpty()) {
        out[0] = QStringLiteral("CamposTabla: la tabla '%1' no existe").arg(table);
        return 1;
    }
    QVariantList columns;
    for (const QString& n : names)
        columns << n;
    // The explicit QVariant keeps the names together as one nested array. Streaming the bare list
    // would append its items one by one and spread them over out[1], out[2] and so on.
    out << QVariant(columns);
    return 0;
}

// The elements of an argument that may come as a variant array or, from a
// careless caller, as a single value.
QVariantList elements(const QVariant& v)
{
    if (VarIsArray(v))
        return VarArrayElements(v);
    // An unassigned argument becomes an empty list, which the callers' isEmpty and size checks
    // then catch.
    if (VarIsEmpty(v))
        return {};
    return {v};
}

// Gives exactly nine flags. Types D and A have fixed sets and ignore the stored text; for other
// types it is padded with N or cut, so "SSN" becomes "SSNNNNNNN" and a tenth character is dropped.
QString flagsFor(const QString& type, const QString& stored)
{
    if (type == QLatin1String("D"))
        return QStringLiteral("SSSSSSSSS");
    if (type == QLatin1String("A"))
        return QStringLiteral("NNNSSNNNN");
    return stored.isEmpty() ? QStringLiteral("NNNNNNNNN") : stored.leftJustified(9, QLatin1Char('N'), true);
}

// PBKDF2 with HMAC-SHA-256 (RFC 8018), one block: the 32 bytes the stored
// hashes carry.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt);
    // The block number, 1, as four big-endian bytes after the salt, as PBKDF2 requires.
    mac.addData(QByteArray::fromHex("00000001"));
    QByteArray u = mac.result();
    QByteArray t = u;
    // Starts at 1 because the MAC above already counts as the first iteration. Each further round
    // feeds the previous MAC back in and folds the result into t by XOR; reset clears the message
    // but keeps the key.
    for (int i = 1; i < iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int k = 0; k < t.size(); ++k)
            t[k] = char(t[k] ^ u[k]);
    }
    return t;
}

// Applies to new hashes only. Verification takes the count from the stored value, so changing this
// leaves existing passwords usable.
constexpr int kPasswordIterations = 10000;
const QString kPasswordScheme = QStringLiteral("pbkdf2-sha256");

}  // namespace

QString HashClaveUsuario(const QString& clave)
{
    QByteArray salt(16, Qt::Uninitialized);
    // Fills the uninitialized buffer from the operating system's random source, one value from 0
    // to 255 per byte.
    for (char& c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    const QByteArray hash = pbkdf2Sha256(clave.toUtf8(), salt, kPasswordIterations);
    // Neither the scheme name nor base64 contains '$', so splitting on it later gives back exactly
    // these four parts.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kPasswordScheme)
        .arg(kPasswordIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool VerificarClaveUsuario(const QString& clave, const QString& guardada)
{
    const QStringList parts = guardada.trimmed().split(QLatin1Char('$'));
    // An empty stored value splits into a single part, so a user without a hash is refused here.
    if (parts.size() != 4 || parts[0] != kPasswordScheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The upper limit bounds how much work one stored value can demand.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // The length must be 32, the size of the computed hash, because the loop below indexes both
    // arrays with the same counter.
    if (salt.isEmpty() || expected.size() != 32)
        return false;
    const QByteArray got = pbkdf2Sha256(clave.toUtf8(), salt, iterations);
    // Compare every byte, so the time taken says nothing of where they differ.
    char diff = 0;
    for (int i = 0; i < got.size(); ++i)
        diff = char(diff | (got[i] ^ expected[i]));
    return diff == 0;
}

// Fills in the connection parameters, then registers the methods, then the providers. The
// factories receive this object half-way through its construction, so the connection and settings
// they may ask for have to be in place by then.
TOstrakAppServer::TOstrakAppServer(const TAppServerSettings& settings)
    : m_settings(settings), m_connection(std::make_unique<TADConnection>())
{
    TStrings* p = m_connection->Params();
    p->SetValue(QStringLiteral("Server"), settings.Server);
    // Zero, the default in the settings, leaves the port parameter unset.
    if (settings.Port > 0)
        p->SetValue(QStringLiteral("Port"), QString::number(settings.Port));
    p->SetValue(QStringLiteral("Database"), settings.Database);
    p->SetValue(QStringLiteral("User_Name"), settings.UserName);
    p->SetValue(QStringLiteral("Password"), settings.Password);

    // The methods index args without checking its size, so the count given here must cover the
    // highest index used: ProgramLogin writes args[2] and therefore needs 3.
    RegisterMethod(QStringLiteral("BuscarFechaServidor"), 0,
                   [this](QVariantList& a) { return BuscarFechaServidor(a); });
    RegisterMethod(QStringLiteral("EjecutarSQL"), 3, [this](QVariantList& a) { return EjecutarSQL(a); });
    RegisterMethod(QStringLiteral("ProgramLogin"), 3, [this](QVariantList& a) { return ProgramLogin(a); });
    RegisterMethod(QStringLiteral("Set_Appserver"), 2, [this](QVariantList& a) { return Set_Appserver(a); });
    RegisterMethod(QStringLiteral("Generic"), 2, [this](QVariantList& a) { return Generic(a); });
    RegisterMethod(QStringLiteral("AsignaEmpresa"), 1, [this](QVariantList& a) { return AsignaEmpresa(a); });
    RegisterMethod(QStringLiteral("DiviPol"), 3, [this](QVariantList& a) { return DiviPol(a); });
    RegisterMethod(QStringLiteral("ActualizarSalidas"), 1,
                   [this](QVariantList& a) { return ActualizarSalidas(a); });

    for (const TProviderClass& c : providerClasses()) {
        if (!m_settings.OmitProviders.contains(c.Name, Qt::CaseInsensitive))
            RegisterProvider(c.Name, c.Factory(*this));
    }
}

TOstrakAppServer::~TOstrakAppServer() = default;

// Login, exit stamp and BuscarFechaServidor all take their time from here rather than from the
// database, so a clock given in the settings governs them together.
TDateTime TOstrakAppServer::ServerNow() const
{
    return m_settings.Clock ? QDateTimeToDateTime(m_settings.Clock()) : Now();
}

// Registering a name again, in whatever case, replaces the function instead of adding a second
// entry, so names stay unique in the list.
void TOstrakAppServer::RegisterGenericFunction(const QString& name, TGenericFunction function)
{
    for (TGenericEntry& e : genericFunctions()) {
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0) {
            e.Function = std::move(function);
            return;
        }
    }
    genericFunctions().append({name, std::move(function)});
}

// Replaces by name as above, which is what lets RegisterServerProviders run more than once.
// Servers already built keep the providers they made.
void TOstrakAppServer::RegisterProviderClass(const QString& name, TProviderFactory factory)
{
    for (TProviderClass& c : providerClasses()) {
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0) {
            c.Factory = std::move(factory);
            return;
        }
    }
    providerClasses().append({name, std::move(factory)});
}

void TOstrakAppServer::reviveSession()
{
    if (m_connection->SessionLost())
        m_connection->Close();
}

// The check comes before the dispatch only. A session that breaks while the method runs is not
// retried here; the next call closes it.
QVariant TOstrakAppServer::Call(const QString& method, QVariantList& args)
{
    reviveSession();
    return TAppServerObject::Call(method, args);
}

// Checks when the provider is fetched, not on later calls made through the returned reference.
IProvider& TOstrakAppServer::Provider(const QString& name)
{
    reviveSession();
    return TAppServerObject::Provider(name);
}

// ---- methods ----

QVariant TOstrakAppServer::BuscarFechaServidor(QVariantList&)
{
    return VarFromDateTime(ServerNow());
}

QVariant TOstrakAppServer::EjecutarSQL(QVariantList& args)
{
    // A plain string is accepted as well: it becomes a list of one, a statement without values.
    const QVariantList params = elements(args[0]);
    if (params.isEmpty() || VarToStr(params[0]).trimmed().isEmpty()) {
        args[2] = QStringLiteral("EjecutarSQL: no llegó la sentencia SQL");
        return 1;
    }
    try {
        // The elements after the statement are its parameter values. An Exception turns into
        // result 1 with its text instead of reaching the client as a raised error.
        m_connection->ExecSQL(VarToStr(params[0]), params.mid(1));
    } catch (const Exception& e) {
        args[2] = e.Message();
        return 1;
    }
    args[2] = QString();
    return 0;
}

// Checks user, password and company in that order, then reads the permissions and inserts the
// session row. The members change only after the insert has succeeded, so a refused login leaves
// the previous session of this object as it was.
QVariant TOstrakAppServer::ProgramLogin(QVariantList& args)
{
    const QVariantList in = elements(args[0]);
    if (in.size() < 8) {
        args[2] =
            QStringLiteral("ProgramLogin: se esperaban 8 valores de entrada y llegaron %1").arg(in.size());
        return 1;
    }
    const QString user = VarToStr(in[1]).trimmed().toUpper();
    const QString password = VarToStr(in[2]);
    // No company given counts as 0, which passes the access check below without a matching row.
    const int company = VarIsEmptyOrNull(in[4]) ? 0 : VarToInt(in[4]);
    const QString program = VarToStr(in[5]).trimmed();
    const QString address = VarToStr(in[6]).trimmed();
    const QString protocol = VarToStr(in[7]).trimmed();

    TADConnection& db = *m_connection;
    const TADRowSet users = db.OpenSQL(
        QStringLiteral("SELECT TIP_USUA, EST_USUA, PAS_HASH FROM GN_USUAR WHERE COD_USUA = :COD_USUA"), {user});
    if (users.Rows.isEmpty()) {
        args[2] = QStringLiteral("El usuario %1 no existe").arg(user);
        return 1;
    }
    // A password given must be the user's; none at all leaves the session to
    // the suite's menu (answer 2).
    if (!password.isEmpty() && !VerificarClaveUsuario(password, VarToStr(users.Rows[0][2]))) {
        args[2] = QStringLiteral("La clave del usuario %1 no es válida").arg(user);
        return 1;
    }
    QString type = VarToStr(users.Rows[0][0]).trimmed().toUpper();
    if (type != QLatin1String("D") && type != QLatin1String("A"))
        type = QStringLiteral("C");
    // Any state other than "A", an empty one included, marks the user as blocked. The login still
    // goes on and reports it in the answer.
    const bool blocked = VarToStr(users.Rows[0][1]).trimmed().toUpper() != QLatin1String("A");

    // Type D is offered every company, the others only those linked to them in GN_UEMPR.
    const TADRowSet companies =
        type == QLatin1String("D")
            ? db.OpenSQL(QStringLiteral("SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ORDER BY COD_EMPR"))
            : db.OpenSQL(QStringLiteral("SELECT E.COD_EMPR, E.NOM_EMPR FROM GN_UEMPR U "
                                        "JOIN GN_EMPRE E ON E.COD_EMPR = U.COD_EMPR "
                                        "WHERE U.COD_USUA = :COD_USUA ORDER BY E.COD_EMPR"),
                         {user});
    TStringList codes;
    TStringList names;
    bool companyAllowed = company == 0;
    for (const QVariantList& row : companies.Rows) {
        // Codes and names are added in step, so the same position in both lists means the same
        // company.
        codes.Add(VarToStr(row[0]));
        names.Add(VarToStr(row[1]).trimmed());
        if (VarToInt(row[0]) == company)
            companyAllowed = true;
    }
    if (!companyAllowed) {
        args[2] = QStringLiteral("El usuario %1 no tiene acceso a la empresa %2").arg(user).arg(company);
        return 1;
    }

    const QVariant stored = db.ExecSQLScalar(
        QStringLiteral("SELECT PER_FLAG FROM AS_PERMI WHERE COD_USUA = :COD_USUA AND COD_EMPR = :COD_EMPR "
                       "AND upper(COD_PROG) = upper(:COD_PROG)"),
        {user, company, program});
    // Company 3, type C and stored flags "SSN" give "3CSSNNNNNNN". The company number varies in
    // width, so the letter and flags are always the last ten characters.
    const QString permissions = QString::number(company) + type + flagsFor(type, VarToStr(stored).trimmed());

    // Read once, so the entry time in the session row and the one in the answer are the same.
    const TDateTime now = ServerNow();
    // RETURNING hands back the new row's number from the insert itself. SES_SERV takes the address
    // kept by Set_Appserver, so that call has to come before the login for it to be recorded.
    const QVariant session = db.ExecSQLScalar(
        QStringLiteral(
            "INSERT INTO AS_SESIO (COD_USUA, COD_EMPR, COD_PROG, SES_IPDI, SES_PROT, SES_SERV, FEC_ENTR) "
            "VALUES (:COD_USUA, :COD_EMPR, :COD_PROG, :SES_IPDI, :SES_PROT, :SES_SERV, :FEC_ENTR) "
            "RETURNING SES_IDEN"),
        {user, company, program, address, protocol, m_address, VarFromDateTime(now)});

    m_sessionId = VarToInt64(session);
    m_userCode = user;
    m_company = company;
    m_program = program;

    // Clients read these by position, so the order and the number of elements must not change.
    const QVariantList out = {
        QStringLiteral("PG"),
        db.Params()->Values(QStringLiteral("Database")),
        db.Params()->Values(QStringLiteral("Server")),
        blocked ? QStringLiteral("El usuario %1 está inactivo").arg(user) : QString(),
        blocked,
        false,
        !companies.Rows.isEmpty(),
        codes.CommaText(),
        names.CommaText(),
        db.ServerVersion(),
        VarFromDateTime(now),
        permissions,
        int(m_sessionId),
        QStringLiteral("dd/mm/yyyy"),
        1,
        false,
    };
    args[1] = QVariant(out);
    args[2] = QString();
    return password.isEmpty() ? 2 : 0;
}

QVariant TOstrakAppServer::Set_Appserver(QVariantList& args)
{
    m_protocol = VarToStr(args[0]).trimmed();
    m_address = VarToStr(args[1]).trimmed();
    return {};
}

QVariant TOstrakAppServer::Generic(QVariantList& args)
{
    const QVariantList in = elements(args[0]);
    // Starts with the empty error text, so a function that succeeds only has to append its
    // results.
    QVariantList out = {QString()};
    const QString name = in.isEmpty() ? QString() : VarToStr(in[0]).trimmed();
    TGenericFunction function;
    // Takes a copy of the function, so the call does not depend on the list staying unchanged
    // while it runs.
    for (const TGenericEntry& e : genericFunctions())
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0)
            function = e.Function;
    int result = 1;
    if (!function) {
        out[0] = QStringLiteral("Generic: la función '%1' no existe en el servidor").arg(name);
    } else {
        try {
            result = function(*this, in.mid(1), out);
        } catch (const Exception& e) {
            // Replaces the whole list, discarding results the function had added before it failed.
            out = {e.Message()};
            result = 1;
        }
    }
    args[1] = QVariant(out);
    return result;
}

QVariant TOstrakAppServer::AsignaEmpresa(QVariantList& args)
{
    const QVariantList in = elements(args[0]);
    if (in.isEmpty())
        throw EOleError(QStringLiteral("AsignaEmpresa: no llegó la empresa"));
    const int company = VarToInt(in[0]);
    // 0 stands for every company.
    if (company != 0 && VarIsNull(m_connection->ExecSQLScalar(
            QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE WHERE COD_EMPR = :COD_EMPR"), {company})))
        throw EOleError(QStringLiteral("La empresa %1 no existe").arg(company));
    m_company = company;
    // Before a login there is no session row to update, and the company is kept in this object
    // alone.
    if (m_sessionId != 0)
        m_connection->ExecSQL(
            QStringLiteral("UPDATE AS_SESIO SET COD_EMPR = :COD_EMPR WHERE SES_IDEN = :SES_IDEN"),
            {company, m_sessionId});
    return {};
}

QVariant TOstrakAppServer::DiviPol(QVariantList& args)
{
    const QVariantList in = elements(args[0]);
    int codes[4] = {0, 0, 0, 0};
    // Codes that are absent or null count as 0, and elements past the fourth are ignored.
    for (int i = 0; i < 4 && i < in.size(); ++i)
        codes[i] = VarIsEmptyOrNull(in[i]) ? 0 : VarToInt(in[i]);

    QVariantList out = {QString(), QString(), QString(), QString()};
    QString missing;
    if (codes[0] != 0) {
        const QVariant country = m_connection->ExecSQLScalar(
            QStringLiteral("SELECT NOM_PAIS FROM GN_PAISE WHERE COD_PAIS = :COD_PAIS"), {codes[0]});
        if (VarIsNull(country))
            missing = QStringLiteral("el país %1").arg(codes[0]);
        out[0] = VarToStr(country);
    }
    // Department, municipality and locality rows carry zeros in the codes
    // below their own level.
    const char* const levels[] = {"el departamento", "el municipio", "la localidad"};
    // Stops at the first code that names nothing, so the message reports the highest level that
    // failed. A zero code skips its level and leaves that name empty.
    for (int level = 1; level < 4 && missing.isEmpty(); ++level) {
        if (codes[level] == 0)
            continue;
        // For codes 1, 5, 3, 2 the keys are 1-5-0-0 for the department, 1-5-3-0 for the
        // municipality and 1-5-3-2 for the locality.
        QVariantList key = {codes[0], codes[1], 0, 0};
        for (int i = 2; i <= level; ++i)
            key[i] = codes[i];
        const QVariant name = m_connection->ExecSQLScalar(
            QStringLiteral(
                "SELECT NOM_MPIO FROM GN_DIVIP WHERE COD_PAIS = :COD_PAIS AND COD_DPTO = :COD_DPTO "
                "AND COD_MPIO = :COD_MPIO AND COD_LOCA = :COD_LOCA"),
            key);
        if (VarIsNull(name))
            missing = QStringLiteral("%1 %2-%3-%4-%5")
                          .arg(QString::fromLatin1(levels[level - 1]))
                          .arg(codes[0])
                          .arg(codes[1])
                          .arg(key[2].toInt())
                          .arg(key[3].toInt());
        out[level] = VarToStr(name);
    }
    // On a miss only the message is written; the names already found are not returned.
    if (!missing.isEmpty()) {
        args[2] = QStringLiteral("No existe %1 en la división política").arg(missing);
        return 1;
    }
    args[1] = QVariant(out);
    args[2] = QString();
    return 0;
}

QVariant TOstrakAppServer::ActualizarSalidas(QVariantList& args)
{
    if (m_sessionId == 0)
        return {};
    // The row is stamped only when the program named is the one recorded at login, ignoring case.
    // Another name changes no row and raises nothing; COALESCE lets a null program match an empty
    // one.
    m_connection->ExecSQL(
        QStringLiteral("UPDATE AS_SESIO SET FEC_SALI = :FEC_SALI WHERE SES_IDEN = :SES_IDEN "
                       "AND upper(COALESCE(COD_PROG, '')) = upper(:COD_PROG)"),
        {VarFromDateTime(ServerNow()), m_sessionId, VarToStr(args[0]).trimmed()});
    return {};
}

void RegisterOstrakAppServer(const TAppServerSettings& settings)
{
    // The server always offers its ad-hoc providers; registering them again is harmless.
    RegisterServerProviders();
    // The lambda holds its own copy of the settings and every server copies them again, so
    // SetClock on one server does not affect the others.
    RegisterComServer(OstrakAppServerProgID, OstrakAppServerCLSID,
                      [settings] { return std::make_shared<TOstrakAppServer>(settings); });
}
