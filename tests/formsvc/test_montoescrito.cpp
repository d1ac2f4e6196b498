// Amounts in words: the digit walk for every group size, the cents formats,
// where the currency words come from (GN_EMPRE on PostgreSQL, textos.ini by
// country, the previous call) and what happens when a source fails.
#include <gtest/gtest.h>

#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/USDatabase.h"
#include "data/USQuery.h"
#include "formsvc/MontoEscrito.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/IniFiles.h"
#include "platform/core/WinPaths.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace ostrak::test;

namespace {

// An integer amount with the default texts: its words, then the currency.
QString Entero(const QString& words)
{
    // The words carry their own trailing blank, so nothing is put between them and the currency.
    // Zero can't use this helper: its expected text, "CERO PESOS MCTE", has a single blank and no
    // asterisks.
    return words + "PESOS  MCTE *****";
}

// Gives each test an empty OSTRAK_HOME and a reset module. The reset matters because ValorEscrito
// keeps the texts of its last call, so one test's currency could otherwise turn up in the next.
class MontoEscritoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("OSTRAK_HOME");
        qputenv("OSTRAK_HOME", m_home.path().toUtf8());
        ResetMontoEscrito();
    }
    void TearDown() override
    {
        ResetMontoEscrito();
        qputenv("OSTRAK_HOME", m_oldHome);
    }

    // Writes one MONTO-type section of textos.ini: key=value pairs.
    void Textos(const QString& section, const QList<QPair<QString, QString>>& values)
    {
        ForceDirectories("c:\\Ostrak\\Version");
        TIniFile ini("c:\\Ostrak\\Version\\textos.ini");
        // Keys left out of the list stay as they are in the file, so a test can rely on defaults
        // for them, and a second call for the same section overwrites just the keys it names.
        for (const auto& [key, value] : values)
            ini.WriteString(section, key, value);
    }
    void SinTextos() { DeleteFile("c:\\Ostrak\\Version\\textos.ini"); }

private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
};

}  // namespace

