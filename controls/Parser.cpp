/*
 * Evaluates an arithmetic expression with a table-driven shift-reduce parser. Parse looks at the
 * state on top of the stack and the pending token, then either shifts that token and reads the
 * next through NextToken, or calls Reduce, which computes a value and takes its new state from
 * GotoState. Values travel in the stack records, so the result is the top record once the end of
 * text is accepted. Syntax errors stop the loop through TokenError, while most math errors only
 * set a flag and let the parse run on. Either kind makes the final value 0.
 */
#include "controls/Parser.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Plain ASCII letters only, so an accented letter cannot start or continue a name.
bool IsLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The bound of e * ln b (and of EXP's argument) beyond which an extended
// real overflows or underflows.
constexpr long double ExpLimit = 11356.0L;
constexpr int MaxNumberText = 80;

// Halves go to the even neighbour, whatever the floating-point environment.
long double RoundHalfEven(long double x)
{
    const long double lower = std::floor(x);
    const long double diff = x - lower;
    if (diff > 0.5L)
        return lower + 1;
    if (diff < 0.5L)
        return lower;
    // 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is -3, whose remainder is -1, so the result
    // is -2.
    return std::fmod(lower, 2.0L) == 0 ? lower : lower + 1;
}

}  // namespace

TMathParser::TMathParser(TComponent* AOwner) : TComponent(AOwner) {}

// Positions count from 1. Outside the text the result is a null character, which matches none of
// the scanners' tests, so their loops end there without a length check.
QChar TMathParser::CharAt(int pos) const
{
    return pos >= 1 && pos <= FInput.size() ? FInput.at(pos - 1) : QChar();
}

// Slots are used from 1 upward and StackTop 0 means empty. A full stack, as from very deep
// nesting, sets error 1 and stores nothing.
bool TMathParser::Push(const TokenRec& token)
{
    if (StackTop >= ParserStackSize) {
        TokenError = 1;
        return false;
    }
    Stack[++StackTop] = token;
    return true;
}

TokenRec TMathParser::Pop()
{
    return StackTop > 0 ? Stack[StackTop--] : TokenRec{};
}

// Moves Position back to the start of the offending token for the error handler. Tokens with
// length 0, such as the end of the text, leave it where it is.
void TMathParser::SyntaxError(ErrorRange code)
{
    TokenError = code;
    Position = quint16(Position - TokenLen);
}

// Puts the pending token on the stack under its new state and reads the next one. When the stack
// is full nothing more is read, and the error set by Push ends the loop in Parse.
void TMathParser::Shift(quint8 state)
{
    CurrToken.State = state;
    if (!Push(CurrToken)) {
        Position = quint16(Position - TokenLen);
        return;
    }
    TokenType = NextToken();
}

bool TMathParser::IsFunc()
{
    static const char* const names[] = {"ABS", "ATAN", "COS", "EXP",  "LN",   "ROUND",
                                        "SIN", "SQRT", "SQR", "BASE", "CANT", "TRUNC"};
    int end = Position;
    while (IsLetter(CharAt(end)) || IsDigit(CharAt(end)) || CharAt(end) == u'_')
        ++end;
    // The whole run of name characters is compared, so SQRT is not taken for SQR and LNX stays a
    // variable. Without a match Position has not moved, and IsVar can scan the same name again.
    const QString run = FInput.mid(Position - 1, end - Position).toUpper();
    for (const char* name : names) {
        if (run == QLatin1String(name)) {
            CurrToken.FuncName = run;
            Position = quint16(end);
            return true;
        }
    }
    return false;
}

// Takes the longest name, dots included, and asks the OnGetVar handler for its value, passing the
// name in its original case. Without a handler, or when it leaves found at false, the name is
// unknown.
bool TMathParser::IsVar(long double& value)
{
    int end = Position;
    while (IsLetter(CharAt(end)) || IsDigit(CharAt(end)) || CharAt(end) == u'_' || CharAt(end) == u'.')
        ++end;
    const QString name = FInput.mid(Position - 1, end - Position);
    Position = quint16(end);
    bool found = false;
    value = 0;
    if (FOnGetVar)
        FOnGetVar(this, name, value, found);
    return found;
}

