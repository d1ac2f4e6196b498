// The public-functions library's frame: binding to the host's session, the
// map rules (built in, or from TypeMapLib), the program parameters, the
// export asignarConexion, and a business call's all-or-nothing inside and
// outside the host's transaction, in-process and through the test copy of
// the library loaded with dlopen.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <dlfcn.h>

#include "data/USDatabase.h"
#include "data/USQuery.h"
#include "platform/core/DynLibs.h"
#include "pubfuncs/DGnFupub.h"
#include "pubfuncs/PubFuncs.h"
#include "support/PgFixture.h"
#include "support/RegistroDeSesion.h"

// The signature must stay in step with ViaLlamada::marco, because the copy reached through dlsym
// is cast to that type and the compiler can't check it. The result is 0 on success and 1 on
// failure, with the text returned in pStError for the caller to release.
extern "C" int PubFuncsPruebaMarco(char** pStError, void* ACliHandle, int pInCodEmpr, const char* pStTexto,
                                   int pInFallar);

using namespace ostrak::test;

namespace {

// Only fills the parameters; opening is left to the caller, so a test can hold a second session to
// the same database and close it on its own.
void ConfigurarConexion(TADConnection& c)
{
    const PgConnInfo& info = pgInfo();
    c.Params()->SetValue("Server", info.host);
    c.Params()->SetValue("Port", QString::number(info.port));
    c.Params()->SetValue("Database", info.database);
    c.Params()->SetValue("User_Name", info.user);
}

// Flattening a rule to text lets whole lists be compared with one EXPECT_EQ and makes a mismatch
// readable. A rule for precision 4 to 5 and scale 0 ends in "p4..5 s0..0".
QString ReglaTexto(const TADMapRule& r)
{
    return QStringLiteral("%1>%2 p%3..%4 s%5..%6")
        .arg(int(r.SourceDataType))
        .arg(int(r.TargetDataType))
        .arg(r.PrecMin)
        .arg(r.PrecMax)
        .arg(r.ScaleMin)
        .arg(r.ScaleMax);
}

// Keeps the list order, which is part of what is compared: the first matching rule decides, so the
// same rules in another order would map differently.
QStringList ReglasTexto(const QList<TADMapRule>& reglas)
{
    QStringList out;
    for (const TADMapRule& r : reglas)
        out << ReglaTexto(r);
    return out;
}

// Sets OSTRAK_LIB_PATH for one scope.
class RutaBibliotecas {
public:
    // The old value is saved in the initializer list, before the body overwrites it.
    explicit RutaBibliotecas(const QString& ruta) : m_antes(qgetenv("OSTRAK_LIB_PATH"))
    {
        qputenv("OSTRAK_LIB_PATH", ruta.toUtf8());
    }
    ~RutaBibliotecas() { qputenv("OSTRAK_LIB_PATH", m_antes); }

private:
    QByteArray m_antes;
};

// Two views of the database are used: host is the calling program's session, while pgExec and
// pgScalar work from another one and see only what host has committed.
class FupubTest : public ::testing::Test {
protected:
    // Recreating PRUEBA_MARCO drops rows that earlier tests committed. In GN_PLEXF only the
    // ZPRUEBA codes are deleted, since other tests need its remaining rows.
    void SetUp() override
    {
        ConfigurarConexion(host);
        host.Open();
        pgExec("DROP TABLE IF EXISTS PRUEBA_MARCO");
        pgExec("CREATE TABLE PRUEBA_MARCO (ID serial PRIMARY KEY, TEXTO varchar(40), PARAMETRO varchar(20))");
        pgExec("DELETE FROM GN_PLEXF WHERE COD_VARI LIKE 'ZPRUEBA%'");
    }
    // A test that stops at a failed assertion may leave its transaction open. Rollback is tried
    // only on a session that is still alive.
    void TearDown() override
    {
        if (host.Connected() && !host.SessionLost() && host.InTransaction())
            host.Rollback();
    }

