// The local application server over the fixture's database, reached the way
// the forms reach it: a TDCOMConnection by ProgID and late-bound calls.
#include <gtest/gtest.h>

#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/core/Variants.h"
#include "support/PgFixture.h"

using namespace ostrak::test;

namespace {

// Each test drives the application server through late-bound calls and then mostly looks in the
// database for what the calls did. SetUp registers the server class with the fixture's settings,
// opens a connection that creates one server object, and remakes or empties the tables the tests
// write to. The helpers ejecutar, login and generic pack arguments into by-reference arrays and
// unpack what the server wrote back. The server's clock is pinned to kNow, so dates compare
// exactly. Functions and provider classes registered inside a test reach only servers made later,
// so those tests open a connection of their own.
const QDateTime kNow(QDate(2025, 7, 14), QTime(9, 30, 5), Qt::UTC);

// SetUp leaves GN_USUAR and GN_EMPRE as they are: the tests count on users such as ADMIN and
// NOMINA and on companies 1 to 3 being there already.
class OstrakAppServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        TAppServerSettings settings;
        settings.Server = info.host;
        settings.Port = info.port;
        settings.Database = info.database;
        settings.UserName = info.user;
        // A fixed clock lets the login time, the server date and the exit time of a session be
        // compared to the second.
        settings.Clock = [] { return kNow; };
        // Registration has to come before Open, because opening creates the server object from the
        // registered class and its settings.
        RegisterOstrakAppServer(settings);
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();
        server = conn.AppServer();
        // Dropping first removes rows left by an earlier test or a broken run, which would
        // otherwise make CREATE TABLE fail; IF EXISTS covers the very first run.
        pgExec("DROP TABLE IF EXISTS T_SRV");
        pgExec("DROP TABLE IF EXISTS X");
        pgExec("CREATE TABLE T_SRV (ID integer PRIMARY KEY, NAME varchar(60), STAMP timestamp)");
        // X exists to be named in DROP TABLE texts: as long as it is still in the catalogue, that
        // text was not executed.
        pgExec("CREATE TABLE X (ID integer)");
        pgExec("DELETE FROM AS_SESIO");
        pgExec("DELETE FROM AS_PERMI");
        // With no rows here ADMIN still gets companies 1, 2 and 3 at login, while NOMINA needs the
        // row that its test inserts.
        pgExec("DELETE FROM GN_UEMPR");
    }

    // EjecutarSQL as the clients call it: [SQL, values...], an empty data
    // array and a message, all by reference.
    int ejecutar(const QVariantList& params, QString* message = nullptr)
    {
        // QVariant(params) keeps the list together as one array argument; the server sees three
        // arguments however many values the statement takes.
        QVariantList args = {QVariant(params), QVariant(QVariantList()), QString()};
        const int rc = VarToInt(server->Call("EjecutarSQL", args));
        // The text is read from args after the call, since the server writes into the list itself.
        if (message)
            *message = VarToStr(args[2]);
        return rc;
    }

    // Returns the server's code: 0 for a login, 1 for a refusal, 2 when no password was given.
    // Both out and error are replaced on each call, so they can be reused between logins.
    int login(const QVariantList& in, QVariantList& out, QString& error)
    {
        QVariantList args = {QVariant(in), QVariant(QVariantList()), QString()};
        const int rc = VarToInt(server->Call("ProgramLogin", args));
        out = VarArrayElements(args[1]);
        error = VarToStr(args[2]);
        return rc;
    }

    // Generic has no separate message argument. The error text comes first in the answer, empty on
    // success, and the results follow from out[1] on.
    int generic(const QVariantList& in, QVariantList& out)
    {
        QVariantList args = {QVariant(in), QVariant(QVariantList())};
        const int rc = VarToInt(server->Call("Generic", args));
        out = VarArrayElements(args[1]);
        return rc;
    }

    TDCOMConnection conn;
    // Handed out by conn and not released here; the tests keep conn open for as long as they use
    // it.
    IAppServer* server = nullptr;
};