TokenTypes TMathParser::ReadNumber()
{
    const int start = Position;
    QString text;
    if (CharAt(Position) == u'.') {
        if (Position == 1 && !IsDigit(CharAt(2))) {
            TokenLen = 0;
            return TokenTypes::Bad;
        }
        text += u'.';
        ++Position;
        while (IsDigit(CharAt(Position)))
            text += CharAt(Position++);
    } else {
        // Several dots are let through here and caught by the conversion: for "1.2.3" it stops
        // after "1.2", which counts as a math error.
        while (IsDigit(CharAt(Position)) || CharAt(Position) == u'.')
            text += CharAt(Position++);
    }
    if (CharAt(Position) == u'E' || CharAt(Position) == u'e') {
        text += u'E';
        ++Position;
        if (CharAt(Position) == u'+' || CharAt(Position) == u'-')
            text += CharAt(Position++);
        // At most four exponent digits belong to the number; a fifth is left for the next token.
        for (int digits = 0; digits < 4 && IsDigit(CharAt(Position)); ++digits)
            text += CharAt(Position++);
    }
    if (text.startsWith(u'.'))
        text.prepend(u'0');
    const std::string latin = text.left(MaxNumberText).toStdString();

    long double value = 0;
    const auto [end, ec] = std::from_chars(latin.data(), latin.data() + latin.size(), value);
    // Text left over, as in "1E" without digits, or a value out of range raises MathError. A
    // number token is still returned, so the syntax of the rest is checked too.
    if (ec != std::errc() || end != latin.data() + latin.size()) {
        MathError = true;
        value = 0;
    }
    CurrToken.Value = value;
    TokenLen = quint16(Position - start);
    return TokenTypes::Num;
}

// Skips blanks and classifies the next token, leaving Position behind it and its length in
// TokenLen. Numbers and variables also put their value in CurrToken, and functions their name.
// Functions are tried before variables, so a variable cannot bear a function's name.
TokenTypes TMathParser::NextToken()
{
    while (CharAt(Position) == u' ')
        ++Position;
    const int start = Position;
    if (Position > FInput.size()) {
        TokenLen = 0;
        return TokenTypes::EOL;
    }
    const QChar c = CharAt(Position).toUpper();
    if (c == u'!') {
        TokenLen = 0;
        return TokenTypes::ERR;
    }
    if (c == u'.' || IsDigit(c))
        return ReadNumber();
    if (IsLetter(c)) {
        if (IsFunc()) {
            TokenLen = quint16(Position - start);
            return TokenTypes::Func;
        }
        long double value = 0;
        if (IsVar(value)) {
            CurrToken.Value = value;
            // One resolved variable is enough for the expression to stop counting as constant.
            ParseConstante = false;
            TokenLen = quint16(Position - start);
            return TokenTypes::Num;
        }
        TokenLen = 0;
        return TokenTypes::Bad;
    }
    TokenTypes type;
    switch (c.unicode()) {
        case '(':
            type = TokenTypes::OParen;
            break;
        case ')':
            type = TokenTypes::CParen;
            break;
        case '*':
            type = TokenTypes::Times;
            break;
        case '+':
            type = TokenTypes::Plus;
            break;
        case '-':
            type = TokenTypes::Minus;
            break;
        case '/':
            type = TokenTypes::Divide;
            break;
        case '^':
            type = TokenTypes::Expo;
            break;
        default:
            TokenLen = 0;
            return TokenTypes::Bad;
    }
    ++Position;
    TokenLen = 1;
    return type;
}

// Gives the state that follows a reduction. It must be called after the right-hand side has been
// popped, because the state then on top tells where the new value stands. A finished product, for
// instance, becomes 21 after a plus (12), 22 after a minus (13) and 2 elsewhere.
quint8 TMathParser::GotoState(int production) const
{
    const quint8 top = Stack[StackTop].State;
    if (production <= 3) {
        if (top == 9)
            return 19;
        if (top == 20)
            return 28;
        return 1;
    }
    if (production <= 6) {
        if (top == 12)
            return 21;
        if (top == 13)
            return 22;
        return 2;
    }
    if (production <= 8) {
        if (top == 14)
            return 23;
        if (top == 15)
            return 24;
        if (top == 16)
            return 25;
        return 3;
    }
    if (production <= 10)
        return 4;
    if (production <= 12)
        return top == 5 ? 17 : 6;
    return 8;
}

