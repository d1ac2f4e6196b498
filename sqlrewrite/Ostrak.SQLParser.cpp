#include "sqlrewrite/Ostrak.SQLParser.h"

#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "sqlparser/qpBasicSQLParser.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString Key(const QString& s)
{
    return Trim(s).toUpper();
}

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

QString DescribeValue(const QVariant& value)
{
    if (VarIsNull(value))
        return QStringLiteral("Null");
    if (VarIsArray(value))
        return QStringLiteral("(arreglo)");
    return QuotedStr(VarToStr(value));
}

[[noreturn]] void NotConvertible(TFieldType type, const QVariant& value)
{
    throw EZSPInjectError(QStringLiteral("El valor %1 no es válido para un campo de tipo %2")
                              .arg(DescribeValue(value), FieldTypeName(type)));
}

QString IntegerText(TFieldType type, const QVariant& value)
{
    try {
        if (VarIsArray(value) || VarIsEmptyOrNull(value) || VarType(value) == varBoolean)
            NotConvertible(type, value);
        if (VarIsStr(value)) {
            qint64 n;
            if (!TryStrToInt64(Trim(value.toString()), n))
                NotConvertible(type, value);
            return QString::number(n);
        }
        if (VarIsFloat(value)) {
            const double d = VarToDouble(value);
            if (!std::isfinite(d) || d != std::trunc(d))
                NotConvertible(type, value);
        }
        return QString::number(VarToInt64(value));
    } catch (const EVariantError&) {
        NotConvertible(type, value);
    }
}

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
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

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
    try {
        moment = DateTimeToQDateTime(d);
    } catch (const EConvertError&) {
        NotConvertible(type, value);
    }
    if (type == ftDate)
        return QuotedStr(moment.date().toString(QStringLiteral("yyyy-MM-dd")));
    if (type == ftTime)
        return QuotedStr(moment.time().toString(QStringLiteral("HH:mm:ss")));
    return QuotedStr(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// A placeholder for one number: "%d", "%.2d", "%2d" (either case).
const QRegularExpression& PlaceholderPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(%(?:\.(\d+)|(\d+))?d)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Several conditions of one line joined, each trimmed, by one blank.
void AppendOnLine(QString& text, const QString& piece)
{
    text = Trim(text) + QLatin1Char(' ') + Trim(piece);
}

void AppendLine(QString& text, const QString& line)
{
    if (!text.isEmpty())
        text += kCrLf;
    text += line;
}

QString JoinNonBlank(const QStringList& texts, const QString& separator)
{
    QStringList kept;
    for (const QString& t : texts)
        if (!Trim(t).isEmpty())
            kept << t;
    return kept.join(separator);
}

}  // namespace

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

QString ZspValueText(TFieldType paramType, const QVariant& value)
{
    if (IsStringKind(paramType))
        return QuotedStr(Trim(VarToStr(value)));
    if (IsIntegerKind(paramType))
        return IntegerText(paramType, value);
    if (IsFloatKind(paramType))
        return FloatText(paramType, value);
    if (IsDateKind(paramType))
        return DateText(paramType, value);
    // Undeclared kinds: what the value itself holds.
    if (VarIsNumeric(value) && VarType(value) != varBoolean)
        return VarIsFloat(value) ? FloatText(ftFloat, value) : IntegerText(ftLargeint, value);
    if (VarType(value) == varDate)
        return DateText(ftDateTime, value);
    return QuotedStr(Trim(VarToStr(value)));
}

QString ZspExpandNumber(const QString& pattern, int number)
{
    const QRegularExpressionMatch m = PlaceholderPattern().match(pattern);
    if (!m.hasMatch())
        return pattern;
    QString digits = QString::number(number);
    if (!m.captured(1).isEmpty())
        digits = digits.rightJustified(m.captured(1).toInt(), QLatin1Char('0'));
    else if (!m.captured(2).isEmpty())
        digits = digits.rightJustified(m.captured(2).toInt(), QLatin1Char(' '));
    QString result = pattern;
    result.replace(m.capturedStart(), m.capturedLength(), digits);
    return result;
}

// ---- parts ----