TEST_F(OstrakAppServerTest, ConnectsByClassIdentifierToo)
{
    TDCOMConnection byId;
    // The identifier alone is enough: the ProgID is looked up in the registration that SetUp made.
    byId.SetServerGUID(OstrakAppServerCLSID);
    EXPECT_EQ(byId.ServerName(), OstrakAppServerProgID);
    byId.Open();
    EXPECT_TRUE(byId.AppServer()->HasMethod("ProgramLogin"));
}

TEST_F(OstrakAppServerTest, TheServerDateIsItsClock)
{
    const QVariant now = server->Call("BuscarFechaServidor");
    EXPECT_EQ(VarType(now), varDate);
    // The date is compared as a number of days with a fraction, which works with a tolerance this
    // small because the clock does not move.
    EXPECT_DOUBLE_EQ(VarToDouble(now), EncodeDateTime(2025, 7, 14, 9, 30, 5, 0));
}

TEST_F(OstrakAppServerTest, EjecutarSqlStoresValuesLiterally)
{
    // Starting from "old" proves that success writes an empty message instead of leaving the
    // argument untouched.
    QString message = "old";
    // The quote would end a literal if the value were pasted into the statement, so the stored
    // name must match it character for character.
    const QString evil = "O'Neil; DROP TABLE X";
    EXPECT_EQ(ejecutar({"INSERT INTO T_SRV (ID, NAME, STAMP) VALUES (:ID, :NAME, :STAMP)", 1, evil,
                        QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58))},
                       &message),
              0);
    EXPECT_EQ(message, "");
    EXPECT_EQ(pgScalar("SELECT NAME FROM T_SRV WHERE ID = 1").toString(), evil);
    // Two seconds before midnight on a leap day: even a small shift forward would change the date.
    // Formatting in the server keeps client-side conversion out of the comparison.
    EXPECT_EQ(pgScalar("SELECT to_char(STAMP, 'YYYY-MM-DD HH24:MI:SS') FROM T_SRV").toString(),
              "2024-02-29 23:59:58");
    // PostgreSQL folds the unquoted name X to lower case, so the catalogue holds it as x.
    EXPECT_EQ(pgScalar("SELECT count(*) FROM pg_class WHERE relname = 'x'").toInt(), 1);
}

TEST_F(OstrakAppServerTest, EjecutarSqlTakesOneValuePerDistinctNameInOrderOfFirstAppearance)
{
    // The statement has three markers but two names, so two values are enough: 5 fills both :ID
    // places and "cinco" fills :NAME, giving "cinco/5".
    EXPECT_EQ(ejecutar({"INSERT INTO T_SRV (ID, NAME) VALUES (:ID, :NAME || '/' || :ID)", 5, "cinco"}), 0);
    EXPECT_EQ(pgScalar("SELECT NAME FROM T_SRV WHERE ID = 5").toString(), "cinco/5");
}

TEST_F(OstrakAppServerTest, EjecutarSqlRefusesASecondStatementAndRunsNothing)
{
    QString message;
    // The value fits the first statement, so nothing but the second one can be the reason for the
    // refusal. The empty T_SRV shows that the first did not run either.
    EXPECT_EQ(ejecutar({"INSERT INTO T_SRV (ID) VALUES (:ID); DROP TABLE X", 1}, &message), 1);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(pgScalar("SELECT count(*) FROM T_SRV").toInt(), 0);
    EXPECT_EQ(pgScalar("SELECT count(*) FROM pg_class WHERE relname = 'x'").toInt(), 1);
}

TEST_F(OstrakAppServerTest, EjecutarSqlReportsTheServersText)
{
    struct Case {
        QVariantList params;
        const char* text;
    };
    // This row gives the first case its duplicate key. It must also survive the third case, a
    // DELETE whose value is missing, so the count at the end stays 1.
    pgExec("INSERT INTO T_SRV (ID) VALUES (1)");
    // The cases are a key already taken, a table that does not exist, a parameter without a value,
    // and an empty array with no statement in it.
    const Case cases[] = {
        {{"INSERT INTO T_SRV (ID) VALUES (:ID)", 1}, "duplicate key"},
        {{"DELETE FROM NO_SUCH_TABLE"}, "does not exist"},
        {{"DELETE FROM T_SRV WHERE ID = :ID"}, "parameter"},
        {{}, "SQL"},
    };
    for (const Case& c : cases) {
        QString message;
        EXPECT_EQ(ejecutar(c.params, &message), 1);
        EXPECT_TRUE(message.contains(c.text)) << message.toStdString();
    }
    EXPECT_EQ(pgScalar("SELECT count(*) FROM T_SRV").toInt(), 1);
}

