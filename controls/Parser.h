#pragma once
// TMathParser: a non-visual component that evaluates an arithmetic formula
// held in ParseString with a table-driven shift-reduce parser, in 80-bit
// extended reals (long double). The formula may use numbers (1, 1.5, .5,
// 1E+3), variables, + - * / ^, a unary minus, parentheses and the functions
// ABS ATAN COS EXP LN ROUND SIN SQRT SQR TRUNC BASE CANT; names are read
// without regard to case. ^ binds tightest and groups to the right, then * /,
// then + -; the unary minus takes one operand, comes before ^ (-2 ^ 2 is
// (-2) ^ 2) and cannot be doubled. BASE(x) and CANT(x) give x and record it
// in ParseBase and ParseCantidad for the caller.
//
// Parse() calls OnGetVar once for every variable token, in text order, with
// Value 0 and Found false; the handler sets Found and Value for a name it
// knows (a name is letters, digits, '_' and '.'). Afterwards:
//   - success: ParseError false, ParseValue the value;
//   - failure: ParseError true and ParseValue 0. A syntax error also calls
//     OnParseError once, after the parse, with its code, and leaves Position
//     at the start of the offending token (just after the name of a variable
//     nobody supplied). A numeric error (a number that does not convert, '!'
//     where a value is expected, division by 0, a power with a base <= 0 or
//     an exponent product outside +-11356, a function argument out of range)
//     calls no event and does not stop the parse.
// ParseBase and ParseCantidad keep what the formula recorded before a
// failure; ParseConstante is true when no variable was read.
//
// Syntax error codes:
//   1 the parser stack is full (15 entries: thirteen nested parentheses)
//   2 the formula is longer than 65534 characters, more than the 16-bit
//     Position can walk; nothing is read and Position stays 1
//   3 a number, variable, function, - or ( was expected, or an unknown name
//     or character stands there
//   4 an operator or the end was expected after a complete expression
//   5 ( was expected after a function name
//   6 an operator or ) was expected inside parentheses

#include <QString>

#include <array>
#include <functional>

#include "platform/core/Component.h"

enum class TokenTypes : quint8 { Plus, Minus, Times, Divide, Expo, OParen, CParen, Num, Func, EOL, Bad, ERR };

// One parser-stack entry: a value, or the name of a function awaiting its
// argument.
struct TokenRec {
    quint8 State = 0;
    long double Value = 0;
    QString FuncName;
};

using ErrorRange = quint8;  // 0..6

using TGetVarEvent =
    std::function<void(TComponent* Sender, const QString& VarName, long double& Value, bool& Found)>;
using TParseErrorEvent = std::function<void(TComponent* Sender, int ParseError)>;

class TMathParser : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString ParseString READ ParseString WRITE SetParseString)
public:
    static constexpr int ParserStackSize = 15;

    explicit TMathParser(TComponent* AOwner = nullptr);

    void Parse();

    QString ParseString() const { return FInput; }
    void SetParseString(const QString& value) { FInput = value; }
    TGetVarEvent OnGetVar() const { return FOnGetVar; }
    void SetOnGetVar(TGetVarEvent handler) { FOnGetVar = std::move(handler); }
    TParseErrorEvent OnParseError() const { return FOnParseError; }
    void SetOnParseError(TParseErrorEvent handler) { FOnParseError = std::move(handler); }

    quint16 Position = 0;
    bool ParseError = false;
    long double ParseValue = 0;
    long double ParseBase = 0;
    long double ParseCantidad = 0;
    bool ParseConstante = false;

private:
    TokenTypes NextToken();
    TokenTypes ReadNumber();
    bool IsFunc();
    bool IsVar(long double& value);
    bool Push(const TokenRec& token);
    TokenRec Pop();
    void Shift(quint8 state);
    void Reduce(int production);
    quint8 GotoState(int production) const;
    void SyntaxError(ErrorRange code);
    long double ApplyFunc(const QString& name, long double x);

    QChar CharAt(int pos) const;

    QString FInput;
    TGetVarEvent FOnGetVar;
    TParseErrorEvent FOnParseError;
    TokenRec CurrToken;
    bool MathError = false;
    std::array<TokenRec, ParserStackSize + 1> Stack{};  // from 1
    quint8 StackTop = 0;
    ErrorRange TokenError = 0;
    quint16 TokenLen = 0;
    TokenTypes TokenType = TokenTypes::EOL;
};
