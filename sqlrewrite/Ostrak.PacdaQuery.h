#pragma once
// The filtering SQuery: the open hook that rewrites a query's SELECT text so
// that the database returns only the rows the assigned access profiles
// (SQuery::SPacdaInfo, a TZPacdaInfoList) allow, and wraps the errors of its
// open and close (see USQuery.h). A query takes part once it has the hook
// (UsePacdaFilter); with no list, or a list without filter values, it only
// wraps errors.
//
// On each open, a statement whose main table (the first of its FROM list)
// is a suite table (two letters, "_", five more) that is not a general
// ("GN_") table gets one restriction on that table, tried in order:
// - contract: the main table itself has company, employee and contract
//   number: "NM_CONTR" is joined as PAD_JN01 on the main table's own key
//   columns, the filters tested on its columns;
// - field: the main table has filterable columns (FiltrosCampo):
//   conditions on them in the WHERE clause;
// - relation: the main table's rows are those whose related row passes the
//   profiles, through an IN sub-select built by a second query
//   ("QrySqlRelacion") on the related table, itself filtered the same way.
// Per profile item (numbered from 1) the conditions form one AND-ed group,
// each profile (OrdPerf) of the item one OR-ed sub-group in it. The
// statement's own WHERE condition is bracketed before a condition is added
// after it. The added text sits between "/*PAD-...-IN*/" and
// "/*PAD-...-FN*/" comments; the query's SQL lines hold the rewritten text,
// OriginalSQL the one before, and reopening exactly the rewritten text does
// not rewrite it again. Assigning a list (the same one too) takes the
// marked blocks out again.
//
// Every other place the statement reads a restricted table (a further FROM
// entry, a JOIN, a sub-select anywhere, a UNION arm; see Ostrak.PacdaScope)
// reads it through "/*PAD-SUB*/(SELECT PAD_TB.* FROM <table> PAD_TB ...)"
// under its own alias, the sub-select holding the restriction the table
// would get as a main table; such a text comes back as it was written when
// a list is assigned.
//
// Under a list with filter values the open fails, and nothing runs, when the
// rewriting fails (the saved lines are put back), for a text that is not one
// SELECT statement (WITH, TABLE, VALUES, another command, a second
// statement), for what Ostrak.PacdaScope refuses, when the rows of a
// restricted main table of a UNION branch or of a sub-select in FROM come
// through it, and when relation filters lead back to a table whose
// sub-select is being built. Statements decided to need no rewriting are
// remembered in the list's SQLParsedList and open as written.

#include "data/USQuery.h"

#include <QString>
#include <QStringList>

#include <memory>

class TZSQLParser;

// The hook every filtering query shares.
std::shared_ptr<TSQueryOpenHook> PacdaOpenHook();
// Makes query a filtering query.
void UsePacdaFilter(SQuery& query);

// True when every pattern matches Text (without case); false for none.
bool SQLContieneTodos(const QString& Text, const QStringList& Patterns);
// Whether the profiles may restrict a table by its name: it holds a suite
// name ("\\b\\w{2}_\\w{5}\\b", ignoring case) and no general one
// ("\\bGN_\\w{5}\\b").
bool TablaRestringible(const QString& Name);
// Text without its marked blocks: from each outermost "/*PAD-...-IN*/" to
// the matching "/*PAD-...-FN*/" and one character after it, blank lines
// collapsed, trimmed.
QString QuitarMarcasPadTexto(const QString& Text);

// The steps of the hook, for a query with the hook.
void AplicarFiltrosPacda(SQuery& query);
void QuitarMarcasPad(SQuery& query);
// The qualified column of the parsed statement for ColumnName, or "".
QString CampoEnSentencia(SQuery& query, TZSQLParser& parser, const QString& ColumnName);