TEST_F(OstrakAppServerTest, GenericCamposTablaListsTheColumns)
{
    QVariantList out;
    EXPECT_EQ(generic({"CamposTabla", "GN_USUAR"}, out), 0);
    // ASSERT stops the test here, because the lines below index into out and would run past its
    // end.
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(VarToStr(out[0]), "");
    const QVariantList names = VarArrayElements(out[1]);
    // The column names arrive as an array nested in the answer. Only the first two are compared,
    // so further columns may be added to the table.
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(VarToStr(names[0]), "COD_USUA");
    EXPECT_EQ(VarToStr(names[1]), "NOM_USUA");

    EXPECT_EQ(generic({"CamposTabla", "NO_SUCH_TABLE"}, out), 1);
    EXPECT_TRUE(VarToStr(out[0]).contains("NO_SUCH_TABLE"));
}

TEST_F(OstrakAppServerTest, GenericAnswersUnknownFunctionsWithAnErrorText)
{
    QVariantList out;
    // An unknown function is answered with code 1 and a single element, the text, where an unknown
    // method of the server raises an exception.
    EXPECT_EQ(generic({"NoExiste", 1}, out), 1);
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(VarToStr(out[0]).contains("NoExiste"));

    // The function is added to the class, not to one object, and the test does not take it out
    // again.
    TOstrakAppServer::RegisterGenericFunction("Suma",
                                              [](TOstrakAppServer&, const QVariantList& a, QVariantList& o) {
                                                  // The name is already stripped from a: for {"suma",
                                                  // 2, 3} the function gets 2 and 3 and appends 5, and
                                                  // the server puts the empty error text in front. The
                                                  // lower-case name shows that lookup ignores case.
                                                  o << VarToInt(a[0]) + VarToInt(a[1]);
                                                  return 0;
                                              });
    TDCOMConnection fresh;
    fresh.SetServerName(OstrakAppServerProgID);
    QVariantList args = {QVariant(QVariantList{"suma", 2, 3}), QVariant(QVariantList())};
    EXPECT_EQ(VarToInt(fresh.GetServer()->Call("Generic", args)), 0);
    EXPECT_EQ(VarArrayElements(args[1]), QVariantList({QString(), 5}));
}

// A provider class registered by another unit is part of every server made
// afterwards, and works on that server's session.
class TCompanyProvider : public IProvider {
public:
    // Holds a plain reference, so the provider must not be used after the server it was made for
    // is gone.
    explicit TCompanyProvider(TOstrakAppServer& server) : m_server(server) {}
    TDataPacket GetRecords(const QString&, const TParams&, int) override
    {
        TDataPacket packet;
        TDataPacketField field;
        field.Name = "COD_EMPR";
        field.DataType = ftInteger;
        packet.Fields << field;
        // The company is read at each request, not in the constructor, so a later AsignaEmpresa is
        // reflected in the row.
        packet.Rows.push_back(TDataPacketRow{{QVariant(m_server.Company())}});
        return packet;
    }
    // The test only reads, so the rest of the interface answers with empty defaults.
    TApplyResult ApplyUpdates(const QString&, const TParams&, const TDataPacket&, int) override { return {}; }
    int Execute(const QString&, const TParams&) override { return 0; }
    void GetParams(const QString&, TParams&) override {}

private:
    TOstrakAppServer& m_server;
};

TEST_F(OstrakAppServerTest, RegisteredProviderClassesAreReachedByName)
{
    TOstrakAppServer::RegisterProviderClass(
        "DtsPEmpresaSesion", [](TOstrakAppServer& s) { return std::make_shared<TCompanyProvider>(s); });
    TDCOMConnection fresh;
    fresh.SetServerName(OstrakAppServerProgID);
    IAppServer* s = fresh.GetServer();
    EXPECT_TRUE(s->GetProviderNames().contains("DtsPEmpresaSesion"));
    // AsignaEmpresa takes one argument that is itself an array, hence the list inside a list. It
    // runs before GetRecords because the provider reports the company set at that moment.
    QVariantList company = {QVariant(QVariantList{2})};
    s->Call("AsignaEmpresa", company);
    TParams none;
    const TDataPacket packet = s->Provider("dtspempresasesion").GetRecords("", none);
    ASSERT_EQ(packet.Rows.size(), 1u);
    EXPECT_EQ(packet.Rows[0].Values[0].toInt(), 2);
}

