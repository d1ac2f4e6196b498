#include "sqlrewrite/Ostrak.PacdaQuery.h"

#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/ADConnection.h"
#include "sqlrewrite/Ostrak.PacdaInfo.h"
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

// A suite table the profiles may restrict: not a general one.
bool IsRestrictableTable(const QString& name)
{
    static const QRegularExpression suite = Caseless(QStringLiteral("\\b\\w{2}_\\w{5}\\b"));
    static const QRegularExpression general = Caseless(QStringLiteral("\\bGN_\\w{5}\\b"));
    return suite.match(name).hasMatch() && !general.match(name).hasMatch();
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
    // The table whose restriction the rows of p's statement would carry,
    // or "" (why says which restriction).
    QString RestrictedTable(TZSQLParser& p, QString& why, int depth);
    void AddValueParts(TZSPInjectParts& parts, const QString& onlyColumn, TFieldType type);
    static const TZPacdaInfoOrigFilt& ColumnOf(const TZPacdaInfoFiltro& f);

    SQuery& q;
    TZPacdaInfoList& list;
};

std::unique_ptr<TZSQLParser> TZPacdaRewriter::Parse(const QString& text)
{
    auto p = std::make_unique<TZSQLParser>(nullptr, list.DiccTablas(), true);
    p->SetSQLLabel(QStringLiteral("PAD"));
    p->SetText(text);
    p->SetCompleteFieldNames(true);
    ++list.m_parseCount;
    p->LastToken();
    return p;
}