long double TMathParser::ApplyFunc(const QString& name, long double x)
{
    // Checks the argument before the function is called and flags a math error outside the range.
    // NaN fails both comparisons and is refused as well.
    const auto within = [&](long double low, long double high) {
        if (x >= low && x <= high)
            return true;
        MathError = true;
        return false;
    };
    if (name == u"ABS")
        return std::fabs(x);
    if (name == u"ATAN")
        return std::atan(x);
    if (name == u"COS")
        return within(-9e18L, 9e18L) ? std::cos(x) : 0;
    if (name == u"EXP")
        return within(-ExpLimit, ExpLimit) ? std::exp(x) : 0;
    if (name == u"LN") {
        if (x > 0)
            return std::log(x);
        MathError = true;
        return 0;
    }
    if (name == u"ROUND")
        return within(-1e9L, 1e9L) ? RoundHalfEven(x) : 0;
    if (name == u"SIN")
        return within(-9e18L, 9e18L) ? std::sin(x) : 0;
    if (name == u"SQRT")
        return within(0, std::numeric_limits<long double>::infinity()) ? std::sqrt(x) : 0;
    // The square of 1e2466 is 1e4932, just inside the range of an extended real.
    if (name == u"SQR")
        return within(-1e2466L, 1e2466L) ? x * x : 0;
    if (name == u"TRUNC")
        return within(-1e9L, 1e9L) ? std::trunc(x) : 0;
    if (name == u"BASE") {
        if (!within(0, std::numeric_limits<long double>::infinity()))
            return 0;
        // BASE and CANT return their argument unchanged and also record it: BASE(100)*2 is worth
        // 200 and leaves 100 in ParseBase. A later call overwrites the value.
        ParseBase = x;
        return x;
    }
    if (name == u"CANT") {
        if (!within(0, std::numeric_limits<long double>::infinity()))
            return 0;
        ParseCantidad = x;
        return x;
    }
    MathError = true;
    return 0;
}

// Pops the right-hand side of a production, works out its value and pushes the result. At least
// one record is popped each time, so the push always finds room. CurrToken is reused for the
// result, which is harmless: in a valid expression the token pending here is an operator, a
// closing parenthesis or the end, and none of them carries a value.
void TMathParser::Reduce(int production)
{
    switch (production) {
        case 1:
        case 2:
        case 4:
        case 5:
        case 7: {
            // The stack gives the operands in reverse: right operand, operator, left operand. The
            // order matters for subtraction, division and powers.
            const TokenRec right = Pop();
            Pop();
            const TokenRec left = Pop();
            long double value = 0;
            if (production == 1) {
                value = left.Value + right.Value;
            } else if (production == 2) {
                value = left.Value - right.Value;
            } else if (production == 4) {
                value = left.Value * right.Value;
            } else if (production == 5) {
                if (right.Value == 0)
                    MathError = true;
                else
                    value = left.Value / right.Value;
            } else {
                // Powers are computed as exp(e * ln b), so the base must be positive. For 2^10 the
                // exponent is 10 * 0.693 = 6.93, which gives 1024 up to rounding.
                const long double b = left.Value;
                const long double e = right.Value;
                if (b > 0 && std::fabs(e * std::log(b)) <= ExpLimit)
                    value = std::exp(e * std::log(b));
                else
                    MathError = true;
            }
            CurrToken.Value = value;
            break;
        }
        case 9: {
            const TokenRec operand = Pop();
            Pop();
            CurrToken.Value = -operand.Value;
            break;
        }
        case 14: {
            Pop();
            CurrToken.Value = Pop().Value;
            Pop();
            break;
        }
        // From the top down: closing parenthesis, argument, opening parenthesis, and the function
        // token that holds the name set by IsFunc.
        case 16: {
            Pop();
            const TokenRec argument = Pop();
            Pop();
            const TokenRec func = Pop();
            CurrToken.Value = ApplyFunc(func.FuncName, argument.Value);
            break;
        }
        default:  // 3, 6, 8, 10, 12, 15: the value passes through
            CurrToken.Value = Pop().Value;
            break;
    }
    CurrToken.FuncName.clear();
    CurrToken.State = GotoState(production);
    Push(CurrToken);
}

