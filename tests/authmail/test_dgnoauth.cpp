// The token and mail library's data module: the connection settings built
// from the connection file (every driver branch, without a server), the
// parameter read against the real PostgreSQL fixture with a role that must
// give its password, every row of its failure table, the client secret
// decrypted through the security stand-in, the setting of the default key,
// and that a failed read leaves nothing of an earlier one behind.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

#include "authmail/DGnOauth.h"
#include "authmail/Ostrak.AesCrypt.h"
#include "formsvc/UCliAncestro.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"
#include "AuthMailTestSupport.h"

using namespace amtest;
using ostrak::test::pgExec;
using ostrak::test::pgInfo;

namespace {

// This one name is the login role, the section of the connection file and the COD_USUA of the
// GN_USUAR row. The two expected texts below and some SQL statements spell it out literally, so a
// new name has to be changed there too.
const QString kUser = QStringLiteral("AMDGN1");
const QString kPassword = QStringLiteral("clave-dgn-1");
const QString kLoginText =
    QStringLiteral("Error de inicio de sesión del usuario \"AMDGN1\". Valide archivo de conexiones por favor.");
// Expected when the engine reports a kind such as ekServerGone. A wrong password
// (ekUserPwdInvalid) and failures that are not engine exceptions get kLoginText instead.
const QString kOtrosText = QStringLiteral(
    "Error de inicio de sesión del usuario \"AMDGN1\". Otros. Valide archivo de conexiones por favor.");

// ---------------------------------------------------------------------------
// Connection settings per driver

struct ConexionCase {
    const char* name;
    QMap<QString, QString> keys;  // the section's keys
    // When false, the parameter list is expected to stop after "Conexion=S": neither driver nor
    // credentials are added to a section that lacks a needed key.
    bool configured;
    QStringList params;
};

TEST(ArmarConexionOauth, BuildsTheParameterListOfEveryDriver)
{
    const QStringList tail = {"User_Name=U1", "Password=secreto", "ApplicationName=AuthMail.dll"};
    // The driver placeholder must stay at index 1, because the lambda below fills p[1] by
    // position.
    const QStringList full = {"Conexion=S", "DriverID=%1", "MetaCurSchema=*", "MetaDefSchema=*",
                              "MetaCaseIns=True", "MetaCurCatalog=*", "MetaDefCatalog=*", "Server=db1",
                              "MARS=Yes", "Database=nomina"};
    // Works on a copy, so the template keeps its %1 for the next driver. For "PG" the second entry
    // becomes "DriverID=PG" and the three credential entries follow at the end.
    auto fullFor = [&](const QString& driver) {
        QStringList p = full;
        p[1] = p[1].arg(driver);
        return p + tail;
    };
    // The Oracle list has no Server, MARS, MetaCaseIns or catalog entries. Both spellings, ORA and
    // ORACLE, must give it, each keeping its own name in DriverID.
    const QStringList oracle = {"Conexion=S", "DriverID=%1", "MetaCurSchema=*", "MetaDefSchema=*",
                                "Database=nomina"};
    auto oracleFor = [&](const QString& driver) {
        QStringList p = oracle;
        p[1] = p[1].arg(driver);
        return p + tail;
    };
    const ConexionCase cases[] = {
        {"pg", {{"DriverID", "PG"}, {"Server", "db1"}, {"Database", "nomina"}}, true, fullFor("PG")},
        {"mssql lower case", {{"DriverID", "mssql"}, {"Server", "db1"}, {"Database", "nomina"}}, true,
         fullFor("MSSQL")},
        // No server is read for Oracle, even when the section has one.
        {"ora", {{"DriverID", "ora"}, {"Server", "db1"}, {"Database", "nomina"}}, true, oracleFor("ORA")},
        {"oracle without server", {{"DriverID", "ORACLE"}, {"Database", "nomina"}}, true, oracleFor("ORACLE")},
        {"database missing", {{"DriverID", "PG"}, {"Server", "db1"}}, false, {"Conexion=S"}},
        {"server missing", {{"DriverID", "PG"}, {"Database", "nomina"}}, false, {"Conexion=S"}},
        {"server literally error", {{"DriverID", "PG"}, {"Server", "error"}, {"Database", "x"}}, false,
         {"Conexion=S"}},
    };
    for (const ConexionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are read through a callback, so a map can stand for the section and no file
        // is needed. A key the map lacks returns the default chosen by the function under test,
        // which is how the "missing" cases arise.
        const TOauthConexion got = ArmarConexionOauth(
            "S", [&](const QString& key, const QString& def) { return c.keys.value(key, def); }, "U1",
            "secreto");
        EXPECT_EQ(got.Configured, c.configured);
        // The lists are compared element by element, so the order of the parameters is part of
        // what is checked. "mssql" in the section must come out as "DriverID=MSSQL".
        EXPECT_EQ(got.Params, c.params);
    }
}

// A driver problem throws, unlike a missing server or database, which only leaves Configured
// false. The second section shows that a driver name merely containing "error" is refused like an
// absent one.
TEST(ArmarConexionOauth, RefusesASectionWithoutAUsableDriver)
{
    const QMap<QString, QString> sections[] = {{{"Server", "db1"}, {"Database", "x"}},
                                               {{"DriverID", "myerror"}, {"Server", "db1"}, {"Database", "x"}}};
    for (const auto& keys : sections) {
        try {
            ArmarConexionOauth(
                "S", [&](const QString& key, const QString& def) { return keys.value(key, def); }, "U", "P");
            ADD_FAILURE() << "no exception";
        } catch (const TOstrakException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("LMR0010-Base de Datos no localizada en archivo de Configuración"));
        }
    }
}

