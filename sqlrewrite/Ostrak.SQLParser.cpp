/*
 * Rewrites a SELECT statement: bare column names get the table they belong to as a prefix, and
 * collected joins and conditions are written into the text, between label markers when a label is
 * set. The parts wait in join and where targets that turn themselves into SQL text. ParseToEnd
 * reads the statement to its last token, after which SQLParsed completes the tokens one by one,
 * cuts the result into clauses by character offset and puts them together again with the
 * additions. The statement has to be read to its end before its tables, fields or rewritten text
 * are asked for. SQLParsed keeps its result until Reset, so targets and tokens are to be changed
 * before it is first called.
 */
#include "sqlrewrite/Ostrak.SQLParser.h"

#include "data/USDCOMConnection.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/ADConnection.h"
#include "sqlparser/qpBasicSQLParser.h"
#include "sqlparser/qpSQLFieldRefParsers.h"
#include "sqlparser/qpSQLSelectFieldParsers.h"
#include "sqlparser/qpSelectStm.h"
#include "sqlrewrite/Ostrak.DBStruct.h"

#include <QDateTime>
#include <QLocale>
#include <QHash>
#include <QSet>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Trimmed, upper-cased form under which names are compared: " col " and "COL" are the same name.
// SameKey has to give the same answer as comparing two of these.
QString Key(const QString& s)
{
    return Trim(s).toUpper();
}

// Key(a) == Key(b) without building either key: names are nearly always
// plain ASCII, whose upper case is a fold of a-z; other texts take the
// full upper-casing of Key.
bool SameKey(const QString& a, const QString& b)
{
    QStringView x(a);
    QStringView y(b);
    // Blank here means a code unit up to 32, control characters included. This must stay in step
    // with what Trim removes, or the quick path and Key would disagree on the same pair.
    auto trim = [](QStringView& v) {
        while (!v.isEmpty() && v.front().unicode() <= 32)
            v = v.mid(1);
        while (!v.isEmpty() && v.back().unicode() <= 32)
            v.chop(1);
    };
    // Both are trimmed before the sizes are compared, since "COL " and "COL" are equal although
    // their raw lengths differ.
    trim(x);
    trim(y);
    // One character beyond ASCII in either text sends both to Key. Upper-casing can change a
    // text's length there ("ß" becomes "SS"), so the size test further down holds for plain ASCII
    // only and must come after these two loops.
    for (qsizetype i = 0; i < x.size(); ++i)
        if (x[i].unicode() >= 128)
            return Key(a) == Key(b);
    for (qsizetype i = 0; i < y.size(); ++i)
        if (y[i].unicode() >= 128)
            return Key(a) == Key(b);
    if (x.size() != y.size())
        return false;
    for (qsizetype i = 0; i < x.size(); ++i) {
        char16_t c = x[i].unicode();
        char16_t d = y[i].unicode();
        // Lower case ASCII letters lie 32 above their capitals: 'a' is 97, 'A' is 65. Other
        // characters, digits and "_" among them, are compared as they are.
        if (c >= 'a' && c <= 'z')
            c = char16_t(c - 32);
        if (d >= 'a' && d <= 'z')
            d = char16_t(d - 32);
        if (c != d)
            return false;
    }
    return true;
}

// The four kind tests decide which literal ZspValueText writes for a declared column type. This
// one gives quoted text, ftGuid included. A type in none of the four lists is written by what the
// value itself holds.
bool IsStringKind(TFieldType t)
{
    switch (t) {
        case ftString:
        case ftWideString:
        case ftFixedChar:
        case ftFixedWideChar:
        case ftMemo:
        case ftWideMemo:
        case ftFmtMemo:
        case ftGuid:
            return true;
        default:
            return false;
    }
}

// Types written as bare digits by IntegerText, which refuses a value that is not a whole number.
// ZspValueText also asks this for its quick path.
bool IsIntegerKind(TFieldType t)
{
    switch (t) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
        case ftLongWord:
        case ftShortint:
        case ftByte:
            return true;
        default:
            return false;
    }
}

// Types written as a bare number by FloatText. The currency and BCD kinds are among them, so their
// values are written by way of a double.
bool IsFloatKind(TFieldType t)
{
    switch (t) {
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
        case ftExtended:
        case ftSingle:
            return true;
        default:
            return false;
    }
}

// Types written by DateText as a quoted literal. DateText tells ftDate and ftTime apart and writes
// the others as day and time together.
bool IsDateKind(TFieldType t)
{
    switch (t) {
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
        case ftOraTimeStamp:
            return true;
        default:
            return false;
    }
}

