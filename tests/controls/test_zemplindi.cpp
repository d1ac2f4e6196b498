// The employee indicator on the PostgreSQL fixture: the state of each
// employee computed from real contract and absence rows as the master
// dataset opens and moves (the screen's own handlers after it, or not at
// all when it fails), its picture and balloon, and the legend: where it
// opens, its countdown tick by tick, and closing by timer or click.
#include <gtest/gtest.h>

#include <QCursor>
#include <QEventLoop>
#include <QTimer>

#include "controls/UHint.h"
#include "controls/ZEmplindi.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/DateUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// Each test gets a form that owns the master dataset and the indicator, wired to a server
// registered in this process. The employee, contract and absence tables are filled once for the
// whole suite and only read afterwards; T_PANTALLA, the screen's own record, is rewritten per test
// by filas. The handlers installed in SetUp write down the state they find, so the entries in
// pantalla prove whether the state was computed before the screen's handler ran.
class EmplIndiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Employees of company 1 numbered from 5001, one a state; dates are
        // relative to today so the rows stay true whenever the test runs.
        pgExec(
            "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) VALUES "
            "(1, 5001, 'AUSENTE', 'HOY'), (1, 5002, 'VOLVIO', 'AYER'), (1, 5003, 'RETIRADO', 'X'), "
            "(1, 5004, 'SIN', 'CONTRATO'), (1, 5005, 'TERMINA', 'HOY'), (1, 5006, 'DOS', 'CONTRATOS'), "
            "(1, 5007, 'SALE', 'MANANA'), (2, 5001, 'OTRA', 'EMPRESA')");
        // The active-contract query accepts A, P, J and B, so R is the retired case. Employee 5004
        // gets no row at all, and 5006 mixes a retired contract 1 with an active contract 2, which
        // makes the answer depend on whether the contract number is used.
        pgExec(
            "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI) VALUES "
            "(1, 5001, 1, 'P'), (1, 5002, 1, 'A'), (1, 5003, 1, 'R'), (1, 5005, 1, 'J'), "
            "(1, 5006, 1, 'R'), (1, 5006, 2, 'B'), (1, 5007, 1, 'A'), (2, 5001, 1, 'R')");
        // An absence counts when it starts on or before today and ends on or after today. 5001
        // spans today, 5002 ended yesterday, 5005 ends today and 5007 starts tomorrow. 5003's
        // covers today but hangs from a retired contract, so it must not show as absent.
        pgExec(
            "INSERT INTO NM_DIASN (COD_EMPR, COD_EMPL, NRO_CONT, FEC_DESD, FEC_HAST) VALUES "
            "(1, 5001, 1, CURRENT_DATE - 1, CURRENT_DATE + 1), "
            "(1, 5002, 1, CURRENT_DATE - 5, CURRENT_DATE - 1), "
            "(1, 5003, 1, CURRENT_DATE - 1, CURRENT_DATE + 1), "
            "(1, 5005, 1, CURRENT_DATE - 3, CURRENT_DATE), "
            "(1, 5006, 1, CURRENT_DATE - 1, CURRENT_DATE + 1), "
            "(1, 5007, 1, CURRENT_DATE + 1, CURRENT_DATE + 3)");
        // Created here because it must be created only once; COD_EMPL and NRO_CONT accept NULL for
        // the records without employee or contract.
        pgExec("CREATE TABLE T_PANTALLA (ORDEN integer PRIMARY KEY, COD_EMPL numeric(15), NRO_CONT integer)");
    }

    void SetUp() override
    {
        RegisterLocalAppServer();
        // The qualified name calls the base class's setter directly, with no dispatch to an
        // override.
        conn.TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn.Open();
        // The tag selects the company: with 1 the queries see the rows of COD_EMPR 1, and a test
        // that sets it to 2 sees the others.
        Application->SetTag(1);
        form = TForm::Create<TForm>(nullptr);
        master = new SClientDataSet(form);
        master->SetRemoteServer(&conn);
        master->SetProviderName("DtsPTemporal");
        master->SetCommandText("SELECT ORDEN, COD_EMPL, NRO_CONT FROM T_PANTALLA ORDER BY ORDEN");
        indi = new TZEmplindi(form);
        indi->SetParent(form);
        // These stand for the screen's handlers, so they have to be in place before a test calls
        // Inicializar, which puts the indicator in front of them.
        master->AfterOpen = [this](TDataSet*) { pantalla << "open:" + indi->IndActi(); };
        master->AfterScroll = [this](TDataSet*) { pantalla << "scroll:" + indi->IndActi(); };
    }
    void TearDown() override
    {
        // Deleting the form frees the dataset it owns while conn, a fixture member, still exists.
        // The tag and the timer scale are globals and would leak into the next test if not put
        // back.
        delete form;
        Application->SetTag(0);
        gDbEscalaTimersHint = 1.0;
    }

    // Takes the tuples in column order: ORDEN, COD_EMPL, NRO_CONT. A master that is already open
    // keeps its old records, so tests close it before calling this and open it again afterwards.
    void filas(const QString& valores)
    {
        pgExec("DELETE FROM T_PANTALLA");
        pgExec("INSERT INTO T_PANTALLA VALUES " + valores);
    }
    // The state of every record, moving from the first to the last.
    QStringList recorrer()
    {
        QStringList l;
        master->Open();
        // The state is never asked for explicitly: each move fires AfterScroll, which recomputes
        // it, and the loop only reads the result.
        for (master->First(); !master->Eof(); master->Next())
            l << indi->IndActi();
        return l;
    }

    SDCOMConnection conn;
    TForm* form = nullptr;
    SClientDataSet* master = nullptr;
    TZEmplindi* indi = nullptr;
    QStringList pantalla;
};