    // Reads through host, so it also counts rows that its open transaction has not committed yet.
    // Comparing it with FilasComprometidas tells pending rows from permanent ones.
    int FilasHost(const QString& texto)
    {
        return host
            .ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM PRUEBA_MARCO WHERE TEXTO = :T"), {texto})
            .toInt();
    }
    // Rows another session sees: what was committed.
    int FilasComprometidas(const QString& texto)
    {
        return pgScalar(QStringLiteral("SELECT COUNT(*) FROM PRUEBA_MARCO WHERE TEXTO = '%1'").arg(texto))
            .toInt();
    }

    QTemporaryDir vacia;  // a library path without TypeMapLib
    TADConnection host;
};

TEST(FupubReglas, BuiltInRulesPerDriverNameComparedExactly)
{
    struct Caso {
        const char* driver;
        QStringList reglas;
    };
    // Each use fills %1 and then %2 with the source and target types. The -1 limits don't restrict
    // the match: a numeric(6,2) column is mapped by such a rule in the next test.
    const QString pg = QStringLiteral("%1>%2 p-1..-1 s-1..-1");
    const Caso casos[] = {
        {"PG",
         {pg.arg(int(dtDateTimeStamp)).arg(int(dtDateTime)), pg.arg(int(dtBCD)).arg(int(dtDouble)),
          pg.arg(int(dtFmtBCD)).arg(int(dtDouble)), pg.arg(int(dtWideString)).arg(int(dtAnsiString))}},
        {"MSSQL",
         {pg.arg(int(dtBCD)).arg(int(dtDouble)), pg.arg(int(dtFmtBCD)).arg(int(dtDouble)),
          pg.arg(int(dtCurrency)).arg(int(dtDouble)), pg.arg(int(dtDateTimeStamp)).arg(int(dtDateTime)),
          pg.arg(int(dtWideString)).arg(int(dtAnsiString))}},
        {"ORA",
         {QStringLiteral("%1>%2 p4..5 s0..0").arg(int(dtBCD)).arg(int(dtInt16)),
          QStringLiteral("%1>%2 p6..10 s0..0").arg(int(dtBCD)).arg(int(dtInt32)),
          QStringLiteral("%1>%2 p1..30 s0..20").arg(int(dtBCD)).arg(int(dtDouble)),
          pg.arg(int(dtFmtBCD)).arg(int(dtDouble))}},
        {"ORACLE", {}},
        {"mssql", {}},
        {"Pg", {}},
        {"", {}},
    };
    // The last four names are near misses or empty and must give an empty list, not the rules of
    // the driver they resemble.
    for (const Caso& c : casos)
        EXPECT_EQ(ReglasTexto(ReglasMapeoIncorporadas(QString::fromLatin1(c.driver))), c.reglas) << c.driver;
    // The ORA rules decide a column's type by its precision, first match.
    TADFormatOptions ora;
    ora.OwnMapRules = true;
    ora.MapRules = ReglasMapeoIncorporadas(QStringLiteral("ORA"));
    // Precision 5 with scale 0 fits both p4..5 and p1..30, and the earlier rule gives dtInt16.
    // Precision 9 skips the first rule and stops at p6..10. Precision 12 with scale 2 fits only
    // the third, and 31 exceeds its limit of 30, so the type stays dtBCD.
    EXPECT_EQ(ora.MapType(dtBCD, 5, 0, 0), dtInt16);
    EXPECT_EQ(ora.MapType(dtBCD, 9, 0, 0), dtInt32);
    EXPECT_EQ(ora.MapType(dtBCD, 12, 2, 0), dtDouble);
    EXPECT_EQ(ora.MapType(dtBCD, 31, 2, 0), dtBCD);
}

// Without TypeMapLib, or with one that lacks AsignarMapeo, the bound
// connection gets the built-in PG rules; with the stand-in, exactly one call
// for "PG" and only the rules it installed.
TEST_F(FupubTest, MapRulesComeFromTypeMapLibWhenItExportsAsignarMapeo)
{
    using Llamadas = int (*)();
    using Reiniciar = void (*)();
    using Driver = const char* (*)();
    const QString standin = QStringLiteral(OSTRAK_STANDIN_DIR "/libTypeMapLib.so");
    // Loading the same file twice yields one shared instance, so the counters read here are the
    // ones the module's calls change. Keeping this handle open also preserves them while modules
    // are created and freed.
    void* propia = dlopen(standin.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(propia, nullptr) << dlerror();
    auto llamadas = reinterpret_cast<Llamadas>(dlsym(propia, "TypeMapLibLlamadas"));
    auto reiniciar = reinterpret_cast<Reiniciar>(dlsym(propia, "TypeMapLibReiniciar"));
    auto driver = reinterpret_cast<Driver>(dlsym(propia, "TypeMapLibUltimoDriver"));
    ASSERT_TRUE(llamadas && reiniciar && driver);
    reiniciar();

    struct Caso {
        QString ruta;
        bool standin;
    };
    const Caso casos[] = {
        {vacia.path(), false},
        {QStringLiteral(OSTRAK_TYPEMAPLIB_SIN_ASIGNAR_DIR), false},
        {QStringLiteral(OSTRAK_STANDIN_DIR), true},
    };
    for (const Caso& c : casos) {
        // Must be in place before the module is created and bound, and lasts until the end of the
        // iteration.
        RutaBibliotecas ruta(c.ruta);
        // The counter accumulates over the cases, so each one checks the increase and not the
        // total.
        const int antes = llamadas();
        auto* m = TDataModule::Create<TDtmGnFupub>(nullptr);
        m->EnlazarConexion(host.CliHandle());
        EXPECT_TRUE(m->Database->Connected());
        // Equal handles show that the module shares the host's session and did not open one of its
        // own.
        EXPECT_EQ(m->Database->CliHandle(), host.CliHandle());
        EXPECT_TRUE(m->Database->FormatOptions().OwnMapRules);
        const QStringList reglas = ReglasTexto(m->Database->FormatOptions().MapRules);
        if (c.standin) {
            EXPECT_EQ(llamadas(), antes + 1) << c.ruta.toStdString();
            EXPECT_STREQ(driver(), "PG");
            const QString r = QStringLiteral("%1>%2 p-1..-1 s-1..-1");
            EXPECT_EQ(reglas, (QStringList{r.arg(int(dtBCD)).arg(int(dtDouble)),
                                           r.arg(int(dtFmtBCD)).arg(int(dtDouble)),
                                           r.arg(int(dtCurrency)).arg(int(dtDouble)),
                                           r.arg(int(dtDateTimeStamp)).arg(int(dtDateTime)),
                                           r.arg(int(dtWideString)).arg(int(dtAnsiString))}));
        } else {
            EXPECT_EQ(llamadas(), antes) << c.ruta.toStdString();
            EXPECT_EQ(reglas, ReglasTexto(ReglasMapeoIncorporadas("PG"))) << c.ruta.toStdString();
        }
        // A money column comes back as a float under either set of rules.
        SQuery* q = m->QryGnPlexf;
        // Borrows one of the module's own queries, closing it before its text is replaced.
        q->Close();
        q->SQL()->SetText("SELECT CAST(12.5 AS numeric(6,2)) AS N, CAST(NOW() AS timestamp) AS T");
        q->Open();
        EXPECT_EQ(q->FieldByName("N")->DataType(), ftFloat);
        // Freeing the module must only detach it: the session belongs to host, which has to stay
        // connected and able to run a statement.
        m->Free();
        EXPECT_TRUE(host.Connected());
        EXPECT_EQ(host.ExecSQLScalar("SELECT 7").toInt(), 7);
    }
    dlclose(propia);
}

// The most specific row wins (company over country over general), whatever
// order the rows were stored in; "0" when none matches. Company 1 is in
// country 1 with its rows under EMP_VARI 1, company 3 in country 2 under 3.
TEST_F(FupubTest, ProgramParameterTakesTheMostSpecificRow)
{
    // Stored general rows first, so a read that takes the first row the
    // server returns would get the general value.
    pgExec(
        "INSERT INTO GN_PLEXF (COD_VARI, VAL_VARI, EMP_VARI, PAI_VARI) VALUES "
        "('ZPRUEBA1', ' GEN ', 0, 0), ('ZPRUEBA2', 'GEN', 0, 0), ('ZPRUEBA3', 'GEN', 0, 0), "
        "('ZPRUEBA5', 'GEN', 0, 0), ('ZPRUEBA6', 'GEN', 0, 0)");
    // ZPRUEBA4 has no general row, so other companies find nothing. ZPRUEBA5 has a row for company
    // 1 but under country 2, and ZPRUEBA6 has company 1 both with and without its country.
    pgExec(
        "INSERT INTO GN_PLEXF (COD_VARI, VAL_VARI, EMP_VARI, PAI_VARI) VALUES "
        "('ZPRUEBA2', 'PAIS2', 0, 2), ('ZPRUEBA2', 'PAIS1', 0, 1), "
        "('ZPRUEBA3', 'EMP1', 1, 0), ('ZPRUEBA3', 'PAIS1', 0, 1), ('ZPRUEBA3', 'EMP3', 3, 0), "
        "('ZPRUEBA4', 'SOLOEMP1', 1, 0), "
        "('ZPRUEBA5', 'EMP1PAIS2', 1, 2), ('ZPRUEBA6', 'EMP1PAIS1', 1, 1), ('ZPRUEBA6', 'EMP1', 1, 0)");
    struct Caso {
        qint16 empresa;
        const char* codigo;
        const char* valor;
    };
    // Company 1 reads ZPRUEBA5 as GEN because its row names country 2, not country 1, and ZPRUEBA6
    // as EMP1PAIS1 because a match on both beats company alone. Company 2 has no rows of its own
    // and gets PAIS1; company 9 matches no country row and falls to GEN. The stored ' GEN ' comes
    // back without its spaces.
    const Caso casos[] = {
        {1, "ZPRUEBA1", "GEN"},   {3, "ZPRUEBA1", "GEN"},   {1, "ZPRUEBA2", "PAIS1"},
        {3, "ZPRUEBA2", "PAIS2"}, {2, "ZPRUEBA2", "PAIS1"}, {1, "ZPRUEBA3", "EMP1"},
        {3, "ZPRUEBA3", "EMP3"},  {2, "ZPRUEBA3", "PAIS1"}, {1, "ZPRUEBA4", "SOLOEMP1"},
        {2, "ZPRUEBA4", "0"},     {1, "ZPRUEBA5", "GEN"},   {1, "ZPRUEBA6", "EMP1PAIS1"},
        {9, "ZPRUEBA2", "GEN"},   {1, "ZPRUEBA9", "0"},
    };
    RutaBibliotecas ruta(vacia.path());
    for (const Caso& c : casos) {
        // A new module for each case, so no result can depend on what an earlier read left behind.
        auto* m = TDataModule::Create<TDtmGnFupub>(nullptr);
        m->gSmCodigoEmpresa = c.empresa;
        m->EnlazarConexion(host.CliHandle());
        EXPECT_EQ(m->LeerPlexflag(QString::fromLatin1(c.codigo)), QString::fromLatin1(c.valor))
            << c.empresa << " " << c.codigo;
        m->Free();
    }
}

// A failed read carries the code, and inside the host's transaction it
// leaves that transaction usable.
TEST_F(FupubTest, FailedParameterReadKeepsTheHostTransaction)
{
    RutaBibliotecas ruta(vacia.path());
    host.StartTransaction();
    host.ExecSQL("INSERT INTO PRUEBA_MARCO (TEXTO) VALUES ('HOST')");
    // PostgreSQL renames tables transactionally, so the table is missing only for this session and
    // the rollback brings it back. The module reads through the same session and therefore fails.
    host.ExecSQL("ALTER TABLE GN_PLEXF RENAME TO GN_PLEXF_FUERA");
    auto* m = TDataModule::Create<TDtmGnFupub>(nullptr);
    m->gSmCodigoEmpresa = 1;
    m->EnlazarConexion(host.CliHandle());
    try {
        m->LeerPlexflag(QStringLiteral("Z0000332"));
        ADD_FAILURE() << "the read did not fail";
    } catch (const Exception& e) {
        // Only the prefix is compared, as what follows is the text of the underlying database
        // error.
        EXPECT_TRUE(e.Message().startsWith("Error leyendo PLEXFLAG 'Z0000332': "))
            << e.Message().toStdString();
        EXPECT_TRUE(e.InheritsFrom("EDatabaseError"));
    }
    m->Free();
    // PostgreSQL refuses further statements in a transaction after an error unless it goes back to
    // a savepoint. A depth of 1 and a count that still works show that the failed read was undone
    // without ending the host's transaction.
    EXPECT_EQ(host.TransactionDepth(), 1);
    EXPECT_EQ(FilasHost("HOST"), 1);
    host.Rollback();
    // Must come after the rollback, which releases the lock and restores the name for other
    // sessions. The count relies on rows other than the ZPRUEBA ones, which SetUp deleted.
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_PLEXF").toInt() > 0, true);
}

// asignarConexion makes and frees the module whatever the pointer, and
// sends nothing to any session.
TEST_F(FupubTest, AsignarConexionTouchesNoDatabase)
{
    RegistroDeSesion registro(host);
    int basura = 0;
    // Besides null and a live handle, it passes the address of an unrelated integer and an address
    // that is not normally mapped, so following the pointer would be likely to crash the test.
    for (void* handle : {static_cast<void*>(nullptr), host.CliHandle(), static_cast<void*>(&basura),
                         reinterpret_cast<void*>(quintptr(0x10))}) {
        asignarConexion(handle);
        // The global must be null again after each call, showing that no module outlives it.
        EXPECT_EQ(DtmGnFupub, nullptr);
    }
    EXPECT_EQ(registro.Sentencias(), QStringList());
    EXPECT_TRUE(host.Connected());
    EXPECT_FALSE(host.InTransaction());
}

// The two ways of calling: the frame compiled into this program, and the
// test copy of the library with its own hidden data layer.
struct ViaLlamada {
    const char* nombre;
    // marco and liberar must come from the same copy of the code, since the text one returns is
    // released by the other.
    int (*marco)(char**, void*, int, const char*, int);
    void (*liberar)(char*);
};

// Parameter 0 calls the code linked into the test program and 1 the loaded library; each test in
// this suite runs both ways with the same expectations.
class FupubMarcoTest : public FupubTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        FupubTest::SetUp();
        if (GetParam() == 0) {
            via = {"in-process", &PubFuncsPruebaMarco, &PubFuncsFreeString};
        } else {
            // RTLD_LOCAL keeps the library's symbols out of the global lookup, and RTLD_NOW makes
            // an unresolved one fail here and not in the middle of a test.
            biblioteca = dlopen(OSTRAK_PUBFUNCS_PRUEBA, RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(biblioteca, nullptr) << dlerror();
            via.nombre = "dlopen";
            via.marco = reinterpret_cast<decltype(via.marco)>(dlsym(biblioteca, "PubFuncsPruebaMarco"));
            via.liberar = reinterpret_cast<decltype(via.liberar)>(dlsym(biblioteca, "PubFuncsFreeString"));
            ASSERT_TRUE(via.marco && via.liberar);
            // Only the exports are visible: the library's data layer is its own.
            EXPECT_EQ(dlsym(biblioteca, "DtmGnFupub"), nullptr);
            // This is the mangled name of TDtmGnFupub::LeerPlexflag(const QString&). It must
            // follow any change of that signature, or the lookup would return null whatever the
            // visibility.
            EXPECT_EQ(dlsym(biblioteca, "_ZN11TDtmGnFupub13LeerPlexflagERK7QString"), nullptr);
        }
    }
    // The host's transaction is closed before the library is unloaded. The pointer is null when
    // running in-process or when dlopen failed.
    void TearDown() override
    {
        FupubTest::TearDown();
        if (biblioteca)
            dlclose(biblioteca);
    }

    // Runs the test step; returns the result and the error text.
    std::pair<int, QString> Llamar(void* handle, const char* texto, bool fallar, int empresa = 1)
    {
        // A recognizably invalid, non-null value: the call has to overwrite it on success too,
        // otherwise the conversion below would read from address 1.
        char* error = reinterpret_cast<char*>(quintptr(1));  // what the caller held is left alone
        const int r = via.marco(&error, handle, empresa, texto, fallar ? 1 : 0);
        const QString t = error ? QString::fromUtf8(error) : QString();
        // Released only after the text was copied into a QString. It is also called when error is
        // null, so liberar has to accept that.
        via.liberar(error);
        return {r, t};
    }

    ViaLlamada via{};
    void* biblioteca = nullptr;
    // The base class member vacia already exists when this is built, and SetUp has not yet loaded
    // anything. Both ways of calling thus run without TypeMapLib, as the loaded copy shares the
    // process environment.
    RutaBibliotecas ruta{vacia.path()};
};

TEST_P(FupubMarcoTest, InsideTheHostTransactionTheRowsAreTheHosts)
{
    host.StartTransaction();
    host.ExecSQL("INSERT INTO PRUEBA_MARCO (TEXTO) VALUES ('HOST')");
    auto [r, error] = Llamar(host.CliHandle(), "BIEN", false);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(error, QString());
    // Any nested level opened by the call must be closed again, leaving the host's own level as
    // the only one.
    EXPECT_EQ(host.TransactionDepth(), 1);
    EXPECT_EQ(FilasHost("BIEN"), 1);
    // Visible to host but not to another session: the call succeeded without committing on the
    // host's behalf.
    EXPECT_EQ(FilasComprometidas("BIEN"), 0);
    host.Rollback();
    EXPECT_EQ(FilasHost("BIEN"), 0);
    EXPECT_EQ(FilasHost("HOST"), 0);

    // The opposite outcome: when the host commits, the call's row becomes permanent along with the
    // transaction.
    host.StartTransaction();
    std::tie(r, error) = Llamar(host.CliHandle(), "BIEN2", false);
    EXPECT_EQ(r, 0);
    host.Commit();
    EXPECT_EQ(FilasComprometidas("BIEN2"), 1);
}

TEST_P(FupubMarcoTest, AFailureUndoesTheCallsRowsOnly)
{
    host.StartTransaction();
    host.ExecSQL("INSERT INTO PRUEBA_MARCO (TEXTO) VALUES ('HOST')");
    auto [r, error] = Llamar(host.CliHandle(), "MAL", true);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(error, "Error de prueba falla pedida");
    EXPECT_EQ(host.TransactionDepth(), 1);
    EXPECT_EQ(FilasHost("MAL"), 0);
    EXPECT_EQ(FilasHost("HOST"), 1);
    // A further insert proves that the transaction still accepts work after the failed call, and
    // the commit then keeps both host rows without MAL.
    host.ExecSQL("INSERT INTO PRUEBA_MARCO (TEXTO) VALUES ('HOST2')");
    host.Commit();
    EXPECT_EQ(FilasComprometidas("HOST"), 1);
    EXPECT_EQ(FilasComprometidas("HOST2"), 1);
    EXPECT_EQ(FilasComprometidas("MAL"), 0);
}

TEST_P(FupubMarcoTest, WithoutHostTransactionTheCallCommitsAllOrNothing)
{
    // No transaction is open here, so the call has to begin and commit its own; the row must be
    // visible to another session as soon as it returns.
    auto [r, error] = Llamar(host.CliHandle(), "SOLO", false);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(FilasComprometidas("SOLO"), 1);
    std::tie(r, error) = Llamar(host.CliHandle(), "SOLOMAL", true);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(FilasComprometidas("SOLOMAL"), 0);
    // The failed call must also leave no transaction of its own open on the shared session.
    EXPECT_FALSE(host.InTransaction());
    EXPECT_EQ(host.ExecSQLScalar("SELECT 3").toInt(), 3);
}

TEST_P(FupubMarcoTest, ASwallowedParameterErrorDoesNotAbortTheHostTransaction)
{
    pgExec(
        "INSERT INTO GN_PLEXF (COD_VARI, VAL_VARI, EMP_VARI, PAI_VARI) VALUES ('ZPRUEBA1', 'LEIDO', 0, 0)");
    host.StartTransaction();
    auto [r, error] = Llamar(host.CliHandle(), "CONPARAM", false);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(host.ExecSQLScalar("SELECT PARAMETRO FROM PRUEBA_MARCO WHERE TEXTO = 'CONPARAM'").toString(),
              "LEIDO");
    // From here on the parameter read fails inside the host's transaction, while the business step
    // itself is expected to succeed.
    host.ExecSQL("ALTER TABLE GN_PLEXF RENAME TO GN_PLEXF_FUERA");
    std::tie(r, error) = Llamar(host.CliHandle(), "SINPARAM", false);
    EXPECT_EQ(r, 0) << error.toStdString();
    // The step stored its default, DEF. Its insert could only work if the failed read had been
    // undone first, since PostgreSQL would otherwise reject it.
    EXPECT_EQ(host.ExecSQLScalar("SELECT PARAMETRO FROM PRUEBA_MARCO WHERE TEXTO = 'SINPARAM'").toString(),
              "DEF");
    host.ExecSQL("INSERT INTO PRUEBA_MARCO (TEXTO) VALUES ('DESPUES')");
    host.Commit();
    EXPECT_EQ(FilasComprometidas("SINPARAM"), 1);
    EXPECT_EQ(FilasComprometidas("DESPUES"), 1);
    // The commit above made the rename permanent, unlike the test that rolls it back. The name has
    // to be restored, as the next SetUp deletes from GN_PLEXF.
    pgExec("ALTER TABLE GN_PLEXF_FUERA RENAME TO GN_PLEXF");
}

TEST_P(FupubMarcoTest, BadHandlesAndCompaniesAnswerOneWithAClearText)
{
    TADConnection cerrada;
    ConfigurarConexion(cerrada);
    cerrada.Open();
    // Taken while the session is open and used after Close, which gives a handle that was once
    // valid.
    void* muerto = cerrada.CliHandle();
    cerrada.Close();
    int basura = 0;
    struct Caso {
        void* handle;
        int empresa;
        QString error;
    };
    // The company code is held in a qint16, so the range must be checked before narrowing: 70000
    // would wrap to 4464 and -32769 to 32767, both plausible codes. The first three cases differ
    // in the pointer but share one text.
    const Caso casos[] = {
        {muerto, 1, "Error de prueba The shared connection handle is not a live session"},
        {&basura, 1, "Error de prueba The shared connection handle is not a live session"},
        {nullptr, 1, "Error de prueba The shared connection handle is not a live session"},
        {host.CliHandle(), 70000,
         QString::fromUtf8(
             "Error de prueba el código de compañía 70000 está fuera del rango -32768 a 32767")},
        {host.CliHandle(), -32769,
         QString::fromUtf8(
             "Error de prueba el código de compañía -32769 está fuera del rango -32768 a 32767")},
    };
    for (const Caso& c : casos) {
        auto [r, error] = Llamar(c.handle, "NADA", false, c.empresa);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(error, c.error);
    }
    // None of the rejected calls may have reached the insert, and the host's session must still
    // work after them.
    EXPECT_EQ(FilasComprometidas("NADA"), 0);
    EXPECT_TRUE(host.Connected());
    EXPECT_EQ(host.ExecSQLScalar("SELECT 5").toInt(), 5);
}

// The values must match the test on GetParam() in SetUp. The generated names replace the bare
// index, giving endings such as /EnProceso and /Dlopen that can be used in a filter.
INSTANTIATE_TEST_SUITE_P(Vias, FupubMarcoTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == 0 ? "EnProceso" : "Dlopen");
                         });

}  // namespace
