#pragma once
// THLLabel: a hyperlink label. Its caption names what a click opens,
// through the shell with the verb "open": LType URL opens "http://" +
// caption, Mail "mailto:" + caption, Exe the caption itself; Normal opens
// nothing. OnClick runs first in every case.
//
// It shows in white, bold, with a hand cursor. While the pointer is over it
// the text takes FontColorIn (blue) and, with FontUnderline, an underline;
// outside, FontColorOut (white) and no underline. With FontUnderline off the
// font style is left alone. Entering and leaving fire OnMouseEnter and
// OnMouseLeave after the look has changed. Tipo and Valor are kept for the
// caller.

#include "platform/ui/StdCtrls.h"

enum class TLType { Normal, URL, Mail, Exe };

class THLLabel : public TLabel {
    Q_OBJECT
    Q_PROPERTY(int FontColorOut READ FontColorOut WRITE SetFontColorOut)
    Q_PROPERTY(int FontColorIn READ FontColorIn WRITE SetFontColorIn)
    Q_PROPERTY(bool FontUnderline READ FontUnderline WRITE SetFontUnderline)
    Q_PROPERTY(QString Tipo READ Tipo WRITE SetTipo)
    Q_PROPERTY(QString Valor READ Valor WRITE SetValor)
public:
    explicit THLLabel(TComponent* AOwner);
    ~THLLabel() override;

    TLType LType() const { return fLType; }
    void SetLType(TLType type) { fLType = type; }
    TColor FontColorOut() const { return fFColorOut; }
    void SetFontColorOut(TColor color);
    TColor FontColorIn() const { return fFColorIn; }
    void SetFontColorIn(TColor color);
    bool FontUnderline() const { return fFontUnderline; }
    void SetFontUnderline(bool underline);
    QString Tipo() const { return fTipo; }
    void SetTipo(const QString& tipo) { fTipo = tipo; }
    QString Valor() const { return fValor; }
    void SetValor(const QString& valor) { fValor = valor; }
    bool MouseInPos() const { return fMouseInPos; }

    void Click() override;

private:
    void Entrar(bool dentro);
    void Pintar();

    TLType fLType = TLType::Normal;
    bool fMouseInPos = false;
    TColor fFColorOut = TColor(0xFFFFFF);
    TColor fFColorIn = TColor(0xFF0000);
    bool fFontUnderline = true;
    QString fTipo;
    QString fValor;
};
