// A form's place on screen (Position), its frame (BorderStyle), hints that
// follow the parent (ParentShowHint) and the form's key preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QToolTip>

#include <cstdlib>
#include <memory>

#include "platform/ui/FormStyle.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"

namespace {

// Lets unique_ptr release a form through Free instead of delete.
struct TFormFree {
    void operator()(TForm* f) const { f->Free(); }
};
using TFormPtr = std::unique_ptr<TForm, TFormFree>;

// The caller holds the form through the returned pointer even when an owner is given, so an owned
// form must be released before its owner.
TFormPtr NuevaForma(TComponent* owner, int left, int top, int width, int height)
{
    TFormPtr f(TForm::Create<TForm>(owner));
    f->SetBounds(left, top, width, height);
    return f;
}

QPoint CentroDe(const QRect& r)
{
    // QRect::center() works from right(), which is left + width - 1, so for a width of 200 at 0 it
    // gives 99 where this gives 100.
    return QPoint(r.left() + r.width() / 2, r.top() + r.height() / 2);
}

// Centred up to the window frame's margin, which the window system adds.
void EsperarCerca(const QPoint& a, const QPoint& b)
{
    EXPECT_LE(std::abs(a.x() - b.x()), 3) << a.x() << " vs " << b.x();
    EXPECT_LE(std::abs(a.y() - b.y()), 3) << a.y() << " vs " << b.y();
}

TEST(FormPosition, EachPositionPlacesTheWindowWhenShown)
{
    const QRect pantalla = QGuiApplication::primaryScreen()->geometry();
    TFormPtr duena = NuevaForma(nullptr, 40, 30, 500, 400);
    duena->Show();
    // Read after Show, so the expected centre comes from where the window really ended up.
    const QRect marco = duena->Widget()->geometry();

    // A null centro selects the other branch of the check. QPoint counts as null when both
    // coordinates are 0, so a row that expects centring must not have its centre at the origin.
    struct Caso {
        const char* nombre;
        TPosition posicion;
        bool conDuena;
        QPoint centro;  // null: Left and Top stay as designed
    } casos[] = {
        {"designed keeps Left and Top", poDesigned, false, QPoint()},
        {"screen centre", poScreenCenter, false, CentroDe(pantalla)},
        {"desktop centre", poDesktopCenter, false, CentroDe(pantalla)},
        {"owner form centre", poOwnerFormCenter, true, CentroDe(marco)},
        {"owner centre without an owner form falls back to the screen", poOwnerFormCenter, false,
         CentroDe(pantalla)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TFormPtr f = NuevaForma(c.conDuena ? duena.get() : nullptr, 7, 9, 200, 120);
        // The position is set before Show because it is applied when the window appears.
        SetFormPosition(f.get(), c.posicion);
        EXPECT_EQ(FormPosition(f.get()), c.posicion);
        f->Show();
        if (c.centro.isNull()) {
            // Where a form without a Position goes: left as designed.
            TFormPtr referencia = NuevaForma(nullptr, 7, 9, 200, 120);
            referencia->Show();
            // The window system may shift a new window, so the place is compared with that of a
            // plain form with the same bounds. Left and Top then get a small tolerance: their
            // combined deviation from 7 and 9 must stay below 6.
            EXPECT_EQ(f->Widget()->pos(), referencia->Widget()->pos());
            EXPECT_LT(std::abs(f->Left() - 7) + std::abs(f->Top() - 9), 6);
        } else {
            EsperarCerca(CentroDe(f->Widget()->geometry()), c.centro);
        }
        // Shown again after being moved: placed again.
        if (!c.centro.isNull()) {
            f->Hide();
            // Moves the form off centre while hidden, so the check after the next Show can only
            // pass if the position is applied again.
            f->SetBounds(0, 0, 200, 120);
            f->Show();
            EsperarCerca(CentroDe(f->Widget()->geometry()), c.centro);
        }
    }
}

TEST(FormBorderStyle, EachStyleGivesItsWindowFrame)
{
    // The expected outcome per style: whether the window is frameless, its Qt window type, and
    // whether its size is locked.
    struct Caso {
        const char* nombre;
        TFormBorderStyle estilo;
        bool sinMarco;
        Qt::WindowType tipo;
        bool tamanoFijo;
    } casos[] = {
        {"none", bsNone, true, Qt::Window, false},
        {"single", bsSingle, false, Qt::Window, true},
        {"sizeable", bsSizeable, false, Qt::Window, false},
        {"dialog", bsDialog, false, Qt::Dialog, true},
        {"tool window", bsToolWindow, false, Qt::Tool, true},
        {"sizeable tool window", bsSizeToolWin, false, Qt::Tool, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TFormPtr f = NuevaForma(nullptr, 0, 0, 300, 200);
        // From a fixed style to the one under test: nothing of the first stays.
        SetFormBorderStyle(f.get(), bsDialog);
        SetFormBorderStyle(f.get(), c.estilo);
        EXPECT_EQ(FormBorderStyle(f.get()), c.estilo);
        const Qt::WindowFlags flags = f->Widget()->windowFlags();
        EXPECT_EQ(bool(flags & Qt::FramelessWindowHint), c.sinMarco);
        // Qt::Dialog and Qt::Tool include the Qt::Window bit, so testing single bits would confuse
        // them. The mask drops the hints and the whole type is compared.
        EXPECT_EQ(int(flags & Qt::WindowType_Mask), int(c.tipo));
        // A locked size shows as equal minimum and maximum sizes. Going from bsDialog to
        // bsSizeable must therefore lift both limits.
        const bool fijo = f->Widget()->minimumSize() == f->Widget()->maximumSize();
        EXPECT_EQ(fijo, c.tamanoFijo);
        // Changing the style, twice here, must not resize the form.
        EXPECT_EQ(f->Widget()->size(), QSize(300, 200));
    }
    // A form inside a control keeps no frame of its own.
    TFormPtr padre = NuevaForma(nullptr, 0, 0, 300, 200);
    TFormPtr hija = NuevaForma(nullptr, 0, 0, 100, 100);
    hija->SetParent(padre.get());
    const Qt::WindowFlags antes = hija->Widget()->windowFlags();
    SetFormBorderStyle(hija.get(), bsDialog);
    EXPECT_EQ(int(hija->Widget()->windowFlags()), int(antes));
    // Undoes the parenting before the two pointers release their forms, hija first as the later
    // local.
    hija->SetParent(nullptr);
}

TEST(ParentShowHint, HintsFollowTheParentUntilAControlSetsItsOwn)
{
    TFormPtr f = NuevaForma(nullptr, 0, 0, 300, 200);
    // The form owns the panel and both edits, but the edits have the panel as parent. Hints follow
    // the parent chain, edit to panel to form, not the owner.
    auto* panel = new TPanel(f.get());
    panel->SetParent(f.get());
    auto* hijo = new TEdit(f.get());
    hijo->SetParent(panel);
    auto* propio = new TEdit(f.get());
    propio->SetParent(panel);
    hijo->SetHint(QStringLiteral("pista del hijo"));
    propio->SetHint(QStringLiteral("pista propia"));

    EXPECT_TRUE(ControlShowHint(f.get()));  // forms show hints unless told not to
    EXPECT_TRUE(ControlParentShowHint(hijo));
    SetControlShowHint(f.get(), false);
    // Giving a control its own ShowHint also turns its ParentShowHint off, as the next check
    // shows.
    SetControlShowHint(propio, true);
    EXPECT_FALSE(ControlParentShowHint(propio));

    struct Caso {
        const char* nombre;
        TControl* control;
        bool muestra;
    } casos[] = {{"panel follows the form", panel, false},
                 {"grandchild follows through the panel", hijo, false},
                 {"own ShowHint wins", propio, true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(ControlShowHint(c.control), c.muestra);
    }
    f->Show();
    // The text stays; only the tooltip is held back.
    EXPECT_EQ(hijo->Hint(), QStringLiteral("pista del hijo"));
    for (TEdit* e : {hijo, propio}) {
        // A hand-made tooltip event replaces hovering with the mouse. sendEvent delivers it before
        // returning, so the event can live on the stack.
        QHelpEvent ev(QEvent::ToolTip, QPoint(2, 2), e->Widget()->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(e->Widget(), &ev);
    }
    EXPECT_EQ(QToolTip::text(), QStringLiteral("pista propia"));
    QToolTip::hideText();

    // ParentShowHint again: back to the parent's setting.
    SetControlParentShowHint(propio, true);
    EXPECT_FALSE(ControlShowHint(propio));
    // Only the form changes, yet the edit inside the panel follows, since neither of them has a
    // setting of its own.
    SetControlShowHint(f.get(), true);
    EXPECT_TRUE(ControlShowHint(hijo));
}

TEST(FormKeyPreview, TheFormSeesTypedKeysFirstAndMayConsumeThem)
{
    TFormPtr f = NuevaForma(nullptr, 0, 0, 300, 200);
    auto* edit = new TEdit(f.get());
    edit->SetParent(f.get());
    QString vistas;
    Qt::KeyboardModifiers mods;
    // The handler gets the character by reference, and setting it to null consumes the key. It
    // consumes x and character 9 and leaves others alone. The modifiers are read inside the
    // handler, while the key is being processed.
    SetFormOnKeyPress(f.get(), [&](TComponent*, QChar& k) {
        vistas += k == QChar(9) ? QStringLiteral("<tab>") : QString(k);
        mods = FormPreviewModifiers();
        if (k == u'x' || k == QChar(9))
            k = QChar();
    });
    f->Show();
    edit->Widget()->activateWindow();
    edit->Edit()->setFocus();
    // Activation and focus arrive through the event loop. The assert below stops the test if focus
    // did not land on the edit, because keys are sent to the focus widget and there might be none.
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edit->Edit());

    auto teclear = [&](int key, const QString& texto, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent ev(QEvent::KeyPress, key, m, texto);
        QApplication::sendEvent(QApplication::focusWidget(), &ev);
    };
    // vistas is what the form's handler should see and enEdit what should end up in the edit. Qt
    // reports Shift+Tab as Key_Backtab, here without text, so the form has to derive character 9
    // from the key itself.
    struct Caso {
        const char* nombre;
        bool preview;
        int key;
        QString texto;
        Qt::KeyboardModifiers mods;
        QString vistas;
        QString enEdit;
    } casos[] = {
        {"without preview the form sees nothing", false, Qt::Key_X, QStringLiteral("x"), Qt::NoModifier,
         QString(), QStringLiteral("x")},
        {"a consumed key never reaches the edit", true, Qt::Key_X, QStringLiteral("x"), Qt::NoModifier,
         QStringLiteral("x"), QString()},
        {"a key left alone reaches the edit", true, Qt::Key_Y, QStringLiteral("y"), Qt::NoModifier,
         QStringLiteral("y"), QStringLiteral("y")},
        {"Shift+Tab is character 9 with Shift", true, Qt::Key_Backtab, QString(), Qt::ShiftModifier,
         QStringLiteral("<tab>"), QString()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Both records are cleared per row, otherwise characters from the previous row would be
        // counted again.
        vistas.clear();
        edit->SetText(QString());
        SetFormKeyPreview(f.get(), c.preview);
        teclear(c.key, c.texto, c.mods);
        EXPECT_EQ(vistas, c.vistas);
        EXPECT_EQ(edit->Text(), c.enEdit);
        // Holds for the Shift+Tab row too: the consumed key must not move the focus.
        EXPECT_EQ(QApplication::focusWidget(), edit->Edit());
        // mods is written only when the handler runs, so without a seen key it would hold no value
        // for this row.
        if (!c.vistas.isEmpty())
            EXPECT_EQ(int(mods), int(c.mods));
    }
}

}  // namespace
