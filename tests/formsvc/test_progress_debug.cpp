// The progress window driven as a process drives it (colours, stop, details,
// errors) and the SQL-debug log and window: the log line byte for byte, the
// window through the dialog queue, and a PNG of each window.
#include <gtest/gtest.h>

#include "formsvc/FDebugMsg.h"
#include "formsvc/UINFOP50.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TextFile.h"
#include "platform/core/Variants.h"
#include "platform/db/Params.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WidgetRender.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>

namespace {

// Opens without text translation, so "\r\n" reaches the comparison as two bytes. A file that does
// not open is recorded as a failure and then reads as empty, since ASSERT cannot be used in a
// function that returns a value.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The folder can be set through the environment to keep the pictures; otherwise they go to the
// temporary folder.
QString PngPath(const char* name)
{
    return QDir(qEnvironmentVariable("OSTRAK_PNG_DIR", QDir::tempPath())).filePath(QString::fromLatin1(name));
}

// The window is owned by Application, which outlives a single test, so TearDown frees it
// explicitly and each test starts with a new one.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFormatSettings();
        form = new TFrmInfoP50(Application);
    }
    void TearDown() override { form->Free(); }
    TFrmInfoP50* form = nullptr;
};

// The log file and the debug window are shared state behind free functions, so they are reset both
// before and after. That way a log left open by one test cannot change how the next one starts.
class DebugTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFormatSettings();
        ResetFDebugMsg();
        start = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
        // 14:07:09.045 plus 1 h 2 min 3 s 4 ms gives 15:09:12.049, the end time and duration the
        // log lines and the window must show.
        end = start + EncodeTime(1, 2, 3, 4);
        sql.Add("SELECT *");
        sql.Add("FROM T");
        params.CreateParam(ftInteger, "P_COD", ptInput)->SetAsInteger(5);
        params.CreateParam(ftString, "P_NOMBRE", ptInput)->SetAsString("Ana");
        // Created without a value, so it is printed as NULL.
        params.CreateParam(ftDate, "P_NULO", ptInput);
        // This parameter and the next have names that mark them as secret. Their values must be
        // shown as five asterisks in the log and in the window.
        params.CreateParam(ftString, "P_PASSWORD", ptInput)->SetAsString("secreto");
        params.CreateParam(ftString, "pClaveUsuario", ptInput)->SetAsString("otro");
        TParam* blob = params.CreateParam(ftBlob, "P_BLOB", ptInput);
        blob->SetAsString("x");
        // The type is set again after the value, so the parameter is a blob whatever the string
        // assignment did to its type.
        blob->SetDataType(ftBlob);
    }
    void TearDown() override { ResetFDebugMsg(); }
    TDateTime start = 0, end = 0;
    TStringList sql;
    TParams params;
    QTemporaryDir dir;
};

// Entries follow one another without a separator; the two leading spaces of each one keep them
// apart. A blob is printed with an empty type name but with its value.
const QString kParamsLine =
    "  NOMBRE = P_COD  TIPO = Integer VALOR = 5"
    "  NOMBRE = P_NOMBRE  TIPO = String VALOR = Ana"
    "  NOMBRE = P_NULO  TIPO = Date VALOR =  NULL"
    "  NOMBRE = P_PASSWORD  TIPO = String VALOR = *****"
    "  NOMBRE = pClaveUsuario  TIPO = String VALOR = *****"
    "  NOMBRE = P_BLOB  TIPO =  VALOR = x";

}  // namespace

// ---- progress ----

