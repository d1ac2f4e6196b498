/*
 * Turns memo text with bracketed expressions into plain text, and evaluates single expressions.
 * frxExpandText cuts out what stands between brackets and passes it to frxEvaluate, which runs a
 * one-use ExprParser over it; the resulting QVariant becomes text through frxValueToText or, under
 * a memo format, frxFormatValue. The parser evaluates while it reads and builds no tree, so
 * lookups and function calls reach the context in reading order, even when a later syntax error
 * makes the whole expression fail.
 */
#include "platform/office/frxExpression.h"

#include <QRegularExpression>

#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

#include <cmath>

namespace {

bool IsNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool IsText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString;
}

// Recursive descent with one method per precedence level: Sum calls Product, Product calls Unary,
// Unary calls Primary, and Primary returns to Sum inside parentheses. m_pos is the first unread
// character and only moves forward. The text and the context are held by reference, so both must
// outlive the parser.
class ExprParser {
public:
    ExprParser(const QString& text, TfrxExpressionContext& context) : m_text(text), m_ctx(context) {}

    QVariant Run()
    {
        QVariant v = Sum();
        Blanks();
        // Sum stops without error at whatever it cannot continue with, so leftovers are caught
        // here: "2 3" reads 2 and then fails on "3".
        if (m_pos < m_text.size())
            Fail(QStringLiteral("unexpected \"%1\"").arg(m_text.mid(m_pos)));
        return v;
    }

private:
    [[noreturn]] void Fail(const QString& why) const
    {
        throw EfrxError(QStringLiteral("Bad expression \"%1\": %2").arg(m_text, why));
    }