// QuotedStr in one piece: apostrophes around, those inside doubled.
QString ZspQuoted(const QString& text)
{
    // Counting the apostrophes first gives the exact size: "O'Brien" has 7 characters and one
    // apostrophe, so 7 + 1 + 2 = 10 for 'O''Brien'.
    const qsizetype quotes = text.count(QLatin1Char('\''));
    QString quoted;
    quoted.reserve(text.size() + quotes + 2);
    quoted += QLatin1Char('\'');
    if (quotes == 0) {
        quoted += text;
    } else {
        for (const QChar c : text) {
            quoted += c;
            if (c == QLatin1Char('\''))
                quoted += c;
        }
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

// Wording of a value for the error message only, never for a statement. Null and arrays are told
// apart first because they have no single text to quote.
QString DescribeValue(const QVariant& value)
{
    if (VarIsNull(value))
        return QStringLiteral("Null");
    if (VarIsArray(value))
        return QStringLiteral("(arreglo)");
    return QuotedStr(VarToStr(value));
}

// Being noreturn, it lets the converters below end a catch branch with this call and no return
// value.
[[noreturn]] void NotConvertible(TFieldType type, const QVariant& value)
{
    throw EZSPInjectError(QStringLiteral("El valor %1 no es válido para un campo de tipo %2")
                              .arg(DescribeValue(value), FieldTypeName(type)));
}

// Writes a value as whole digits or throws: the text " 42 " and the number 42.0 both give 42,
// while 42.5, null, an array and a boolean are refused. A failed conversion inside the variant
// helpers ends in the same error.
QString IntegerText(TFieldType type, const QVariant& value)
{
    try {
        if (VarIsArray(value) || VarIsEmptyOrNull(value) || VarType(value) == varBoolean)
            NotConvertible(type, value);
        if (VarIsStr(value)) {
            qint64 n;
            // The parsed number is written, not the text it came from, so nothing but a sign and
            // digits reaches the statement whatever form the value was given in.
            if (!TryStrToInt64(Trim(value.toString()), n))
                NotConvertible(type, value);
            return QString::number(n);
        }
        if (VarIsFloat(value)) {
            const double d = VarToDouble(value);
            // Stands before the conversion to an integer so that a fraction is refused instead of
            // being rounded or cut away: 3.0 passes, 3.5 does not, and neither do NaN and the
            // infinities.
            if (!std::isfinite(d) || d != std::trunc(d))
                NotConvertible(type, value);
        }
        return QString::number(VarToInt64(value));
    } catch (const EVariantError&) {
        NotConvertible(type, value);
    }
}

// Converts by way of a double. Null, arrays, booleans, text that is no number, NaN and the
// infinities all end in NotConvertible, so the text returned is a finite number.
QString FloatText(TFieldType type, const QVariant& value)
{
    double d = 0;
    try {
        if (VarIsArray(value) || VarIsEmptyOrNull(value) || VarType(value) == varBoolean)
            NotConvertible(type, value);
        d = VarToDouble(value);
    } catch (const EVariantError&) {
        NotConvertible(type, value);
    }
    if (!std::isfinite(d))
        NotConvertible(type, value);
    // QString::number takes no notice of the user's locale, so the decimal sign is a point as SQL
    // needs it. The shortest form writes just the digits that read back as the same double: 0.1
    // stays 0.1.
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// The value goes through two conversions, first to TDateTime and then to QDateTime, and each can
// fail in its own way; every failure becomes the one NotConvertible error. The year-month-day
// order is the form PostgreSQL reads the same under each of its date style settings.
QString DateText(TFieldType type, const QVariant& value)
{
    TDateTime d = 0;
    try {
        if (VarIsArray(value) || VarIsEmptyOrNull(value) || VarType(value) == varBoolean)
            NotConvertible(type, value);
        d = VarToDateTime(value);
    } catch (const EVariantError&) {
        NotConvertible(type, value);
    } catch (const EConvertError&) {
        NotConvertible(type, value);
    }
    QDateTime moment;
    // A number may be accepted as a TDateTime and still lie outside what can be turned into a
    // calendar moment, so this step needs a handler of its own.
    try {
        moment = DateTimeToQDateTime(d);
    } catch (const EConvertError&) {
        NotConvertible(type, value);
    }
    // ftDate writes the day alone and ftTime the time alone; the other kinds write both, to the
    // whole second. All three are quoted.
    if (type == ftDate)
        return QuotedStr(moment.date().toString(QStringLiteral("yyyy-MM-dd")));
    if (type == ftTime)
        return QuotedStr(moment.time().toString(QStringLiteral("HH:mm:ss")));
    return QuotedStr(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Leaves blank texts out so that a separator never stands at an end or twice in a row: "a", "" and
// "b" joined with " AND " give "a AND b". The kept texts are not trimmed.
QString JoinNonBlank(const QStringList& texts, const QString& separator)
{
    QStringList kept;
    for (const QString& t : texts)
        if (!Trim(t).isEmpty())
            kept << t;
    return kept.join(separator);
}

}  // namespace

// A value other than the two gives an empty word, and SQLStringWhere then writes the group's
// opening bracket without an operator in front.
QString ZspOperatorConditionText(EZspOperatorCondition value)
{
    switch (value) {
        case zspOCOr:
            return QStringLiteral("OR");
        case zspOCAnd:
            return QStringLiteral("AND");
        default:
            return QString();
    }
}

// Equality is what any unlisted value falls back to. "IN" suits a part that compares a field with
// an expression, because SQLStringParts puts that expression in brackets.
QString ZspOperatorFieldEvalText(EZspOperatorFieldEval value)
{
    switch (value) {
        case zspOFEDiferent:
            return QStringLiteral("<>");
        case zspOFEIn:
            return QStringLiteral("IN");
        default:
            return QStringLiteral("=");
    }
}

// An unlisted join type is written as INNER.
QString ZspJoinTypeText(EZspJoinType value)
{
    switch (value) {
        case zspJTLeftOuter:
            return QStringLiteral("LEFT OUTER");
        case zspJTRightOuter:
            return QStringLiteral("RIGHT OUTER");
        case zspJTFullOuter:
            return QStringLiteral("FULL OUTER");
        default:
            return QStringLiteral("INNER");
    }
}

// The declared column type decides the literal and the value has to fit it: the number 5 gives '5'
// for ftString and the text "5" gives 5 for ftInteger. Text is trimmed before it is quoted. A
// value that does not fit a declared number or date type throws instead of being written as text.
QString ZspValueText(TFieldType paramType, const QVariant& value)
{
    // The common case first: a whole number for an integer column or an
    // undeclared one is written as its digits.
    const int id = value.metaType().id();
    if ((id == QMetaType::Int || id == QMetaType::LongLong) && (IsIntegerKind(paramType) || paramType == ftUnknown))
        return QString::number(value.toLongLong());
    if (IsStringKind(paramType))
        return ZspQuoted(Trim(VarToStr(value)));
    if (IsIntegerKind(paramType))
        return IntegerText(paramType, value);
    if (IsFloatKind(paramType))
        return FloatText(paramType, value);
    if (IsDateKind(paramType))
        return DateText(paramType, value);
    // Undeclared kinds: what the value itself holds.
    if (VarIsNumeric(value) && VarType(value) != varBoolean)
        return VarIsFloat(value) ? FloatText(ftFloat, value) : IntegerText(ftLargeint, value);
    // Reached only by undeclared types, after the numbers, and written with both day and time
    // since no declared kind narrows it.
    if (VarType(value) == varDate)
        return DateText(ftDateTime, value);
    // What remains is written as quoted text. Booleans end here too, being kept out of the numeric
    // branch above.
    return ZspQuoted(Trim(VarToStr(value)));
}

// Writes the number into the first placeholder of a name pattern: with 3, "ZSP_JN%.2d" gives
// "ZSP_JN03", "%3d" gives two blanks and 3, "%d" gives 3. The width only pads, so 123 under "%.2d"
// stays 123. A text without a placeholder comes back as it is, which lets callers pass plain names
// through.
QString ZspExpandNumber(const QString& pattern, int number)
{
    // The first "%", "%.<digits>" or "%<digits>" followed by "d" or "D", read
    // as PlaceholderPattern reads it, without the regular expression engine.
    const qsizetype n = pattern.size();
    auto isDigit = [&](qsizetype i) { return i < n && pattern.at(i) >= QLatin1Char('0') && pattern.at(i) <= QLatin1Char('9'); };
    auto isD = [&](qsizetype i) { return i < n && (pattern.at(i) == QLatin1Char('d') || pattern.at(i) == QLatin1Char('D')); };
    for (qsizetype start = 0; start < n; ++start) {
        if (pattern.at(start) != QLatin1Char('%'))
            continue;
        qsizetype i = start + 1;
        QStringView zeros;
        QStringView blanks;
        // The point needs at least one digit after it; "%.d" is no placeholder and the search goes
        // on behind it.
        if (i < n && pattern.at(i) == QLatin1Char('.') && isDigit(i + 1)) {
            qsizetype e = i + 1;
            while (isDigit(e))
                ++e;
            // i moves to the letter only when the digits really lead to one. Otherwise it stays,
            // the test for "d" below fails, and a text such as "50%20 %d" still has its second "%"
            // found.
            if (isD(e)) {
                zeros = QStringView(pattern).mid(i + 1, e - i - 1);
                i = e;
            }
        } else if (isDigit(i)) {
            qsizetype e = i;
            while (isDigit(e))
                ++e;
            if (isD(e)) {
                blanks = QStringView(pattern).mid(i, e - i);
                i = e;
            }
        }
        if (!isD(i))
            continue;
        QString digits = QString::number(number);
        if (!zeros.isEmpty())
            digits = digits.rightJustified(zeros.toInt(), QLatin1Char('0'));
        else if (!blanks.isEmpty())
            digits = digits.rightJustified(blanks.toInt(), QLatin1Char(' '));
        QString result = pattern;
        // The span runs from the "%" through the "d". In "ZSP_JN%.2d" start is 6 and i is 9, so 9
        // + 1 - 6 = 4 characters are replaced.
        result.replace(start, i + 1 - start, digits);
        return result;
    }
    return pattern;
}

// ---- parts ----

bool TZSPInjectPart::SameAs(const TZSPInjectPart& stored) const
{
    // Identity depends on the kind of part. For a parameter, the value is left out on purpose of
    // the comparison, and so are its declared type and the group's operator: a second condition on
    // the same field, operator and groups counts as the same part, which is how Add gathers
    // several values in one.
    switch (PartType) {
        case zspPTExpresion:
            return SameKey(SQLExpresion, stored.SQLExpresion);
        case zspPTColumns:
            return SameKey(FieldNameOrigin, stored.FieldNameOrigin) &&
                   SameKey(FieldNameInject, stored.FieldNameInject);
        case zspPTParam:
            return SubGroupId == stored.SubGroupId && GroupId == stored.GroupId &&
                   OperatorFieldEval == stored.OperatorFieldEval &&
                   SameKey(FieldNameInject, stored.FieldNameInject);
        case zspPTColExpr:
            return OperatorFieldEval == stored.OperatorFieldEval &&
                   SameKey(FieldNameOrigin, stored.FieldNameOrigin) &&
                   SameKey(SQLExpresion, stored.SQLExpresion);
        default:
            return false;
    }
}

// Finds or makes the group and notes the sub-group in it once. The operator given with the first
// call for a group id stays; later calls do not change it.
int TZSPInjectGroups::Add(int AGroupId, EZspOperatorCondition AOperatorCondition, int ASubGroupId)
{
    int index = IndexOf(AGroupId);
    if (index < 0) {
        auto group = std::make_unique<TZSPInjectGroup>();
        group->GroupId = AGroupId;
        group->OperatorCondition = AOperatorCondition;
        m_items.push_back(std::move(group));
        index = int(m_items.size()) - 1;
    }
    TZSPInjectGroup& group = *m_items[index];
    // A negative sub-group id is not noted, so SQLStringWhere writes no bracket for it. The order
    // of first mention is the order in the text.
    if (ASubGroupId >= 0 && !group.SubGroups.contains(ASubGroupId))
        group.SubGroups.append(ASubGroupId);
    return index;
}

int TZSPInjectGroups::IndexOf(int GroupId) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->GroupId == GroupId)
            return int(i);
    return -1;
}

// Despite the name nothing is taken out: the list keeps owning the group, and the pointer holds
// until Clear.
TZSPInjectGroup* TZSPInjectGroups::Extract(int GroupId)
{
    const int index = IndexOf(GroupId);
    return index < 0 ? nullptr : m_items[index].get();
}

void TZSPInjectGroups::Clear()
{
    for (auto& g : m_items)
        g->SubGroups.clear();
    m_items.clear();
}

// Total over the groups. SQLStringWhere asks for it to skip the grouping work when no sub-group
// was noted.
int TZSPInjectGroups::SubGroupsCount() const
{
    int count = 0;
    for (const auto& g : m_items)
        count += int(g->SubGroups.size());
    return count;
}

// An equal part already stored wins: its index is returned and the new one is dropped, so adding
// the same condition twice writes it once.
int TZSPInjectParts::Append(TZSPInjectPart part)
{
    const int existing = IndexOf(part);
    if (existing >= 0)
        return existing;
    m_items.push_back(std::make_unique<TZSPInjectPart>(std::move(part)));
    return int(m_items.size()) - 1;
}

// The expression is normalised before it is compared and kept, so the duplicate test works on
// normalised text.
int TZSPInjectParts::Add(const QString& SQLExpression)
{
    TZSPInjectPart part;
    part.PartType = zspPTExpresion;
    part.SQLExpresion = TqpBasicSQLParser::FixSQLtext(SQLExpression);
    return Append(std::move(part));
}

// A pair of columns, written later as origin field = injected field.
int TZSPInjectParts::Add(const QString& FieldNameOrigin, const QString& FieldNameInject)
{
    TZSPInjectPart part;
    part.PartType = zspPTColumns;
    part.FieldNameOrigin = Trim(FieldNameOrigin);
    part.FieldNameInject = Trim(FieldNameInject);
    return Append(std::move(part));
}

// A condition met again on the same field, operator and groups adds its value to the stored part.
// COL with 1 and then with 2 becomes one part holding both, written as "(T.COL = 1 OR T.COL = 2)"
// for a target named T. The declared type of the first call stays in force for the later values.
// The group is noted first, so it exists before the part that refers to it.
int TZSPInjectParts::Add(const QString& FieldName, TFieldType ParamType, const QVariant& ParamValue,
                         int GroupId, int SubGroupId, EZspOperatorCondition OperatorGroupCondition,
                         EZspOperatorFieldEval OperatorFieldEval)
{
    m_groups.Add(GroupId, OperatorGroupCondition, SubGroupId);
    TZSPInjectPart part;
    part.PartType = zspPTParam;
    part.FieldNameInject = Trim(FieldName);
    part.ParamType = ParamType;
    part.ParamValue = ParamValue;
    part.GroupId = GroupId;
    part.SubGroupId = SubGroupId;
    part.OperatorGroupCondition = OperatorGroupCondition;
    part.OperatorFieldEval = OperatorFieldEval;
    const int existing = IndexOf(part);
    if (existing < 0) {
        // Known to be new: no second search.
        m_items.push_back(std::make_unique<TZSPInjectPart>(std::move(part)));
        return int(m_items.size()) - 1;
    }
    TZSPInjectPart& stored = *m_items[existing];
    // A single stored value becomes a list of one, and an incoming array adds its elements rather
    // than itself, so the list stays flat. Values that repeat are kept.
    QVariantList values =
        VarIsArray(stored.ParamValue) ? VarArrayElements(stored.ParamValue) : QVariantList{stored.ParamValue};
    if (VarIsArray(ParamValue))
        values += VarArrayElements(ParamValue);
    else
        values << ParamValue;
    stored.ParamValue = QVariant(values);
    return existing;
}

// A field of the origin table compared with an expression, usually a sub-select, which is written
// in brackets after the operator.
int TZSPInjectParts::Add(const QString& FieldNameOrigin, const QString& SQLExpression,
                         EZspOperatorFieldEval OperatorFieldEval)
{
    TZSPInjectPart part;
    part.PartType = zspPTColExpr;
    part.FieldNameOrigin = Trim(FieldNameOrigin);
    part.SQLExpresion = TqpBasicSQLParser::FixSQLtext(SQLExpression);
    part.OperatorFieldEval = OperatorFieldEval;
    return Append(std::move(part));
}

int TZSPInjectParts::IndexOf(const TZSPInjectPart& Value) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (Value.SameAs(*m_items[i]))
            return int(i);
    return -1;
}

// The groups go with the parts: a group left behind would hand its old operator to the parts added
// next, because the first operator of a group id is the one that stays.
void TZSPInjectParts::Clear()
{
    m_items.clear();
    m_groups.Clear();
}

// ---- targets ----

TZSPInjectBase::TZSPInjectBase(const QString& TableName, const QString& TableAlias)
    : m_tableName(Trim(TableName)), m_tableAlias(Trim(TableAlias))
{
}

TZSPInjectBase::~TZSPInjectBase() = default;

// Writes the conditions of one group and sub-group, joined with AND; a negative id leaves that
// test out. A sub-group above 0 is one bracketed line, such as "(T.A = 1 AND T.B = 2)", sub-group
// 0 has a line for each condition, and a negative one gives a single line without brackets. The
// result is empty when no part matches.
QString TZSPInjectBase::SQLStringParts(const QString& TableNameOrigin, int GroupId, int SubGroupId) const
{
    const QString N = Trim(Name());
    const QString O = Trim(TableNameOrigin);
    // Pieces are appended in place: with a sub-group each condition joins
    // the line (which never ends in a blank) after one blank; without, each
    // is a line of its own. The whole is trimmed at the end.
    QString text;
    bool first = true;
    QString c;
    for (int i = 0; i < m_parts.Count(); ++i) {
        const TZSPInjectPart& p = m_parts.Items(i);
        if (GroupId >= 0 && p.GroupId != GroupId)
            continue;
        if (SubGroupId >= 0 && p.SubGroupId != SubGroupId)
            continue;
        const QString op = ZspOperatorFieldEvalText(p.OperatorFieldEval);
        // Emptied for each part, since the cases below mostly append. A kind without text then
        // stays empty and is passed over.
        c.truncate(0);
        switch (p.PartType) {
            case zspPTColumns:
                // Without an origin table the field is written as it was given. GenerateSQLParsed
                // calls with an empty one, so a prefix needed there has to be part of the field
                // name already.
                if (!O.isEmpty()) {
                    c += O;
                    c += QLatin1Char('.');
                }
                c += Trim(p.FieldNameOrigin);
                c += QLatin1String(" = ");
                c += N;
                c += QLatin1Char('.');
                c += Trim(p.FieldNameInject);
                break;
            case zspPTParam: {
                const QString F = Trim(p.FieldNameInject);
                auto comparison = [&](QString& into, const QVariant& v) {
                    const QString value = ZspValueText(p.ParamType, v);
                    // The 3 covers the period and the two blanks around the operator.
                    into.reserve(into.size() + N.size() + F.size() + op.size() + value.size() + 3);
                    into += N;
                    into += QLatin1Char('.');
                    into += F;
                    into += QLatin1Char(' ');
                    into += op;
                    into += QLatin1Char(' ');
                    into += value;
                };
                // The list is bracketed because its joiner may be OR while the neighbouring
                // conditions are tied with AND. Two excluded values give "(T.C <> 1 AND T.C <>
                // 2)"; joined with OR, that would hold for every non-null C.
                if (VarIsArray(p.ParamValue)) {
                    // Excluded values must all hold at once; any of the others may.
                    const QLatin1String joiner =
                        p.OperatorFieldEval == zspOFEDiferent ? QLatin1String(" AND ") : QLatin1String(" OR ");
                    QString comparisons;
                    bool firstValue = true;
                    for (const QVariant& v : VarArrayElements(p.ParamValue)) {
                        if (!firstValue)
                            comparisons += joiner;
                        firstValue = false;
                        comparison(comparisons, v);
                    }
                    c += QLatin1Char('(');
                    c += Trim(comparisons);
                    c += QLatin1Char(')');
                } else {
                    comparison(c, p.ParamValue);
                }
                break;
            }
            case zspPTExpresion:
                c = Trim(p.SQLExpresion);
                break;
            case zspPTColExpr:
                if (!O.isEmpty()) {
                    c += O;
                    c += QLatin1Char('.');
                }
                c += Trim(p.FieldNameOrigin);
                c += QLatin1Char(' ');
                c += op;
                c += QLatin1String(" (");
                c += Trim(p.SQLExpresion);
                c += QLatin1Char(')');
                break;
            default:
                break;
        }
        const QString trimmed = Trim(c);
        // first stays true when a part is passed over, so the next one is still written without a
        // leading AND.
        if (trimmed.isEmpty())
            continue;
        // The bracket is opened only once a condition with text turns up. That way a sub-group
        // without any gives an empty text and not "()"; the closing bracket below depends on the
        // same flag.
        if (first) {
            text.reserve(256);
            if (SubGroupId > 0)
                text += QLatin1Char('(');
        }
        if (SubGroupId != 0) {
            // "AND " keeps what follows it up to the piece's own end.
            if (!text.isEmpty())
                text += QLatin1Char(' ');
            if (first) {
                text += trimmed;
            } else {
                text += QLatin1String("AND ");
                text += TrimRight(c);
            }
        } else {
            if (!text.isEmpty())
                text += kCrLf;
            text += first ? QLatin1String("  ") : QLatin1String("  AND ");
            text += c;
        }
        first = false;
    }
    if (first)
        return QString();
    if (SubGroupId > 0)
        text += QLatin1Char(')');
    return Trim(text);
}

// Writes the conditions of group 0, sub-group 0 and then a bracket for each group. Conditions
// inside a sub-group are tied with AND, the sub-groups of a group with OR, and the group is
// attached by its own operator. Group 1 with AND and two sub-groups gives "AND ((T.B = 2)" and, on
// the next line, "OR (T.C = 3))". With no conditions before it the text thus begins with the
// operator, which GenerateSQLParsed allows for.
QString TZSPInjectBase::SQLStringWhere(const QString& TableNameOrigin) const
{
    QString text = SQLStringParts(TableNameOrigin, 0, 0);
    const TZSPInjectGroups& groups = m_parts.Groups();
    if (groups.SubGroupsCount() > 0) {
        text.reserve(text.size() + 256);
        for (int g = 0; g < groups.Count(); ++g) {
            const TZSPInjectGroup& group = groups.Items(g);
            bool added = false;
            for (int s : group.SubGroups) {
                const QString t = SQLStringParts(TableNameOrigin, group.GroupId, s);
                // A sub-group without text leaves no trace, so the bracket and the OR depend on
                // what was really written and not on the position in the list.
                if (Trim(t).isEmpty())
                    continue;
                if (!text.isEmpty())
                    text += kCrLf;
                // added tells that the group's bracket is open already: the first sub-group with
                // text writes the operator and the bracket, the following ones an OR.
                if (added) {
                    text += QLatin1String("       OR ");
                } else {
                    text += QLatin1String("  ");
                    text += ZspOperatorConditionText(group.OperatorCondition);
                    text += QLatin1String(" (");
                }
                text += t;
                added = true;
            }
            if (added) {
                // Trimmed at both ends, then closed.
                qsizetype b = 0;
                qsizetype e = text.size();
                while (b < e && text.at(b).unicode() <= 32)
                    ++b;
                while (e > b && text.at(e - 1).unicode() <= 32)
                    --e;
                if (b > 0)
                    text = text.mid(b, e - b);
                else
                    text.truncate(e);
                text += QLatin1Char(')');
            }
        }
    }
    return Trim(text);
}

TZSPInjectJoin::TZSPInjectJoin(const QString& TableName, const QString& TableAlias, EZspJoinType JoinType)
    : TZSPInjectBase(TableName, TableAlias), m_joinType(JoinType)
{
}

// Form for a comma list, where the conditions do not follow the table but go to WHERE by way of
// SQLStringWhere.
QString TZSPInjectJoin::SQLStringFrom() const
{
    if (TableAlias().isEmpty())
        return TableName();
    return QStringLiteral("%1 %2").arg(TableName(), TableAlias());
}

// Form for an explicit join: the target's conditions become the ON part on a line of their own.
// The 16 leaves room for the fixed pieces, which take 6 + 1 + 2 + 6 = 15 characters.
QString TZSPInjectJoin::SQLStringJoin(const QString& TableNameOrigin) const
{
    const QString type = ZspJoinTypeText(m_joinType);
    const QString where = SQLStringWhere(TableNameOrigin);
    QString text;
    text.reserve(type.size() + TableName().size() + TableAlias().size() + where.size() + 16);
    text += type;
    text += QLatin1String(" JOIN ");
    text += TableName();
    text += QLatin1Char(' ');
    text += TableAlias();
    text += kCrLf;
    text += QLatin1String("  ON  ");
    text += where;
    return Trim(text);
}

// ---- target lists ----

int TZSPInjectJoins::Add(const QString& TableName, const QString& TableAlias, EZspJoinType JoinType)
{
    // A blank alias gets a numbered one: the first target becomes ZSP_JN01, the second ZSP_JN02. A
    // given alias may hold a placeholder too, filled from the number of targets present.
    QString alias = Trim(TableAlias);
    if (alias.isEmpty())
        alias = QStringLiteral("ZSP_JN%.2d");
    alias = ZspExpandNumber(alias, Count() + 1);
    // The alias alone tells joins apart. Asking for a known one returns the existing target, and
    // the table name and join type of this call are not used.
    const int existing = IndexOf(alias);
    if (existing >= 0)
        return existing;
    m_items.push_back(std::make_unique<TZSPInjectJoin>(TableName, alias, JoinType));
    return Count() - 1;
}

int TZSPInjectJoins::IndexOf(const QString& Name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (SameKey(m_items[i]->Name(), Name))
            return int(i);
    return -1;
}

// The added tables as a comma list, used when the statement's own FROM is such a list. Their
// conditions then come from SQLStringWhere below.
QString TZSPInjectJoins::SQLStringFrom() const
{
    QStringList texts;
    for (const auto& j : m_items)
        texts << j->SQLStringFrom();
    return texts.join(QStringLiteral(", "));
}

QString TZSPInjectJoins::SQLStringJoin(const QString& TableNameOrigin) const
{
    QStringList texts;
    for (const auto& j : m_items)
        texts << j->SQLStringJoin(TableNameOrigin);
    return JoinNonBlank(texts, kCrLf);
}

// The conditions of the joins tied with AND, to stand in WHERE when the tables were added to a
// comma list.
QString TZSPInjectJoins::SQLStringWhere(const QString& TableNameOrigin) const
{
    QStringList texts;
    for (const auto& j : m_items)
        texts << j->SQLStringWhere(TableNameOrigin);
    return JoinNonBlank(texts, kCrLf + QStringLiteral("  AND "));
}

namespace {
// A where target's name: upper case, but a quoted name as written, since
// its case is part of it.
QString WhereKey(const QString& Name)
{
    return Name.contains(QLatin1Char('"')) ? Trim(Name) : Key(Name);
}
}  // namespace

int TZSPInjectWheres::Add(const QString& Name)
{
    QString name = WhereKey(Name);
    if (name.isEmpty())
        name = QStringLiteral("ZSP_WH%.2d");
    // WhereKey has upper-cased an unquoted name by now, placeholder included: "%.2d" arrives as
    // "%.2D". That is why ZspExpandNumber has to accept both letters.
    name = ZspExpandNumber(name, Count() + 1);
    // A name already present returns its target, so conditions for one table collect in one place
    // whoever adds them.
    const int existing = IndexOf(name);
    if (existing >= 0)
        return existing;
    m_items.push_back(std::make_unique<TZSPInjectWhere>(name, QString()));
    return Count() - 1;
}

// Quoted names must match in case as well: "Cli" and "CLI" in quotes are two targets, without
// quotes they are one.
int TZSPInjectWheres::IndexOf(const QString& Name) const
{
    const QString key = WhereKey(Name);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (WhereKey(m_items[i]->Name()) == key)
            return int(i);
    return -1;
}

QString TZSPInjectWheres::SQLStringWhere(const QString& TableNameOrigin) const
{
    QStringList texts;
    for (const auto& w : m_items)
        texts << w->SQLStringWhere(TableNameOrigin);
    return JoinNonBlank(texts, kCrLf + QStringLiteral("  AND "));
}

// ---------------------------------------------------------------------------
// Rewriting parser

namespace {

// Comments count as blanks, so the searches that skip blanks also step over a comment between two
// words.
bool IsBlankToken(const TqpSQLTokenObj* t)
{
    return t->TokenType() == stDelimitier || t->TokenType() == stComment;
}

bool IsSymbolToken(const TqpSQLTokenObj* t)
{
    return t->TokenType() == stSymbol || t->TokenType() == stQuotedSymbol;
}

// Such a token holds a whole parenthesised sub-select, so walking the statement's tokens never
// steps into one.
bool IsSubSelectToken(const TqpSQLTokenObj* t)
{
    return t->TokenType() == stFromSubSelect || t->TokenType() == stSubQuery;
}

// The node must carry a token. Walks that can leave a list's stretch test dllnData before they
// call this.
TqpSQLTokenObj* TokenOf(const TdllNode* n)
{
    return static_cast<TqpSQLTokenObj*>(n->dllnData);
}

// The first node of a list's stretch, or null when it is empty.
TdllNode* FirstNode(const TqpSimpleDoubleList* l)
{
    if (!l || !l->Head() || l->Head()->dllnNext == l->Tail())
        return nullptr;
    return l->Head()->dllnNext;
}

TdllNode* LastNode(const TqpSimpleDoubleList* l)
{
    if (!l || !l->Tail() || l->Tail()->dllnPrev == l->Head())
        return nullptr;
    return l->Tail()->dllnPrev;
}

// Moves the table list's own cursor, so it must not be called from inside a loop over that same
// list.
TqpSQLTable* FirstTable(TqpSelectSQLStatement* s)
{
    if (!s || !s->StatementTables())
        return nullptr;
    TqpSQLTableList* list = s->StatementTables();
    list->First();
    return list->Eof() ? nullptr : dynamic_cast<TqpSQLTable*>(list->CurrentList());
}

// The sub-select a table stands for: the table is the alias of a
// parenthesised sub-select in front of it, or starts with one. Null for a
// plain table.
TqpSQLTokenObj* SubSelectOf(const TqpSQLTable* t, bool* aliasOnly)
{
    TdllNode* first = FirstNode(t);
    if (!first)
        return nullptr;
    if (IsSubSelectToken(TokenOf(first))) {
        *aliasOnly = false;
        return TokenOf(first);
    }
    // The list is a stretch of a longer chain, so going back from its first node reaches the
    // tokens in front of it. In "(SELECT ...) AS S" the table is S: the walk skips the blank and
    // AS and meets the sub-select. Any other token ends the search, which keeps a plain table from
    // being tied to a sub-select further left.
    for (TdllNode* n = first->dllnPrev; n && n->dllnData; n = n->dllnPrev) {
        TqpSQLTokenObj* tok = TokenOf(n);
        if (IsBlankToken(tok) || tok->TokenSymbolIs(QStringLiteral("AS")))
            continue;
        if (IsSubSelectToken(tok)) {
            *aliasOnly = true;
            return tok;
        }
        break;
    }
    return nullptr;
}

// In "T WITH (NOLOCK)" the word after the table can be read as its alias; callers treat these
// words as no alias at all.
bool IsTableHint(const QString& text)
{
    const QString u = Trim(text).toUpper();
    return u == QLatin1String("WITH") || u == QLatin1String("NOLOCK");
}

// Words that make ParseToEnd throw when they stand at the top level. Inside a sub-select they
// pass, since ScanText looks at depth 0 only.
const QStringList kUnknownClauses{QStringLiteral("LIMIT"), QStringLiteral("OFFSET"), QStringLiteral("FETCH")};

struct TextScan {
    bool Union = false;
    QString Refused;  // a clause the statement model does not know
};

// Top-level keywords of a normalised text: sub-selects are single tokens, and
// literals, quoted names and comments are never symbols.
TextScan ScanText(const QString& text)
{
    TextScan r;
    // Without any of the words looked for, not even inside another word,
    // the scan finds nothing: most statements are passed without it.
    static const QLatin1String kScannedWords[] = {QLatin1String("UNION"), QLatin1String("LIMIT"),
                                                  QLatin1String("OFFSET"), QLatin1String("FETCH"),
                                                  QLatin1String("FOR")};
    bool mayHold = false;
    const char16_t* d = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && !mayHold; ++i) {
        const char16_t u = d[i];
        // Beyond ASCII a letter may fold to one of the words' letters: the
        // scan itself decides.
        if (u >= 0x80) {
            mayHold = true;
            break;
        }
        // Their first letters, in either case; anything else passes quickly.
        const char16_t c = u & ~char16_t(0x20);
        if (c != u'U' && c != u'L' && c != u'O' && c != u'F')
            continue;
        for (const QLatin1String& word : kScannedWords) {
            if (word.at(0).unicode() != c)
                continue;
            const qsizetype m = word.size();
            if (i + m > n)
                continue;
            qsizetype k = 0;
            while (k < m && char16_t(d[i + k] >= u'a' && d[i + k] <= u'z' ? d[i + k] - 32 : d[i + k]) ==
                                char16_t(word.at(k).unicode()))
                ++k;
            // A hit within a longer word, such as FOR in PLATFORM, costs no more than the full
            // scan below; it decides nothing by itself.
            if (k == m)
                mayHold = true;
        }
    }
    if (!mayHold)
        return r;
    TqpBasicSQLParser scan(nullptr, false);
    scan.ScanRawText(text);
    int depth = 0;
    bool afterFor = false;
    while (scan.TokenType() != stEnd) {
        const TqpSQLToken kind = scan.TokenType();
        if (kind == stLParen)
            ++depth;
        else if (kind == stRParen)
            --depth;
        else if (kind == stSymbol && depth == 0) {
            // Only plain symbols at depth 0 are judged, so a quoted name spelled LIMIT is not
            // taken for the clause. The first refused word is kept, while a UNION is noted
            // wherever it comes.
            const QString word = scan.TokenString().toUpper();
            if (word == QLatin1String("UNION"))
                r.Union = true;
            else if (r.Refused.isEmpty() && kUnknownClauses.contains(word))
                r.Refused = word;
            else if (r.Refused.isEmpty() && afterFor &&
                     (word == QLatin1String("UPDATE") || word == QLatin1String("SHARE") ||
                      word == QLatin1String("NO") || word == QLatin1String("KEY")))
                r.Refused = QStringLiteral("FOR ") + word;
            // FOR alone refuses nothing; it takes one of the four words right after it, as in "FOR
            // UPDATE". Blanks and comments in between leave the flag as it is, any other token
            // clears it.
            afterFor = word == QLatin1String("FOR");
        } else if (kind != stDelimitier && kind != stComment) {
            afterFor = false;
        }
        scan.NextToken();
    }
    return r;
}

}  // namespace