TEST_F(EmplIndiTest, EachStateFromRealRows)
{
    filas(
        "(1, 5001, 1), (2, 5002, 1), (3, 5003, 1), (4, 5004, NULL), (5, 5005, 1), (6, 5006, 1), "
        "(7, 5007, 1), (8, NULL, NULL)");
    // Binding comes before recorrer opens the dataset, otherwise the first record would be shown
    // without a state.
    indi->SetDataSet(master);
    indi->Inicializar();
    // 5005's absence ends today: it counts the whole day, whatever the hour.
    EXPECT_EQ(recorrer(), (QStringList{"U", "A", "I", "S", "U", "A", "A", ""}));

    // Narrowed to the record's contract: 5006's contract 1 is retired (and
    // its absence does not count), contract 2 is active.
    indi->SetTieneNroCont(true);
    master->Close();
    // Record 4 names contract 2 of employee 5001, which does not exist, so it gives S even though
    // that employee has contract 1.
    filas("(1, 5006, 1), (2, 5006, 2), (3, 5001, 1), (4, 5001, 2)");
    EXPECT_EQ(recorrer(), (QStringList{"I", "A", "U", "S"}));

    // Another company sees its own rows only.
    master->Close();
    // In company 2 employee 5001 has just a retired contract and no absence, hence I, while 5002
    // has no contract there, hence S.
    Application->SetTag(2);
    indi->SetTieneNroCont(false);
    filas("(1, 5001, 1), (2, 5002, 1)");
    EXPECT_EQ(recorrer(), (QStringList{"I", "S"}));
}

