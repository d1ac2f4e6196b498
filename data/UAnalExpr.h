#pragma once
// TZsAnalExpr: a non-visual component that evaluates a stored condition text
// over variables its owner supplies. The text mixes numbers, one-word quoted
// texts, variables, + - * /, > < <> = >= <=, the words AND, OR, XOR and NOT
// and parentheses. Analisis() scans the text into a token stack (PilaToken)
// and reduces it; afterwards either ExprError is 0 and ExprValor holds the
// outcome, or ExprError holds a code 1..10 and MensajeErr its Spanish text.
//
// Truth is a number: 0 holds, anything else does not. Comparisons and the
// logical words give 0 or 1, and a text that is only arithmetic is true when
// it comes to 0. Stored formulas rely on the evaluator's quirks, which are
// kept on purpose:
//   - operators have no precedence; reduction runs left to right and only
//     parentheses group ("1 = 1 AND 2 = 2" is "((1 = 1) AND 2) = 2"), and an
//     operator whose right side is a group is applied after the operators to
//     the right of that group ("10 - (2) - 3" is 11);
//   - NOT is read but never applied: it leaves the text malformed (error 4);
//   - a quoted text gives one token per word, so only one-word texts compare;
//     texts compare exactly (case counts), and only = and <> can hold;
//   - a relational sign written straight before a letter ("X>Y") is not read
//     as a sign; blanks are needed there (digits end a word: "X=1" is fine).
//
// SetupVariables is called once for every variable met, in text order, with
// the name as written, an Empty value and found == false; the handler sets
// found and the value (a number, a date or a text). The kind of the variable
// comes from the first character of the value's text form (VarToStr): '-' or
// a digit makes a number (the value converted with VarToDouble, so a date
// gives its day count), ':' or a letter (any alphabet) makes a text; with
// ValTipoDato set, TipVariable "S" makes every variable a text and any other
// TipVariable every variable a number. Null counts as no value (error 9).
//
// Error codes (MensajeErr is written only when an error is found):
//    1 empty text, or a text of blanks and skipped characters only
//    2 a variable the handler does not know, or no handler
//    3 a character no rule reads: ! # % & [ ] @ ", and also , . ; ? \ ^ _ `
//      | ~ a tab, a letter outside A-Z at the start of a token, ':' inside
//      quotes, a relational sign run into a letter
//    4 malformed: a badly ended number, a number against a text, an operator
//      without usable neighbours, a first entry that is not a value or (,
//      two entries left, a reduction pass that applies no rule (two words of a
//      quoted text, three values in a row, NOT inside parentheses), a
//      variable whose value fits neither kind, a final text that is no number
//    5 a number followed by ',' or '.' that is not the decimal separator
//    6 unbalanced parentheses;  7 division by zero;  8 an open quote
//    9 the handler knew a variable but gave an empty value
//   10 the text is too long: more than 149 tokens (the 150-entry stack holds
//      the end-of-text entry too) or more than 32766 characters
// Analisis raises nothing of its own; a number the decimal separator rules
// cannot convert ("1..2") raises EConvertError, and a variable whose value
// looks numeric but does not convert raises EVariantTypeCastError, both
// out of Analisis as the platform's conversions do.

#include <QString>
#include <QVariant>

#include <array>
#include <functional>

#include "platform/core/Component.h"

enum class TipoToken : quint8 {
    STR,
    IGN,
    NUM,
    MAQ,
    MEQ,
    DIF,
    IGQ,
    MAG,
    MEG,
    ALG,
    OLG,
    XLG,
    NLG,
    APR,
    CPR,
    EOL,
    ERR,
    OPL,
    OPR,
    MAS,
    MEN,
    POR,
    DVI,
    NULO
};

struct RegToken {
    TipoToken Tipo = TipoToken::STR;
    // A double for NUM, a QString for STR; nothing meaningful otherwise.
    QVariant Valor;
};

// name as written, value (Empty on entry), found (false on entry).
using TSetupVariables = std::function<void(const QString& name, QVariant& value, bool& found)>;

class TZsAnalExpr : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Expresion READ Expresion WRITE SetExpresion)
    Q_PROPERTY(bool ValTipoDato READ ValTipoDato WRITE SetValTipoDato)
    Q_PROPERTY(QString TipVariable READ TipVariable WRITE SetTipVariable)
    Q_PROPERTY(bool Mensajes READ Mensajes WRITE SetMensajes)
    Q_PROPERTY(QString MensajeErr READ MensajeErr)
public:
    static constexpr int StackSize = 150;

    explicit TZsAnalExpr(TComponent* AOwner = nullptr);

    void Analisis();

    QString Expresion() const { return FExpresion; }
    void SetExpresion(const QString& value) { FExpresion = value; }
    TSetupVariables SetupVariables() const { return FSetupVariables; }
    void SetSetupVariables(TSetupVariables handler) { FSetupVariables = std::move(handler); }
    bool ValTipoDato() const { return FValTipoDato; }
    void SetValTipoDato(bool value) { FValTipoDato = value; }
    QString TipVariable() const { return FTipVariable; }
    void SetTipVariable(const QString& value) { FTipVariable = value; }
    // Kept for the screens that set it; the evaluator shows no message.
    bool Mensajes() const { return FMensajes; }
    void SetMensajes(bool value) { FMensajes = value; }
    QString MensajeErr() const { return FMensajeErr; }

    // Results of the last Analisis.
    quint16 ExprError = 0;
    bool ExprValor = false;

    // Working state of one analysis, open for inspection. PilaToken is
    // indexed from 1 as the stack positions are counted (entry 0 unused).
    std::array<RegToken, StackSize + 1> PilaToken{};
    RegToken ActualToken;
    qint16 Posicion = 0;
    bool Evaluable = false;
    quint16 TopePila = 0;
    quint16 TamaPila = 0;
    bool gSwcVarI = false;
    bool gSwcCarI = false;
    bool gSwcCadE = false;
    bool gSwcDivZ = false;
    bool gSwcSepI = false;
    bool gBoValor = false;
    quint16 gConParA = 0;
    quint16 gConParC = 0;
    QChar gSepDecimal = u'.';
    bool gBoString = false;
    QString gStVarName;

private:
    enum class TRegla { Reducida, Pendiente, Fallida };

    TipoToken SepararOperandos();
    bool OperaLogico(bool signos);
    TipoToken EvaluaNumero();
    TipoToken EvaluaVariable();
    TipoToken EvaluaCaracter();
    TipoToken CaracterInvalido();
    bool InsertaPila();
    bool EvaluaLista();
    TRegla EvaluaExpresion(int i);
    bool EvaluaParentesis(int i);
    void ReducirPila(int i);
    bool NumToBol(const RegToken& token);
    void Error(quint16 code);

    QChar Caracter(int pos) const;
    QString RachaPalabra() const;

    QString FExpresion;
    TSetupVariables FSetupVariables;
    bool FValTipoDato = false;
    QString FTipVariable;
    bool FMensajes = false;
    QString FMensajeErr;
    // Set when the text does not fit the stack or the 16-bit position.
    bool gSwcPilaL = false;
};