// ---- TZSPTables ----

int TZSPTables::Add(const QString& TableName, const QString& TableAlias)
{
    TZSPTable t;
    t.TableName = TableName;
    t.TableAlias = TableAlias;
    // The prefix for columns of this table: the alias when there is one, as SQL then no longer
    // accepts the table name, otherwise the name itself. Entries are not merged, so a table joined
    // to itself appears twice with its two aliases.
    t.TableNameAlias = Trim(TableAlias).isEmpty() ? TableName : Trim(TableAlias);
    m_items.append(t);
    return int(m_items.size()) - 1;
}

// ---- TZSPClauses ----

int TZSPClauses::Cut::FirstOf(std::initializer_list<int> starts) const
{
    // Nearest of the given offsets, where -1 means the clause is absent. With End at 90, the
    // offsets -1, 40 and 75 give 40; when all are absent the answer is End.
    int best = End;
    for (int s : starts)
        if (s >= 0 && s < best)
            best = s;
    return best;
}

QString TZSPClauses::Cut::Body(int start, int body) const
{
    // A clause body runs to the nearest clause that starts after it. In "SELECT A FROM T WHERE A =
    // 1 ORDER BY A", WHERE is at 16, its body at 22 and ORDER at 28, so 6 characters are taken and
    // trimmed to "A = 1".
    if (start < 0)
        return {};
    const int end = FirstOf({Where > start ? Where : -1, Group > start ? Group : -1,
                             Having > start ? Having : -1, Order > start ? Order : -1});
    return Trim(Text.mid(body, end - body));
}