TEST_F(EmplIndiTest, PictureAndBalloonFollowTheState)
{
    // One record per state, in the same order as the cases below; the loop moves the master one
    // step per case, so the two lists must stay aligned.
    filas("(1, 5001, 1), (2, 5002, 1), (3, 5003, 1), (4, 5004, NULL), (5, NULL, NULL)");
    indi->SetDataSet(master);
    indi->Inicializar();
    master->Open();
    const struct {
        const char* letra;
        const char* imagen;
        int indice;
        const char* titulo;
    } casos[] = {
        {"U", "ESTCONT3", 3, "Con un ausentismo a la fecha actual."},
        {"A", "ESTCONT1", 1, "Posee al menos un contrato activo."},
        {"I", "ESTCONT2", 2, "No posee ningún contrato activo."},
        {"S", "ESTCONT4", 4, "No posee contrato."},
        {"", "ESTCONT0", 0, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.imagen);
        EXPECT_EQ(indi->IndActi(), c.letra);
        EXPECT_EQ(indi->Picture()->Bitmap()->Image(), LoadBitmap(c.imagen));
        EXPECT_EQ(indi->BalloonHint()->ImageIndex(), c.indice);
        EXPECT_EQ(indi->BalloonHint()->Title(), QString::fromUtf8(c.titulo));
        // Every string contains the empty one, so the check would say nothing for the record
        // without a state. The tooltip is rich text, which is why the title is looked for in its
        // escaped form.
        if (*c.titulo) {
            EXPECT_TRUE(indi->ToolTipText().contains(QString::fromUtf8(c.titulo).toHtmlEscaped()))
                << indi->ToolTipText().toStdString();
        }
        master->Next();
    }
    // Five different pictures, masked with purple.
    EXPECT_EQ(indi->ImageList()->Count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(LoadBitmap(QString("ESTCONT%1").arg(i)).size(), QSize(16, 16));
        // A transparent corner shows that the mask colour was applied when the picture entered the
        // list.
        EXPECT_EQ(indi->ImageList()->GetImage(i).pixelColor(0, 0).alpha(), 0) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(LoadBitmap(QString("ESTCONT%1").arg(i)), LoadBitmap(QString("ESTCONT%1").arg(j)));
    }
    EXPECT_EQ(indi->Width(), 16);
    EXPECT_EQ(indi->Height(), 16);
    EXPECT_TRUE(indi->ShowHint());
    EXPECT_EQ(indi->CustomHint(), indi->BalloonHint());
}

TEST_F(EmplIndiTest, ScreensHandlersRunAfterTheStateAndNotWhenItFails)
{
    filas("(1, 5001, 1), (2, 5004, NULL)");
    // Before binding only the screen's handlers run.
    master->Open();
    EXPECT_EQ(indi->IndActi(), "");
    master->Close();
    // Drops what the unbound opening logged, so that first() below belongs to the opening with the
    // indicator bound.
    pantalla.clear();
    indi->SetDataSet(master);
    indi->Inicializar();
    indi->Inicializar();  // a second call changes nothing
    master->Open();
    master->Next();
    ASSERT_FALSE(pantalla.isEmpty());
    EXPECT_EQ(pantalla.first(), "open:U");
    EXPECT_EQ(pantalla.last(), "scroll:S");

    // NRO_CONT is missing: the error leaves the event and the screen's
    // handler is not called.
    master->Close();
    // From here the state needs NRO_CONT from the record, and the next command text leaves that
    // column out.
    indi->SetTieneNroCont(true);
    master->SetCommandText("SELECT ORDEN, COD_EMPL FROM T_PANTALLA ORDER BY ORDEN");
    pantalla.clear();
    EXPECT_THROW(master->Open(), Exception);
    // Only the opening entries are checked; the test makes no claim about scroll entries.
    EXPECT_TRUE(pantalla.filter("open:").isEmpty());

    // Not a SClientDataSet, or not open: empty state, nothing asked.
    TClientDataSet otro;
    // A plain client dataset that is also closed meets both reasons for an empty state; the
    // picture index goes back to 0 with it.
    indi->ValidarEstado(&otro);
    EXPECT_EQ(indi->IndActi(), "");
    EXPECT_EQ(indi->BalloonHint()->ImageIndex(), 0);
}

TEST_F(EmplIndiTest, IndicatorGivesTheHandlersBackWhenItGoes)
{
    filas("(1, 5001, 1)");
    indi->SetDataSet(master);
    int aperturas = 0;
    // Replaces the fixture's handlers, which read indi and would touch a deleted object once it is
    // gone. AfterScroll stays unset, so the indicator also has to give back an empty handler.
    master->AfterOpen = [&](TDataSet*) { ++aperturas; };
    master->AfterScroll = nullptr;
    indi->Inicializar();
    delete indi;
    indi = nullptr;
    // The screen's handler is back in place, and nothing reaches the
    // indicator that is gone.
    master->Open();
    master->First();
    // Exactly one call: neither lost with the indicator nor run twice after being restored.
    EXPECT_EQ(aperturas, 1);
}