void TMathParser::Parse()
{
    Position = 1;
    StackTop = 0;
    TokenError = 0;
    MathError = false;
    ParseError = false;
    ParseConstante = true;

    // Position has 16 bits and must be able to reach one past the end. The longest text accepted
    // has 65534 characters, so the end position 65535 still fits. A longer one gets error 2 and
    // the loop never starts.
    if (FInput.size() >= std::numeric_limits<quint16>::max()) {
        ParseBase = 0;
        ParseCantidad = 0;
        TokenError = 2;
    } else {
        // The bottom record gives the loop a starting state to read and stays under the whole
        // expression.
        Push(TokenRec{});
        CurrToken = TokenRec{};
        TokenType = NextToken();
        ParseBase = 0;
        ParseCantidad = 0;
    }

    bool accepted = false;
    bool stopped = false;
    while (!accepted && !stopped && TokenError == 0) {
        // In 2+3*4 the 3 reaches state 21 after the plus. The pending * is shifted rather than the
        // sum reduced, so 3*4 becomes 12 first and the sum then gives 14.
        switch (Stack[StackTop].State) {
            case 0:
            case 9:
            case 12:
            case 13:
            case 14:
            case 15:
            case 16:
            case 20:
                // These states expect an operand, and a minus here is a sign.
                if (TokenType == TokenTypes::Num)
                    Shift(10);
                else if (TokenType == TokenTypes::Func)
                    Shift(11);
                else if (TokenType == TokenTypes::Minus)
                    Shift(5);
                else if (TokenType == TokenTypes::OParen)
                    Shift(9);
                else if (TokenType == TokenTypes::ERR) {
                    // An exclamation mark in place of an operand ends the parse as a math error.
                    // TokenError stays 0, so OnParseError is not called.
                    MathError = true;
                    stopped = true;
                } else
                    SyntaxError(3);
                break;
            case 1:
                if (TokenType == TokenTypes::EOL)
                    accepted = true;
                else if (TokenType == TokenTypes::Plus)
                    Shift(12);
                else if (TokenType == TokenTypes::Minus)
                    Shift(13);
                else
                    SyntaxError(4);
                break;
            case 2:
            case 21:
            case 22:
                // A sum is reduced only when no * or / follows, which gives those operators
                // precedence.
                if (TokenType == TokenTypes::Times)
                    Shift(14);
                else if (TokenType == TokenTypes::Divide)
                    Shift(15);
                else
                    Reduce(Stack[StackTop].State == 2 ? 3 : Stack[StackTop].State == 21 ? 1 : 2);
                break;
            case 3:
                Reduce(6);
                break;
            case 4:
                // Shifting a further ^ before reducing groups powers from the right: 2^3^2 is 2^9,
                // or 512.
                if (TokenType == TokenTypes::Expo)
                    Shift(16);
                else
                    Reduce(8);
                break;
            case 5:
                // After a sign only a number, function or parenthesis may follow, so a second
                // minus is a syntax error. The sign is applied before any ^ that comes after its
                // operand.
                if (TokenType == TokenTypes::Num)
                    Shift(10);
                else if (TokenType == TokenTypes::Func)
                    Shift(11);
                else if (TokenType == TokenTypes::OParen)
                    Shift(9);
                else
                    SyntaxError(3);
                break;
            case 6:
                Reduce(10);
                break;
            case 8:
                Reduce(12);
                break;
            case 10:
                Reduce(15);
                break;
            case 11:
                if (TokenType == TokenTypes::OParen)
                    Shift(20);
                else
                    SyntaxError(5);
                break;
            case 17:
                Reduce(9);
                break;
            case 19:
            case 28:
                if (TokenType == TokenTypes::Plus)
                    Shift(12);
                else if (TokenType == TokenTypes::Minus)
                    Shift(13);
                else if (TokenType == TokenTypes::CParen)
                    Shift(Stack[StackTop].State == 19 ? 27 : 29);
                else
                    SyntaxError(6);
                break;
            case 23:
                Reduce(4);
                break;
            case 24:
                Reduce(5);
                break;
            case 25:
                Reduce(7);
                break;
            case 27:
                Reduce(14);
                break;
            case 29:
                Reduce(16);
                break;
            default:
                // No shift or goto leads to any other state.
                SyntaxError(4);
                break;
        }
    }

    // The handler runs before ParseError and ParseValue are set for this parse. Math errors alone
    // do not call it and show only in ParseError.
    if (TokenError != 0 && FOnParseError)
        FOnParseError(this, TokenError);
    if (MathError || TokenError != 0) {
        ParseError = true;
        ParseValue = 0;
    } else {
        ParseError = false;
        ParseValue = Stack[StackTop].Value;
    }
}