// Finds where each clause starts by adding up the lengths of the token texts. TokenTexts, when
// given, replaces those texts and must hold one piece per token in chain order, so that the
// offsets fit the completed text. Absent clauses keep an offset below 0. A statement that is no
// SELECT gives only its text and end, and a null one an empty Cut.
TZSPClauses::Cut TZSPClauses::CutStatement(TqpCustomSQLStatement* Statement, const QStringList* TokenTexts)
{
    Cut c;
    if (!Statement)
        return c;
    auto* s = dynamic_cast<TqpSelectSQLStatement*>(Statement);
    // The few tokens whose places in the text are wanted: the first of each
    // clause and the first and last of the table list. Their places are
    // noted on the one walk over the statement's tokens.
    enum { kWhere, kGroup, kHaving, kOrder, kTablesFirst, kTablesLast, kWanted };
    const TqpSQLTokenObj* wanted[kWanted] = {};
    int place[kWanted] = {-1, -1, -1, -1, -1, -1};
    TqpSQLTokenList* tables = nullptr;
    if (s) {
        auto firstOf = [](const TqpSimpleDoubleList* l) -> const TqpSQLTokenObj* {
            TdllNode* first = FirstNode(l);
            return first ? TokenOf(first) : nullptr;
        };
        if (s->WhereClause())
            wanted[kWhere] = firstOf(s->WhereClause());
        if (s->GroupByClause())
            wanted[kGroup] = firstOf(s->GroupByClause()->TokenList());
        if (s->HavingClause())
            wanted[kHaving] = firstOf(s->HavingClause());
        if (s->OrderByClause())
            wanted[kOrder] = firstOf(s->OrderByClause()->TokenList());
        tables = s->StatementTables() ? s->StatementTables()->TokenList() : nullptr;
        TdllNode* first = FirstNode(tables);
        TdllNode* last = LastNode(tables);
        if (first && last) {
            wanted[kTablesFirst] = TokenOf(first);
            wanted[kTablesLast] = TokenOf(last);
        }
    }
    // Offsets of every token of the statement's text.
    std::vector<TqpSQLTokenObj*> tokens;
    std::vector<int> offsets;
    TqpSQLTokenHolderList* chain = Statement->CurrentSQL();
    if (TokenTexts) {
        tokens.reserve(size_t(TokenTexts->size()));
        offsets.reserve(size_t(TokenTexts->size()));
        qsizetype length = 0;
        for (const QString& piece : *TokenTexts)
            length += piece.size();
        c.Text.reserve(length);
    }
    for (TdllNode* n = FirstNode(chain); n && n != chain->Tail(); n = n->dllnNext) {
        TqpSQLTokenObj* t = TokenOf(n);
        const int i = int(tokens.size());
        for (int w = 0; w < kWanted; ++w)
            if (wanted[w] == t)
                place[w] = i;
        offsets.push_back(int(c.Text.size()));
        // Should the pieces run out before the tokens do, the rest is taken from the tokens
        // themselves.
        if (TokenTexts && qsizetype(tokens.size()) < TokenTexts->size())
            c.Text += TokenTexts->at(qsizetype(tokens.size()));
        else
            c.Text += t->TokenAsString();
        tokens.push_back(t);
    }
    c.End = int(c.Text.size());
    if (!s)
        return c;
    // Searched for and not taken as 0, since comments or blanks may come before the keyword.
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i]->TokenSymbolIs(QStringLiteral("SELECT"))) {
            c.Select = offsets[i];
            break;
        }
    // A clause present in the text starts on its keyword; the body follows
    // the keyword words and the blanks after them.
    auto clause = [&](int which, int words, int& start, int& body) {
        // A clause counts only when its list starts on a plain word found in the chain; otherwise
        // its offsets stay unset and the readers treat it as absent.
        if (!wanted[which] || place[which] < 0 || wanted[which]->TokenType() != stSymbol)
            return;
        size_t i = size_t(place[which]);
        start = offsets[i];
        // words is the number of keyword words still to pass: 1 for WHERE and HAVING, 2 for GROUP
        // BY and ORDER BY, whose words may be parted by blanks or comments. After the last of them
        // the loop goes on over blanks, so the body starts on its first real token.
        while (i < tokens.size() && (words > 0 || IsBlankToken(tokens[i]))) {
            if (!IsBlankToken(tokens[i]))
                --words;
            ++i;
        }
        body = i < tokens.size() ? offsets[i] : c.End;
    };
    clause(kWhere, 1, c.Where, c.WhereBody);
    clause(kGroup, 2, c.Group, c.GroupBody);
    clause(kHaving, 1, c.Having, c.HavingBody);
    clause(kOrder, 2, c.Order, c.OrderBody);
    // End has to be moved before the join search below, which takes it as its limit when no clause
    // follows.
    if (s->NextUnionPart()) {
        // The branches after the first belong to no clause of this one.
        for (size_t i = 0; i < tokens.size(); ++i)
            if (tokens[i]->TokenSymbolIs(QStringLiteral("UNION")) && offsets[i] > c.Select) {
                c.End = offsets[i];
                break;
            }
    }
    // The FROM keyword stands right before the table list; whatever follows
    // the list up to the next clause is the join clauses.
    if (wanted[kTablesFirst] && place[kTablesFirst] >= 0 && place[kTablesLast] >= 0) {
        // Only blanks and comments may lie between FROM and the first table. The first other token
        // decides, and if it is not FROM the offset stays unset.
        for (int i = place[kTablesFirst] - 1; i >= 0; --i) {
            if (IsBlankToken(tokens[size_t(i)]))
                continue;
            if (tokens[size_t(i)]->TokenSymbolIs(QStringLiteral("FROM")))
                c.From = offsets[size_t(i)];
            break;
        }
        const int next = c.FirstOf({c.Where, c.Group, c.Having, c.Order});
        // The first token with text between the last table and the next clause starts the joins:
        // INNER in "FROM T INNER JOIN U ON ...". In "FROM T WHERE ..." the loop ends without one
        // and Join stays unset.
        for (size_t i = size_t(place[kTablesLast]) + 1; i < tokens.size() && offsets[i] < next; ++i) {
            if (IsBlankToken(tokens[i]) || tokens[i]->TokenAsString().isEmpty())
                continue;
            c.Join = offsets[i];
            break;
        }
    }
    return c;
}