TEST_F(EmplIndiTest, CommandTextsAreTheSuitesOwn)
{
    // The argument only decides whether the contract condition is added; its value travels as a
    // parameter and does not appear in the text. Blanks are compared too, so the spacing is part
    // of the expectation.
    EXPECT_EQ(TZEmplindi::SentenciaActivo(""),
              " SELECT * FROM NM_CONTR WHERE COD_EMPR = :PSM_COD_EMPR   AND COD_EMPL = :PFL_COD_EMPL"
              "  AND IND_ACTI IN ('A','P','J','B')");
    EXPECT_EQ(TZEmplindi::SentenciaActivo("1"),
              " SELECT * FROM NM_CONTR WHERE COD_EMPR = :PSM_COD_EMPR   AND COD_EMPL = :PFL_COD_EMPL"
              "  AND NRO_CONT = :PST_NRO_CONT  AND IND_ACTI IN ('A','P','J','B')");
    // The join with NM_CONTR is what keeps an absence on a retired contract from counting.
    EXPECT_EQ(
        TZEmplindi::SentenciaAusentismo("1"),
        "SELECT * FROM NM_DIASN A, NM_CONTR B  WHERE A.COD_EMPR = B.COD_EMPR   AND A.COD_EMPL = B.COD_EMPL  "
        "AND A.NRO_CONT = B.NRO_CONT  AND A.COD_EMPR = :PSM_COD_EMPR  AND A.COD_EMPL = :PFL_COD_EMPL"
        "  AND A.NRO_CONT = :PST_NRO_CONT  AND B.IND_ACTI IN ('A','P','J','B')  AND A.FEC_DESD <= :FECCON1"
        "  AND A.FEC_HAST >= :FECCON2");
    EXPECT_EQ(TZEmplindi::SentenciaContrato(""),
              " SELECT *  FROM NM_CONTR B  WHERE COD_EMPR = :PSM_COD_EMPR  AND COD_EMPL = :PFL_COD_EMPL");
    EXPECT_EQ(TZEmplindi::SentenciaContrato("7"),
              " SELECT *  FROM NM_CONTR B  WHERE COD_EMPR = :PSM_COD_EMPR  AND COD_EMPL = :PFL_COD_EMPL"
              "  AND NRO_CONT = :PST_NRO_CONT");
}

TEST_F(EmplIndiTest, LegendCountsDownTickByTickAndCloses)
{
    QCursor::setPos(100, 50);
    // The expectation must be registered before MouseDown, because the legend opens modally inside
    // that call and the checks run in this callback while it is up.
    TDialogService::Instance().ExpectModal(
        [](TForm* form) {
            auto* f = qobject_cast<TFrmHintEmplIndi*>(form);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(FrmHintEmplIndi, f);
            EXPECT_EQ(f->Width(), 212);
            EXPECT_EQ(f->Height(), 103);
            EXPECT_EQ(f->Left(), 100);
            EXPECT_EQ(f->Top(), 50);
            EXPECT_TRUE(f->TimerLabel->Enabled());
            EXPECT_TRUE(f->TimerCierre->Enabled());
            EXPECT_EQ(f->TimerLabel->Interval(), 1000);
            EXPECT_EQ(f->TimerCierre->Interval(), 5000);
            EXPECT_FALSE(f->LblMensaje->Enabled());
            QStringList textos{f->LblMensaje->Caption()};
            // The timer's handler is called by hand, so nothing waits: the text starts at 5 and
            // four ticks bring it to 1.
            for (int i = 0; i < 4; ++i) {
                f->TimerLabel->OnTimer(f->TimerLabel);
                textos << f->LblMensaje->Caption();
            }
            EXPECT_EQ(textos,
                      (QStringList{"Ésta Ventana se Cerrará en: 5 Segs", "Ésta Ventana se Cerrará en: 4 Segs",
                                   "Ésta Ventana se Cerrará en: 3 Segs", "Ésta Ventana se Cerrará en: 2 Segs",
                                   "Ésta Ventana se Cerrará en: 1 Segs"}));
            EXPECT_EQ(f->ModalResult(), mrNone);
            // Closing must give the form a modal result and stop both timers, or a late tick could
            // reach a form that is closing.
            f->TimerCierre->OnTimer(f->TimerCierre);
            EXPECT_NE(f->ModalResult(), mrNone);
            EXPECT_FALSE(f->TimerLabel->Enabled());
            EXPECT_FALSE(f->TimerCierre->Enabled());
        },
        "TFrmHintEmplIndi");
    indi->MouseDown(mbLeft, TShiftState(), 3, 3);
    // The global points to the legend only while it is open.
    EXPECT_EQ(FrmHintEmplIndi, nullptr);
}