TEST_F(ProgressTest, BarTurnsFromGreenThroughYellowToRedThenBlue)
{
    // Starting a run shows the window without blocking, because the process keeps running in the
    // caller's own code and drives the window from there.
    form->Inicializar(4, true);
    EXPECT_TRUE(form->Visible());
    EXPECT_FALSE(form->Modal());
    EXPECT_EQ(form->ColorBarra(), RGB(0, 255, 0));
    EXPECT_EQ(form->MaximoBarra(), 4);
    EXPECT_EQ(form->LblUltimoTiempo->Caption(), "00m:00s:00ms");
    EXPECT_EQ(form->LblTiempoTranscurrido->Caption(), "0h:00m:00s");
    EXPECT_FALSE(form->BtnSalir->Enabled());
    EXPECT_TRUE(form->BtnDetener->Enabled());
    // Red rises to its full value over the first half, then green falls over the second. With 4
    // items, one quarter gives 2 * 255 / 4 = 127 for red, one half gives 255 for both, and three
    // quarters leave 127 for green.
    const TColor after[] = {RGB(127, 255, 0), RGB(255, 255, 0), RGB(255, 127, 0), RGB(255, 0, 0)};
    for (int i = 0; i < 4; ++i) {
        // Naming an item already counts it, so the label reads "1 de 4" while the first item is
        // still being worked on. The bar moves later, when ItemActualTerminado is called.
        form->NombreItemActual(QString("Item %1").arg(i + 1));
        EXPECT_EQ(form->LblContador->Caption(), QString("%1 de 4").arg(i + 1));
        form->MensajeDelProceso("trabajando");
        form->ItemActualTerminado();
        EXPECT_EQ(form->PosicionBarra(), i + 1);
        EXPECT_EQ(form->ColorBarra(), after[i]) << "after item " << i + 1;
        // Elapsed times differ from run to run, so only the shape of the two captions is checked.
        EXPECT_TRUE(
            QRegularExpression("^\\d+m:\\d+s:\\d+ms$").match(form->LblUltimoTiempo->Caption()).hasMatch());
        EXPECT_TRUE(QRegularExpression("^\\d+h:\\d\\dm:\\d\\ds$")
                        .match(form->LblTiempoTranscurrido->Caption())
                        .hasMatch());
    }
    EXPECT_EQ(form->LblMensaje->Caption(), "trabajando");
    // Ending the run swaps the two buttons: leaving becomes possible and stopping does not.
    form->Finalizar();
    EXPECT_EQ(form->ColorBarra(), clBlue);
    EXPECT_EQ(form->LblMensaje->Caption(), "PROCESO TERMINADO");
    EXPECT_TRUE(form->BtnSalir->Enabled());
    EXPECT_FALSE(form->BtnDetener->Enabled());
    // The gauge paints the colour it reports.
    EXPECT_TRUE(form->Gauge->styleSheet().contains("#0000ff", Qt::CaseInsensitive));
    ASSERT_TRUE(RenderToPng(form, PngPath("infop50.png")));
    // Reading the picture back shows that a decodable image was written and not just a file.
    EXPECT_FALSE(QImage(PngPath("infop50.png")).isNull());
    form->BtnSalir->Click();
    // The click only hides the window; the object remains until TearDown frees it.
    EXPECT_FALSE(form->Visible());
}

TEST_F(ProgressTest, StopClickedWhileThePumpRunsEndsTheRunAndItsMessageStays)
{
    // The stop is cooperative: the click merely sets a state, and the loop ends when it next asks
    // ContinuarProceso.
    form->Inicializar(10, true);
    int done = 0;
    while (done < 10 && form->ContinuarProceso()) {
        // The click is queued on the fourth pass, when done is 3, and is not run at once. The
        // window's own calls process it, the pass still finishes, and the next question ends the
        // loop with done at 4.
        if (done == 3)
            // The user's click, waiting in the queue until the window pumps.
            QMetaObject::invokeMethod(
                qApp, [this] { form->BtnDetener->Click(); }, Qt::QueuedConnection);
        form->NombreItemActual("Registro");
        form->MensajeDelProceso("Procesando");
        ++done;
        form->ItemActualTerminado();
    }
    EXPECT_EQ(done, 4);
    EXPECT_FALSE(form->ContinuarProceso());
    EXPECT_EQ(form->LblMensaje->Caption(), "DETENIENDO EL PROCESO...");
    // Once a stop is requested the notice holds: neither a later message nor the closing text of
    // Finalizar may replace it.
    form->MensajeDelProceso("no se muestra");
    form->Finalizar();
    EXPECT_EQ(form->LblMensaje->Caption(), "DETENIENDO EL PROCESO...");

    // A new run with pResetAll starts over.
    form->Inicializar(2, true);
    EXPECT_TRUE(form->ContinuarProceso());
    EXPECT_EQ(form->LblMensaje->Caption(), "");
}