// With Completed and name completion on, the clauses come from the rewritten text, added joins and
// conditions included; otherwise from the statement as read. The rewritten text is parsed again on
// each call, so callers take one Cut and use its offsets on its own Text only.
TZSPClauses::Cut TZSPClauses::Current(bool Completed) const
{
    if (Completed && m_owner->CompleteFieldNames()) {
        // The rewritten text, read by a parser of its own.
        TqpAdvancedSQLParser p(nullptr, true);
        p.ScanRawText(m_owner->SQLParsed());
        p.Reset();
        while (p.TokenType() != stEnd)
            p.NextToken();
        return CutStatement(p.CurrentStatement());
    }
    return CutStatement(m_owner->CurrentStatement());
}

// The statement up to its first join or clause: select list and FROM list with their keywords.
QString TZSPClauses::SelectFromString() const
{
    const Cut c = Current(true);
    return Trim(c.Text.left(c.Join >= 0 ? c.Join : c.FirstOf({c.Where, c.Group, c.Having, c.Order})));
}

QString TZSPClauses::SelectFieldsString() const
{
    const Cut c = Current(true);
    // An unset From is below Select as well, so this one test also covers a SELECT without FROM.
    // The 6 used next is the length of SELECT; a DISTINCT stays in the result.
    if (c.Select < 0 || c.From < c.Select)
        return {};
    return Trim(c.Text.mid(c.Select + 6, c.From - c.Select - 6));
}

// Reads the statement as parsed, not the rewritten text the other clause methods use, and keeps
// the FROM keyword in its result. Joins are not part of it.
QString TZSPClauses::FromString() const
{
    const Cut c = Current(false);
    if (c.From < 0)
        return {};
    const int end = c.Join >= 0 ? c.Join : c.FirstOf({c.Where, c.Group, c.Having, c.Order});
    return Trim(c.Text.mid(c.From, end - c.From));
}

QString TZSPClauses::JoinString() const
{
    const Cut c = Current(true);
    if (c.Join < 0)
        return {};
    return Trim(c.Text.mid(c.Join, c.FirstOf({c.Where, c.Group, c.Having, c.Order}) - c.Join));
}

QString TZSPClauses::WhereString() const
{
    const Cut c = Current(true);
    return c.Body(c.Where, c.WhereBody);
}

QString TZSPClauses::GroupByString() const
{
    const Cut c = Current(true);
    return c.Body(c.Group, c.GroupBody);
}

QString TZSPClauses::HavingString() const
{
    const Cut c = Current(true);
    return c.Body(c.Having, c.HavingBody);
}

QString TZSPClauses::OrderByString() const
{
    const Cut c = Current(true);
    return c.Body(c.Order, c.OrderBody);
}

// Offset of the WHERE keyword, counted from 0 in the text Current(true) cuts, which is the
// rewritten one when names are completed. A WHERE without a body counts as absent and gives -1.
int TZSPClauses::WherePosition() const
{
    const Cut c = Current(true);
    return c.Body(c.Where, c.WhereBody).isEmpty() ? -1 : c.Where;
}

// ---- TZSPSQLParsedList ----

QString TZSPSQLParsedList::KeyOf(const QString& SQL)
{
    // Layout and case do not matter to the key: "select a" and "from t" on two lines give
    // "SELECTAFROMT", the same as on one line.
    QString k = Trim(TqpBasicSQLParser::FixSQLtext(Trim(SQL).toUpper())).toUpper();
    k.remove(QLatin1Char('\r'));
    k.remove(QLatin1Char('\n'));
    k.remove(QLatin1Char('\t'));
    k.remove(QLatin1Char(' '));
    return k;
}

// The first entry for a key stays. Adding the same statement again returns its index and leaves
// the stored rewritten text untouched.
int TZSPSQLParsedList::Add(const QString& SQL, const QString& Parsed)
{
    const QString key = KeyOf(SQL);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->Key == key)
            return int(i);
    m_items.push_back(std::make_unique<TZSPSQLParsedItem>(TZSPSQLParsedItem{key, SQL, Parsed}));
    return int(m_items.size()) - 1;
}

int TZSPSQLParsedList::IndexOf(const QString& SQL) const
{
    // Building the key normalises the whole text, which an empty list can spare.
    if (m_items.empty())
        return -1;
    const QString key = KeyOf(SQL);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->Key == key)
            return int(i);
    return -1;
}

// The entry stays in the list, which goes on owning it; null when the statement is not known.
TZSPSQLParsedItem* TZSPSQLParsedList::Extract(const QString& SQL)
{
    const int i = IndexOf(SQL);
    return i < 0 ? nullptr : m_items[size_t(i)].get();
}

// ---- TZSQLParser ----

struct TZSQLParser::MainTableTokens {
    // Null, like the rest of the members, when the statement is no SELECT or has no table. The
    // pointers lead into the statement's tokens and hold only as long as it does.
    TqpSQLTable* Table = nullptr;
    TqpSQLTokenObj* Name = nullptr;       // plain table: its name token
    TqpSQLTokenObj* Alias = nullptr;      // the alias token, null without one
    TqpSQLTokenObj* SubSelect = nullptr;  // the sub-select the table stands for
    TqpSQLTokenObj* Last = nullptr;       // the table's last token: alias, name or sub-select
};

TZSQLParser::TZSQLParser(TComponent* AOwner, bool ParseTokens)
    : TqpAdvancedSQLParser(AOwner, ParseTokens),
      m_clauses(std::make_unique<TZSPClauses>(this)),
      m_joins(std::make_unique<TZSPInjectJoins>()),
      m_wheres(std::make_unique<TZSPInjectWheres>()),
      m_ownDicc(std::make_unique<TZDiccTables>(this))
{
    // m_dicc is the one the code works with; m_ownDicc merely owns it when the dictionary is the
    // parser's own.
    m_dicc = m_ownDicc.get();
}

TZSQLParser::TZSQLParser(TComponent* AOwner, TZDiccTables* ADiccTablas, bool ParseTokens)
    : TqpAdvancedSQLParser(AOwner, ParseTokens),
      m_clauses(std::make_unique<TZSPClauses>(this)),
      m_joins(std::make_unique<TZSPInjectJoins>()),
      m_wheres(std::make_unique<TZSPInjectWheres>())
{
    // A dictionary of its own only when none is given.
    if (ADiccTablas)
        m_dicc = ADiccTablas;
    else
        m_ownDicc = std::make_unique<TZDiccTables>(this);
    if (!m_dicc)
        m_dicc = m_ownDicc.get();
}

TZSQLParser::~TZSQLParser() = default;

void TZSQLParser::SetDiccTablas(TZDiccTables* Value)
{
    // Setting the dictionary in use again must do nothing, since the next step frees the own one
    // and it may be that very object. A dictionary given here is not owned and must outlive its
    // use. GenerateSQLParsed uses m_dicc without a test, so one has to be set by then.
    if (Value == m_dicc)
        return;
    m_ownDicc.reset();
    m_dicc = Value;
    // The connection is passed on only if there is one, which leaves a dictionary that brings its
    // own alone.
    if (m_dicc && m_connection)
        m_dicc->SetConnection(m_connection);
}

void TZSQLParser::SetConnection(TADConnection* Value)
{
    m_connection = Value;
    if (m_dicc)
        m_dicc->SetConnection(Value);
}

// Drops the kept rewritten text, so the next SQLParsed builds it from the statement as it is then
// read.
void TZSQLParser::Reset()
{
    ++m_resets;
    m_sqlParsed.clear();
    TqpAdvancedSQLParser::Reset();
}

// Looks at the top level only. Once ParseToEnd has wrapped a union as a sub-select the UNION lies
// inside brackets, and the answer turns to false.
bool TZSQLParser::HaveUnion() const
{
    return ScanText(Text()).Union;
}

namespace {

// A text without the parentheses around the whole of it.
QString Unparenthesised(QString text)
{
    // Each round takes off one pair, so "((SELECT A))" ends as "SELECT A". In "(A) OR (B)" the
    // first bracket closes before the end, whole stays false and the text is returned untouched.
    for (;;) {
        text = Trim(text);
        if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
            return text;
        // The opening parenthesis must be the one that closes at the very end.
        TqpBasicSQLParser scan(nullptr, false);
        scan.ScanRawText(text);
        const int last = int(text.size()) - 1;
        int depth = 0;
        bool whole = false;
        while (scan.TokenType() != stEnd) {
            const TqpSQLToken kind = scan.TokenType();
            if (kind == stSubQuery || kind == stFromSubSelect) {
                // One token holds a whole parenthesised statement.
                if (depth == 0) {
                    // The limits allow one character at each end, so the test holds whether or not
                    // the token's positions include the brackets. In "(SELECT A) UNION (SELECT B)"
                    // the first token ends well before the text does, and nothing is taken off.
                    whole = scan.TokenStartPos() <= 1 && scan.TokenEndPos() >= last;
                    break;
                }
            } else if (kind == stLParen) {
                ++depth;
            } else if (kind == stRParen && --depth == 0) {
                whole = scan.TokenStartPos() >= last;
                break;
            }
            scan.NextToken();
        }
        if (!whole)
            return text;
        text = text.mid(1, text.size() - 2);
    }
}

}  // namespace

// Splits at each top-level UNION and takes the brackets around a branch off. "SELECT A FROM T
// UNION ALL (SELECT B FROM U)" gives "SELECT A FROM T" and "SELECT B FROM U". A text without a
// union comes back as its single branch.
QStringList TZSQLParser::UnionBranches(const QString& Text)
{
    QStringList branches;
    TqpBasicSQLParser scan(nullptr, false);
    scan.ScanRawText(Text);
    int depth = 0;
    int start = 0;
    bool afterUnion = false;
    while (scan.TokenType() != stEnd) {
        const TqpSQLToken kind = scan.TokenType();
        if (kind == stLParen)
            ++depth;
        else if (kind == stRParen)
            --depth;
        const QString word = kind == stSymbol ? scan.TokenString().toUpper() : QString();
        if (depth == 0 && word == QLatin1String("UNION")) {
            branches << Unparenthesised(Text.mid(start, scan.TokenStartPos() - start));
            start = scan.TokenEndPos();
            afterUnion = true;
        } else if (afterUnion && (word == QLatin1String("ALL") || word == QLatin1String("DISTINCT"))) {
            // ALL or DISTINCT belongs to the UNION only right after it, blanks and comments aside.
            // Any other token clears the flag first, so the DISTINCT of "UNION SELECT DISTINCT"
            // stays in its branch.
            start = scan.TokenEndPos();
            afterUnion = false;
        } else if (kind != stDelimitier && kind != stComment) {
            afterUnion = false;
        }
        scan.NextToken();
    }
    branches << Unparenthesised(Text.mid(start));
    return branches;
}