TEST_F(EmplIndiTest, LegendOpensLeftOfTheCursorNearTheRightEdgeAndClosesOnAClick)
{
    QCursor::setPos(700, 300);
    TDialogService::Instance().ExpectModal(
        [](TForm* form) {
            auto* f = static_cast<TFrmHintEmplIndi*>(form);
            // Opened rightwards it would reach 700 + 212 = 912, so its right edge is placed at the
            // cursor instead: 700 - 212 = 488.
            EXPECT_EQ(f->Left(), 700 - 212);
            EXPECT_EQ(f->Top(), 300);
            // A click on one of the legend's labels closes it too, without waiting for the timer.
            f->Label[2]->Click();
            EXPECT_NE(f->ModalResult(), mrNone);
            EXPECT_FALSE(f->TimerCierre->Enabled());
        },
        "TFrmHintEmplIndi");
    indi->MouseDown(mbRight, TShiftState(), 3, 3);
    EXPECT_EQ(FrmHintEmplIndi, nullptr);
}

TEST_F(EmplIndiTest, LegendClosesByItselfOnItsOwnTimers)
{
    // Set before the click because the form takes its intervals when it opens: 5000 x 0.02 = 100
    // and 1000 x 0.02 = 20.
    gDbEscalaTimersHint = 0.02;  // 100 ms and 20 ms
    QCursor::setPos(10, 10);
    bool cerro = false;
    QString ultimo;
    TDialogService::Instance().ExpectModal(
        [&](TForm* form) {
            auto* f = static_cast<TFrmHintEmplIndi*>(form);
            EXPECT_EQ(f->TimerCierre->Interval(), 100);
            EXPECT_EQ(f->TimerLabel->Interval(), 20);
            // The callback takes the place of the modal loop, so without a loop of its own no
            // timer would fire.
            QEventLoop loop;
            QTimer vigia;
            vigia.setInterval(5);
            QObject::connect(&vigia, &QTimer::timeout, &loop, [&] {
                if (f->ModalResult() != mrNone) {
                    cerro = true;
                    loop.quit();
                }
            });
            // Upper limit of five seconds: if the legend never closes, the loop still ends and
            // cerro stays false, which fails the test instead of hanging it.
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            vigia.start();
            loop.exec();
            ultimo = f->LblMensaje->Caption();
            EXPECT_FALSE(f->TimerLabel->Enabled());
            EXPECT_FALSE(f->TimerCierre->Enabled());
        },
        "TFrmHintEmplIndi");
    indi->MouseDown(mbLeft, TShiftState(), 3, 3);
    EXPECT_TRUE(cerro);
    EXPECT_TRUE(ultimo.startsWith("Ésta Ventana se Cerrará en: ")) << ultimo.toStdString();
    // Which tick comes last before the closing depends on timing, so the test only asks that the
    // countdown left 5.
    EXPECT_NE(ultimo, "Ésta Ventana se Cerrará en: 5 Segs");
}

}  // namespace