bool TZSPInjectPart::SameAs(const TZSPInjectPart& stored) const
{
    switch (PartType) {
        case zspPTExpresion:
            return Key(SQLExpresion) == Key(stored.SQLExpresion);
        case zspPTColumns:
            return Key(FieldNameOrigin) == Key(stored.FieldNameOrigin) &&
                   Key(FieldNameInject) == Key(stored.FieldNameInject);
        case zspPTParam:
            return Key(FieldNameInject) == Key(stored.FieldNameInject) && SubGroupId == stored.SubGroupId &&
                   GroupId == stored.GroupId && OperatorFieldEval == stored.OperatorFieldEval;
        case zspPTColExpr:
            return Key(FieldNameOrigin) == Key(stored.FieldNameOrigin) &&
                   Key(SQLExpresion) == Key(stored.SQLExpresion) &&
                   OperatorFieldEval == stored.OperatorFieldEval;
        default:
            return false;
    }
}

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

int TZSPInjectGroups::SubGroupsCount() const
{
    int count = 0;
    for (const auto& g : m_items)
        count += int(g->SubGroups.size());
    return count;
}

int TZSPInjectParts::Append(TZSPInjectPart part)
{
    const int existing = IndexOf(part);
    if (existing >= 0)
        return existing;
    m_items.push_back(std::make_unique<TZSPInjectPart>(std::move(part)));
    return int(m_items.size()) - 1;
}

int TZSPInjectParts::Add(const QString& SQLExpression)
{
    TZSPInjectPart part;
    part.PartType = zspPTExpresion;
    part.SQLExpresion = TqpBasicSQLParser::FixSQLtext(SQLExpression);
    return Append(std::move(part));
}

int TZSPInjectParts::Add(const QString& FieldNameOrigin, const QString& FieldNameInject)
{
    TZSPInjectPart part;
    part.PartType = zspPTColumns;
    part.FieldNameOrigin = Trim(FieldNameOrigin);
    part.FieldNameInject = Trim(FieldNameInject);
    return Append(std::move(part));
}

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
    if (existing < 0)
        return Append(std::move(part));
    TZSPInjectPart& stored = *m_items[existing];
    QVariantList values =
        VarIsArray(stored.ParamValue) ? VarArrayElements(stored.ParamValue) : QVariantList{stored.ParamValue};
    if (VarIsArray(ParamValue))
        values += VarArrayElements(ParamValue);
    else
        values << ParamValue;
    stored.ParamValue = QVariant(values);
    return existing;
}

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

QString TZSPInjectBase::SQLStringParts(const QString& TableNameOrigin, int GroupId, int SubGroupId) const
{
    const QString N = Trim(Name());
    const QString O = Trim(TableNameOrigin);
    QString text = SubGroupId > 0 ? QStringLiteral("(") : QString();
    bool first = true;
    for (int i = 0; i < m_parts.Count(); ++i) {
        const TZSPInjectPart& p = m_parts.Items(i);
        if (GroupId >= 0 && p.GroupId != GroupId)
            continue;
        if (SubGroupId >= 0 && p.SubGroupId != SubGroupId)
            continue;
        const QString op = ZspOperatorFieldEvalText(p.OperatorFieldEval);
        const QString F = Trim(p.FieldNameInject);
        QString c;
        switch (p.PartType) {
            case zspPTColumns: {
                const QString origin = Trim(p.FieldNameOrigin);
                c = O.isEmpty() ? QStringLiteral("%1 = %2.%3").arg(origin, N, F)
                                : QStringLiteral("%1.%2 = %3.%4").arg(O, origin, N, F);
                break;
            }
            case zspPTParam:
                if (VarIsArray(p.ParamValue)) {
                    // Excluded values must all hold at once; any of the others may.
                    const QString joiner = p.OperatorFieldEval == zspOFEDiferent ? QStringLiteral(" AND ")
                                                                                 : QStringLiteral(" OR ");
                    QStringList comparisons;
                    for (const QVariant& v : VarArrayElements(p.ParamValue))
                        comparisons
                            << QStringLiteral("%1.%2 %3 %4").arg(N, F, op, ZspValueText(p.ParamType, v));
                    c = QStringLiteral("(%1)").arg(Trim(comparisons.join(joiner)));
                } else {
                    c = QStringLiteral("%1.%2 %3 %4").arg(N, F, op, ZspValueText(p.ParamType, p.ParamValue));
                }
                break;
            case zspPTExpresion:
                c = Trim(p.SQLExpresion);
                break;
            case zspPTColExpr: {
                const QString origin = Trim(p.FieldNameOrigin);
                c = O.isEmpty() ? QStringLiteral("%1 %2 (%3)").arg(origin, op, Trim(p.SQLExpresion))
                                : QStringLiteral("%1.%2 %3 (%4)").arg(O, origin, op, Trim(p.SQLExpresion));
                break;
            }
            default:
                break;
        }
        if (Trim(c).isEmpty())
            continue;
        const QString piece = first ? QStringLiteral("  ") + c : QStringLiteral("  AND ") + c;
        first = false;
        if (SubGroupId != 0)
            AppendOnLine(text, piece);
        else
            AppendLine(text, piece);
    }
    if (SubGroupId > 0)
        text = Trim(text) + QLatin1Char(')');
    if (first)
        return QString();
    return Trim(text);
}