// Text of the sub-select the main table stands for, without its brackets; empty for a plain table.
QString TZSQLParser::MainTableSubSelect() const
{
    const MainTableTokens m = FindMainTable();
    return m.SubSelect ? Unparenthesised(m.SubSelect->TokenAsString()) : QString();
}

// Starts again from the first token whatever has been read, so it may be called at any point after
// the text is set.
TqpSQLToken TZSQLParser::LastToken()
{
    return ParseToEnd(false);
}

// Reads the rest of the tokens, which is what fills in the statement's tables, fields and clauses.
// AtFirstToken says the parser already stands on the first token, which spares a Reset. A
// top-level union is wrapped first, and a clause the model does not know throws EZSQLParserError.
TqpSQLToken TZSQLParser::ParseToEnd(bool AtFirstToken)
{
    m_parseError.clear();
    try {
        const TextScan scan = ScanText(Text());
        if (scan.Union) {
            QString whole;
            // Each line gets its line end back, the last one too: a "--" comment at the end of the
            // union would otherwise swallow the closing bracket added after it.
            for (int i = 0; i < SQLText()->Count(); ++i)
                whole += SQLText()->Get(i) + QLatin1Char('\n');
            // The wrapped text has one main table, S1_UNION, so conditions added later apply to
            // the rows of all the branches.
            SetText(QStringLiteral("SELECT * FROM (") + whole + QStringLiteral(") S1_UNION"));
        } else if (!scan.Refused.isEmpty()) {
            throw EZSQLParserError(
                QStringLiteral("A statement with %1 can not be rewritten").arg(scan.Refused));
        }
        // New text was set in the union case, so reading has to start over even if the caller
        // stood on the first token.
        if (scan.Union || !AtFirstToken)
            Reset();
        while (TokenType() != stEnd)
            NextToken();
    } catch (const Exception& e) {
        // What was read so far is no statement to rewrite.
        m_parseError =
            e.Message().isEmpty() ? QStringLiteral("The statement could not be read") : e.Message();
        // The message stored above is never empty, because GenerateSQLParsed takes an empty one to
        // mean success. It stays until the next ParseToEnd, so SQLParsed keeps refusing after this
        // failure even if the caller goes on.
        throw;
    }
    return TokenType();
}

TqpSelectSQLStatement* TZSQLParser::SelectStatement()
{
    return dynamic_cast<TqpSelectSQLStatement*>(CurrentStatement());
}

// Works out which tokens name the first table of FROM. "FROM T A" gives Name T, Alias A and Last
// A; "FROM (SELECT ...) S" gives the sub-select, with S as Name, Alias and Last. The parser's
// accessors are not const, hence the cast; the table list's cursor is moved on the way.
TZSQLParser::MainTableTokens TZSQLParser::FindMainTable() const
{
    MainTableTokens m;
    auto* self = const_cast<TZSQLParser*>(this);
    m.Table = FirstTable(self->SelectStatement());
    if (!m.Table)
        return m;
    auto aliasToken = [&]() -> TqpSQLTokenObj* {
        TqpSQLTokenListBookmark* b = m.Table->TableAliasToken();
        if (!b || !b->IsValid() || !b->TokenObj() || IsTableHint(b->TokenObj()->TokenString()))
            return nullptr;
        return b->TokenObj();
    };
    auto* ref = dynamic_cast<TqpSQLTableReference*>(m.Table->DataReference());
    TqpSQLTokenObj* nameToken = ref && ref->TableNameToken() && ref->TableNameToken()->IsValid()
                                    ? ref->TableNameToken()->TokenObj()
                                    : nullptr;
    bool aliasOnly = false;
    m.SubSelect = SubSelectOf(m.Table, &aliasOnly);
    if (m.SubSelect) {
        // A sub-select goes by its alias alone, as name and as alias.
        m.Alias = aliasOnly ? nameToken : aliasToken();
        m.Name = m.Alias;
        // Falls back to the sub-select itself when there is no alias, so GenerateSQLParsed still
        // finds the token that ends the main table.
        m.Last = m.Alias ? m.Alias : m.SubSelect;
        return m;
    }
    m.Name = nameToken;
    m.Alias = aliasToken();
    m.Last = m.Alias ? m.Alias : m.Name;
    return m;
}

QString TZSQLParser::MainTableName() const
{
    const MainTableTokens m = FindMainTable();
    return m.Name ? CleanAndTrim(m.Name->TokenString()) : QString();
}

QString TZSQLParser::MainTableAlias() const
{
    const MainTableTokens m = FindMainTable();
    return m.Alias ? CleanAndTrim(m.Alias->TokenString()) : QString();
}

// The name to put in front of columns, alias before table name. A quoted one is returned with its
// quotes, which MainTable leaves out.
QString TZSQLParser::MainTableAsWritten() const
{
    const MainTableTokens m = FindMainTable();
    const TqpSQLTokenObj* t = m.Alias ? m.Alias : m.Name;
    if (!t || Trim(t->TokenString()).isEmpty())
        return {};
    return t->TokenQuoted() ? CleanAndTrim(t->TokenAsString()) : CleanAndTrim(t->TokenString());
}

QString TZSQLParser::MainTable() const
{
    const QString alias = MainTableAlias();
    return Trim(alias).isEmpty() ? MainTableName() : alias;
}

namespace {
// Changes the token in place and keeps its kind and quotes, so the statement shows the new word
// from then on. A text SQLParsed has already kept does not change with it.
void RewriteToken(TqpSQLTokenObj* t, const QString& value)
{
    t->SetTokenInfo(value, t->TokenType(), t->TokenQuoted(), t->StartQuote(), t->EndQuote());
}
}  // namespace

// For a sub-select Name and Alias are the same token, so this then changes the alias. A blank
// value leaves an empty token in the chain.
void TZSQLParser::SetMainTableName(const QString& Value)
{
    const MainTableTokens m = FindMainTable();
    if (m.Name)
        RewriteToken(m.Name, CleanAndTrim(Value));
}

void TZSQLParser::SetMainTableAlias(const QString& Value)
{
    const MainTableTokens m = FindMainTable();
    if (m.Alias)
        RewriteToken(m.Alias, CleanAndTrim(Value));
}

// Sets both tokens, so "FROM T A" with X becomes "FROM X X". Without an alias only the name
// changes, as none is added.
void TZSQLParser::SetMainTable(const QString& Value)
{
    SetMainTableAlias(Value);
    SetMainTableName(Value);
}

// The plain tables of the statement with their aliases; sub-selects are left out because the
// dictionary has no columns for them. The order counts: when two tables hold a column,
// GenerateSQLParsed takes the first one listed here.
std::unique_ptr<TZSPTables> TZSQLParser::Tablas() const
{
    auto result = std::make_unique<TZSPTables>();
    auto* self = const_cast<TZSQLParser*>(this);
    TqpCustomSQLStatement* s = self->CurrentStatement();
    TqpListOfSQLTokenLists* all = s->AllTables();
    for (all->First(); !all->Eof(); all->Next()) {
        auto* t = dynamic_cast<TqpSQLTable*>(all->CurrentList());
        if (!t)
            continue;
        bool aliasOnly = false;
        if (SubSelectOf(t, &aliasOnly))
            continue;
        const QString name = t->TableName();
        if (Trim(name).isEmpty() || Trim(name).toUpper().contains(QLatin1String("SELECT")))
            continue;
        const QString alias = t->TableAlias();
        // A table hint read as alias is dropped, or columns would be given WITH or NOLOCK as their
        // prefix.
        result->Add(name, IsTableHint(alias) ? QString() : alias);
    }
    return result;
}

QStringList TZSQLParser::FieldNames() const
{
    QStringList names;
    auto* self = const_cast<TZSQLParser*>(this);
    TqpListOfSQLTokenLists* all = self->CurrentStatement()->AllFields();
    for (all->First(); !all->Eof(); all->Next()) {
        auto* f = dynamic_cast<TqpSQLSelectField*>(all->CurrentList());
        if (!f)
            continue;
        // No period is put between the two, so a prefix is expected to bring its own. Names are
        // listed once, compared with their case, in the order they are met.
        const QString name = f->FieldPrefix() + f->FieldName();
        if (!names.contains(name))
            names << name;
    }
    return names;
}

QStringList TZSQLParser::FieldNamesWithAlias() const
{
    QStringList entries;
    QStringList keys;
    auto* self = const_cast<TZSQLParser*>(this);
    TqpListOfSQLTokenLists* all = self->CurrentStatement()->AllFields();
    for (all->First(); !all->Eof(); all->Next()) {
        auto* f = dynamic_cast<TqpSQLSelectField*>(all->CurrentList());
        if (!f)
            continue;
        const QString key = Trim(f->FieldAlias()).isEmpty() ? f->FieldName() : f->FieldAlias();
        if (keys.contains(key))
            continue;
        keys << key;
        entries << key + QLatin1Char('=') + f->FieldPrefix() + f->FieldName();
    }
    return entries;
}

// The first select field of that name as the statement writes it, prefix included, or an empty
// text. The table name given plays no part in the search.
QString TZSQLParser::GetFieldNameInSentence(const QString& aFieldName, const QString& aTableName) const
{
    Q_UNUSED(aTableName);
    const QString wanted = Trim(aFieldName).toUpper();
    auto* self = const_cast<TZSQLParser*>(this);
    TqpListOfSQLTokenLists* all = self->CurrentStatement()->AllFields();
    for (all->First(); !all->Eof(); all->Next()) {
        auto* f = dynamic_cast<TqpSQLSelectField*>(all->CurrentList());
        if (f && Trim(f->FieldName()).toUpper() == wanted)
            return f->FieldPrefix() + f->FieldName();
    }
    return {};
}

bool TZSQLParser::HaveCrossJoin() const
{
    // A comma of the FROM list itself; one inside a sub-select or a call
    // separates no tables.
    auto* self = const_cast<TZSQLParser*>(this);
    TqpSelectSQLStatement* s = self->SelectStatement();
    if (!s || !s->StatementTables())
        return false;
    TqpSQLTokenList* tables = s->StatementTables()->TokenList();
    int depth = 0;
    for (TdllNode* n = FirstNode(tables); n && n != tables->Tail(); n = n->dllnNext) {
        const TqpSQLTokenObj* t = TokenOf(n);
        if (t->TokenType() == stLParen)
            ++depth;
        else if (t->TokenType() == stRParen)
            --depth;
        else if (t->TokenType() == stComma && depth == 0)
            return true;
    }
    return false;
}

// Looks at the statement as it was read, so joins waiting to be added do not count.
bool TZSQLParser::HaveJoin() const
{
    auto* self = const_cast<TZSQLParser*>(this);
    return TZSPClauses::CutStatement(self->CurrentStatement()).Join >= 0;
}

QString TZSQLParser::CleanAndTrim(const QString& Value)
{
    return TqpListOfSQLTokenLists::CleanAndTrim(Value);
}