// The driver name must match exactly and in upper case: "pg" gets no rules although "PG" has four.
// "ORACLE" gets none either, although ArmarConexionOauth accepts it as a driver.
TEST(ReglasMapeoOauth, GivesTheRulesOfTheOneMatchingDriver)
{
    struct Case {
        const char* driver;
        QList<std::array<int, 6>> rules;  // source, target, prec min/max, scale min/max
    };
    // Rules are compared by index, so their order counts. In the ORA list the third range,
    // precision 1 to 30 with scale 0 to 20, also covers the two before it: a BCD of precision 5
    // and scale 0 fits both the first and the third rule.
    const Case cases[] = {
        {"MSSQL",
         {{int(dtBCD), int(dtDouble), -1, -1, -1, -1},
          {int(dtFmtBCD), int(dtDouble), -1, -1, -1, -1},
          {int(dtCurrency), int(dtDouble), -1, -1, -1, -1},
          {int(dtDateTimeStamp), int(dtDateTime), -1, -1, -1, -1},
          {int(dtWideString), int(dtAnsiString), -1, -1, -1, -1}}},
        {"ORA",
         {{int(dtBCD), int(dtInt16), 4, 5, 0, 0},
          {int(dtBCD), int(dtInt32), 6, 10, 0, 0},
          {int(dtBCD), int(dtDouble), 1, 30, 0, 20},
          {int(dtFmtBCD), int(dtDouble), -1, -1, -1, -1},
          {int(dtWideHMemo), int(dtMemo), -1, -1, -1, -1},
          {int(dtWideString), int(dtAnsiString), -1, -1, -1, -1}}},
        {"PG",
         {{int(dtDateTimeStamp), int(dtDateTime), -1, -1, -1, -1},
          {int(dtBCD), int(dtDouble), -1, -1, -1, -1},
          {int(dtFmtBCD), int(dtDouble), -1, -1, -1, -1},
          {int(dtWideString), int(dtAnsiString), -1, -1, -1, -1}}},
        {"ORACLE", {}},
        {"pg", {}},
        {"ERROR", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        const QList<TADMapRule> got = ReglasMapeoOauth(QString::fromLatin1(c.driver));
        // Has to be an ASSERT: with differing sizes the loop below could index past the end of
        // c.rules.
        ASSERT_EQ(got.size(), c.rules.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            // Flattens the rule into the column order of the table, so one comparison covers all
            // six values.
            const std::array<int, 6> r = {int(got[i].SourceDataType), int(got[i].TargetDataType), got[i].PrecMin,
                                          got[i].PrecMax, got[i].ScaleMin, got[i].ScaleMax};
            EXPECT_EQ(r, c.rules[i]) << "rule " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// The parameter read on PostgreSQL

class ConsultarParametrosTest : public ::testing::Test {
protected:
    // Runs once for the suite. The home comes first because its constructor sets OSTRAK_HOME and
    // PGPORT. AMDGN2 is created without the SELECT grant and with a NULL mailbox, for the test of
    // a user who can log in but not read.
    static void SetUpTestSuite()
    {
        s_home = std::make_unique<TAuthMailHome>();
        MakeSuiteUser(kUser, kPassword, QStringLiteral("buzon.dgn@ostrak.test"));
        MakeSuiteUser(QStringLiteral("AMDGN2"), QStringLiteral("clave-dgn-2"), QString(), false);
        // A second database without GN_POAUT.
        s_otherDb = pgInfo().database + QStringLiteral("_sin");
        // Clears a database that an interrupted earlier run may have left, since CREATE DATABASE
        // fails on an existing name.
        pgExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(s_otherDb));
        QSqlQuery(ostrak::test::pgDatabase()).exec(QStringLiteral("CREATE DATABASE %1").arg(s_otherDb));
    }
    static void TearDownTestSuite()
    {
        // FORCE ends sessions still open on the database; PostgreSQL otherwise refuses to drop one
        // that is in use.
        QSqlQuery(ostrak::test::pgDatabase())
            .exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(s_otherDb));
        s_home.reset();
    }
    void SetUp() override
    {
        // The environment belongs to the whole process and some tests change the library path, so
        // each test starts by setting it again, together with a fresh connection file holding both
        // users' sections.
        qputenv("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
        qunsetenv("OSTRAK_AUTHMAIL_AES_KEY");
        s_home->WriteIni(TAuthMailHome::Section(kUser, pgInfo().database) +
                         TAuthMailHome::Section("AMDGN2", pgInfo().database));
        m_dtm = std::make_unique<TDtmGnOauth>();
        // ConsultarParametros takes only user and password and reaches the data module through
        // this global. It is a plain pointer; m_dtm keeps the ownership.
        gDtmGnOauth = m_dtm.get();
    }
    void TearDown() override
    {
        // The global is cleared before the module is destroyed, so it never points at a dead
        // object. The parameters are globals as well and are emptied last, so the next test starts
        // with none.
        gDtmGnOauth = nullptr;
        m_dtm.reset();
        LimpiarParametrosOauth();
    }
    static QStringList ParameterSet()
    {
        // The order here is the order of the expected lists in the tests. After a failed read the
        // result is compared with QStringList(6), which is six empty strings.
        return {gStUrlToken, gStClientID, gStSecret, gStScope, gStApiGraph, gStUser};
    }
    // The exception of a read that must fail, or nothing.
    static std::unique_ptr<Exception> FailedRead(const QString& user, const QString& password)
    {
        try {
            const int r = ConsultarParametros(user, password);
            ADD_FAILURE() << "the read gave " << r;
        } catch (const Exception& e) {
            // The caught reference ends with the handler, so a copy is handed out. Callers test
            // its class with ClassName and dynamic_cast, which relies on Clone keeping the real
            // class. A null result means that the read did not fail.
            return e.Clone();
        }
        return nullptr;
    }

    static std::unique_ptr<TAuthMailHome> s_home;
    static QString s_otherDb;
    std::unique_ptr<TDtmGnOauth> m_dtm;
};
std::unique_ptr<TAuthMailHome> ConsultarParametrosTest::s_home;
QString ConsultarParametrosTest::s_otherDb;

TEST_F(ConsultarParametrosTest, ReadsTheCompanysParametersAndTheUsersMailbox)
{
    // The company number selects the GN_POAUT row, so it has to be set before each read; TearDown
    // does not reset it.
    gSmCodEmpr = 1;
    ASSERT_EQ(ConsultarParametros(kUser, kPassword), 0);
    // The third value is stored encrypted in SEC_RETO, so seeing it in clear shows that the read
    // also went through the security library. The last one comes from the user's GN_USUAR row.
    EXPECT_EQ(ParameterSet(), QStringList({"http://127.0.0.1:8734/oauth2/v2.0/token", "ostrak-demo-client",
                                           "demo-client-secret", "https://graph.microsoft.com/.default",
                                           "http://127.0.0.1:8735/v1.0/users/", "buzon.dgn@ostrak.test"}));
    // char(50) comes back without its blanks; the connection is closed again.
    EXPECT_FALSE(m_dtm->Database()->Connected());
    EXPECT_EQ(m_dtm->Driver(), QStringLiteral("PG"));
}

TEST_F(ConsultarParametrosTest, ConnectsAsTheUserWithTheApplicationName)
{
    // Called directly because ConsultarParametros closes the connection before it returns, and the
    // session has to be open to be asked who it is.
    m_dtm->AsignarConexion(kUser, kUser, kPassword);
    ASSERT_TRUE(m_dtm->Database()->Connected());
    EXPECT_EQ(m_dtm->Database()->ExecSQLScalar("SELECT current_user").toString(), kUser);
    EXPECT_EQ(m_dtm->Database()->ExecSQLScalar("SHOW application_name").toString(), QStringLiteral("AuthMail.dll"));
    // Four is the length of the PG rule list in the mapping test above; a rule added there changes
    // this number too.
    EXPECT_EQ(m_dtm->Database()->FormatOptions().MapRules.size(), 4);
    m_dtm->Database()->Close();
}

TEST_F(ConsultarParametrosTest, AUserWithoutSectionUsesOstrak7AndOneWithoutRowGetsAnEmptyMailbox)
{
    // Only "OSTRAK7" in the file; AMDGN2 has no GN_USUAR mailbox.
    s_home->WriteIni(TAuthMailHome::Section("OSTRAK7", pgInfo().database));
    gSmCodEmpr = 1;
    ASSERT_EQ(ConsultarParametros(kUser, kPassword), 0);
    EXPECT_EQ(gStUser, QStringLiteral("buzon.dgn@ostrak.test"));
    pgExec("DELETE FROM GN_USUAR WHERE COD_USUA = 'AMDGN1'");
    // A user without a row is not a failure: the read still gives 0, with an empty mailbox and the
    // company's parameters filled in.
    EXPECT_EQ(ConsultarParametros(kUser, kPassword), 0);
    EXPECT_EQ(gStUser, QString());
    EXPECT_EQ(gStSecret, QStringLiteral("demo-client-secret"));
    // The row is shared by the whole suite, so it is put back for the tests that follow. The role
    // already exists by now, and MakeSuiteUser then alters it instead of creating it.
    MakeSuiteUser(kUser, kPassword, QStringLiteral("buzon.dgn@ostrak.test"));
}

TEST_F(ConsultarParametrosTest, EveryFailureEndsAsItsRowSays)
{
    struct Case {
        const char* name;
        QByteArray ini;         // empty: the default file
        QString password;
        QByteArray libPath;     // empty: the stand-ins
        QString className;
        // Set only where an engine exception is expected; the other rows are checked by class name
        // and message alone.
        std::optional<TADCommandExceptionKind> kind;
        QString message;
    };
    // The temporary object is destroyed at the end of this statement and removes its directory, so
    // the path names a place where no library can be found.
    const QByteArray emptyLibs = QTemporaryDir().path().toUtf8();
    const Case cases[] = {
        {"wrong password", {}, "otra-clave", {}, "EADDBEngineException", ekUserPwdInvalid, kLoginText},
        {"no section and no OSTRAK7", TAuthMailHome::Section("OTRO", pgInfo().database), kPassword, {},
         "TOstrakException", std::nullopt, kLoginText},
        {"driver missing", "[AMDGN1]\r\nServer=127.0.0.1\r\nDatabase=x\r\n", kPassword, {}, "TOstrakException",
         std::nullopt, kLoginText},
        {"database key missing", "[AMDGN1]\r\nDriverID=PG\r\nServer=127.0.0.1\r\n", kPassword, {},
         "EDatabaseError", std::nullopt, kLoginText},
        {"driver of another engine", "[AMDGN1]\r\nDriverID=MSSQL\r\nServer=127.0.0.1\r\nDatabase=x\r\n", kPassword,
         {}, "EDatabaseError", std::nullopt, kLoginText},
        // Engine errors of other kinds: a server that is not there (gone),
        // a table the role may not read (other).
        {"server gone", TAuthMailHome::Section(kUser, pgInfo().database, "127.0.0.2"), kPassword, {},
         "EADDBEngineException", ekServerGone, kOtrosText},
        {"security library missing", {}, kPassword, emptyLibs, "Exception", std::nullopt, kLoginText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // File and library path are both set again on every pass, so a row that leaves them empty
        // gets the defaults and not the values of the row before.
        s_home->WriteIni(c.ini.isEmpty() ? TAuthMailHome::Section(kUser, pgInfo().database) : c.ini);
        qputenv("OSTRAK_LIB_PATH", c.libPath.isEmpty() ? QByteArray(OSTRAK_STANDIN_DIR) : c.libPath);
        gSmCodEmpr = 1;
        const std::unique_ptr<Exception> e = FailedRead(kUser, c.password);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ClassName(), c.className);
        EXPECT_EQ(e->Message(), c.message);
        if (c.kind) {
            auto* engine = dynamic_cast<EADDBEngineException*>(e.get());
            ASSERT_TRUE(engine);
            EXPECT_EQ(engine->Kind(), *c.kind);
        }
        // The suite's form exception is another class altogether.
        EXPECT_EQ(dynamic_cast<OstrakException*>(e.get()), nullptr);
        // Asks by class name as well as by the cast above, so a handler using either way will not
        // take this for a form exception.
        EXPECT_FALSE(e->InheritsFrom(QStringLiteral("OstrakException")));
        EXPECT_EQ(ParameterSet(), QStringList(6));
        EXPECT_FALSE(m_dtm->Database()->Connected());
    }
}

TEST_F(ConsultarParametrosTest, AnEngineErrorOfAnotherKindIsPassedOnWithTheOtrosText)
{
    // AMDGN2 may log in but has no right to read GN_POAUT.
    gSmCodEmpr = 1;
    // The role's login works, so the error comes from the query. The text is written out below
    // because kOtrosText names AMDGN1.
    const std::unique_ptr<Exception> e = FailedRead(QStringLiteral("AMDGN2"), QStringLiteral("clave-dgn-2"));
    ASSERT_TRUE(e);
    auto* engine = dynamic_cast<EADDBEngineException*>(e.get());
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->Kind(), ekOther);
    EXPECT_EQ(e->Message(), QStringLiteral("Error de inicio de sesión del usuario \"AMDGN2\". Otros. Valide "
                                           "archivo de conexiones por favor."));
}

TEST_F(ConsultarParametrosTest, NoParametersGivesThreeAndLeavesNothingBehind)
{
    struct Case {
        const char* name;
        qint16 company;
        // Empty means the fixture's own database, where only the company number makes the read
        // come back without parameters.
        QString database;
    };
    const Case cases[] = {
        {"company without a row", 3, QString()},
        {"database without GN_POAUT", 1, s_otherDb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_home->WriteIni(TAuthMailHome::Section(kUser, pgInfo().database));
        gSmCodEmpr = 1;
        // A good read comes first so that the globals hold values; otherwise finding them empty
        // after the second read would prove nothing.
        ASSERT_EQ(ConsultarParametros(kUser, kPassword), 0);
        ASSERT_FALSE(gStSecret.isEmpty());
        s_home->WriteIni(TAuthMailHome::Section(kUser, c.database.isEmpty() ? pgInfo().database : c.database));
        gSmCodEmpr = c.company;
        // A missing row and a missing table both end in the return value 3, not in an exception.
        // Roles belong to the whole cluster, so the same user can log in to the second database.
        EXPECT_EQ(ConsultarParametros(kUser, kPassword), 3);
        EXPECT_EQ(ParameterSet(), QStringList(6));
        EXPECT_FALSE(m_dtm->Database()->Connected());
    }
}

TEST_F(ConsultarParametrosTest, AFailedReadAfterAGoodOneLeavesNothingOfIt)
{
    gSmCodEmpr = 1;
    ASSERT_EQ(ConsultarParametros(kUser, kPassword), 0);
    ASSERT_EQ(gStClientID, QStringLiteral("ostrak-demo-client"));
    EXPECT_TRUE(FailedRead(kUser, QStringLiteral("mala")));
    EXPECT_EQ(ParameterSet(), QStringList(6));
    // A secret that does not decrypt fails the read after the address was copied.
    ASSERT_EQ(ConsultarParametros(kUser, kPassword), 0);
    pgExec("UPDATE GN_POAUT SET SEC_RETO = 'no es base64' WHERE COD_EMPR = 1");
    const std::unique_ptr<Exception> e = FailedRead(kUser, kPassword);
    // The valid cipher text is restored before any check, because a failing ASSERT would leave the
    // test and keep the broken secret for later ones.
    pgExec("UPDATE GN_POAUT SET SEC_RETO = '4nGF7qTMjNfz2+BLqxkUgkkqXhVk6YOfCF8ly4HT3TJOEsNBNhTjkOTAXGb7C8vu' "
           "WHERE COD_EMPR = 1");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Message(), kLoginText);
    EXPECT_EQ(ParameterSet(), QStringList(6));
}

// ---------------------------------------------------------------------------
// Secret decryption through the security stand-in

class AesCryptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
        qunsetenv("OSTRAK_AUTHMAIL_AES_KEY");
    }
    void TearDown() override
    {
        qputenv("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
        qunsetenv("OSTRAK_AUTHMAIL_AES_KEY");
    }
};

TEST_F(AesCryptTest, DecodesUnderTheDefaultKeyForABlankPasswordAndUnderAGivenOne)
{
    TLumHandle lum;
    ASSERT_TRUE(lum.Handle());
    // A key of 32 characters that includes "+" and "/", both of which must be accepted.
    const QString otherKey = QStringLiteral("0123456789abcdefghijABCDEFGHIJ+/");
    struct Case {
        const char* name;
        QString key;       // encrypted under
        QString password;  // given to Decode
        QString usedKey;   // what SetKey must have been given
    };
    const Case cases[] = {
        {"empty password", kShippedKey, QString(), kShippedKey},
        {"blanks", kShippedKey, QStringLiteral("   "), kShippedKey},
        {"a key of its own", otherKey, otherKey, otherKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The accented letters show that the text survives the trip through the library's char
        // pointers as UTF-8.
        const QString cipher = lum.Encrypt(QStringLiteral("sécret Ü-%1").arg(c.name), c.key);
        ASSERT_FALSE(cipher.isEmpty());
        // Encrypt has itself called SetKey, so the record is emptied here; the two calls expected
        // below are then those of Decode alone, the key first and the decryption after it.
        lum.ResetCalls();
        EXPECT_EQ(TZAESCrypt::Decode(cipher, c.password), QStringLiteral("sécret Ü-%1").arg(c.name));
        const QList<QJsonObject> calls = lum.Calls();
        ASSERT_EQ(calls.size(), 2);
        EXPECT_EQ(calls[0]["function"].toString(), QStringLiteral("SetKey"));
        // The record holds a fingerprint, the first 8 bytes of the key's SHA-256 as 16 hex digits,
        // so the expected key is hashed the same way.
        EXPECT_EQ(calls[0]["key"].toString(), KeyPrint(c.usedKey));
        EXPECT_EQ(calls[1]["function"].toString(), QStringLiteral("DataDecryptionAes"));
    }
}

// The setting is looked up at each call: the same process decodes with the shipped key, then with
// the configured one as soon as the variable is set.
TEST_F(AesCryptTest, TheDefaultKeyIsASettingWithTheShippedValueAsDefault)
{
    TLumHandle lum;
    const QString setting = QStringLiteral("Zz9yXx8wWv7uUt6sSr5qQp4oOn3mMl2k");
    const QString underSetting = lum.Encrypt(QStringLiteral("bajo la clave configurada"), setting);
    const QString underShipped = lum.Encrypt(QStringLiteral("bajo la clave de fábrica"), kShippedKey);

    EXPECT_EQ(TZAESCrypt::Decode(underShipped, QString()), QStringLiteral("bajo la clave de fábrica"));
    qputenv("OSTRAK_AUTHMAIL_AES_KEY", setting.toUtf8());
    EXPECT_EQ(TZAESCrypt::Decode(underSetting, QString()), QStringLiteral("bajo la clave configurada"));
    // The setting replaces the shipped key and there is no second attempt with the old one, so a
    // text encrypted under the shipped key now fails.
    EXPECT_THROW(TZAESCrypt::Decode(underShipped, QString()), Exception);

    // A setting that is not a key is refused without being shown.
    for (const char* bad : {"corta", "Zz9yXx8wWv7uUt6sSr5qQp4oOn3mMl2k!", "Zz9yXx8wWv7uUt6sSr5qQp4oOn3mMl2-"}) {
        SCOPED_TRACE(bad);
        // The three values break the rule in different ways: 5 characters, 33 characters, and the
        // right 32 but with a hyphen among them.
        qputenv("OSTRAK_AUTHMAIL_AES_KEY", bad);
        try {
            TZAESCrypt::Decode(underShipped, QString());
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error al de-cifrar en AES256. Error: ")));
            EXPECT_FALSE(e.Message().contains(QString::fromLatin1(bad)));
        }
    }
}

TEST_F(AesCryptTest, LibrariesThatLackAnEntryPointAndOneThatIsMissing)
{
    // Without DataDecryptionAes: an empty text, no error.
    qputenv("OSTRAK_LIB_PATH", OSTRAK_LUMSECURITY_SIN_DECRYPTION_DIR);
    {
        // Created after the path is set, so it loads the same build that Decode will find. The
        // block releases it before the path moves on to another build with the same library name.
        TLumHandle lum;
        ASSERT_TRUE(lum.Handle());
        EXPECT_EQ(TZAESCrypt::Decode(QStringLiteral("AAAA"), QString()), QString());
        // The key is still handed over; only the decryption step is skipped.
        ASSERT_EQ(lum.Calls().size(), 1);
        EXPECT_EQ(lum.Calls()[0]["function"].toString(), QStringLiteral("SetKey"));
    }
    // Without SetKey: whatever key the library holds decides (this build
    // holds one of its own), not the default key.
    const QString heldKey = QStringLiteral("HeldKeyHeldKeyHeldKeyHeldKey1234");
    qputenv("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
    // Both texts are made with the complete library, because TLumHandle::Encrypt returns an empty
    // string when SetKey is absent.
    const QString cipher = TLumHandle().Encrypt(QStringLiteral("con la clave que tenga"), heldKey);
    const QString underDefault = TLumHandle().Encrypt(QStringLiteral("con la clave de fábrica"), kShippedKey);
    qputenv("OSTRAK_LIB_PATH", OSTRAK_LUMSECURITY_SIN_SETKEY_DIR);
    {
        TLumHandle lum;
        ASSERT_TRUE(lum.Handle());
        EXPECT_EQ(TZAESCrypt::Decode(cipher, QString()), QStringLiteral("con la clave que tenga"));
        // The default key cannot be handed to this build, so a text encrypted under it does not
        // decode and the failure is reported as an exception.
        EXPECT_THROW(TZAESCrypt::Decode(underDefault, QString()), Exception);
        for (const QJsonObject& call : lum.Calls())
            EXPECT_EQ(call["function"].toString(), QStringLiteral("DataDecryptionAes"));
    }
    // Missing library.
    QTemporaryDir empty;
    qputenv("OSTRAK_LIB_PATH", empty.path().toUtf8());
    try {
        TZAESCrypt::Decode(cipher, QString());
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // The base class itself is expected, not a derived one; ConsultarParametros passes on the
        // same class when the library is missing, with the login text as its message.
        EXPECT_EQ(e.ClassName(), QStringLiteral("Exception"));
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Error al de-cifrar en AES256. Error: No se ha cargado la DLL LumSecurity.dll"));
    }
}

TEST_F(AesCryptTest, EncodeAndDecodeMeetThroughTheLibrary)
{
    // An empty password here and two blanks in the next call both stand for the default key, which
    // is why the text comes back.
    const QString cipher = TZAESCrypt::Encode(QStringLiteral("ida y vuelta"), QString());
    EXPECT_NE(cipher, QStringLiteral("ida y vuelta"));
    EXPECT_EQ(TZAESCrypt::Decode(cipher, QStringLiteral("  ")), QStringLiteral("ida y vuelta"));
    try {
        TZAESCrypt::Encode(QStringLiteral("x"), QStringLiteral("corta"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // Encode has its own prefix, "al cifrar" where Decode says "al de-cifrar", and a key that
        // is too short brings the library's own message after it.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error al cifrar en AES256. Error: LumSecurity:")));
    }
}

}  // namespace
