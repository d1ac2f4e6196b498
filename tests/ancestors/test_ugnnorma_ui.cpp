// The master form's screen pieces on real widgets: the help cursor from the
// package's resource and the cursor reset through the screen object, Tab in
// the form (not in a data grid), the task-manager window brought back only
// when it is this process's, and the navigator's hints in the status row.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "ancestors/MakerLibraries.h"
#include "ancestors/Ugnnorma.h"
#include "controls/UOstrakDBgrid.h"
#include "controls/UZNavegador.h"
#include "data/USClientDataSet.h"
#include "data/ZDBQBE.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/SysExceptions.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FormStyle.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/ToolWin.h"
#include "AncestorsFixture.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

class MasterFormScreenTest : public TAncestorFormTest<TfrmFormaMaestro> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TAncestorFormTest::SetUp());
        AssignLogin(unit, "BIEMPLE", "1DSSSSSSSSS");
        CreateForm();
    }
    void TearDown() override
    {
        FreeForm();
        Screen->SetCursor(crDefault);
        TAncestorFormTest::TearDown();
    }
};

TEST_F(MasterFormScreenTest, HelpCursorFromTheResourceAndEveryResetThroughTheScreen)
{
    ASSERT_FALSE(Screen->HasCursor(Ugnnorma::kCursorAyuda));
    // An hourglass left by someone else: the start-up ends with the default.
    Screen->SetCursor(crHourGlass);
    form->FormCreate(form);
    ASSERT_TRUE(Screen->HasCursor(Ugnnorma::kCursorAyuda));
    const QImage dibujado = Screen->Cursors(Ugnnorma::kCursorAyuda).pixmap().toImage();
    const QImage recurso = QPixmap(Ugnnorma::kRecursoCursorAyuda).toImage();
    ASSERT_FALSE(recurso.isNull());
    EXPECT_EQ(dibujado.convertToFormat(QImage::Format_ARGB32), recurso.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The error route resets it too, whatever cursor was up.
    for (TCursor antes : {crHourGlass, TCursor(Ugnnorma::kCursorAyuda)}) {
        SCOPED_TRACE(antes);
        Screen->SetCursor(antes);
        TDialogService::Instance().ExpectMessage(mrOk, QString(), QStringLiteral(".*"));
        form->AppException(form, EConvertError(QStringLiteral("mal número")));
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(MasterFormScreenTest, TabMovesTheFocusExceptInADataGrid)
{
    form->OnShow = nullptr;  // the key handling alone, without a start-up
    form->DBGFrm->SetVisible(true);
    form->ScBFrm->SetVisible(true);
    form->DBGFrm->SetBounds(0, 56, 866, 150);
    form->ScBFrm->SetBounds(0, 210, 866, 200);
    auto* a = new TEdit(form);
    a->SetParent(form->ScBFrm);
    auto* b = new TMemo(form);
    b->SetParent(form->ScBFrm);
    auto* c = new TEdit(form);
    c->SetParent(form->ScBFrm);
    form->Show();
    form->Widget()->activateWindow();
    QApplication::processEvents();
    QWidget* memo = b->Widget();
    QWidget* grilla = qobject_cast<QAbstractItemView*>(form->DBGFrm->Widget());
    if (!grilla)
        grilla = form->DBGFrm->Widget()->findChild<QAbstractItemView*>();
    ASSERT_NE(grilla, nullptr);

    struct Caso {
        const char* nombre;
        QWidget* desde;
        Qt::KeyboardModifiers mods;
        QWidget* hasta;     // where the focus goes
        bool consumida;     // the key is taken by the form
    } casos[] = {
        {"Tab goes to the next control", a->Edit(), Qt::NoModifier, memo, true},
        {"Shift+Tab goes back", memo, Qt::ShiftModifier, a->Edit(), true},
        {"a data grid keeps its Tab", grilla, Qt::NoModifier, grilla, false},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        k.desde->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), k.desde);
        QChar vista(9);
        SetFormOnKeyPress(form, [&](TComponent* s, QChar& key) {
            form->FormKeyPress(s, key);
            vista = key;
        });
        const bool consumida = PreviewFormKeyPress(form, QChar(9), k.mods);
        SetFormOnKeyPress(form, [this](TComponent* s, QChar& key) { form->FormKeyPress(s, key); });
        EXPECT_EQ(consumida, k.consumida);
        EXPECT_EQ(vista.isNull(), k.consumida);
        EXPECT_EQ(QApplication::focusWidget(), k.hasta);
    }

    // A real Tab typed in the memo: the form takes it, the memo gets no tab
    // character and the focus is on the next edit.
    memo->setFocus();
    QApplication::processEvents();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(memo, &tab);
    EXPECT_EQ(b->Text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), c->Edit());
}

TEST_F(MasterFormScreenTest, TaskManagerWindowComesBackOnlyWhenItIsOurs)
{
    QWidget tareas;
    tareas.setWindowTitle(QStringLiteral("Administrador de Tareas"));
    tareas.resize(200, 100);
    tareas.show();
    tareas.showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(tareas.isMinimized());
    const TMakerWindow nuestra = TMakerWindow(tareas.winId());

    struct Caso {
        const char* nombre;
        TMakerWindow handle;
        bool restaurada;
    } casos[] = {
        {"a window of another process is left alone", nuestra + 0x10000, false},
        {"no window", 0, false},
        {"our window is restored and active", nuestra, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Ugnnorma::gHandleTareas = c.handle;
        form->MostrarAdmonTareas(form);
        QApplication::processEvents();
        EXPECT_EQ(Ugnnorma::UltimaSolicitudTareas(), c.handle);
        EXPECT_EQ(!tareas.isMinimized(), c.restaurada);
    }
    EXPECT_TRUE(tareas.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &tareas);
}

TEST_F(MasterFormScreenTest, NavigatorButtonsShowTheirHintInTheStatusRow)
{
    form->FormCreate(form);
    form->FormCreate(form);  // a second show links them again, not twice
    form->PD->SetCaption(QStringLiteral("Ostrak"));
    int enlazados = 0;
    for (int i = 0; i < kNavButtonCount; ++i) {
        TNavButton* boton = form->ZNvgdrFrm->Buttons(i);
        SCOPED_TRACE(boton->Hint().toStdString());
        ASSERT_TRUE(boton->OnMouseEnter && boton->OnMouseLeave);
        ++enlazados;
        boton->OnMouseEnter(boton);
        EXPECT_EQ(form->PD->Caption(), boton->Hint());
        boton->OnMouseLeave(boton);
        EXPECT_EQ(form->PD->Caption(), TfrmFormaMaestro::TextoBannerHint());
    }
    EXPECT_EQ(enlazados, kNavButtonCount);
    // A control without a hint leaves the panel as it is.
    auto* sinHint = new TEdit(form);
    form->ObjectMouseEnter(sinHint);
    EXPECT_EQ(form->PD->Caption(), TfrmFormaMaestro::TextoBannerHint());
}

}  // namespace