TEST_F(OstrakAppServerTest, OffersItsAdHocProvidersWithoutFurtherSetUp)
{
    const QStringList names = server->GetProviderNames();
    EXPECT_TRUE(names.contains("DtsPTemporal", Qt::CaseInsensitive));
    EXPECT_TRUE(names.contains("DtsPExiste", Qt::CaseInsensitive));
    TParams none;
    const TDataPacket packet =
        server->Provider("DtsPExiste").GetRecords("SELECT COUNT(*) AS EXISTE FROM GN_EMPRE", none);
    ASSERT_EQ(packet.Rows.size(), 1u);
    // The three companies are the ones ADMIN is offered at login.
    EXPECT_EQ(packet.Rows[0].Values[0].toInt(), 3);
}

TEST_F(OstrakAppServerTest, AnUnknownMethodRaises)
{
    QVariantList args;
    EXPECT_THROW(server->Call("BorrarTodo", args), EOleError);
}

TEST_F(OstrakAppServerTest, ProgramLoginFillsTheSessionArray)
{
    QVariantList out;
    QString error;
    ASSERT_EQ(login({"ALIAS", "admin", "ostrak-admin", "D", 1, "NMPROG01", "10.0.0.7", "DCOM"}, out, error), 0)
        << error.toStdString();
    // The checks below index up to out[15], so a shorter array has to stop the test here.
    ASSERT_EQ(out.size(), 16);
    EXPECT_EQ(VarToStr(out[0]), "PG");
    EXPECT_EQ(VarToStr(out[1]), pgInfo().database);
    EXPECT_EQ(VarToStr(out[2]), pgInfo().host);
    EXPECT_EQ(VarToStr(out[3]), "");
    EXPECT_FALSE(VarToBool(out[4]));
    EXPECT_TRUE(VarToBool(out[6]));
    // Codes and names are parallel lists in the same order: the second code, 2, belongs to the
    // second quoted name.
    EXPECT_EQ(VarToStr(out[7]), "1,2,3");
    EXPECT_EQ(VarToStr(out[8]),
              "\"OSTRAK DEMOSTRACION S.A.S.\",\"SERVICIOS ANDINOS LTDA.\",\"INDUSTRIAS DEL PACIFICO S.A.\"");
    EXPECT_FALSE(VarToStr(out[9]).isEmpty());
    EXPECT_DOUBLE_EQ(VarToDouble(out[10]), QDateTimeToDateTime(kNow));
    // The company, the letter passed in as the fourth input value, then nine flags: 1, D and
    // SSSSSSSSS. ADMIN has every flag although AS_PERMI was emptied in SetUp.
    EXPECT_EQ(VarToStr(out[11]), "1DSSSSSSSSS");
    EXPECT_GT(VarToInt(out[12]), 0);
    EXPECT_EQ(VarToStr(out[13]), "dd/mm/yyyy");
    EXPECT_EQ(VarToInt(out[14]), 1);
    EXPECT_FALSE(VarToBool(out[15]));
    // out[12] is the key of the row the login wrote to AS_SESIO, which keeps the program and the
    // address that were passed in.
    EXPECT_EQ(pgScalar("SELECT COD_PROG || '@' || SES_IPDI FROM AS_SESIO WHERE SES_IDEN = " +
                       QString::number(VarToInt(out[12])))
                  .toString(),
              "NMPROG01@10.0.0.7");
}