    void Blanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    // A failed match consumes nothing but blanks, so callers can try one operator after another.
    bool Take(QChar c)
    {
        Blanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Null and Empty count as 0. NAN marks unreadable text, since StrToFloatDef gives back only a
    // value; other types report failure through ok.
    static double Number(const QVariant& v, const QString& op)
    {
        if (VarIsNull(v) || VarIsEmpty(v))
            return 0;
        bool ok = false;
        const double d =
            v.typeId() == QMetaType::QString ? StrToFloatDef(v.toString(), NAN) : v.toDouble(&ok);
        if (v.typeId() == QMetaType::QString ? std::isnan(d) : !ok)
            throw EfrxError(QStringLiteral("\"%1\" is not a number for \"%2\"").arg(VarToStr(v), op));
        return d;
    }

    // Folds from left to right, so 10 - 4 - 3 is 6 and then 3. The text test is made at each "+":
    // 1 + 2 + 'a' adds first and joins 3 with a, while 'a' + 1 + 2 joins everything to a12.
    QVariant Sum()
    {
        QVariant left = Product();
        for (;;) {
            if (Take(QLatin1Char('+'))) {
                const QVariant right = Product();
                if (IsText(left) || IsText(right))
                    left = frxValueToText(left) + frxValueToText(right);
                else
                    left = Number(left, QStringLiteral("+")) + Number(right, QStringLiteral("+"));
            } else if (Take(QLatin1Char('-'))) {
                const QVariant right = Product();
                left = Number(left, QStringLiteral("-")) - Number(right, QStringLiteral("-"));
            } else {
                return left;
            }
        }
    }

    QVariant Product()
    {
        QVariant left = Unary();
        for (;;) {
            if (Take(QLatin1Char('*'))) {
                const QVariant right = Unary();
                left = Number(left, QStringLiteral("*")) * Number(right, QStringLiteral("*"));
            } else if (Take(QLatin1Char('/'))) {
                const QVariant right = Unary();
                // A Null divisor becomes 0 here and so fails like a written zero.
                const double d = Number(right, QStringLiteral("/"));
                if (d == 0)
                    Fail(QStringLiteral("division by zero"));
                left = Number(left, QStringLiteral("/")) / d;
            } else {
                return left;
            }
        }
    }

    // Calls itself for the operand, so signs may repeat. Product asks this method for its right
    // side too, which is why 2 * -3 needs no parentheses.
    QVariant Unary()
    {
        if (Take(QLatin1Char('-')))
            return -Number(Unary(), QStringLiteral("-"));
        if (Take(QLatin1Char('+')))
            return Number(Unary(), QStringLiteral("+"));
        return Primary();
    }

    QString Quoted()
    {
        const QChar q = m_text[m_pos++];
        QString out;
        for (;;) {
            if (m_pos >= m_text.size())
                Fail(QStringLiteral("a text is not closed"));
            const QChar c = m_text[m_pos++];
            if (c == q) {
                // A doubled quote stands for one character, so 'it''s' gives it's; a single one
                // ends the text.
                if (m_pos < m_text.size() && m_text[m_pos] == q) {
                    out += q;
                    ++m_pos;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }

    QString Name()
    {
        const int start = m_pos;
        while (m_pos < m_text.size() && IsNameChar(m_text[m_pos]))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    // Name, Name."FIELD" or Name(args), after the name's first character.
    QVariant Reference(bool bracketed)
    {
        const QString name = Name();
        // The dot means a field only when it follows the name directly and a double quote follows
        // it; otherwise it stays unread.
        if (m_pos + 1 < m_text.size() && m_text[m_pos] == QLatin1Char('.') &&
            m_text[m_pos + 1] == QLatin1Char('"')) {
            ++m_pos;
            const QString field = Quoted();
            return m_ctx.FieldValue(name, field);
        }
        // Inside "<...>" a call is not accepted: the "(" stays unread where Primary expects ">".
        if (!bracketed && Take(QLatin1Char('('))) {
            QVariantList args;
            if (!Take(QLatin1Char(')'))) {
                do
                    args << Sum();
                while (Take(QLatin1Char(',')));
                if (!Take(QLatin1Char(')')))
                    Fail(QStringLiteral("\")\" expected after the arguments of %1").arg(name));
            }
            return m_ctx.CallFunction(name, args);
        }
        return m_ctx.VariableValue(name);
    }

    QVariant Primary()
    {
        Blanks();
        if (m_pos >= m_text.size())
            Fail(QStringLiteral("a value is missing"));
        const QChar c = m_text[m_pos];
        if (c == QLatin1Char('(')) {
            ++m_pos;
            QVariant v = Sum();
            if (!Take(QLatin1Char(')')))
                Fail(QStringLiteral("\")\" expected"));
            return v;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            return Quoted();
        if (c.isDigit() || c == QLatin1Char('.')) {
            const int start = m_pos;
            // Takes digits and dots in one run, so 1.2.3 is rejected as a whole instead of being
            // read as 1.2 and a rest.
            while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == QLatin1Char('.')))
                ++m_pos;
            bool ok = false;
            const double d = m_text.mid(start, m_pos - start).toDouble(&ok);
            if (!ok)
                Fail(QStringLiteral("bad number \"%1\"").arg(m_text.mid(start, m_pos - start)));
            // Whole literals become int: 2.0 gives 2. The bound is strict, so 2147483647 stays a
            // double, as do fractions.
            if (d == std::floor(d) && std::fabs(d) < 2147483647.0)
                return int(d);
            return d;
        }
        if (c == QLatin1Char('<')) {
            ++m_pos;
            if (m_pos >= m_text.size() || !IsNameStart(m_text[m_pos]))
                Fail(QStringLiteral("a name is expected after \"<\""));
            QVariant v = Reference(true);
            if (m_pos >= m_text.size() || m_text[m_pos] != QLatin1Char('>'))
                Fail(QStringLiteral("\">\" expected"));
            ++m_pos;
            return v;
        }
        if (IsNameStart(c))
            return Reference(false);
        Fail(QStringLiteral("unexpected \"%1\"").arg(c));
    }

    const QString& m_text;
    TfrxExpressionContext& m_ctx;
    int m_pos = 0;
};

}  // namespace

QVariant frxEvaluate(const QString& expression, TfrxExpressionContext& context)
{
    return ExprParser(expression, context).Run();
}

QString frxValueToText(const QVariant& value)
{
    if (VarIsEmpty(value) || VarIsNull(value))
        return QString();
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return FloatToStr(value.toDouble());
        case QMetaType::QDate:
            return DateToStr(VarToDateTime(value));
        case QMetaType::QDateTime: {
            const TDateTime dt = VarToDateTime(value);
            // The fraction of a TDateTime is the time of day, so a whole number is midnight and
            // prints as a date alone.
            return dt == std::floor(dt) ? DateToStr(dt) : DateTimeToStr(dt);
        }
        default:
            return VarToStr(value);
    }
}

QString frxFormatValue(const QString& displayFormat, const QVariant& value)
{
    if (displayFormat.isEmpty() || VarIsEmpty(value) || VarIsNull(value))
        return frxValueToText(value);
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return FormatFloat(displayFormat, value.toDouble());
        case QMetaType::QDate:
        case QMetaType::QDateTime:
        case QMetaType::QTime:
            return FormatDateTime(displayFormat, VarToDateTime(value));
        default:
            return frxValueToText(value);
    }
}

QString frxExpandText(const QString& text, TfrxExpressionContext& context)
{
    return frxExpandText(text, context, QString());
}

QString frxExpandText(const QString& text, TfrxExpressionContext& context, const QString& displayFormat)
{
    if (!text.contains(QLatin1Char('[')))
        return text;
    QString out;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != QLatin1Char('[')) {
            out += c;
            ++i;
            continue;
        }
        // Looks for the matching bracket. Nested brackets change the depth, and those inside
        // quotes do not count; a null quote means outside quotes. A doubled quote closes and
        // reopens at once, so it needs no case of its own.
        int depth = 1;
        int j = i + 1;
        QChar quote;
        for (; j < text.size() && depth > 0; ++j) {
            const QChar d = text[j];
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == QLatin1Char('\'') || d == QLatin1Char('"')) {
                quote = d;
            } else if (d == QLatin1Char('[')) {
                ++depth;
            } else if (d == QLatin1Char(']')) {
                --depth;
            }
        }
        if (depth > 0)
            throw EfrxError(QStringLiteral("Bad expression \"%1\": \"]\" is missing").arg(text.mid(i)));
        // The loop steps past the closing bracket before it ends: for "[ab]" at i = 0, j is 4 and
        // the length is 4 - 0 - 2 = 2.
        const QString expression = text.mid(i + 1, j - i - 2);
        static const QRegularExpression fieldAlone(
            QStringLiteral("^\\s*(<?)\\s*([A-Za-z_][A-Za-z0-9_]*)\\.\"([^\"]+)\"\\s*(>?)\\s*$"));
        const QRegularExpressionMatch m = fieldAlone.match(expression);
        QString shown;
        // A memo format bypasses FieldText. Without one, a field alone is first asked for its
        // display text. Its angle brackets must be both present or both absent; a lone one goes to
        // frxEvaluate, which raises the error.
        if (!displayFormat.isEmpty())
            out += frxFormatValue(displayFormat, frxEvaluate(expression, context));
        else if (m.hasMatch() && m.captured(1).isEmpty() == m.captured(4).isEmpty() &&
                 context.FieldText(m.captured(2), m.captured(3), shown))
            out += shown;
        else
            out += frxValueToText(frxEvaluate(expression, context));
        // Continues after the closing bracket, so brackets that come from a value are not expanded
        // again.
        i = j;
    }
    return out;
}