QString TZSPInjectBase::SQLStringWhere(const QString& TableNameOrigin) const
{
    QString text = SQLStringParts(TableNameOrigin, 0, 0);
    const TZSPInjectGroups& groups = m_parts.Groups();
    if (groups.SubGroupsCount() > 0) {
        for (int g = 0; g < groups.Count(); ++g) {
            const TZSPInjectGroup& group = groups.Items(g);
            bool added = false;
            for (int s : group.SubGroups) {
                const QString t = SQLStringParts(TableNameOrigin, group.GroupId, s);
                if (Trim(t).isEmpty())
                    continue;
                AppendLine(text, added ? QStringLiteral("       OR ") + t
                                       : QStringLiteral("  %1 (").arg(
                                             ZspOperatorConditionText(group.OperatorCondition)) +
                                             t);
                added = true;
            }
            if (added)
                text = Trim(text) + QLatin1Char(')');
        }
    }
    return Trim(text);
}

TZSPInjectJoin::TZSPInjectJoin(const QString& TableName, const QString& TableAlias, EZspJoinType JoinType)
    : TZSPInjectBase(TableName, TableAlias), m_joinType(JoinType)
{
}

QString TZSPInjectJoin::SQLStringFrom() const
{
    if (TableAlias().isEmpty())
        return TableName();
    return QStringLiteral("%1 %2").arg(TableName(), TableAlias());
}

QString TZSPInjectJoin::SQLStringJoin(const QString& TableNameOrigin) const
{
    const QString head =
        QStringLiteral("%1 JOIN %2 %3").arg(ZspJoinTypeText(m_joinType), TableName(), TableAlias());
    const QString on = QStringLiteral("  ON  %1").arg(SQLStringWhere(TableNameOrigin));
    return Trim(head + kCrLf + on);
}

// ---- target lists ----

int TZSPInjectJoins::Add(const QString& TableName, const QString& TableAlias, EZspJoinType JoinType)
{
    QString alias = Trim(TableAlias);
    if (alias.isEmpty())
        alias = QStringLiteral("ZSP_JN%.2d");
    alias = ZspExpandNumber(alias, Count() + 1);
    const int existing = IndexOf(alias);
    if (existing >= 0)
        return existing;
    m_items.push_back(std::make_unique<TZSPInjectJoin>(TableName, alias, JoinType));
    return Count() - 1;
}

int TZSPInjectJoins::IndexOf(const QString& Name) const
{
    const QString key = Key(Name);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (Key(m_items[i]->Name()) == key)
            return int(i);
    return -1;
}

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

QString TZSPInjectJoins::SQLStringWhere(const QString& TableNameOrigin) const
{
    QStringList texts;
    for (const auto& j : m_items)
        texts << j->SQLStringWhere(TableNameOrigin);
    return JoinNonBlank(texts, kCrLf + QStringLiteral("  AND "));
}

int TZSPInjectWheres::Add(const QString& Name)
{
    QString name = Key(Name);
    if (name.isEmpty())
        name = QStringLiteral("ZSP_WH%.2d");
    name = ZspExpandNumber(name, Count() + 1);
    const int existing = IndexOf(name);
    if (existing >= 0)
        return existing;
    m_items.push_back(std::make_unique<TZSPInjectWhere>(name, QString()));
    return Count() - 1;
}

int TZSPInjectWheres::IndexOf(const QString& Name) const
{
    const QString key = Key(Name);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (Key(m_items[i]->Name()) == key)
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