int TZSQLParser::PosToken(const QString& Text, const QStringList& Tokens, int LimitPos, bool Reverse)
{
    return TqpTokens::PosToken(Text, Tokens, LimitPos, Reverse);
}

QString TZSQLParser::CopyFromTo(const QString& S, const QString& A, const QString& B, bool IncludeAB)
{
    const bool bof = A == QLatin1String("[BOF]");
    const bool eof = B == QLatin1String("[EOF]");
    const QString a = bof ? QString() : A;
    const QString b = eof ? QString() : B;
    // 1-based positions, 0 when a marker is not there.
    const int start = bof ? 1 : int(S.indexOf(a, 0, Qt::CaseInsensitive)) + 1;
    const int end = eof ? int(S.size()) + 1 : int(S.indexOf(b, 0, Qt::CaseInsensitive)) + 1;
    auto copy = [&](int index, int count) {
        if (index < 1)
            index = 1;
        if (count <= 0 || index > S.size())
            return QString();
        return S.mid(index - 1, count);
    };
    if (IncludeAB)
        return copy(start, end + int(b.size()) - start);
    return copy(start + int(a.size()), end - start - int(a.size()));
}

// Replaces the main table's alias by its name, in FROM and as a prefix: "SELECT A.X FROM T A"
// becomes "SELECT T.X FROM T". A parser of its own does the work, so no parser state of the caller
// is touched.
QString TZSQLParser::TableAliasReplace(const QString& aSQL)
{
    TZSQLParser p(nullptr, true);
    p.SetCompleteFieldNames(true);
    p.SetText(aSQL);
    p.LastToken();
    // Both are read before any token is rewritten, because the same calls would return the new
    // words afterwards.
    const QString alias = p.MainTableAlias();
    const QString name = p.MainTableName();
    p.SetMainTableAlias(name);
    p.SetMainTableName(name);
    p.SetMainTableAlias(QString());
    if (!Trim(alias).isEmpty() && !name.isEmpty()) {
        // The alias as a prefix: a symbol of its own followed by a period;
        // literals, comments and longer names are no prefix.
        TqpSQLTokenHolderList* chain = p.CurrentStatement()->CurrentSQL();
        for (TdllNode* n = FirstNode(chain); n && n != chain->Tail(); n = n->dllnNext) {
            TqpSQLTokenObj* t = TokenOf(n);
            const bool prefix =
                n->dllnNext && n->dllnNext->dllnData && TokenOf(n->dllnNext)->TokenType() == stPeriod;
            // In "S.A.COL" the A follows a period and is a part of S, not the alias, so it keeps
            // its text.
            const bool qualified =
                n->dllnPrev && n->dllnPrev->dllnData && TokenOf(n->dllnPrev)->TokenType() == stPeriod;
            if (prefix && !qualified && IsSymbolToken(t) &&
                t->TokenString().compare(alias, Qt::CaseInsensitive) == 0)
                RewriteToken(t, name);
        }
    }
    QString out = p.SQLParsed();
    if (name.isEmpty())
        return out;
    // Names may hold characters with a meaning in patterns, such as "$", so the name is escaped.
    // The replacement turns a name that stands twice in a row, as name and former alias, into one.
    const QString n = QRegularExpression::escape(name);
    out.replace(
        QRegularExpression(QStringLiteral("\\b%1 %1\\b").arg(n), QRegularExpression::CaseInsensitiveOption),
        name);
    return TqpBasicSQLParser::LimpiarSaltosDeLineaContinuos(out);
}

// Built on the first call and then kept; Reset clears it. Joins, conditions or tokens changed in
// between do not show until then.
QString TZSQLParser::SQLParsed()
{
    if (Trim(m_sqlParsed).isEmpty())
        m_sqlParsed = GenerateSQLParsed();
    return m_sqlParsed;
}

QString TZSQLParser::Marker(const char* kind) const
{
    const QString label = Trim(m_sqlLabel);
    const QLatin1String k(kind);
    QString marker;
    marker.reserve(label.size() + k.size() + 5);
    marker += QLatin1String("/*");
    marker += label;
    marker += QLatin1Char('-');
    marker += k;
    marker += QLatin1String("*/");
    return marker;
}

