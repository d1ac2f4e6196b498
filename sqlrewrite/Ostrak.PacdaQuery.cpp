#include "sqlrewrite/Ostrak.PacdaQuery.h"

#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/ADConnection.h"
#include "sqlrewrite/Ostrak.PacdaInfo.h"
#include "sqlrewrite/Ostrak.PacdaScope.h"
#include "sqlrewrite/Ostrak.SQLParser.h"

#include <QHash>
#include <QRegularExpression>

namespace {

const QString kCrLfPacda = QStringLiteral("\r\n");
const QString kUnionTable = QStringLiteral("S1_UNION");
const QString kRelIn = QStringLiteral("/*REL-WHR-IN*/");
const QString kRelFn = QStringLiteral("/*REL-WHR-FN*/");

QRegularExpression Caseless(const QString& pattern, bool multiLine = false)
{
    QRegularExpression::PatternOptions options = QRegularExpression::CaseInsensitiveOption;
    if (multiLine)
        options |= QRegularExpression::MultilineOption;
    return QRegularExpression(pattern, options);
}

// ASCII letters, digits and "_": the word characters of the patterns.
bool PacdaNameChar(const QString& s, qsizetype i)
{
    if (i < 0 || i >= s.size())
        return false;
    const char16_t c = s.at(i).unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// "\\b\\w{2}_\\w{5}\\b" on a name, ignoring case; with general, only the
// words that begin with "GN" ("\\bGN_\\w{5}\\b").
bool PacdaHasSuiteWord(const QString& name, bool general)
{
    const qsizetype n = name.size();
    for (qsizetype i = 0; i + 8 <= n; ++i) {
        if (name.at(i + 2) != QLatin1Char('_') || PacdaNameChar(name, i - 1) || PacdaNameChar(name, i + 8))
            continue;
        bool word = true;
        for (qsizetype k = 0; word && k < 8; ++k)
            word = k == 2 || PacdaNameChar(name, i + k);
        if (!word)
            continue;
        if (!general)
            return true;
        const char16_t g = name.at(i).unicode() & ~char16_t(0x20);
        const char16_t m = name.at(i + 1).unicode() & ~char16_t(0x20);
        if (g == u'G' && m == u'N')
            return true;
    }
    return false;
}


bool HasValue(const QVariant& v)
{
    return !VarIsEmpty(v) && !VarIsNull(v);
}

EZspOperatorFieldEval Comparison(const TZPacdaInfoFiltro& f)
{
    return f.ExcLuir ? zspOFEDiferent : zspOFEEqual;
}

// The words of a statement one by one, each without blanks and in upper
// case. The cache key drops every blank, which alone would take
// "FROM XX_ABCDE F" for "FROM XX_ABCDEF"; statements whose words differ
// only by blanks inside literals stay one statement.
QString WordsOf(const QString& text)
{
    QString words;
    TqpBasicSQLParser scan(nullptr, false);
    scan.ScanRawText(text);
    while (scan.TokenType() != stEnd) {
        if (scan.TokenType() != stDelimitier && scan.TokenType() != stComment) {
            QString word = scan.TokenString().toUpper();
            word.remove(QLatin1Char(' '));
            word.remove(QLatin1Char('\t'));
            word.remove(QLatin1Char('\r'));
            word.remove(QLatin1Char('\n'));
            words += word;
            words += QChar(1);
        }
        scan.NextToken();
    }
    return words;
}

// Whether the text holds "/*PAD" in any case.
bool HasPadComment(const QString& text)
{
    for (qsizetype i = text.indexOf(QLatin1String("/*")); i >= 0; i = text.indexOf(QLatin1String("/*"), i + 1))
        if (QStringView(text).mid(i + 2, 3).compare(QLatin1String("PAD"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

class TZPacdaQueryHook : public TSQueryOpenHook {
public:
    void BeforeOpen(SQuery& query) override { AplicarFiltrosPacda(query); }
    void PacdaInfoAssigned(SQuery& query) override
    {
        TZPacdaInfoList* list = query.SPacdaInfo();
        if (list && !list->DiccTablas()->Connection() && query.Connection())
            list->DiccTablas()->SetConnection(query.Connection());
        QuitarMarcasPad(query);
    }
};

}  // namespace

// The rewriting of one open; friend of the list for its bookkeeping.
class TZPacdaRewriter {
public:
    TZPacdaRewriter(SQuery& query, TZPacdaInfoList& list) : q(query), list(list) {}

    void Run(const QString& sql);
    QString Campo(TZSQLParser& p, const QString& column);

private:
    std::unique_ptr<TZSQLParser> Parse(const QString& text);
    bool TablaTieneCampo(const QString& table, const QString& column);
    bool TieneLlaveContrato(TZSQLParser& p, QString keys[3]);
    bool PrepararFiltrosCampo(TZSQLParser& p);
    bool FiltroRelacionUsable(const QString& table);
    bool PrepararFiltroRelacion(TZSQLParser& p, QString& empr);
    QString ConsultarValoresRelacion(const TZPacdaInfoFiltroRelacion& r, const QString& empr,
                                     const QString& column);
    void CheckReachable(TZSQLParser& p);
    // Which restriction the profiles put on a table (key form): "contract",
    // "field", "relation", or "" for none.
    QString TableRestriction(const QString& table);
    bool TableKnown(const QString& table);
    // Text with every restricted table it reads, other than the main table
    // the rewriting filtered (mainKey), read through a sub-select of its
    // allowed rows; raises the refusal for what can not be filtered.
    QString FilterEveryUse(const QString& text, const QString& mainKey, bool& changed);
    QString AllowedRows(const QString& table, const QString& written);
    [[noreturn]] static void Refuse(const QString& what);
    // The table whose restriction the rows of p's statement would carry,
    // or "" (why says which restriction).
    QString RestrictedTable(TZSQLParser& p, QString& why, int depth);
    void AddValueParts(TZSPInjectParts& parts, const QString& onlyColumn, TFieldType type);
    QString RelationSubSelect(const TZPacdaInfoFiltroRelacion& r, const QString& empr, const QString& column);
    static const TZPacdaInfoOrigFilt& ColumnOf(const TZPacdaInfoFiltro& f);

    SQuery& q;
    TZPacdaInfoList& list;
    QHash<QString, QString> m_restrictions;
};

std::unique_ptr<TZSQLParser> TZPacdaRewriter::Parse(const QString& text)
{
    auto p = std::make_unique<TZSQLParser>(nullptr, list.DiccTablas(), true);
    p->SetSQLLabel(QStringLiteral("PAD"));
    const unsigned resets = p->ResetCount();
    p->SetText(text);
    const bool atFirstToken = p->ResetCount() != resets;
    p->SetCompleteFieldNames(true);
    ++list.m_parseCount;
    p->ParseToEnd(atFirstToken);
    return p;
}

bool TZPacdaRewriter::TablaTieneCampo(const QString& table, const QString& column)
{
    TZDiccTables* dicc = list.DiccTablas();
    if (!dicc->Connection() && q.Connection())
        dicc->SetConnection(q.Connection());
    // A column on record needs no look at the table.
    if (dicc->ContainsKeyValue(table, column))
        return true;
    dicc->Add(table);
    return dicc->ContainsKeyValue(table, column);
}

QString TZPacdaRewriter::Campo(TZSQLParser& p, const QString& column)
{
    const QString c = Trim(column).toUpper();
    if (c.isEmpty())
        return {};
    const std::unique_ptr<TZSPTables> tables = p.Tablas();
    if (tables->Count() == 1 && q.FindField(c))
        return p.MainTable() + QLatin1Char('.') + c;
    const QString inSentence = p.GetFieldNameInSentence(c, QString());
    if (inSentence.contains(QLatin1Char('.')))
        return inSentence;
    for (int i = 0; i < tables->Count(); ++i)
        if (TablaTieneCampo(tables->Items(i).TableName, c))
            return tables->Items(i).TableNameAlias + QLatin1Char('.') + c;
    return {};
}

// The contract join binds to the main table's own key columns: another
// table's key (a joined contract table) would leave the main table's rows
// unrestricted.
bool TZPacdaRewriter::TieneLlaveContrato(TZSQLParser& p, QString keys[3])
{
    static const char* const names[3] = {"COD_EMPR", "COD_EMPL", "NRO_CONT"};
    const QString table = PacdaKey(p.MainTableName());
    for (int i = 0; i < 3; ++i)
        if (!TablaTieneCampo(table, QLatin1String(names[i])))
            return false;
    const QString written = p.MainTableAsWritten();
    for (int i = 0; i < 3; ++i)
        keys[i] = written + QLatin1Char('.') + QLatin1String(names[i]);
    return true;
}

const TZPacdaInfoOrigFilt& TZPacdaRewriter::ColumnOf(const TZPacdaInfoFiltro& f)
{
    if (!f.OrgFilt)
        throw EDatabaseError(QStringLiteral("Filter %1 of access profile %2 (%3) names no column")
                                 .arg(f.OrdFilt)
                                 .arg(f.OrdPerf)
                                 .arg(f.NomPerf));
    return *f.OrgFilt;
}

void TZPacdaRewriter::AddValueParts(TZSPInjectParts& parts, const QString& onlyColumn, TFieldType type)
{
    for (int i = 0; i < list.Count(); ++i) {
        for (const TZPacdaInfoFiltro& f : list.Items(i).Filtros) {
            const TZPacdaInfoOrigFilt& column = ColumnOf(f);
            if (!onlyColumn.isEmpty() && column.FieldName != onlyColumn)
                continue;
            if (!HasValue(f.ValFilt))
                continue;
            parts.Add(column.FieldName, onlyColumn.isEmpty() ? column.FieldType : type, f.ValFilt, i + 1,
                      f.OrdPerf, zspOCAnd, Comparison(f));
        }
    }
}

bool TZPacdaRewriter::PrepararFiltrosCampo(TZSQLParser& p)
{
    const QString table = PacdaKey(p.MainTableName());
    TZPacdaInfoFiltrosCampo& campos = list.FiltrosCampo();
    if (!campos.Contains(table, PacdaTableMarker()) || !TablaTieneCampo(table, QStringLiteral("COD_EMPR")))
        return false;
    bool confirmed = false;
    TZPacdaInfoOrigFiltDicc& origins = list.OrigenFiltros();
    for (int i = 0; i < origins.Count(); ++i) {
        TZPacdaInfoOrigFilt& origin = origins.Items(i);
        if (!TablaTieneCampo(table, origin.FieldName))
            continue;
        campos.Items(campos.Add(table, origin.FieldName)).OrigenFiltro = &origin;
        confirmed = true;
    }
    if (!confirmed)
        campos.Remove(table, PacdaTableMarker());
    return confirmed;
}

bool TZPacdaRewriter::FiltroRelacionUsable(const QString& table)
{
    const TZPacdaInfoFiltroRelacion* r = list.FiltrosRelacion().ItemByKey(table, PacdaTableMarker());
    return r && !Trim(r->FieldName).isEmpty() && TablaTieneCampo(table, r->FieldName) &&
           !Trim(r->TableRela).isEmpty() && !Trim(r->FieldRela).isEmpty() &&
           TablaTieneCampo(r->TableRela, r->FieldRela);
}

bool TZPacdaRewriter::PrepararFiltroRelacion(TZSQLParser& p, QString& empr)
{
    const QString table = PacdaKey(p.MainTableName());
    if (!list.FiltrosRelacion().Contains(table, PacdaTableMarker()))
        return false;
    if (!TablaTieneCampo(table, QStringLiteral("COD_EMPR")))
        return false;
    empr = p.MainTableAsWritten() + QStringLiteral(".COD_EMPR");
    if (FiltroRelacionUsable(table))
        return true;
    list.FiltrosRelacion().Remove(table, PacdaTableMarker());
    return false;
}

QString TZPacdaRewriter::ConsultarValoresRelacion(const TZPacdaInfoFiltroRelacion& r, const QString& empr,
                                                  const QString& column)
{
    const QString alias = ZspExpandNumber(QStringLiteral("PAD_WH%.2d"), r.Index);
    auto sub = std::make_unique<SQuery>(&q);
    sub->SetName(QStringLiteral("QrySqlRelacion"));
    sub->SetConnection(q.Connection());
    sub->SetOpenHook(q.OpenHook());
    sub->SetSPacdaInfo(&list);
    sub->SQL()->Assign(QStringList{QStringLiteral("SELECT DISTINCT %1").arg(r.FieldRela),
                                   QStringLiteral("FROM %1 %2").arg(r.TableRela, alias),
                                   QStringLiteral("/*%1-WHR-IN*/").arg(QLatin1String("REL")),
                                   QStringLiteral("WHERE 1=0"),
                                   QStringLiteral("/*%1-WHR-FN*/").arg(QLatin1String("REL"))});
    sub->Open();
    const QString text = sub->SQL()->Text();
    sub->Close();

    // The related rows of this row: the sub-select's own "WHERE 1=0" becomes
    // the link, whatever the second query's open added around it (a join on
    // the contracts before it, conditions after it) stays.
    const int in = int(text.indexOf(kRelIn, 0, Qt::CaseInsensitive));
    const int fn = in < 0 ? -1 : int(text.indexOf(kRelFn, in, Qt::CaseInsensitive));
    // The condition may stand in parentheses: the rewriting of the second
    // query brackets it before its own conditions.
    static const QRegularExpression none =
        Caseless(QStringLiteral("\\bWHERE\\s+(\\(\\s*1\\s*=\\s*0\\s*\\)|1\\s*=\\s*0\\b)"));
    QString between = in < 0 || fn < 0 ? QString() : text.mid(in + kRelIn.size(), fn - in - kRelIn.size());
    const QRegularExpressionMatch m = none.match(between);
    if (!m.hasMatch())
        throw EDatabaseError(
            QStringLiteral("The relation sub-select on %1 for table %2 could not be built from: %3")
                .arg(r.TableRela, r.TableName, text));
    between.replace(m.capturedStart(), m.capturedLength(),
                    QStringLiteral("WHERE %1.COD_EMPR = %2").arg(alias, empr) + kCrLfPacda +
                        QStringLiteral("  AND %1.%2 = %3").arg(alias, r.FieldRela, column));
    return TqpBasicSQLParser::FixSQLtext(text.left(in + kRelIn.size()) + kCrLfPacda + Trim(between) + kCrLfPacda +
                                         text.mid(fn));
}

QString TZPacdaRewriter::RestrictedTable(TZSQLParser& p, QString& why, int depth)
{
    // Statements nest only as deep as their text; this bound only guards
    // against a parser that would hand back the same text.
    if (depth > 64)
        throw EDatabaseError(QStringLiteral("The statement nests too deep to check its access profiles"));
    const QString inner = p.MainTableSubSelect();
    if (!inner.isEmpty()) {
        const QStringList branches = TZSQLParser::UnionBranches(inner);
        for (const QString& branch : branches) {
            const std::unique_ptr<TZSQLParser> b = Parse(branch);
            const QString table = RestrictedTable(*b, why, depth + 1);
            if (!table.isEmpty())
                return table;
        }
        return {};
    }
    const QString table = PacdaKey(p.MainTableName());
    why = TableRestriction(table);
    return why.isEmpty() ? QString() : table;
}

void TZPacdaRewriter::CheckReachable(TZSQLParser& p)
{
    const QString inner = p.MainTableSubSelect();
    if (inner.isEmpty())
        return;
    const bool isUnion = PacdaKey(p.MainTableName()) == kUnionTable;
    QString why;
    const QString table = RestrictedTable(p, why, 0);
    if (table.isEmpty())
        return;
    throw EDatabaseError(
        QStringLiteral(
            "The access profiles restrict the rows of %1 (%2 filter), and this statement reads them "
            "%3, where the restriction can not be applied; the statement was not run")
            .arg(table, why,
                 isUnion ? QStringLiteral("in a UNION branch")
                         : QStringLiteral("through a sub-select in FROM")));
}

void TZPacdaRewriter::Refuse(const QString& what)
{
    throw EDatabaseError(QStringLiteral("The access profiles restrict the rows this statement may read, and it "
                                        "holds %1, where the restriction can not be applied; the statement "
                                        "was not run")
                             .arg(what));
}

bool TZPacdaRewriter::TableKnown(const QString& table)
{
    TZDiccTables* dicc = list.DiccTablas();
    if (dicc->ContainsKey(table))
        return true;
    if (!dicc->Connection() && q.Connection())
        dicc->SetConnection(q.Connection());
    // A name that is no table or view of the database (an alias, a column)
    // is not read here: reading it would fail the statement for nothing.
    const QStringList& tables = dicc->DBTables();
    if (!tables.isEmpty() && !tables.contains(table, Qt::CaseInsensitive))
        return false;
    dicc->Add(table);
    return dicc->ContainsKey(table);
}

QString TZPacdaRewriter::TableRestriction(const QString& table)
{
    const auto known = m_restrictions.constFind(table);
    if (known != m_restrictions.constEnd())
        return known.value();
    QString why;
    if (TZPacdaScope::SuiteTable(table) && TableKnown(table)) {
        if (TablaTieneCampo(table, QStringLiteral("COD_EMPR")) && TablaTieneCampo(table, QStringLiteral("COD_EMPL")) &&
            TablaTieneCampo(table, QStringLiteral("NRO_CONT"))) {
            why = QStringLiteral("contract");
        } else if (TablaTieneCampo(table, QStringLiteral("COD_EMPR"))) {
            if (list.FiltrosCampo().Contains(table, PacdaTableMarker())) {
                TZPacdaInfoOrigFiltDicc& origins = list.OrigenFiltros();
                for (int i = 0; i < origins.Count() && why.isEmpty(); ++i)
                    if (TablaTieneCampo(table, origins.Items(i).FieldName))
                        why = QStringLiteral("field");
            }
            if (why.isEmpty() && list.FiltrosRelacion().Contains(table, PacdaTableMarker()) &&
                FiltroRelacionUsable(table))
                why = QStringLiteral("relation");
        }
    }
    m_restrictions.insert(table, why);
    return why;
}

QString TZPacdaRewriter::RelationSubSelect(const TZPacdaInfoFiltroRelacion& r, const QString& empr,
                                           const QString& column)
{
    const QString table = PacdaKey(r.TableName);
    if (list.m_relationsOpening.contains(table))
        throw EDatabaseError(QStringLiteral("The relation filters of the access profiles lead back to table "
                                            "%1 (%2 -> %1); the statement was not run")
                                 .arg(table, list.m_relationsOpening.join(QStringLiteral(" -> "))));
    list.m_relationsOpening << table;
    try {
        const QString subSelect = ConsultarValoresRelacion(r, empr, column);
        list.m_relationsOpening.removeLast();
        return subSelect;
    } catch (...) {
        list.m_relationsOpening.removeLast();
        throw;
    }
}

// The allowed rows of a table read anywhere but as the main table: a
// sub-select on the table alone (as the statement names it) with the
// restriction the main table would get, its columns those of the table.
QString TZPacdaRewriter::AllowedRows(const QString& table, const QString& written)
{
    static const QString alias = QStringLiteral("PAD_TB");
    const QString why = TableRestriction(table);
    QString text = QStringLiteral("SELECT %1.* FROM %2 %1").arg(alias, written);
    if (why == QLatin1String("contract")) {
        TZSPInjectJoins joins;
        TZSPInjectJoin& join =
            joins.Items(joins.Add(QStringLiteral("NM_CONTR"), QStringLiteral("PAD_JN%.2d"), zspJTInner));
        for (const char* key : {"COD_EMPR", "COD_EMPL", "NRO_CONT"})
            join.Parts().Add(alias + QLatin1Char('.') + QLatin1String(key), QLatin1String(key));
        AddValueParts(join.Parts(), QString(), ftUnknown);
        return text + kCrLfPacda + joins.SQLStringJoin(QString());
    }
    TZSPInjectWheres wheres;
    if (why == QLatin1String("field")) {
        TZPacdaInfoFiltrosCampo& campos = list.FiltrosCampo();
        TZPacdaInfoOrigFiltDicc& origins = list.OrigenFiltros();
        for (int i = 0; i < origins.Count(); ++i) {
            TZPacdaInfoOrigFilt& origin = origins.Items(i);
            if (TablaTieneCampo(table, origin.FieldName))
                campos.Items(campos.Add(table, origin.FieldName)).OrigenFiltro = &origin;
        }
        for (TZPacdaInfoFiltroCampo* entry : campos.ItemsByTable(table)) {
            TZSPInjectWhere& where = wheres.Items(wheres.Add(alias));
            const TFieldType type = entry->OrigenFiltro ? entry->OrigenFiltro->FieldType : ftUnknown;
            AddValueParts(where.Parts(), entry->FieldName, type);
        }
    } else if (why == QLatin1String("relation")) {
        const TZPacdaInfoFiltroRelacion r = *list.FiltrosRelacion().ItemByKey(table, PacdaTableMarker());
        const QString column = alias + QLatin1Char('.') + r.FieldName;
        wheres.Items(wheres.Add(alias))
            .Parts()
            .Add(column, RelationSubSelect(r, alias + QStringLiteral(".COD_EMPR"), column), zspOFEIn);
    }
    static const QRegularExpression leadingAnd(QStringLiteral("^AND\\s*"), QRegularExpression::CaseInsensitiveOption);
    const QString w = Trim(wheres.SQLStringWhere(QString())).remove(leadingAnd);
    return w.isEmpty() ? text : text + kCrLfPacda + QStringLiteral("WHERE ") + w;
}

QString TZPacdaRewriter::FilterEveryUse(const QString& text, const QString& mainKey, bool& changed)
{
    const TZPacdaScopeResult scope =
        TZPacdaScope::Scan(text, [this](const QString& table) { return !TableRestriction(table).isEmpty(); });
    if (!scope.Refusal.isEmpty())
        Refuse(scope.Refusal);
    QString out = text;
    for (auto use = scope.Uses.rbegin(); use != scope.Uses.rend(); ++use) {
        if (!mainKey.isEmpty() && use->TopLevel && use->Order == 0 && use->Key == mainKey)
            continue;  // the main table: filtered by the rewriting itself
        const QString name = text.mid(use->Start, use->End - use->Start);
        QString filtered = QStringLiteral("/*PAD-SUB*/(") + AllowedRows(use->Key, name) + QLatin1Char(')');
        if (!use->HasAlias)
            filtered += QLatin1Char(' ') + use->Written;
        out.replace(use->Start, use->End - use->Start, filtered);
        changed = true;
    }
    return out;
}

void TZPacdaRewriter::Run(const QString& original)
{
    // Profile marks in the text are not the rewriting's own: a block it
    // wrote is passed over when the text is checked, so none may come in.
    // An edited rewritten text loses its marked blocks, as on assigning a
    // list, and is rewritten again. Whether the text is one SELECT, and
    // every table it reads, is checked on the text finally run
    // (FilterEveryUse), whichever way the rewriting goes below.
    QString sql = original;
    if (HasPadComment(original))
        sql = TZPacdaScope::WithoutMarks(QuitarMarcasPadTexto(original));
    else if (original.contains(QLatin1Char(';')))
        sql = TZPacdaScope::WithoutMarks(original);

    TZSPSQLParsedList& cache = list.SQLParsedList();
    const int cached = cache.IndexOf(sql);
    if (cached >= 0 && WordsOf(cache.Items(cached).SQLOrig) == WordsOf(sql))
        return;  // known to need no rewriting: it runs as written

    auto finish = [&](const QString& parsed, bool rewritten) {
        if (!rewritten) {
            if (sql == original)
                cache.Add(sql, sql);
            else
                q.SQL()->SetText(sql);
            return;
        }
        q.SetOriginalSQL(original);
        q.SQL()->SetText(parsed);
        q.SetLastRewrittenSQL(parsed);
    };
    static const QStringList kStatement{QStringLiteral("\\bSELECT\\b"), QStringLiteral("\\bFROM\\b"),
                                        QStringLiteral("\\w{2}_\\w{5}")};
    if (!SQLContieneTodos(sql, kStatement)) {
        bool changed = false;
        const QString text = FilterEveryUse(sql, QString(), changed);
        if (changed || sql != original)
            finish(text, changed);
        return;
    }

    const std::unique_ptr<TZSQLParser> p = Parse(sql);
    CheckReachable(*p);
    const QString mainName = p->MainTableName();
    if (PacdaKey(mainName) == kUnionTable || !TablaRestringible(mainName)) {
        bool changed = false;
        const QString text = FilterEveryUse(sql, QString(), changed);
        if (PacdaKey(mainName) == kUnionTable && !changed && sql == original)
            return;
        finish(text, changed);
        return;
    }

    const QString mainKey = PacdaKey(mainName);
    const QString mainWritten = p->MainTableAsWritten();
    QString keys[3];
    QString empr;
    bool restricted = true;
    if (TieneLlaveContrato(*p, keys)) {
        p->Joins().Clear();
        TZSPInjectJoin& join = p->Joins().Items(
            p->Joins().Add(QStringLiteral("NM_CONTR"), QStringLiteral("PAD_JN%.2d"), zspJTInner));
        join.Parts().Add(keys[0], QStringLiteral("COD_EMPR"));
        join.Parts().Add(keys[1], QStringLiteral("COD_EMPL"));
        join.Parts().Add(keys[2], QStringLiteral("NRO_CONT"));
        AddValueParts(join.Parts(), QString(), ftUnknown);
    } else if (PrepararFiltrosCampo(*p)) {
        const QList<TZPacdaInfoFiltroCampo*> entries = list.FiltrosCampo().ItemsByTable(mainKey);
        restricted = !entries.isEmpty();
        p->Wheres().Clear();
        for (TZPacdaInfoFiltroCampo* entry : entries) {
            TZSPInjectWhere& where = p->Wheres().Items(p->Wheres().Add(mainWritten));
            const TFieldType type = entry->OrigenFiltro ? entry->OrigenFiltro->FieldType : ftUnknown;
            AddValueParts(where.Parts(), entry->FieldName, type);
        }
    } else if (PrepararFiltroRelacion(*p, empr)) {
        const TZPacdaInfoFiltroRelacion r = *list.FiltrosRelacion().ItemByKey(mainKey, PacdaTableMarker());
        // The relation binds to the main table's own column.
        const QString column = mainWritten + QLatin1Char('.') + r.FieldName;
        const QString subSelect = RelationSubSelect(r, empr, column);
        p->Wheres().Clear();
        p->Wheres().Items(p->Wheres().Add(mainWritten)).Parts().Add(column, subSelect, zspOFEIn);
    } else {
        restricted = false;
    }

    if (!restricted) {
        bool changed = false;
        const QString text = FilterEveryUse(sql, QString(), changed);
        finish(text, changed);
        return;
    }
    // The statement was parsed once above and only read since; SQLParsed has
    // not been produced yet, so it is built from the joins and conditions
    // just set without parsing the text a second time.
    bool changed = true;
    finish(FilterEveryUse(p->SQLParsed(), mainKey, changed), true);
}

// ---------------------------------------------------------------------------

std::shared_ptr<TSQueryOpenHook> PacdaOpenHook()
{
    static const std::shared_ptr<TSQueryOpenHook> hook = std::make_shared<TZPacdaQueryHook>();
    return hook;
}

void UsePacdaFilter(SQuery& query)
{
    query.SetOpenHook(PacdaOpenHook());
}

namespace {

// Word characters of the patterns: ASCII letters, digits and "_".
bool PacdaWordChar(const QString& s, qsizetype i)
{
    if (i < 0 || i >= s.size())
        return false;
    const char16_t c = s.at(i).unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Whether c is the upper-case ASCII letter u in any case, the Kelvin sign
// and the long s included, as a caseless pattern takes them.
bool PacdaLetterIs(char16_t c, char16_t u)
{
    if (c == u || c == char16_t(u + 32))
        return true;
    return (u == u'K' && c == 0x212A) || (u == u'S' && c == 0x017F);
}

// "\bWORD\b" (WORD upper-case ASCII letters), ignoring case, on Text.
bool PacdaHasWord(const QString& text, QLatin1String word)
{
    const qsizetype n = text.size();
    const qsizetype m = word.size();
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (PacdaWordChar(text, i - 1) == PacdaWordChar(text, i))
            continue;
        qsizetype k = 0;
        while (k < m && PacdaLetterIs(text.at(i + k).unicode(), char16_t(word.at(k).unicode())))
            ++k;
        if (k == m && PacdaWordChar(text, i + m - 1) != PacdaWordChar(text, i + m))
            return true;
    }
    return false;
}

// "\w{2}_\w{5}" on Text.
bool PacdaHasSuiteName(const QString& text)
{
    for (qsizetype i = 0; i + 8 <= text.size(); ++i) {
        if (text.at(i + 2) != QLatin1Char('_'))
            continue;
        bool word = PacdaWordChar(text, i) && PacdaWordChar(text, i + 1);
        for (qsizetype k = 3; word && k < 8; ++k)
            word = PacdaWordChar(text, i + k);
        if (word)
            return true;
    }
    return false;
}

// The patterns every open asks with, read without the regular expression
// engine; -1 for any other pattern.
int PacdaKnownPattern(const QString& text, const QString& pattern)
{
    if (pattern == QLatin1String("\\bSELECT\\b"))
        return PacdaHasWord(text, QLatin1String("SELECT"));
    if (pattern == QLatin1String("\\bFROM\\b"))
        return PacdaHasWord(text, QLatin1String("FROM"));
    if (pattern == QLatin1String("\\w{2}_\\w{5}"))
        return PacdaHasSuiteName(text);
    return -1;
}

}  // namespace

bool TablaRestringible(const QString& Name)
{
    return PacdaHasSuiteWord(Name, false) && !PacdaHasSuiteWord(Name, true);
}

bool SQLContieneTodos(const QString& Text, const QStringList& Patterns)
{
    if (Patterns.isEmpty())
        return false;
    // Compiled once per pattern: every open asks with the same few.
    thread_local QHash<QString, QRegularExpression> compiled;
    for (const QString& pattern : Patterns) {
        const int known = PacdaKnownPattern(Text, pattern);
        if (known >= 0) {
            if (known == 0)
                return false;
            continue;
        }
        auto re = compiled.constFind(pattern);
        if (re == compiled.constEnd())
            re = compiled.insert(pattern, Caseless(pattern));
        if (!re->match(Text).hasMatch())
            return false;
    }
    return true;
}

void AplicarFiltrosPacda(SQuery& query)
{
    TZPacdaInfoList* list = query.SPacdaInfo();
    if (!list || list->FiltrosCount() <= 0)
        return;
    const QString sql = query.SQLText();
    if (Trim(sql).isEmpty())
        return;
    // Exactly the text the last rewrite gave: a literal changed only in
    // case is another statement.
    if (Trim(sql) == Trim(query.LastRewrittenSQL()))
        return;
    const QStringList saved = query.SQL()->ToStringList();
    try {
        TZPacdaRewriter(query, *list).Run(sql);
    } catch (...) {
        query.SQL()->Assign(saved);
        throw;
    }
}

QString CampoEnSentencia(SQuery& query, TZSQLParser& parser, const QString& ColumnName)
{
    TZPacdaInfoList* list = query.SPacdaInfo();
    if (!list)
        return {};
    return TZPacdaRewriter(query, *list).Campo(parser, ColumnName);
}

QString QuitarMarcasPadTexto(const QString& Text)
{
    static const QRegularExpression mark = Caseless(QStringLiteral("\\/\\*PAD\\S+\\*\\/"), true);
    static const QRegularExpression open = Caseless(QStringLiteral("^\\/\\*PAD-\\S+-IN\\*\\/$"));
    static const QRegularExpression close = Caseless(QStringLiteral("^\\/\\*PAD-\\S+-FN\\*\\/$"));
    QString kept;
    qsizetype resume = 0;
    int depth = 0;
    for (auto it = mark.globalMatch(Text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (open.match(m.captured()).hasMatch()) {
            if (depth++ == 0) {
                kept += Text.mid(resume, m.capturedStart() - resume);
                resume = m.capturedStart();
            }
        } else if (close.match(m.captured()).hasMatch() && depth > 0) {
            if (--depth == 0)
                resume = std::min<qsizetype>(m.capturedEnd() + 1, Text.size());
        }
    }
    kept += Text.mid(resume);
    kept = Trim(kept);
    static const QRegularExpression crlf = Caseless(QStringLiteral("\\r\\n\\s*\\r\\n"), true);
    static const QRegularExpression cr = Caseless(QStringLiteral("\\r\\s*\\r"), true);
    static const QRegularExpression lf = Caseless(QStringLiteral("\\n\\s*\\n"), true);
    kept.replace(crlf, QStringLiteral("\r\n"));
    kept.replace(cr, QStringLiteral("\r"));
    kept.replace(lf, QStringLiteral("\n"));
    return kept;
}

void QuitarMarcasPad(SQuery& query)
{
    const QString rewritten = query.LastRewrittenSQL();
    if (Trim(rewritten).isEmpty())
        return;
    query.SetLastRewrittenSQL(QString());
    // A table read through a sub-select of its allowed rows has no marked
    // block to take out: the text as it was before that rewrite comes back.
    const QString text = query.SQLText();
    if (text.contains(QLatin1String("/*PAD-SUB*/")) && Trim(text) == Trim(rewritten)) {
        query.SQL()->SetText(query.OriginalSQL());
        return;
    }
    query.SQL()->SetText(QuitarMarcasPadTexto(text));
}