TEST_F(ProgressTest, ErrorsEmployeesEmptyRunsAndTheDetailsToggle)
{
    // With a maximum of 0 there is no fraction to derive a colour from, so finishing an item must
    // leave the bar green.
    form->Inicializar(0, true);
    form->NombreItemActual("solo");
    form->ItemActualTerminado();
    EXPECT_EQ(form->ColorBarra(), RGB(0, 255, 0)) << "no items, no colour step";

    form->Inicializar(3, true);
    // Code and name are joined by three spaces, and the same text later stands before the error
    // message.
    form->EmpleadoActual(1234567, "ANA PÉREZ");
    EXPECT_EQ(form->LblItemActual->Caption(), "1234567   ANA PÉREZ");
    form->UltimoError("sin contrato");
    // The second error replaces the text of the first, while the counter adds up both.
    form->UltimoError("sin cargo");
    EXPECT_EQ(form->LblUltimoError->Caption(), "1234567   ANA PÉREZ: sin cargo");
    EXPECT_EQ(form->LblNumeroErrores->Caption(), "2");
    // An empty message clears the label but is not counted as an error, so the total stays at 2.
    form->UltimoError("");
    EXPECT_EQ(form->LblUltimoError->Caption(), "");
    EXPECT_EQ(form->NumeroDeErrores(), 2);
    // The position is given directly, so the bar jumps to 3 although no item was finished one by
    // one.
    form->EmpleadoActualTerminado(3);
    EXPECT_EQ(form->PosicionBarra(), 3);
    // The optional last argument sets the counter. It is shown as given and is not limited to the
    // maximum of 3.
    form->EmpleadoActual(9, "LUIS", 7);
    EXPECT_EQ(form->LblContador->Caption(), "7 de 3");

    // The sizes are read before the toggle. Hiding the details shortens the window by both panels
    // but the group box by the times panel alone, and the second click must bring back exactly
    // these numbers.
    const int height = form->Height();
    const int drop = form->PnlSuperior->Height() + form->PnlTiempos->Height();
    const int group = form->GbxEstadisticas->Height();
    form->BtnVerDetalles->Click();
    EXPECT_FALSE(form->VerDetalles());
    EXPECT_FALSE(form->PnlSuperior->Visible());
    EXPECT_FALSE(form->PnlTiempos->Visible());
    EXPECT_EQ(form->Height(), height - drop);
    EXPECT_EQ(form->GbxEstadisticas->Height(), group - form->PnlTiempos->Height());
    form->BtnVerDetalles->Click();
    EXPECT_TRUE(form->PnlSuperior->Visible());
    EXPECT_EQ(form->Height(), height);
    EXPECT_EQ(form->GbxEstadisticas->Height(), group);
}

// ---- debug log ----

