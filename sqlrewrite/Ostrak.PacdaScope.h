#pragma once
// Where a statement reads which tables, as PostgreSQL itself reads the text.
//
// The filtering query (Ostrak.PacdaQuery) rewrites a statement's main table
// with the statement parser; every other place the statement can read rows
// from is found here, on the text that is finally run, with a scanner of
// its own that follows PostgreSQL's lexical rules (nested block comments,
// escape strings, dollar quotes, quoted names with doubled quotes), so that
// no text the statement parser takes for a literal or a comment hides a
// table from this scan.
//
// TZPacdaScope::Scan lists every table the text names in a place that
// reads rows (after FROM, JOIN, a comma of a FROM list, ONLY, a parenthesis
// that opens a FROM entry, and TABLE), at any depth: sub-selects in the
// select list, in conditions, in ORDER BY, HAVING, CASE, IN, EXISTS,
// LATERAL, UNION arms. Text between "/*PAD-...-IN*/" and "/*PAD-...-FN*/"
// is the rewriting's own and is passed over. It also reports what no
// rewriting can make safe (Refusal), among them:
// - a text that is not one SELECT statement (WITH, TABLE, VALUES, any other
//   command, a second statement after a semicolon);
// - a name written with Unicode escapes (U&"..."), a block comment that
//   nests another, both of which would let the text name a table the
//   statement parser does not see;
// - a function call in FROM other than a few built-ins that read no table,
//   and the built-ins that run SQL given as text (query_to_xml, ts_stat ...);
// - the statistics views that show column values (pg_stats ...).
//
// Restricted(key) says whether a table (its name in key form) is one the
// profiles restrict; a restricted name met outside a place that reads rows
// is refused, unless it qualifies a column ("T.COL").

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct TZPacdaTableUse {
    int Start = 0;    // first character of the entry's name (ONLY included)
    int End = 0;      // one past its last character
    QString Key;      // the table's own name in key form
    QString Written;  // the name's last part as written (quotes kept)
    bool HasAlias = false;
    bool TopLevel = false;  // in the FROM list of the outermost statement
    int Order = 0;          // 0 for the first table of that FROM list
};

struct TZPacdaScopeResult {
    QString Refusal;  // why the text can not be run under profiles; "" when it can
    std::vector<TZPacdaTableUse> Uses;  // restricted tables read, in text order
};

class TZPacdaScope {
public:
    // Text with the "/*PAD...*/" comments written into it taken out and a
    // last semicolon dropped, both as PostgreSQL reads the text.
    static QString WithoutMarks(const QString& Text);
    // Whether a name in key form is a suite table the profiles may
    // restrict: two letters, "_", five more, not a general ("GN_") table.
    static bool SuiteTable(const QString& key);
    static TZPacdaScopeResult Scan(const QString& Text, const std::function<bool(const QString&)>& Restricted);
};