TEST_F(OstrakAppServerTest, ProgramLoginChecksTheUserAndTheCompany)
{
    // The state 'I' is what makes this user come back as blocked in out[4].
    pgExec("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, TIP_USUA, EST_USUA, PAS_HASH) VALUES ('BLOQ', "
           "'BLOQUEADO', 'U', 'I', '" +
           HashClaveUsuario("x") + "')");
    // Both users are given company 2 and no other, which is why NOMINA is turned away from company
    // 1.
    pgExec("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('NOMINA', 2), ('BLOQ', 2)");
    pgExec(
        "INSERT INTO AS_PERMI (COD_USUA, COD_EMPR, COD_PROG, PER_FLAG) VALUES ('NOMINA', 2, 'NMPROG01', "
        "'SSNSSNNSN')");
    struct Case {
        const char* user;
        const char* password;
        int company;
        int result;
        const char* permissions;  // out[11] when logged in
        bool blocked;
        const char* error;  // part of the error text when refused
    };
    // Results 0 and 2 both fill the session array, 1 brings just an error text. BLOQ logs in with
    // code 0 but is flagged as blocked, and without a row in AS_PERMI gets nine N. NOMINA's nine
    // letters are those of PER_FLAG, after the 2 and the C.
    const Case cases[] = {
        {"NOMINA", "ostrak-nomina", 2, 0, "2CSSNSSNNSN", false, ""},
        {"nomina", "", 2, 2, "2CSSNSSNNSN", false, ""},  // no password: the menu must vouch
        {"NOMINA", "ostrak-nomina", 1, 1, "", false, "empresa 1"},
        {"BLOQ", "x", 2, 0, "2CNNNNNNNNN", true, ""},
        {"NADIE", "x", 1, 1, "", false, "NADIE"},
        // A password given must be the user's own.
        {"NOMINA", "x", 2, 1, "", false, "clave del usuario NOMINA"},
        {"NOMINA", "ostrak-admin", 2, 1, "", false, "clave"},
        {"NOMINA", "OSTRAK-NOMINA", 2, 1, "", false, "clave"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + std::to_string(c.company));
        QVariantList out;
        QString error;
        EXPECT_EQ(login({"ALIAS", c.user, c.password, "C", c.company, "NMPROG01", "", "DCOM"}, out, error),
                  c.result);
        if (c.result == 1) {
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
            continue;
        }
        EXPECT_EQ(VarToStr(out[11]), c.permissions);
        EXPECT_EQ(VarToBool(out[4]), c.blocked);
        EXPECT_EQ(VarToStr(out[7]), "2");
        EXPECT_EQ(VarToStr(out[8]), "\"SERVICIOS ANDINOS LTDA.\"");
    }
}

TEST_F(OstrakAppServerTest, SessionCallsKeepTheSession)
{
    // The address is given before the login and is found again in SES_SERV of the session row.
    QVariantList setArgs = {"SOCKET", "srv01:211"};
    server->Call("Set_Appserver", setArgs);
    QVariantList out;
    QString error;
    ASSERT_EQ(login({"ALIAS", "ADMIN", "ostrak-admin", "D", 1, "NMPROG01", "10.0.0.7", "SOCKET"}, out, error), 0);
    const QString session = QString::number(VarToInt(out[12]));

    QVariantList company = {QVariant(QVariantList{3})};
    server->Call("AsignaEmpresa", company);
    // The session was opened for company 1, so 3 shows that the row was updated along with the
    // server's own state.
    EXPECT_EQ(pgScalar("SELECT COD_EMPR FROM AS_SESIO WHERE SES_IDEN = " + session).toInt(), 3);
    QVariantList unknown = {QVariant(QVariantList{99})};
    EXPECT_THROW(server->Call("AsignaEmpresa", unknown), EOleError);

    QVariantList program = {"NMPROG01"};
    // Stamps the exit time on the session row from the server's clock, so FEC_SALI equals kNow.
    server->Call("ActualizarSalidas", program);
    EXPECT_EQ(pgScalar("SELECT to_char(FEC_SALI, 'YYYY-MM-DD HH24:MI:SS') || ' ' || SES_SERV FROM AS_SESIO "
                       "WHERE SES_IDEN = " +
                       session)
                  .toString(),
              "2025-07-14 09:30:05 srv01:211");
}

