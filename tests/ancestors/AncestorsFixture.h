#pragma once
// What the ancestor-form tests of this folder share.
//
// - TStandInsTest: a home folder of the test's own (OSTRAK_HOME), the maker's
//   stand-in libraries loaded by name from the build (OSTRAK_LIB_PATH) with
//   their journal in the home folder, and the journal read back. Every
//   library handle and environment variable it sets is given back in
//   TearDown, since the folder's tests share one process.
// - TAncestorFormTest<Form>: on top of that, the local application server
//   over the PostgreSQL fixture, the unit globals of one ancestor unit
//   cleared before and after, the host's hand-over values, a form of the
//   test's own behind a recording connection, and every global a form
//   leaves behind (the base form's, the format settings, the application's
//   tag and exception handler) reset after the test.
// - The error kinds every ancestor form routes to ErrorLib.
//
// A file that includes this header is given OSTRAK_STANDIN_DIR through
// ostrak_test_needs() in tests/fixtures/CMakeLists.txt.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include "ancestors/MakerLibraries.h"
#include "ancestors/UGNNRMSE.h"
#include "ancestors/UGNPSE50.h"
#include "ancestors/Ugnnorma.h"
#include "formsvc/UCliAncestro.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ShellApi.h"
#include "platform/core/SysExceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

#ifndef OSTRAK_STANDIN_DIR
#error "tests/fixtures/CMakeLists.txt must give this test file OSTRAK_STANDIN_DIR"
#endif

namespace ostrak::test {

inline TDialogService& Dialogs()
{
    return TDialogService::Instance();
}

// A widget of a form by object name; a missing one fails the test.
template <typename W>
W* Find(TForm* form, const char* name)
{
    W* w = form->Widget()->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        ADD_FAILURE() << "no widget " << name << " on " << form->Caption().toStdString();
    return w;
}

// No session left by an earlier login, no user's company, no program right:
// a test adds the rows its case needs.
inline void ClearLoginTables()
{
    pgExec("DELETE FROM AS_SESIO");
    pgExec("DELETE FROM GN_UEMPR");
    pgExec("DELETE FROM AS_PERMI");
}

// The host's hand-over globals of one ancestor unit: each unit (master form,
// master form without company, process form) keeps a set of its own.
struct THandOverGlobals {
    QString* NombProg;
    QString* ParUsu;
    QString* ParPas;
    QString* ParEmp;
    QString* ParSrv;
    QString* AliasCnx;
    QString* Protocolo;
    QString* ServerName;
    QString* FechaCliente;
    void (*ResetGlobals)();
};

#define OSTRAK_ANCESTORS_HAND_OVER(unit)                                                            \
    THandOverGlobals                                                                                \
    {                                                                                               \
        &unit::gStNombProg, &unit::gStParUsu, &unit::gStParPas, &unit::gStParEmp, &unit::gStParSrv, \
            &unit::gStAliasCnx, &unit::gStProtocolo, &unit::gStServerName, &unit::gStFechaCliente,  \
            &unit::ResetGlobals                                                                     \
    }
inline THandOverGlobals MasterFormHandOver()
{
    return OSTRAK_ANCESTORS_HAND_OVER(Ugnnorma);
}
inline THandOverGlobals MasterSoloHandOver()
{
    return OSTRAK_ANCESTORS_HAND_OVER(UGNNRMSE);
}
inline THandOverGlobals ProcessFormHandOver()
{
    return OSTRAK_ANCESTORS_HAND_OVER(UGNPSE50);
}
#undef OSTRAK_ANCESTORS_HAND_OVER

// What a host hands over for a login on the local server: the program, the
// user ADMIN with its password, the company value (code, user type, flags),
// protocol DCOM and the local server's ProgID.
inline void AssignLogin(const THandOverGlobals& unit, const QString& nombProg, const QString& parEmp)
{
    *unit.NombProg = nombProg;
    *unit.ParUsu = QStringLiteral("ADMIN");
    *unit.ParPas = QStringLiteral("ostrak-admin");
    *unit.ParEmp = parEmp;
    *unit.Protocolo = QStringLiteral("DCOM");
    *unit.ServerName = OstrakAppServerProgID;
}

// The login and the rest a host hands over: computer, alias, client date.
inline void AssignHandOver(const THandOverGlobals& unit, const QString& nombProg, const QString& parEmp)
{
    AssignLogin(unit, nombProg, parEmp);
    *unit.ParSrv = QStringLiteral("srv-ostrak");
    *unit.AliasCnx = QStringLiteral("OSTRAK");
    *unit.FechaCliente = QStringLiteral("01/02/2026");
}

// One object of the journal the stand-ins write, one per call.
inline QList<QJsonObject> JournalEntries(const QString& file, const QString& library)
{
    QList<QJsonObject> entries;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("library").toString() == library)
            entries << o;
    }
    return entries;
}

class TStandInsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("OSTRAK_HOME", home.path().toUtf8());
        qputenv("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
        qputenv("OSTRAK_STANDIN_JOURNAL", JournalFile().toUtf8());
        ResetMakerLibraries();
    }
    void TearDown() override
    {
        ResetMakerLibraries();
        qunsetenv("OSTRAK_STANDIN_JOURNAL");
        qunsetenv("OSTRAK_LIB_PATH");
        qunsetenv("OSTRAK_HOME");
    }

    QString JournalFile() const { return home.filePath(QStringLiteral("journal.jsonl")); }

    // The journal's calls of one library, as "function(arg|arg|...)".
    QStringList Journal(const QString& library) const
    {
        QStringList calls;
        for (const QJsonObject& o : JournalEntries(JournalFile(), library)) {
            QStringList args;
            for (const QJsonValue& v : o.value("args").toArray())
                args << v.toString();
            calls << o.value("function").toString() + u'(' + args.join(u'|') + u')';
        }
        return calls;
    }

    // What ErrorLib was asked to show, as "kind|class|message".
    QStringList ErroresMostrados() const
    {
        QStringList lines;
        for (const QJsonObject& o : JournalEntries(JournalFile(), QStringLiteral("ErrorLib"))) {
            const QJsonArray a = o.value("args").toArray();
            lines << a[1].toString() + "|" + a[2].toString() + "|" + a[3].toString();
        }
        return lines;
    }

    QTemporaryDir home;
};

// A screen of the test's own (Form, created over a Connection that records
// what reaches the server) on one ancestor unit.
template <class Form, class Connection = TSpyConnection>
class TAncestorFormTest : public TStandInsTest {
protected:
    explicit TAncestorFormTest(THandOverGlobals unidad = MasterFormHandOver()) : unit(unidad) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TStandInsTest::SetUp());
        unit.ResetGlobals();
        RegisterLocalAppServer();
        Application->SetTag(0);
        ResetFormatSettings();
        ClearShellLog();
    }
    void TearDown() override
    {
        FreeForm();
        unit.ResetGlobals();
        ResetCliAncestroGlobals();
        ResetFormatSettings();
        Application->OnException = nullptr;
        Application->SetTag(0);
        ClearShellLog();
        TStandInsTest::TearDown();
    }

    // A new form over a new connection (the form owns it).
    template <class... Args>
    Form* CreateForm(Args&&... args)
    {
        spy = new Connection;
        form = TForm::Create<Form>(nullptr, spy, std::forward<Args>(args)...);
        return form;
    }
    void FreeForm()
    {
        if (form)
            form->Free();
        form = nullptr;
    }
    // The form gone with what it left in the base form's globals, so that
    // the next case starts a new one.
    void ReleaseForm()
    {
        FreeForm();
        ResetCliAncestroGlobals();
    }

    THandOverGlobals unit;
    Connection* spy = nullptr;
    Form* form = nullptr;
};

// An exception that reaches a form's handler, and the line ErrorLib shows
// for it ("kind|class|message"; empty: nothing shown).
struct TErrorRouteCase {
    std::function<void()> raise;
    const char* line;
};
inline const std::vector<TErrorRouteCase>& ErrorRouteCases()
{
    static const std::vector<TErrorRouteCase> cases = {
        {[] { throw EDatabaseError("clave duplicada"); }, "D|EDatabaseError|clave duplicada"},
        {[] { throw EConvertError("'x' no es un número"); }, "C|EConvertError|'x' no es un número"},
        {[] { throw EOutOfResources("sin ventanas"); }, "R|EOutOfResources|sin ventanas"},
        {[] { throw Exception("otra cosa"); }, "X|Exception|otra cosa"},
        {[] { throw EAbort("silencio"); }, ""},
    };
    return cases;
}

}  // namespace ostrak::test