bool TZPacdaRewriter::TablaTieneCampo(const QString& table, const QString& column)
{
    TZDiccTables* dicc = list.DiccTablas();
    if (!dicc->Connection() && q.Connection())
        dicc->SetConnection(q.Connection());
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

bool TZPacdaRewriter::TieneLlaveContrato(TZSQLParser& p, QString keys[3])
{
    static const char* const names[3] = {"COD_EMPR", "COD_EMPL", "NRO_CONT"};
    for (int i = 0; i < 3; ++i) {
        keys[i] = Campo(p, QLatin1String(names[i]));
        if (keys[i].isEmpty())
            return false;
    }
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
    if (!campos.Contains(table, PacdaTableMarker()) || Campo(p, QStringLiteral("COD_EMPR")).isEmpty())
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
    empr = Campo(p, QStringLiteral("COD_EMPR"));
    if (empr.isEmpty())
        return false;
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
    static const QRegularExpression none = Caseless(QStringLiteral("\\bWHERE\\s+1\\s*=\\s*0\\b"));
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
    if (!IsRestrictableTable(table))
        return {};
    QString keys[3];
    if (TieneLlaveContrato(p, keys)) {
        why = QStringLiteral("contract");
        return table;
    }
    const bool empr = !Campo(p, QStringLiteral("COD_EMPR")).isEmpty();
    if (empr && list.FiltrosCampo().Contains(table, PacdaTableMarker())) {
        TZPacdaInfoOrigFiltDicc& origins = list.OrigenFiltros();
        for (int i = 0; i < origins.Count(); ++i) {
            if (TablaTieneCampo(table, origins.Items(i).FieldName)) {
                why = QStringLiteral("field");
                return table;
            }
        }
    }
    if (empr && list.FiltrosRelacion().Contains(table, PacdaTableMarker()) && FiltroRelacionUsable(table)) {
        why = QStringLiteral("relation");
        return table;
    }
    return {};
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

void TZPacdaRewriter::Run(const QString& sql)
{
    TZSPSQLParsedList& cache = list.SQLParsedList();
    const int cached = cache.IndexOf(sql);
    if (cached >= 0 && WordsOf(cache.Items(cached).SQLOrig) == WordsOf(sql))
        return;  // known to need no rewriting: it runs as written

    const std::unique_ptr<TZSQLParser> p = Parse(sql);
    CheckReachable(*p);
    const QString mainName = p->MainTableName();
    if (PacdaKey(mainName) == kUnionTable)
        return;
    if (!IsRestrictableTable(mainName)) {
        cache.Add(sql, sql);
        return;
    }

    QString keys[3];
    QString empr;
    if (TieneLlaveContrato(*p, keys)) {
        p->Joins().Clear();
        TZSPInjectJoin& join = p->Joins().Items(
            p->Joins().Add(QStringLiteral("NM_CONTR"), QStringLiteral("PAD_JN%.2d"), zspJTInner));
        join.Parts().Add(keys[0], QStringLiteral("COD_EMPR"));
        join.Parts().Add(keys[1], QStringLiteral("COD_EMPL"));
        join.Parts().Add(keys[2], QStringLiteral("NRO_CONT"));
        AddValueParts(join.Parts(), QString(), ftUnknown);
    } else if (PrepararFiltrosCampo(*p)) {
        const QList<TZPacdaInfoFiltroCampo*> entries = list.FiltrosCampo().ItemsByTable(PacdaKey(mainName));
        if (entries.isEmpty())
            return;
        p->Wheres().Clear();
        for (TZPacdaInfoFiltroCampo* entry : entries) {
            TZSPInjectWhere& where = p->Wheres().Items(p->Wheres().Add(p->MainTable()));
            const TFieldType type = entry->OrigenFiltro ? entry->OrigenFiltro->FieldType : ftUnknown;
            AddValueParts(where.Parts(), entry->FieldName, type);
        }
    } else {
        if (!PrepararFiltroRelacion(*p, empr)) {
            cache.Add(sql, sql);
            return;
        }
        const TZPacdaInfoFiltroRelacion r =
            *list.FiltrosRelacion().ItemByKey(PacdaKey(mainName), PacdaTableMarker());
        QString column = Campo(*p, r.FieldName);
        if (column.isEmpty())
            column = p->MainTable() + QLatin1Char('.') + r.FieldName;

        const QString table = PacdaKey(mainName);
        if (list.m_relationsOpening.contains(table))
            throw EDatabaseError(
                QStringLiteral("The relation filters of the access profiles lead back to table "
                               "%1 (%2 -> %1); the statement was not run")
                    .arg(table, list.m_relationsOpening.join(QStringLiteral(" -> "))));
        list.m_relationsOpening << table;
        QString subSelect;
        try {
            subSelect = ConsultarValoresRelacion(r, empr, column);
        } catch (...) {
            list.m_relationsOpening.removeLast();
            throw;
        }
        list.m_relationsOpening.removeLast();
        p->Wheres().Clear();
        p->Wheres().Items(p->Wheres().Add(p->MainTable())).Parts().Add(column, subSelect, zspOFEIn);
    }

    // The statement was parsed once above and only read since; SQLParsed has
    // not been produced yet, so it is built from the joins and conditions
    // just set without parsing the text a second time.
    q.SetOriginalSQL(sql);
    const QString parsed = p->SQLParsed();
    q.SQL()->SetText(parsed);
    q.SetLastRewrittenSQL(parsed);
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

bool SQLContieneTodos(const QString& Text, const QStringList& Patterns)
{
    if (Patterns.isEmpty())
        return false;
    // Compiled once per pattern: every open asks with the same few.
    thread_local QHash<QString, QRegularExpression> compiled;
    for (const QString& pattern : Patterns) {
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
    const QString sql = query.SQL()->Text();
    if (Trim(sql).isEmpty())
        return;
    if (Trim(sql).toUpper() == Trim(query.LastRewrittenSQL()).toUpper())
        return;
    static const QStringList kStatement{QStringLiteral("\\bSELECT\\b"), QStringLiteral("\\bFROM\\b"),
                                        QStringLiteral("\\w{2}_\\w{5}")};
    if (!SQLContieneTodos(sql, kStatement))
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
    if (Trim(query.LastRewrittenSQL()).isEmpty())
        return;
    query.SetLastRewrittenSQL(QString());
    query.SQL()->SetText(QuitarMarcasPadTexto(query.SQL()->Text()));
}