TEST_F(DebugTest, LogLinesComeOutByteForByte)
{
    // Covers three kinds of line: one with everything filled in, one with no parameters and equal
    // times, and one with an empty statement and a null parameter list.
    const QString file = dir.filePath("debug.log");
    PAppendLogFile(file);
    EXPECT_TRUE(QFile::exists(file)) << "opening creates the file";
    PWriteLogDebug(7, "USR", "PRG", QString::fromUtf8("Forma ñ"), &sql, &params, start, end);
    // Kept open between calls, and what was written is already in the file.
    EXPECT_TRUE(FileInExclusiveUse(file));
    EXPECT_TRUE(Bytes(file).endsWith("\r\n"));
    TParams none;
    PWriteLogDebug(-3, "", "", "", &sql, &none, start, start);
    TStringList empty;
    PWriteLogDebug(0, "a", "b", "c", &empty, nullptr, start, end);
    PCloseLogFile();
    EXPECT_FALSE(FileInExclusiveUse(file));

    // Fields are separated by semicolons: the four caller values, start, end, duration, statement
    // and parameters. Each SQL line is preceded by a space and loses its line break, and the ñ is
    // the single byte F1, not UTF-8. Missing parts leave their field empty, which gives the run of
    // semicolons at the end of the third line.
    const QByteArray expected =
        "7;USR;PRG;Forma \xF1;05/03/2024 14:07:09:045;05/03/2024 15:09:12:049;01:02:03:004; SELECT * FROM "
        "T;" +
        kParamsLine.toLatin1() +
        ";\r\n"
        "-3;;;;05/03/2024 14:07:09:045;05/03/2024 14:07:09:045;00:00:00:000; SELECT * FROM T;;\r\n"
        "0;a;b;c;05/03/2024 14:07:09:045;05/03/2024 15:09:12:049;01:02:03:004;;;\r\n";
    EXPECT_EQ(Bytes(file).toStdString(), expected.toStdString());

    // Appending keeps what is there; secrets never reach the file.
    PAppendLogFile(file);
    TStringList big;
    // 300 numbered lines make a statement of about 1500 characters. The numbers are padded to
    // three digits, so a lost, cut or swapped line shows up in the comparison.
    for (int i = 1; i <= 300; ++i)
        big.Add(QString("L%1").arg(i, 3, 10, QLatin1Char('0')));
    PWriteLogDebug(1, "x", "y", "z", &big, &params, start, end);
    PCloseLogFile();
    const QByteArray all = Bytes(file);
    EXPECT_TRUE(all.startsWith(expected));
    // Skips what the first session wrote, so the search below looks only at the newly appended
    // line.
    const QByteArray last = all.mid(expected.size());
    QByteArray statement;
    for (int i = 1; i <= 300; ++i)
        statement += QString(" L%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
    EXPECT_TRUE(last.contains(";" + statement + ";")) << "every SQL line, in order";
    EXPECT_FALSE(all.contains("secreto"));
    EXPECT_FALSE(all.contains("otro"));
}

TEST_F(DebugTest, LogUsedBeforeOpeningOrInAMissingFolderRaisesIoErrors)
{
    // Each operation must raise the I/O error with its own code: 103 when the log is not open, 3
    // when the folder does not exist.
    struct Case {
        std::function<void()> op;
        int code;
    };
    const Case cases[] = {
        {[&] { PWriteLogDebug(1, "", "", "", &sql, &params, start, end); }, 103},
        {[] { PCloseLogFile(); }, 103},
        {[&] { PAppendLogFile(dir.filePath("no/existe/debug.log")); }, 3},
    };
    for (const Case& c : cases) {
        try {
            c.op();
            // Reached only if the operation raised nothing. The failure is recorded without
            // leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "expected I/O error " << c.code;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
    }
    // The failed open must not have created the missing folder on its way.
    EXPECT_FALSE(QDir(dir.filePath("no")).exists());
}

// ---- debug window ----

TEST_F(DebugTest, WindowShowsTheTabsLightsImagesAndClosesOnEnter)
{
    // The driver is queued before the window is opened, because POpenFormDebug shows it modally
    // and returns only when it closes. The checks therefore run inside that call.
    TDialogService::Instance().ExpectModal(
        [&](TForm* f) {
            auto* w = qobject_cast<TFrmDebugMsg*>(f);
            // ASSERT returns from this lambda alone; the code after the modal call still runs.
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->Caption(), "Ostrak - Debug");
            EXPECT_EQ(w->LblTitle->Caption(), "SQuery QryEmpleados");
            EXPECT_EQ(w->Widget()->palette().color(QPalette::Window), QColor(255, 255, 206));
            EXPECT_EQ(w->CurrentTab(), TDebugTab::dtGeneral);
            // Trimmed because the text of a line list ends with a line break.
            EXPECT_EQ(w->MemText->Lines()->Text().trimmed(), QString("SELECT *\r\nFROM T"));

            w->ImgParameters->Click();
            // One line per parameter, masked in the same way as in the log but without the leading
            // spaces.
            EXPECT_EQ(w->MemText->Lines()->Count(), 6);
            EXPECT_EQ(w->MemText->Lines()->Strings(0), "NOMBRE = P_COD  TIPO = Integer VALOR = 5");
            EXPECT_EQ(w->MemText->Lines()->Strings(3), "NOMBRE = P_PASSWORD  TIPO = String VALOR = *****");
            w->ImgAdditional->Click();
            EXPECT_EQ(w->MemText->Lines()->Count(), 3);
            EXPECT_EQ(w->MemText->Lines()->Strings(0), "Hora Inicio       :05/03/2024 14:07:09:045");
            EXPECT_EQ(w->MemText->Lines()->Strings(1), "Hora Final        :05/03/2024 15:09:12:049");
            EXPECT_EQ(w->MemText->Lines()->Strings(2), "Tiempo Ejecucion  :01:02:03:004");

            // The mouse over an image lights it; over the memo, none is lit.
            const QImage plain = w->ImgParameters->Picture()->Bitmap()->Image();
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(w->ImgParameters->Widget(), &enter);
            EXPECT_EQ(w->LitImage(), w->ImgParameters);
            EXPECT_NE(w->ImgParameters->Picture()->Bitmap()->Image(), plain);
            // Entering another image without leaving the first must move the light, as one image
            // at most is lit at a time.
            QApplication::sendEvent(w->ImgClose->Widget(), &enter);
            EXPECT_EQ(w->LitImage(), w->ImgClose);
            QApplication::sendEvent(w->MemText->Widget(), &enter);
            EXPECT_EQ(w->LitImage(), nullptr);
            EXPECT_EQ(w->ImgParameters->Picture()->Bitmap()->Image(), plain);

            w->ShowTab(TDebugTab::dtGeneral);
            ASSERT_TRUE(RenderToPng(w, PngPath("debugmsg.png")));
            EXPECT_FALSE(QImage(PngPath("debugmsg.png")).isNull());

            EXPECT_EQ(w->ModalResult(), mrNone);
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // The key goes to the memo, which would normally handle Enter itself, so the window
            // has to catch it there to close.
            QApplication::sendEvent(w->MemText->Memo(), &key);
            EXPECT_EQ(w->ModalResult(), mrOk);
        },
        "TFrmDebugMsg");
    POpenFormDebug("SQuery QryEmpleados", &sql, &params, start, end);
    EXPECT_EQ(FrmDebugMsg, nullptr) << "the window is freed";
}

TEST_F(DebugTest, WindowWithoutParametersOrWithManyAndTheCloseImage)
{
    // 300 parameters, numbered P0 to P299, check that the list is shown to its end; the last one
    // stands at index 299.
    TParams many;
    for (int i = 0; i < 300; ++i)
        many.CreateParam(ftInteger, QString("P%1").arg(i), ptInput)->SetAsInteger(i);
    TDialogService::Instance().ExpectModal(
        [](TForm* f) {
            auto* w = static_cast<TFrmDebugMsg*>(f);
            w->ImgParameters->Click();
            EXPECT_EQ(w->MemText->Lines()->Count(), 300);
            EXPECT_EQ(w->MemText->Lines()->Strings(299), "NOMBRE = P299  TIPO = Integer VALOR = 299");
            w->ImgClose->Click();
        },
        "TFrmDebugMsg");
    POpenFormDebug("muchos", &sql, &many, start, end);

    TDialogService::Instance().ExpectModal(
        [](TForm* f) {
            auto* w = static_cast<TFrmDebugMsg*>(f);
            w->ImgParameters->Click();
            EXPECT_EQ(w->MemText->Text(), QString::fromUtf8("No hay ningún parámetro!"));
            // Takes away the times POpenFormDebug passed in, so the third tab has to show its
            // replacement text.
            w->SetAdditional(nullptr);
            w->ImgAdditional->Click();
            EXPECT_EQ(w->MemText->Text(), QString::fromUtf8("No hay información adicional"));
            // The keypad's Enter has a different key code from Return, and here it goes to the
            // window itself. Both ways must close it.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
            QApplication::sendEvent(w->Widget(), &key);
        },
        "TFrmDebugMsg");
    TParams none;
    POpenFormDebug("ninguno", &sql, &none, start, end);
}