TEST_F(OstrakAppServerTest, DiviPolNamesEachLevel)
{
    struct Case {
        QVariantList codes;
        int result;
        QStringList names;
    };
    // Codes run from the country downwards. A level given as 0 or Null gets an empty name, while a
    // code that is not found, such as 77 below 1 and 5, fails the whole call.
    const Case cases[] = {
        {{1, 5, 1, 1}, 0, {"COLOMBIA", "ANTIOQUIA", "MEDELLIN", "SAN ANTONIO DE PRADO"}},
        {{1, 5, 1, Null()}, 0, {"COLOMBIA", "ANTIOQUIA", "MEDELLIN", ""}},
        {{2, 0, 0, 0}, 0, {"VENEZUELA", "", "", ""}},
        {{1, 5, 77, 0}, 1, {}},
        {{9, 0, 0, 0}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((VarToStr(c.codes[0]) + "-" + VarToStr(c.codes[2])).toStdString());
        QVariantList args = {QVariant(c.codes), QVariant(QVariantList()), QString()};
        EXPECT_EQ(VarToInt(server->Call("DiviPol", args)), c.result);
        if (c.result != 0) {
            EXPECT_FALSE(VarToStr(args[2]).isEmpty());
            continue;
        }
        QStringList names;
        for (const QVariant& v : VarArrayElements(args[1]))
            names << VarToStr(v);
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace

TEST(UserPasswordHash, FreshSaltEveryTimeAndOnlyTheSamePasswordMatches)
{
    // The same password is hashed twice to show that the salt differs; the ñ brings in a character
    // outside ASCII.
    const QString a = HashClaveUsuario(QStringLiteral("clave ñ"));
    const QString b = HashClaveUsuario(QStringLiteral("clave ñ"));
    EXPECT_NE(a, b);
    // The stored text has four parts parted by dollar signs: scheme, rounds, salt and hash.
    EXPECT_TRUE(a.startsWith("pbkdf2-sha256$10000$"));
    EXPECT_FALSE(a.contains("clave"));
    struct Case {
        QString clave;
        QString guardada;
        bool ok;
    };
    // PBKDF2-HMAC-SHA-256 of "passwd" with the salt "salt", one round, as
    // Python's hashlib.pbkdf2_hmac gives it.
    const QString rfc = QStringLiteral("pbkdf2-sha256$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=");
    // The number of rounds is taken from the stored text: the one-round value matches, and
    // changing its 1 to 2 breaks the match. Cutting a after its third part leaves no hash to
    // compare with. Damaged or foreign values must give false.
    const Case cases[] = {
        {"clave ñ", a, true},
        {"clave ñ", b, true},
        {"clave n", a, false},
        {"", a, false},
        {"passwd", rfc, true},
        {"passwd", QString(rfc).replace("$1$", "$2$"), false},
        {"clave ñ", "", false},
        {"clave ñ", "clave ñ", false},  // a value in clear is no hash
        {"clave ñ", QString(a).replace("pbkdf2-sha256", "md5"), false},
        {"clave ñ", a.section('$', 0, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clave.toStdString() + " / " + c.guardada.toStdString());
        EXPECT_EQ(VerificarClaveUsuario(c.clave, c.guardada), c.ok);
    }
}

TEST_F(OstrakAppServerTest, DemoUsersLogInWithTheirPasswordsOnly)
{
    // In this LIKE pattern the dollar sign is an ordinary character and the percent sign matches
    // the rest of the hash.
    EXPECT_EQ(pgScalar("SELECT count(*) FROM GN_USUAR WHERE PAS_HASH LIKE 'pbkdf2-sha256$%' AND COD_USUA IN "
                       "('ADMIN', 'NOMINA')")
                  .toInt(),
              2);
    QVariantList out;
    QString error;
    EXPECT_EQ(login({"ALIAS", "ADMIN", "ostrak-admin", "D", 1, "P", "", "DCOM"}, out, error), 0);
    // This is a valid password, but of another user, so the check has to be made against ADMIN's
    // own hash.
    EXPECT_EQ(login({"ALIAS", "ADMIN", "ostrak-nomina", "D", 1, "P", "", "DCOM"}, out, error), 1);
    EXPECT_EQ(error, "La clave del usuario ADMIN no es válida");
    // An empty password is not a wrong one: it gives 2, leaving the caller to decide.
    EXPECT_EQ(login({"ALIAS", "ADMIN", "", "D", 1, "P", "", "DCOM"}, out, error), 2);
}