namespace {

bool Matches(const QString& text, const QRegularExpression& re)
{
    return re.match(text).hasMatch();
}

// The statement's own condition, bracketed before a condition is added
// after it: "a OR b" followed by "AND c" must not read "a OR (b AND c)".
// Comments stand on lines of their own (FixSQLtext); those that end the
// condition stay after the closing parenthesis, where markers such as
// "/*REL-WHR-FN*/" are looked for, and no line comment can hide it.
QString OwnCondition(const QString& where)
{
    // Lines at CR LF, LF or CR.
    QStringList lines;
    {
        const QString text = Trim(where);
        const qsizetype n = text.size();
        qsizetype start = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text.at(i);
            if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
                continue;
            lines << text.mid(start, i - start);
            // CR LF is one line end, so the LF is passed over and leaves no empty line behind.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        lines << text.mid(start);
    }
    QStringList trailing;
    // The first line is never taken off, so a condition is left to bracket. Comments are put in
    // front of those found before, which keeps their order, and blank lines are dropped.
    while (lines.size() > 1) {
        const QString last = Trim(lines.last());
        const bool comment = last.isEmpty() || last.startsWith(QLatin1String("--")) ||
                             (last.startsWith(QLatin1String("/*")) && last.endsWith(QLatin1String("*/")));
        if (!comment)
            break;
        if (!last.isEmpty())
            trailing.prepend(last);
        lines.removeLast();
    }
    const QString condition = Trim(lines.join(kCrLf));
    // Already one bracketed whole (a text rewritten before): as it is, so
    // that rewriting the text again gives the same text.
    QString text = condition;
    // Unparenthesised gives the text back unchanged only when no outer pair encloses all of it. "A
    // = 1 OR B = 2" gets brackets, "(A = 1 OR B = 2)" does not get a second pair.
    if (Unparenthesised(condition) == condition) {
        text = QStringLiteral("(") + condition;
        const int lastLine = int(text.lastIndexOf(QLatin1Char('\n'))) + 1;
        // A "--" in the last line may start a comment that would swallow the bracket, so the
        // bracket goes on a new line. If the two hyphens belong to a literal, the extra line end
        // does no harm.
        text += text.indexOf(QLatin1String("--"), lastLine) >= 0 ? kCrLf + QStringLiteral(")") : QStringLiteral(")");
    }
    for (const QString& comment : trailing)
        text += kCrLf + comment;
    return text;
}

QRegularExpression Pattern(const QString& p)
{
    return QRegularExpression(
        p, QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
}

}  // namespace

// Works in three steps: qualify the column names token by token into out, add the joins, add the
// conditions. The last two cut out into clauses and write it again as lines. It throws the stored
// message if the statement could not be read to its end.
QString TZSQLParser::GenerateSQLParsed()
{
    if (!m_parseError.isEmpty())
        throw EZSQLParserError(m_parseError);
    // The dictionary learns every table of the statement.
    const std::unique_ptr<TZSPTables> tables = Tablas();
    for (int i = 0; i < tables->Count(); ++i)
        m_dicc->Add(tables->Items(i).TableName);

    TqpCustomSQLStatement* stm = CurrentStatement();
    // Without name completion the statement is returned as its tokens stand, and joins and
    // conditions that were collected are not added.
    if (!m_completeFieldNames)
        return Trim(stm->AsString());

    // Column completion over the statement's tokens.
    static const QRegularExpression caseOpen = Pattern(QStringLiteral("\\(*\\s+CASE\\s*.*[^\\)]"));
    static const QRegularExpression caseClosed =
        Pattern(QStringLiteral("\\(*\\s+CASE\\s*.*[^\\)]END\\s+\\)*"));
    static const QRegularExpression funcOpen = Pattern(QStringLiteral("\\w+\\s*\\(.*[^\\)]"));
    static const QRegularExpression funcClosed = Pattern(QStringLiteral("\\w+\\s*\\(.*[^\\)]\\)"));

    const MainTableTokens main = FindMainTable();
    // Quoted, the alias keeps its quotes: its case is part of it.
    const QString mainTable = MainTableAsWritten();
    // The names and aliases of the FROM entries are never columns, even when
    // a table has a column of the same name.
    // A statement names a few tables: lists searched in line serve better
    // than hashes here.
    std::vector<const TqpSQLTokenObj*> tableTokens;
    {
        TqpListOfSQLTokenLists* all = stm->AllTables();
        for (all->First(); !all->Eof(); all->Next()) {
            auto* t = dynamic_cast<TqpSQLTable*>(all->CurrentList());
            if (!t)
                continue;
            if (TqpSQLTokenListBookmark* b = t->TableAliasToken(); b && b->IsValid() && b->TokenObj())
                tableTokens.push_back(b->TokenObj());
            auto* ref = dynamic_cast<TqpSQLTableReference*>(t->DataReference());
            if (ref && ref->TableNameToken() && ref->TableNameToken()->IsValid() &&
                ref->TableNameToken()->TokenObj())
                tableTokens.push_back(ref->TableNameToken()->TokenObj());
        }
    }
    TqpListOfSQLTokenLists* fields = stm->AllFields();
    // One dictionary look-up per distinct word.
    std::vector<std::pair<QString, const TZSPTable*>> owners;
    auto ownerOf = [&](const TqpSQLTokenObj* t) -> const TZSPTable* {
        // The owner is the first table, in the order of Tablas, whose dictionary entry holds the
        // word as a column. Words without an owner are remembered too, so they cost one look-up.
        // The pointer leads into tables, which must not change while the tokens are walked.
        const QString word = t->TokenString();
        for (const auto& known : owners)
            if (known.first == word)
                return known.second;
        const TZSPTable* owner = nullptr;
        for (int i = 0; i < tables->Count() && !owner; ++i)
            if (!word.isEmpty() && m_dicc->ContainsKeyValue(tables->Items(i).TableName, word))
                owner = &tables->Items(i);
        owners.emplace_back(word, owner);
        return owner;
    };
    // The names of the select items, to look the field lists up only for them.
    std::vector<QString> fieldNames;
    for (fields->First(); !fields->Eof(); fields->Next())
        fieldNames.push_back(
            TqpListOfSQLTokenLists::CleanAndTrim(fields->CurrentList()->GetFieldName()).toUpper());
    // A word's name form: clean and upper case; printable ASCII in upper
    // case already is its own.
    auto isFieldName = [&](const QString& word) {
        bool plain = true;
        for (const QChar c : word) {
            const char16_t u = c.unicode();
            if (u <= 32 || u >= 128 || (u >= u'a' && u <= u'z')) {
                plain = false;
                break;
            }
        }
        const QString key = plain ? word : TqpListOfSQLTokenLists::CleanAndTrim(word).toUpper();
        return std::find(fieldNames.begin(), fieldNames.end(), key) != fieldNames.end();
    };

    QString out;
    // Room for the statement with its names qualified.
    out.reserve(Text().size() * 2 + 64);
    // What each token of the statement became, in order: the completed
    // statement's clauses are cut from these without reading the text again.
    QStringList pieces;
    pieces.reserve(64);
    QString segment;
    segment.reserve(64);
    bool segmentQualified = false;  // segment holds a "."
    bool inSelect = true;
    bool afterFrom = false;
    bool pastMainTable = false;  // the FROM part up to the main table is in out
    bool clauseKeyword = false;  // out holds WHERE, GROUP or ORDER
    const TqpSQLTokenObj* prev = nullptr;
    TqpSQLTokenHolderList* chain = stm->CurrentSQL();
    for (TdllNode* n = FirstNode(chain); n && n != chain->Tail(); n = n->dllnNext) {
        const TqpSQLTokenObj* t = TokenOf(n);
        const QString text = t->TokenAsString();
        // inSelect ends with the token after the main table's last one. From there afterFrom stays
        // false through the joins and turns true once WHERE, GROUP or ORDER has been written.
        if (inSelect)
            inSelect = !pastMainTable;
        else
            afterFrom = pastMainTable && clauseKeyword;

        const bool symbol = IsSymbolToken(t);
        TqpSQLTokenList* fieldRef = symbol && isFieldName(text) ? fields->getToken(t, !afterFrom) : nullptr;

        if (inSelect) {
            const bool afterSelect = prev && (prev->TokenSymbolIs(QStringLiteral("SELECT")) ||
                                              prev->TokenSymbolIs(QStringLiteral("DISTINCT")));
            // segment is the text of the current select item, started again after SELECT, DISTINCT
            // or a comma, or the current word outside the select part. The blank that triggers it
            // is added just below, which gives caseOpen the blank it wants before CASE. In "A.X,
            // Y" the X is seen as qualified, while Y starts a new segment and is not.
            if ((t->TokenType() == stDelimitier && afterSelect) || (prev && prev->TokenType() == stComma)) {
                segment.truncate(0);
                segmentQualified = false;
            }
        } else if (t->TokenType() == stDelimitier) {
            segment.truncate(0);
            segmentQualified = false;
        }
        segment += text;
        segmentQualified = segmentQualified || text.contains(QLatin1Char('.'));

        // A prefix ("A" of "A.COL") is never a column of its own.
        const bool isPrefix =
            n->dllnNext && n->dllnNext->dllnData && TokenOf(n->dllnNext)->TokenType() == stPeriod;
        const bool fromEntry = std::find(tableTokens.begin(), tableTokens.end(), t) != tableTokens.end();
        const TZSPTable* owner = symbol && !isPrefix && !fromEntry ? ownerOf(t) : nullptr;
        bool inCase = false;
        bool inFunc = false;
        bool aliasToken = false;
        // Inside an open CASE or function call a second word is still a column; elsewhere in a
        // select item it is the item's alias. In "X NAME" the segment is longer than NAME alone,
        // so NAME is left as it is even if a table has such a column.
        if (owner && inSelect) {
            // The patterns need "CASE" and "(" in the segment.
            inCase = segment.contains(QLatin1String("CASE"), Qt::CaseInsensitive) &&
                     Matches(segment, caseOpen) && !Matches(segment, caseClosed);
            inFunc = !inCase && segment.contains(QLatin1Char('(')) && Matches(segment, funcOpen) &&
                     !Matches(segment, funcClosed);
            aliasToken = !inCase && !inFunc && !Trim(text).isEmpty() &&
                         Trim(segment).toUpper() != text.toUpper() &&
                         segment.contains(text, Qt::CaseInsensitive);
        }
        auto* field = dynamic_cast<TqpSQLSelectField*>(fieldRef);
        const bool fieldHasPrefix = field && !field->FieldPrefix().isEmpty();

        // The order of the tests matters. A table that holds the word gives its own alias as
        // prefix: X of T in "FROM T A" becomes A.X. A bare select field no table claims is put
        // down to the main table. Words already qualified, aliases, prefixes and FROM entries stay
        // as written.
        QString piece;
        bool unchanged = false;
        if ((inFunc || inCase) && !segmentQualified && owner)
            piece = owner->TableNameAlias + QLatin1Char('.') + text;
        else if (!aliasToken && !segmentQualified && owner)
            piece = owner->TableNameAlias + QLatin1Char('.') + text;
        else if (aliasToken || Trim(mainTable).isEmpty() || !fieldRef || isPrefix || fromEntry)
            unchanged = true;
        else if (!afterFrom && !fieldHasPrefix)
            piece = mainTable + QLatin1Char('.') + text;
        else if (!afterFrom)
            unchanged = true;
        else if (segmentQualified)
            unchanged = true;
        else
            piece = mainTable + QLatin1Char('.') + text;
        if (unchanged) {
            piece = text;
            // The kind is tested as well because a quoted name spelled WHERE must not switch the
            // state.
            if (t->TokenType() == stSymbol &&
                (t->TokenSymbolIs(QStringLiteral("WHERE")) || t->TokenSymbolIs(QStringLiteral("GROUP")) ||
                 t->TokenSymbolIs(QStringLiteral("ORDER"))))
                clauseKeyword = true;
        }
        out += piece;
        // Exactly one piece for each token, changed or not: CutStatement pairs pieces and tokens
        // by position.
        pieces.append(piece);
        // Set after the token is written, so the main table itself still counts as select part. A
        // statement without a main table never gets here and stays in the select state to its end.
        if (t == main.Last)
            pastMainTable = true;
        prev = t;
    }

    const bool label = !Trim(m_sqlLabel).isEmpty();
    // The clauses of a statement's text, as the clause view reads them.
    struct ClauseTexts {
        QString SelectFrom, Join, Where, Group, Having, Order;
        bool CrossJoin = false;
    };
    auto textsOf = [](const TZSPClauses::Cut& c, bool crossJoin) {
        ClauseTexts r;
        const int next = c.FirstOf({c.Where, c.Group, c.Having, c.Order});
        r.SelectFrom = Trim(c.Text.left(c.Join >= 0 ? c.Join : next));
        if (c.Join >= 0)
            r.Join = Trim(c.Text.mid(c.Join, next - c.Join));
        r.Where = c.Body(c.Where, c.WhereBody);
        r.Group = c.Body(c.Group, c.GroupBody);
        r.Having = c.Body(c.Having, c.HavingBody);
        r.Order = c.Body(c.Order, c.OrderBody);
        r.CrossJoin = crossJoin;
        return r;
    };
    // The clauses of out. The completed statement itself the first time:
    // completing only qualifies names, so the statement's own clauses hold
    // its text; a text built from lines is read by a parser of its own.
    bool outIsStatement = !m_readBackClauses;
    auto clausesOfOut = [&]() {
        // The pieces describe out only until it is first built anew from lines, so this way is
        // open once. From then on out is parsed afresh and holds the joins written in the step
        // before.
        if (outIsStatement) {
            outIsStatement = false;
            return textsOf(TZSPClauses::CutStatement(stm, &pieces), HaveCrossJoin());
        }
        TZSQLParser p(nullptr, m_dicc, true);
        p.SetText(out);
        p.LastToken();
        return textsOf(TZSPClauses::CutStatement(p.CurrentStatement()), p.HaveCrossJoin());
    };
    // Puts the keywords back, as the clause bodies come without them, in the order SQL asks for.
    auto tail = [](const ClauseTexts& c, QStringList& lines) {
        if (!Trim(c.Group).isEmpty())
            lines << QStringLiteral("GROUP BY ") + c.Group;
        if (!Trim(c.Having).isEmpty())
            lines << QStringLiteral("HAVING ") + c.Having;
        if (!Trim(c.Order).isEmpty())
            lines << QStringLiteral("ORDER BY ") + c.Order;
    };
    auto joinLines = [](const QStringList& lines) {
        qsizetype length = 0;
        for (const QString& line : lines)
            length += line.size() + 2;
        QString s;
        s.reserve(length);
        for (const QString& line : lines) {
            s += line;
            s += kCrLf;
        }
        return s;
    };

    // The statement's own FROM decides the form. A JOIN binds tighter than a comma, so in "FROM T,
    // U JOIN J ON ..." the condition could not name T. For a comma list the added tables therefore
    // join the list and their conditions go to WHERE.
    if (m_joins->Count() > 0) {
        const ClauseTexts p = clausesOfOut();
        QStringList lines{p.SelectFrom};
        const QString& where = p.Where;
        const QString& ownJoins = p.Join;
        if (p.CrossJoin) {
            // Added tables go after the whole FROM part, the statement's own
            // joins included, so that those keep the tables they name.
            if (!Trim(ownJoins).isEmpty())
                lines[0] = Trim(lines[0]) + kCrLf + ownJoins;
            const QString from = m_joins->SQLStringFrom();
            if (!Trim(from).isEmpty()) {
                lines[0] = label ? QStringLiteral("%1, %2%3%4")
                                       .arg(Trim(lines[0]), Marker("FRM-IN"), from, Marker("FRM-FN"))
                                 : QStringLiteral("%1, %2").arg(Trim(lines[0]), from);
            }
            const QString j = Trim(m_joins->SQLStringWhere(QString()));
            // Bracketed only when something follows: "A OR B" has to become "(A OR B)" before "AND
            // C" is put after it, and otherwise stays as written.
            if (!Trim(where).isEmpty())
                lines << QStringLiteral("WHERE ") + (j.isEmpty() ? where : OwnCondition(where));
            if (!j.isEmpty()) {
                // The opening marker stands before the WHERE or AND, so the stretch between the
                // markers can be taken out whole and still leaves a complete statement.
                if (label)
                    lines << Marker("WHR-IN");
                lines << (Trim(where).isEmpty() ? QStringLiteral("WHERE ") : QStringLiteral("  AND ")) + j;
                if (label)
                    lines << Marker("WHR-FN");
            }
        } else {
            if (!Trim(ownJoins).isEmpty())
                lines << ownJoins;
            // The added joins follow the statement's own, so their conditions may name any table
            // before them. Nothing is added to WHERE in this form, and it needs no brackets.
            const QString j = m_joins->SQLStringJoin(QString());
            if (!Trim(j).isEmpty()) {
                if (label)
                    lines << Marker("JON-IN");
                lines << j;
                if (label)
                    lines << Marker("JON-FN");
            }
            if (!Trim(where).isEmpty())
                lines << QStringLiteral("WHERE ") + where;
        }
        tail(p, lines);
        out = joinLines(lines);
    }

    // Runs after the joins. If those were written, the WHERE cut here holds their conditions too
    // and is bracketed together with the statement's own.
    if (m_wheres->Count() > 0) {
        const ClauseTexts p = clausesOfOut();
        QStringList lines{p.SelectFrom};
        const QString& ownJoins = p.Join;
        if (!Trim(ownJoins).isEmpty())
            lines << ownJoins;
        const QString& where = p.Where;
        QString w = Trim(m_wheres->SQLStringWhere(QString()));
        if (!Trim(where).isEmpty())
            lines << QStringLiteral("WHERE ") + (w.isEmpty() ? where : OwnCondition(where));
        if (!w.isEmpty()) {
            static const QRegularExpression leadingAnd(QStringLiteral("^AND\\s*"),
                                                       QRegularExpression::CaseInsensitiveOption);
            // The text starts with AND when it consists of groups alone. After an existing
            // condition that AND is used as it is; as the first condition it is taken off, so "AND
            // (T.B = 2)" becomes "WHERE (T.B = 2)".
            const bool startsWithAnd = w.toUpper().startsWith(QLatin1String("AND"));
            if (label)
                lines << Marker("WHR-IN");
            if (Trim(where).isEmpty())
                lines << QStringLiteral("WHERE ") + (startsWithAnd ? QString(w).remove(leadingAnd) : w);
            else
                lines << (startsWithAnd ? QStringLiteral("  ") + w : QStringLiteral("  AND ") + w);
            if (label)
                lines << Marker("WHR-FN");
        }
        tail(p, lines);
        out = joinLines(lines);
    }

    // Also the way out when there is nothing to add: out is then the statement with its names
    // completed.
    return Trim(TqpBasicSQLParser::FixSQLtext(out));
}