TEST_F(MontoEscritoTest, WordsOfTheIntegerPartForEveryGroupSize)
{
    struct Case {
        long double value;
        const char* words;
    };
    // Pairs of neighbours pin the special forms: 100 is CIEN but 101 starts with CIENTO and two
    // blanks, and 1000000 ends in DE while 1000001 goes straight on to UN. The blanks count, as
    // the whole string is compared.
    const Case cases[] = {
        {1, "UN "},
        {7, "SIETE "},
        {10, "DIEZ "},
        {16, "DIECISEIS "},
        {20, "VEINTE "},
        {21, "VEINTIUN "},
        {22, "VEINTIDOS "},
        {31, "TREINTA Y UN "},
        {99, "NOVENTA Y NUEVE "},
        {100, "CIEN "},
        {101, "CIENTO  UN "},
        {110, "CIENTO  DIEZ "},
        {115, "CIENTO  QUINCE "},
        {999, "NOVECIENTOS NOVENTA Y NUEVE "},
        {1000, "UN MIL "},
        {12345, "DOCE MIL TRESCIENTOS CUARENTA Y CINCO "},
        {21001, "VEINTIUN MIL UN "},
        {100000, "CIEN MIL "},
        {200000, "DOSCIENTOS MIL "},
        {1000000, "UN MILLON DE "},
        {1000001, "UN MILLON UN "},
        {1500000, "UN MILLON QUINIENTOS MIL "},
        {2000000, "DOS MILLONES DE "},
        {2500000, "DOS MILLONES QUINIENTOS MIL "},
        {10000000, "DIEZ MILLONES DE "},
        {1000000000, "UN MIL MILLONES DE "},
        // Thirteen digits and more keep the walk's own wording.
        {1000000000000.0L, "UN BILLON DE "},
        {2000001000000.0L, "DOS BILLONES MIL UN DE "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValorEscrito(c.value), Entero(c.words)) << double(c.value);
}

TEST_F(MontoEscritoTest, WholeAmountsWithTheDefaultTexts)
{
    struct Case {
        long double value;
        const char* expected;
    };
    // The cents are rounded on their own: 1.999 gives 99.9, hence CIEN CENTAVOS with the integer
    // part still UN, and 0.004 gives 0.4, which rounds to nothing and drops the cents phrase.
    // 0.125 and 0.375 are exact in binary, so they are true ties: 12.5 goes to 12 and 37.5 to 38.
    const Case cases[] = {
        {1234.56L, "UN MIL DOSCIENTOS TREINTA Y CUATRO PESOS CON CINCUENTA Y SEIS CENTAVOS  MCTE *****"},
        {0, "CERO PESOS MCTE"},
        {0.5L, "PESOS CON CINCUENTA CENTAVOS  MCTE *****"},
        {1.999L, "UN PESOS CON CIEN CENTAVOS  MCTE *****"},
        {0.004L, "PESOS  MCTE *****"},
        {-1234.56L,
         "MENOS UN MIL DOSCIENTOS TREINTA Y CUATRO PESOS CON CINCUENTA Y SEIS CENTAVOS  MCTE *****"},
        {-0.5L, "MENOS PESOS CON CINCUENTA CENTAVOS  MCTE *****"},
        // Half a cent goes to the even neighbour.
        {0.125, "PESOS CON DOCE CENTAVOS  MCTE *****"},
        {0.375, "PESOS CON TREINTA Y OCHO CENTAVOS  MCTE *****"},
        {999999999999999.0L, nullptr},
    };
    for (const Case& c : cases) {
        // A null expectation stands for the largest whole amount accepted, fifteen nines: it must
        // not throw, and just its ending is compared.
        if (c.expected)
            EXPECT_EQ(ValorEscrito(c.value), c.expected) << double(c.value);
        else
            EXPECT_TRUE(ValorEscrito(c.value).endsWith("PESOS  MCTE *****"));
    }
    // The limit applies to the magnitude, so -1e15 is refused like 1e15.
    for (long double tooLarge : {1e15L, 123456789012345678.0L, -1e15L})
        EXPECT_THROW(ValorEscrito(tooLarge), EConvertError) << double(tooLarge);
}

TEST_F(MontoEscritoTest, CentsFormats)
{
    struct Case {
        const char* format;
        long double value;
        const char* expected;
    };
    // With "$U" the cents are written in words. In the other formats the first U becomes the
    // number without zero padding, and a later U stays: "xU-U" with 5 cents gives "x5-U". A format
    // with no U, such as "X", yields the bare number with no blank after it. Whole amounts skip
    // the format altogether.
    const Case cases[] = {
        {"$U", 12.05L, "DOCE PESOS CON CINCO CENTAVOS  MCTE *****"},
        {"U/100", 12.05L, "DOCE PESOS CON 5/100 CENTAVOS  MCTE *****"},
        {"U/100", 0.99L, "PESOS CON 99/100 CENTAVOS  MCTE *****"},
        {"xU-U", 12.05L, "DOCE PESOS CON x5-U CENTAVOS  MCTE *****"},
        {"X", 12.05L, "DOCE PESOS CON 5CENTAVOS  MCTE *****"},
        {"U/100", 12, "DOCE PESOS  MCTE *****"},
    };
    for (const Case& c : cases) {
        Textos("MONTO", {{"formato_centavo", c.format}});
        // Country 1 reads the section with the plain name MONTO; the other countries tested add
        // their number to it.
        gSmEmpPais = 1;
        EXPECT_EQ(ValorEscrito(c.value), c.expected) << c.format << " " << double(c.value);
        // The format is read afresh each time: a second call writes alike.
        EXPECT_EQ(ValorEscrito(c.value), c.expected) << c.format << " again";
    }
}

TEST_F(MontoEscritoTest, SettingsSectionFollowsTheCompanysCountry)
{
    Textos("MONTO", {{"unidades", "PESOS COLOMBIANOS"}, {"terminal", "M/CTE"}});
    Textos(
        "MONTO2",
        {{"unidades", "DOLARES"}, {"Centavos", "CENTS"}, {"terminal", "USD"}, {"formato_centavo", "U/100"}});
    // This section has no terminal, and the expected MCTE shows that a missing key takes the
    // built-in default, not the M/CTE of the MONTO section.
    Textos("MONTO0", {{"unidades", "SIN PAIS"}});
    struct Case {
        qint16 country;
        const char* expected;
    };
    // The order matters for the last case: country 57 comes after SIN PAIS was read, so it also
    // shows that an existing file without the section gives defaults and not the previous call's
    // texts.
    const Case cases[] = {
        {1, "DOS PESOS COLOMBIANOS CON CINCO CENTAVOS  M/CTE *****"},
        {2, "DOS DOLARES CON 5/100 CENTS  USD *****"},
        {0, "DOS SIN PAIS CON CINCO CENTAVOS  MCTE *****"},
        // A country without a section gets every default.
        {57, "DOS PESOS CON CINCO CENTAVOS  MCTE *****"},
    };
    for (const Case& c : cases) {
        gSmEmpPais = c.country;
        EXPECT_EQ(ValorEscrito(2.05L), c.expected) << "country " << c.country;
    }
}

TEST_F(MontoEscritoTest, WithoutSettingsFileTheDefaultsFirstThenWhatTheLastCallRead)
{
    SinTextos();
    // Has to come before any call that reads a file, because from then on the remembered texts
    // replace the defaults.
    EXPECT_EQ(ValorEscrito(3), Entero("TRES ")) << "no file and no earlier texts: the defaults";

    gSmEmpPais = 1;
    Textos("MONTO", {{"unidades", "SOLES"}, {"terminal", "PEN"}});
    EXPECT_EQ(ValorEscrito(3), "TRES SOLES  PEN *****");
    SinTextos();
    EXPECT_EQ(ValorEscrito(3), "TRES SOLES  PEN *****") << "the previous texts stay";
    // The null dataset sends the call on to the settings file, which is gone too, so the
    // remembered texts are the last resort.
    EXPECT_EQ(ValorEscrito(3, 1, nullptr), "TRES SOLES  PEN *****") << "also when the dataset route fails";
}

namespace {

// A dataset of either kind on this program's database, as callers hand it
// to ValorEscrito.
struct Route {
    const char* name;
    // The dataset belongs to the owner passed in, which frees it when it goes out of scope.
    std::function<TDataSet*(TComponent* owner)> make;
};

// Adds a direct database connection and an application server connection, one for each route. The
// datasets hold plain pointers to them, so they must be gone before TearDown; the owners local to
// the test bodies see to that.
class MontoEscritoDataSetTest : public MontoEscritoTest {
protected:
    void SetUp() override
    {
        MontoEscritoTest::SetUp();
        const PgConnInfo& info = pgInfo();
        db = std::make_unique<SDatabase>();
        db->Params()->SetValue("Server", info.host);
        db->Params()->SetValue("Port", QString::number(info.port));
        db->Params()->SetValue("Database", info.database);
        db->Params()->SetValue("User_Name", info.user);

        RegisterLocalAppServer();
        conn = std::make_unique<SDCOMConnection>();
        // The class's own setter and the base version, reached by the qualified call, both get the
        // ProgID before the connection opens.
        conn->SetServerName(OstrakAppServerProgID);
        conn->TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn->SetConnected(true);

        // Company 2 becomes the mixed row: one text is set and the rest are NULL, so defaults are
        // shown to apply column by column. The row must already exist, since an UPDATE adds none.
        pgExec(
            "UPDATE GN_EMPRE SET UNI_DADE = NULL, UNI_DADS = 'PESOS ANDINOS', CEN_TAVO = NULL, "
            "TER_MINA = NULL, FOR_CTVO = NULL WHERE COD_EMPR = 2");
    }
    void TearDown() override
    {
        conn.reset();
        db.reset();
        MontoEscritoTest::TearDown();
    }

    std::vector<Route> Routes()
    {
        return {
            {"query",
             [this](TComponent* owner) {
                 auto* qry = new SQuery(owner);
                 qry->SetConnection(db.get());
                 // Just a placeholder: ValorEscrito puts its own statement in its place.
                 qry->SQL()->SetText("SELECT 1 AS X");
                 return qry;
             }},
            {"client dataset",
             [this](TComponent* owner) {
                 auto* cds = new SClientDataSet(owner);
                 cds->SetRemoteServer(conn.get());
                 cds->SetProviderName("DtsPTemporal");
                 return cds;
             }},
        };
    }

    std::unique_ptr<SDatabase> db;
    std::unique_ptr<SDCOMConnection> conn;
};

}  // namespace

TEST_F(MontoEscritoDataSetTest, CompanyRowGivesTheTextsAndNullColumnsTheDefaults)
{
    // The settings file says otherwise; the company's row wins.
    gSmEmpPais = 1;
    Textos("MONTO", {{"unidades", "SOLES"}, {"terminal", "PEN"}});
    struct Case {
        int company;
        long double value;
        bool zeroCents;
        const char* expected;
    };
    // Company 3 has a numeric cents format and company 1 writes cents in words. With zero cents
    // forced, the first prints 0/100, while the second has no word for zero and leaves "CON
    // CENTAVOS".
    const Case cases[] = {
        {3, 12.05L, false, "DOCE DOLARES CON 5/100 CENTAVOS  USD *****"},
        {3, 12, false, "DOCE DOLARES  USD *****"},
        {3, 12, true, "DOCE DOLARES CON 0/100 CENTAVOS  USD *****"},
        {1, 1234.56L, false,
         "UN MIL DOSCIENTOS TREINTA Y CUATRO PESOS CON CINCUENTA Y SEIS CENTAVOS  MCTE *****"},
        {1, 12, true, "DOCE PESOS CON CENTAVOS  MCTE *****"},
        {2, 2.5L, false, "DOS PESOS ANDINOS CON CINCUENTA CENTAVOS  MCTE *****"},
        // No row: every default.
        {99, 2.5L, false, "DOS PESOS CON CINCUENTA CENTAVOS  MCTE *****"},
    };
    for (const Route& route : Routes()) {
        TComponent owner;
        // One dataset serves all the cases, so every call after the first has to replace the
        // statement of a dataset that was left open.
        TDataSet* ds = route.make(&owner);
        for (const Case& c : cases) {
            // The short call leaves out the last argument, which checks that its default hides
            // zero cents.
            const QString got = c.zeroCents ? ValorEscrito(c.value, c.company, ds, true)
                                            : ValorEscrito(c.value, c.company, ds);
            EXPECT_EQ(got, c.expected) << route.name << ", company " << c.company;
            EXPECT_TRUE(ds->Active()) << route.name;
        }
    }
    // Created without an owner, so it is released by hand below. Its SQL text is read after the
    // call to pin the exact statement, including the two blanks before FROM.
    auto* qry = new SQuery(nullptr);
    qry->SetConnection(db.get());
    ValorEscrito(1, 3, qry);
    EXPECT_EQ(qry->SQL()->Text().trimmed(),
              "SELECT UNI_DADE, UNI_DADS, CEN_TAVO, TER_MINA, FOR_CTVO  FROM GN_EMPRE WHERE COD_EMPR = 3");
    qry->Free();
}

TEST_F(MontoEscritoDataSetTest, AFailingDataSetRouteFallsBackToTheSettingsFile)
{
    gSmEmpPais = 2;
    Textos("MONTO2", {{"unidades", "EUROS"}, {"terminal", "EUR"}, {"formato_centavo", "U/100"}});
    // The section has no Centavos key, so CENTAVOS is the default. EUROS and EUR occur in no
    // company row used here, which makes the source of the texts plain.
    const char* fromFile = "DOCE EUROS CON 5/100 CENTAVOS  EUR *****";
    for (const Route& route : Routes()) {
        TComponent owner;
        TDataSet* ds = route.make(&owner);
        EXPECT_EQ(ValorEscrito(12.05L, 1, nullptr), fromFile) << "no dataset";

        // A statement the server refuses.
        pgExec("ALTER TABLE GN_EMPRE RENAME COLUMN TER_MINA TO TER_MINX");
        // EXPECT, unlike ASSERT, carries on after a mismatch, so the column gets its name back
        // below even when this check fails.
        EXPECT_EQ(ValorEscrito(12.05L, 3, ds), fromFile) << route.name;
        pgExec("ALTER TABLE GN_EMPRE RENAME COLUMN TER_MINX TO TER_MINA");
        // The same dataset must work again once the column is back: a failed call may not leave it
        // unusable, nor may the file's texts stick.
        EXPECT_EQ(ValorEscrito(12.05L, 3, ds), "DOCE DOLARES CON 5/100 CENTAVOS  USD *****") << route.name;
        EXPECT_EQ(ValorEscrito(12.05L, 1, ds), "DOCE PESOS CON CINCO CENTAVOS  MCTE *****") << route.name;
    }
    // A query without a connection cannot run at all.
    SQuery lonely;
    // The failure stays inside ValorEscrito: the caller gets the file's texts and no exception.
    EXPECT_EQ(ValorEscrito(12.05L, 1, &lonely), fromFile);
}
