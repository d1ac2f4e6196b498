// The edit's OnKeyPress and OnExit headless: typed characters (control
// characters too) pass, are discarded or replaced as the handler says; a
// handler that raises discards the key and reaches the application's
// handler; leaving the edit for another control fires OnExit once, a
// deactivated window does not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/core/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "support/QtPrinters.h"

namespace {

void TeclearEnEdit(TEdit* edit, int key, const QString& texto)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, texto);
    QApplication::sendEvent(edit->Edit(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, texto);
    QApplication::sendEvent(edit->Edit(), &release);
}

TEST(EditEvents, KeyPressPassesDiscardsOrReplacesEachCharacter)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    QString vistos;
    // Digits pass, letters are discarded, "-" becomes "/", Backspace passes.
    edit->OnKeyPress = [&](TComponent* sender, QChar& key) {
        EXPECT_EQ(sender, edit);
        vistos += key;
        if (key == QLatin1Char('-'))
            key = QLatin1Char('/');
        else if (key.isLetter())
            key = QChar();
    };
    const struct {
        int key;
        const char* texto;
    } teclas[] = {
        {Qt::Key_1, "1"}, {Qt::Key_X, "x"}, {Qt::Key_2, "2"}, {Qt::Key_Minus, "-"}, {Qt::Key_3, "3"},
        {Qt::Key_A, "A"}, {Qt::Key_4, "4"}, {Qt::Key_Backspace, "\b"},
    };
    for (const auto& t : teclas)
        TeclearEnEdit(edit, t.key, QString::fromLatin1(t.texto));
    EXPECT_EQ(vistos, QStringLiteral("1x2-3A4\b"));
    EXPECT_EQ(edit->Text(), QStringLiteral("12/3"));

    // Without a handler every key is typed.
    edit->OnKeyPress = nullptr;
    TeclearEnEdit(edit, Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(edit->Text(), QStringLiteral("12/3b"));
}

TEST(EditEvents, RaisingKeyPressDiscardsTheKeyAndReachesTheApplication)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    QStringList errores;
    Application->OnException = [&](QObject*, const Exception& e) { errores << e.Message(); };
    edit->OnKeyPress = [](TComponent*, QChar& key) {
        if (key == QLatin1Char('z'))
            throw Exception(QStringLiteral("sin zetas"));
    };
    TeclearEnEdit(edit, Qt::Key_Y, QStringLiteral("y"));
    TeclearEnEdit(edit, Qt::Key_Z, QStringLiteral("z"));
    Application->OnException = nullptr;
    EXPECT_EQ(edit->Text(), QStringLiteral("y"));
    EXPECT_EQ(errores, QStringList{QStringLiteral("sin zetas")});
}

TEST(EditEvents, ExitFiresWhenTheFocusGoesToAnotherControl)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 100);
    auto* a = new TEdit(&form);
    a->SetParent(&form);
    auto* b = new TEdit(&form);
    b->SetParent(&form);
    b->SetLeft(150);
    QStringList salidas;
    a->OnExit = [&](TComponent* s) { salidas << static_cast<TEdit*>(s)->Text(); };
    a->SetText(QStringLiteral("a"));
    form.Show();
    form.Widget()->activateWindow();
    QApplication::processEvents();
    a->Edit()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), a->Edit());
    EXPECT_TRUE(salidas.isEmpty());
    b->Edit()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(salidas, QStringList{QStringLiteral("a")});

    // A window that loses the activation keeps its edit: no exit.
    QFocusEvent ventana(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(a->Edit(), &ventana);
    EXPECT_EQ(salidas.size(), 1);

    // A handler that raises: the exception goes to the application.
    QStringList errores;
    Application->OnException = [&](QObject*, const Exception& e) { errores << e.Message(); };
    a->OnExit = [](TComponent*) { throw Exception(QStringLiteral("fecha mala")); };
    a->Edit()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    b->Edit()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    Application->OnException = nullptr;
    EXPECT_EQ(errores, QStringList{QStringLiteral("fecha mala")});
    form.Hide();
}

}  // namespace
