/*
 * Evaluates a typed boolean expression to true or false. Analisis resets the state, has
 * SepararOperandos cut FExpresion into tokens from Posicion onwards and stores them with
 * InsertaPila; EvaluaLista then shrinks that list in place until one value is left, which NumToBol
 * turns into the answer. Truth is held as 0 and falsehood as 1, the reverse of the C++ convention.
 * The steps report trouble through the gSwc flags, which Analisis clears before a run and
 * translates into one error code after it.
 */
#include "data/UAnalExpr.h"

#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

#include <limits>

namespace {

// Covers ASCII letters only, so a token that starts with an accented letter is refused by
// SepararOperandos as an invalid character.
bool EsLetra(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool EsDigito(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool EsSigno(QChar c)
{
    return c == u'<' || c == u'=' || c == u'>';
}

// These are the operators that EvaluaExpresion applies between two neighbours. One added here
// needs a case there too, otherwise two numbers around it end as error 4.
bool EsOperador(TipoToken t)
{
    switch (t) {
        case TipoToken::MAS:
        case TipoToken::MEN:
        case TipoToken::POR:
        case TipoToken::DVI:
        case TipoToken::MAQ:
        case TipoToken::MEQ:
        case TipoToken::DIF:
        case TipoToken::IGQ:
        case TipoToken::MAG:
        case TipoToken::MEG:
        case TipoToken::ALG:
        case TipoToken::OLG:
        case TipoToken::XLG:
            return true;
        default:
            return false;
    }
}

bool EsValor(TipoToken t)
{
    return t == TipoToken::STR || t == TipoToken::NUM;
}

const QChar kRetorno(13);

}  // namespace

TZsAnalExpr::TZsAnalExpr(TComponent* AOwner) : TComponent(AOwner) {}

// Positions count from 1. Outside the text the result is a null character, which is no letter,
// digit, blank or sign, so the scanning loops can look past the end without a bounds check of
// their own.
QChar TZsAnalExpr::Caracter(int pos) const
{
    return pos >= 1 && pos <= FExpresion.size() ? FExpresion.at(pos - 1) : QChar();
}

// The run that the logical words and the relational signs are matched
// against: letters and < = >, upper-cased. Digits end it, so "X=1" reads.
QString TZsAnalExpr::RachaPalabra() const
{
    QString run;
    for (int p = Posicion; p <= FExpresion.size(); ++p) {
        const QChar c = Caracter(p);
        if (!EsLetra(c) && !EsSigno(c))
            break;
        run += c.toUpper();
    }
    return run;
}

// Records the code and its message but stops nothing, so callers return right after it. Code 9
// reads gStVarName, which EvaluaVariable must have filled before.
void TZsAnalExpr::Error(quint16 code)
{
    ExprError = code;
    switch (code) {
        case 1:
            FMensajeErr = QStringLiteral("NO EXISTE EXPRESION BOOLEANA PARA EVALUAR");
            break;
        case 2:
            FMensajeErr = QStringLiteral("EXISTE UNA VARIABLE NO ASIGNADA EN LA EXPRESION BOOLEANA");
            break;
        case 3:
            FMensajeErr = QStringLiteral("EXISTE UN CARACTER INVALIDO EN EXPRESION BOOLEANA");
            break;
        case 4:
            FMensajeErr = QStringLiteral("EXISTE UN ERROR EN EXPRESION BOOLEANA");
            break;
        case 5:
            FMensajeErr = QStringLiteral("SEPARADOR DE CIFRAS DECIMALES INVALIDO");
            break;
        case 6:
            FMensajeErr = QStringLiteral("EXPRESION BOOLEANA ES INCOMPLETA") + kRetorno +
                          QStringLiteral("VERIFIQUE PARENTESIS");
            break;
        case 7:
            FMensajeErr = QStringLiteral("ERROR DE DIVISION POR CERO");
            break;
        case 8:
            FMensajeErr = QStringLiteral("EXPRESION BOOLEANA ES INCOMPLETA") + kRetorno +
                          QStringLiteral("VERIFIQUE COMILLAS");
            break;
        case 9:
            FMensajeErr = QStringLiteral("NO SE ASIGNO VALOR A LA VARIABLE ") + gStVarName;
            break;
        case 10:
            FMensajeErr = QStringLiteral("EXPRESION BOOLEANA DEMASIADO EXTENSA");
            break;
        default:
            break;
    }
}

// Runs in two phases, reading all tokens first and reducing them afterwards. ExprValor is written
// only once the reduction has run; the earlier exits leave it as it was, so ExprError has to be
// looked at before the value. A false result with ExprError 0 is a real false.
void TZsAnalExpr::Analisis()
{
    if (FExpresion.isEmpty()) {
        Error(1);
        return;
    }
    // Posicion is 16-bit and must still reach one past the last character.
    if (FExpresion.size() >= std::numeric_limits<qint16>::max()) {
        Error(10);
        return;
    }

    Posicion = 1;
    Evaluable = true;
    TopePila = 0;
    TamaPila = 0;
    gSwcVarI = gSwcCarI = gSwcCadE = gSwcDivZ = gSwcSepI = gBoValor = gSwcPilaL = false;
    gConParA = gConParC = 0;
    ExprError = 0;
    // Taken again on each run, so a change of the format settings applies from the next call.
    gSepDecimal = FormatSettings.DecimalSeparator;
    gBoString = false;

    TipoToken ultimo = TipoToken::EOL;
    // The pass that meets the end of the text also pushes an entry, a repeat of the last token,
    // which is taken off again below. It uses a slot, so an expression can hold at most StackSize
    // - 1 real tokens.
    while (Evaluable) {
        ultimo = SepararOperandos();
        if (ultimo != TipoToken::IGN && !InsertaPila())
            break;
    }

    // Tested before the token kind, because a full stack can stop the loop while the last token
    // was a perfectly ordinary one.
    if (gSwcPilaL) {
        Error(10);
        return;
    }
    if (ultimo == TipoToken::ERR) {
        if (gBoValor)
            Error(9);
        else if (gSwcVarI)
            Error(2);
        else if (gSwcCarI)
            Error(3);
        else if (gSwcCadE)
            Error(4);
        else if (gSwcSepI)
            Error(5);
        return;
    }
    // Compares totals, not order: ")1(" passes here and is turned down by EvaluaLista as error 4.
    if (gConParA != gConParC) {
        Error(6);
        return;
    }
    // Each apostrophe flips gBoString, so it is still set here when their number is odd.
    if (gBoString) {
        Error(8);
        return;
    }

    --TopePila;  // the end-of-text entry
    TamaPila = TopePila;
    // Blanks and skipped characters alone leave nothing to reduce.
    if (TamaPila == 0) {
        Error(1);
        return;
    }
    if (EvaluaLista()) {
        ExprValor = true;
        return;
    }
    ExprValor = false;
    if (gSwcDivZ)
        Error(7);
    else if (gSwcCadE)
        Error(4);
}

bool TZsAnalExpr::InsertaPila()
{
    if (TopePila >= StackSize) {
        gSwcPilaL = true;
        Evaluable = false;
        return false;
    }
    ++TopePila;
    PilaToken[TopePila] = ActualToken;
    return true;
}

// Leaves Posicion where it is and ends the scan; Analisis reports error 3.
TipoToken TZsAnalExpr::CaracterInvalido()
{
    Evaluable = false;
    gSwcCarI = true;
    return TipoToken::ERR;
}

// Returns a class of token that steers the loop in Analisis, while the precise kind goes into
// ActualToken, which is what gets pushed. For ">=" it returns OPR and stores MAG. IGN means that
// something was skipped and nothing is to be pushed.
TipoToken TZsAnalExpr::SepararOperandos()
{
    while (Caracter(Posicion) == u' ')
        ++Posicion;
    if (Posicion > FExpresion.size()) {
        Evaluable = false;
        return TipoToken::EOL;
    }

    QChar c = Caracter(Posicion);
    if (c >= u'a' && c <= u'z')
        c = c.toUpper();

    switch (c.unicode()) {
        case '!':
        case '#':
        case '%':
        case '&':
        case '[':
        case ']':
        case '@':
        case '"':
            return CaracterInvalido();
        default:
            break;
    }

    if (EsDigito(c)) {
        // Digits between apostrophes count as text only when FValTipoDato is set; otherwise the
        // number rules apply to them as well.
        if (gBoString && FValTipoDato)
            return EvaluaCaracter();
        return EvaluaNumero();
    }
    if (c == u':' || EsLetra(c)) {
        // Logical words are tried before names, so a variable cannot be called AND or OR.
        if (OperaLogico(false))
            return TipoToken::OPL;
        return gBoString ? EvaluaCaracter() : EvaluaVariable();
    }
    if (EsSigno(c)) {
        if (OperaLogico(true))
            return TipoToken::OPR;
        // A sign run into a letter ("X>Y") matches no sign.
        return CaracterInvalido();
    }

    TipoToken tipo;
    switch (c.unicode()) {
        // These marks are passed over, so "{X}" reads the same as "X".
        case '$':
        case '{':
        case '}':
            ++Posicion;
            return TipoToken::IGN;
        // Apostrophes produce no token. They switch the mode that decides whether the letters that
        // follow are a text or a variable name.
        case '\'':
            gBoString = !gBoString;
            ++Posicion;
            return TipoToken::IGN;
        case '(':
            tipo = TipoToken::APR;
            ++gConParA;
            break;
        case ')':
            tipo = TipoToken::CPR;
            ++gConParC;
            break;
        case '*':
            tipo = TipoToken::POR;
            break;
        case '+':
            tipo = TipoToken::MAS;
            break;
        case '-':
            tipo = TipoToken::MEN;
            break;
        case '/':
            tipo = TipoToken::DVI;
            break;
        default:
            return CaracterInvalido();
    }
    ActualToken.Tipo = tipo;
    ActualToken.Valor = QVariant();
    ++Posicion;
    return tipo;
}

// Matches the whole run, not its beginning, so ">=" is never taken for ">" and the order of the
// tables does not matter. Posicion moves only on a match, which lets the caller read the same
// characters as a name or text instead.
bool TZsAnalExpr::OperaLogico(bool signos)
{
    struct Palabra {
        const char* texto;
        TipoToken tipo;
    };
    static const Palabra palabras[] = {
        {"NOT", TipoToken::NLG}, {"AND", TipoToken::ALG}, {"OR", TipoToken::OLG}, {"XOR", TipoToken::XLG}};
    static const Palabra signosRel[] = {{">", TipoToken::MAQ},  {"<", TipoToken::MEQ},
                                        {"<>", TipoToken::DIF}, {"=", TipoToken::IGQ},
                                        {"<=", TipoToken::MEG}, {">=", TipoToken::MAG}};

    const QString run = RachaPalabra();
    const auto probar = [&](const auto& lista) {
        for (const Palabra& p : lista) {
            if (run == QLatin1String(p.texto)) {
                ActualToken.Tipo = p.tipo;
                ActualToken.Valor = QVariant();
                Posicion += qint16(run.size());
                return true;
            }
        }
        return false;
    };
    return signos ? probar(signosRel) : probar(palabras);
}

// Reads digits and decimal separators, then checks the character that follows. With "." as
// separator, "3.5*2" gives 3.5 and leaves Posicion on 4, the "*". "3,5" stops at the comma and
// ends as error 5, and "12AB" as error 4.
TipoToken TZsAnalExpr::EvaluaNumero()
{
    int fin = Posicion;
    while (EsDigito(Caracter(fin)) || Caracter(fin) == gSepDecimal)
        ++fin;
    const QChar sig = Caracter(fin);
    const bool bienTerminado = sig.isNull() || sig == u' ' || sig == u'(' || sig == u')' || sig == u'*' ||
                               sig == u'+' || sig == u'-' || sig == u'/' || EsSigno(sig);
    if (!bienTerminado) {
        Evaluable = false;
        if (sig == u',' || sig == u'.')
            gSwcSepI = true;
        else
            gSwcCadE = true;
        return TipoToken::ERR;
    }
    const QString texto = FExpresion.mid(Posicion - 1, fin - Posicion);
    ActualToken.Tipo = TipoToken::NUM;
    ActualToken.Valor = StrToFloat(texto);
    Posicion = qint16(fin);
    return TipoToken::NUM;
}

// Asks FSetupVariables for the value and pushes that, so the reduction never sees a name. With no
// handler assigned, each variable counts as not found and gives error 2; a value whose text is
// empty gives error 9 with the name in the message.
TipoToken TZsAnalExpr::EvaluaVariable()
{
    int fin = Posicion;
    for (QChar c = Caracter(fin); EsDigito(c) || EsLetra(c) || c == u':' || c == u'_'; c = Caracter(fin))
        ++fin;
    const QString nombre = FExpresion.mid(Posicion - 1, fin - Posicion);
    gBoValor = false;

    QVariant valor;
    bool encontrada = false;
    if (FSetupVariables)
        FSetupVariables(nombre, valor, encontrada);
    if (!encontrada) {
        gSwcVarI = true;
        Evaluable = false;
        return TipoToken::ERR;
    }

    Posicion = qint16(fin);
    const QString texto = VarToStr(valor);
    if (texto.isEmpty()) {
        gBoValor = true;
        gStVarName = nombre;
        Evaluable = false;
        return TipoToken::ERR;
    }

    // The first character decides the kind. With FValTipoDato off, "12" becomes a number and "A12"
    // a text. With it on, "12" is a text if FTipVariable is "S" and a number otherwise, and "A12"
    // is accepted only for "S".
    const QChar c = texto.at(0);
    const bool comoTexto = FValTipoDato && FTipVariable == QLatin1String("S");
    const bool letra = c == u':' || c.isLetter();
    if ((c == u'-' || EsDigito(c)) && !comoTexto) {
        ActualToken.Tipo = TipoToken::NUM;
        ActualToken.Valor = VarToDouble(valor);
        return TipoToken::NUM;
    }
    if ((letra && !FValTipoDato) || ((EsDigito(c) || letra) && comoTexto)) {
        ActualToken.Tipo = TipoToken::STR;
        ActualToken.Valor = texto;
        return TipoToken::STR;
    }
    // The value fits neither kind; the previous token must not stand in for it.
    gSwcCadE = true;
    Evaluable = false;
    return TipoToken::ERR;
}

// Takes a run of letters and digits as it was typed, without changing case, since texts are later
// compared exactly.
TipoToken TZsAnalExpr::EvaluaCaracter()
{
    int fin = Posicion;
    while (EsLetra(Caracter(fin)) || EsDigito(Caracter(fin)))
        ++fin;
    // Without this exit Posicion would not advance, and empty texts would be pushed until the
    // stack was full.
    if (fin == Posicion)  // ':' inside quotes
        return CaracterInvalido();
    ActualToken.Tipo = TipoToken::STR;
    ActualToken.Valor = FExpresion.mid(Posicion - 1, fin - Posicion);
    Posicion = qint16(fin);
    return TipoToken::STR;
}

// Zero is true, so "5-5" holds and "1" does not. A text that is no number raises error 4.
bool TZsAnalExpr::NumToBol(const RegToken& token)
{
    if (token.Tipo == TipoToken::NUM)
        return token.Valor.toDouble() == 0;
    // A text left alone holds only when it reads as the number 0.
    double valor = 0;
    if (token.Tipo == TipoToken::STR && TryStrToFloat(token.Valor.toString(), valor))
        return valor == 0;
    gSwcCadE = true;
    return false;
}

// Closes the gap after the caller has put its result in slot i - 1. For 3 + 4 * 2 with i = 2, slot
// 1 already holds 7, slots 4 and 5 move to 2 and 3, and TamaPila drops from 5 to 3. Since two
// entries go each time, a list of even length can never come down to one.
void TZsAnalExpr::ReducirPila(int i)
{
    for (int k = i + 2; k <= TamaPila; ++k)
        PilaToken[k - 2] = PilaToken[k];
    TamaPila -= 2;
}

// Applies the operator in slot i to its two neighbours and leaves the result in the left one.
// Needs i of at least 2, which EvaluaLista ensures by refusing an operator in slot 1. Pendiente
// leaves the list untouched for a later try; Fallida ends the evaluation.
TZsAnalExpr::TRegla TZsAnalExpr::EvaluaExpresion(int i)
{
    // An operator at the end, as in "5+", has no right side; entries beyond TamaPila are leftovers
    // and must not be read.
    if (i + 1 > TamaPila)
        return TRegla::Fallida;
    const RegToken& izq = PilaToken[i - 1];
    const TipoToken op = PilaToken[i].Tipo;
    const RegToken& der = PilaToken[i + 1];

    double resultado = 0;
    // Texts are equal only if their case matches too. An operator other than = and <> gives 1,
    // false, without raising an error.
    if (izq.Tipo == TipoToken::STR && der.Tipo == TipoToken::STR) {
        const bool iguales = izq.Valor.toString() == der.Valor.toString();
        if (op == TipoToken::IGQ)
            resultado = iguales ? 0 : 1;
        else if (op == TipoToken::DIF)
            resultado = iguales ? 1 : 0;
        else
            resultado = 1;
    } else if (izq.Tipo == TipoToken::NUM && der.Tipo == TipoToken::NUM) {
        const double l = izq.Valor.toDouble();
        const double r = der.Valor.toDouble();
        // Turns a C++ truth value into the 0 for true, 1 for false form that the logical operators
        // and NumToBol expect.
        const auto verdad = [](bool b) { return b ? 0.0 : 1.0; };
        switch (op) {
            case TipoToken::MAS:
                resultado = l + r;
                break;
            case TipoToken::MEN:
                resultado = l - r;
                break;
            case TipoToken::POR:
                resultado = l * r;
                break;
            case TipoToken::DVI:
                if (r == 0) {
                    // Set before failing so that EvaluaLista does not add gSwcCadE and Analisis
                    // reports error 7.
                    gSwcDivZ = true;
                    return TRegla::Fallida;
                }
                resultado = l / r;
                break;
            case TipoToken::MAQ:
                resultado = verdad(l > r);
                break;
            case TipoToken::MEQ:
                resultado = verdad(l < r);
                break;
            case TipoToken::DIF:
                resultado = verdad(l != r);
                break;
            case TipoToken::IGQ:
                resultado = verdad(l == r);
                break;
            case TipoToken::MAG:
                resultado = verdad(l >= r);
                break;
            case TipoToken::MEG:
                resultado = verdad(l <= r);
                break;
            case TipoToken::ALG:
                // An operand is true only when it is exactly 0, so 0 AND 5 gives 1, false.
                resultado = verdad(l == 0 && r == 0);
                break;
            case TipoToken::OLG:
                resultado = verdad(l == 0 || r == 0);
                break;
            case TipoToken::XLG:
                resultado = verdad((l == 0) != (r == 0));
                break;
            default:
                return TRegla::Fallida;
        }
    } else if (EsValor(izq.Tipo) && EsValor(der.Tipo)) {
        return TRegla::Fallida;  // a number against a text
    } else if ((EsValor(izq.Tipo) || izq.Tipo == TipoToken::CPR) &&
               (EsValor(der.Tipo) || der.Tipo == TipoToken::APR)) {
        return TRegla::Pendiente;  // a neighbour is still a group
    } else {
        return TRegla::Fallida;
    }

    ActualToken.Tipo = TipoToken::NUM;
    ActualToken.Valor = resultado;
    PilaToken[i - 1] = ActualToken;
    ReducirPila(i);
    return TRegla::Reducida;
}

// Replaces "(", value, ")" by the value, one pair per call. EvaluaLista calls it with i above 1,
// so slot i - 1 exists.
bool TZsAnalExpr::EvaluaParentesis(int i)
{
    if (i + 1 > TamaPila || PilaToken[i - 1].Tipo != TipoToken::APR ||
        PilaToken[i + 1].Tipo != TipoToken::CPR)
        return false;
    ActualToken.Tipo = PilaToken[i].Tipo;
    ActualToken.Valor = ActualToken.Tipo == TipoToken::NUM ? QVariant(PilaToken[i].Valor.toDouble())
                                                           : QVariant(PilaToken[i].Valor.toString());
    PilaToken[i - 1] = ActualToken;
    ReducirPila(i);
    return true;
}

// Sweeps the list from left to right, as often as needed. Operators have no precedence: one is
// applied as soon as the sweep finds values on both sides, so 2+3*4 gives 20. In 2+(3*4) the plus
// has to wait; the first sweep makes the group 12 and drops its parentheses, and the second gives
// 14.
bool TZsAnalExpr::EvaluaLista()
{
    for (;;) {
        bool aplicada = false;
        int i = 1;
        int t = TamaPila;
        while (i <= t) {
            const TipoToken tipo = PilaToken[i].Tipo;
            // The list must start with a value or "(", so an expression beginning with a minus
            // sign ends as error 4.
            if (i == 1 && !EsValor(tipo) && tipo != TipoToken::APR) {
                gSwcCadE = true;
                return false;
            }
            if (EsOperador(tipo)) {
                const TRegla regla = EvaluaExpresion(i);
                if (regla == TRegla::Fallida) {
                    if (!gSwcDivZ)
                        gSwcCadE = true;
                    return false;
                }
                if (regla == TRegla::Reducida) {
                    aplicada = true;
                    // Steps back onto the slot holding the result, so that parentheses around it
                    // are removed in the same sweep: (2+3) becomes (5) and then 5. The limit t is
                    // refreshed because the list is now two entries shorter.
                    --i;
                    t = TamaPila;
                } else {
                    ++i;
                }
            } else if (EsValor(tipo) && i > 1) {
                if (EvaluaParentesis(i)) {
                    aplicada = true;
                    --i;
                    t = TamaPila;
                } else {
                    ++i;
                }
            } else {
                ++i;
            }
        }
        if (TamaPila == 1)
            break;
        // Two entries left, or a pass that changed nothing and would be
        // repeated for ever.
        if (TamaPila == 2 || !aplicada) {
            gSwcCadE = true;
            return false;
        }
    }
    return NumToBol(PilaToken[1]);
}
