#pragma once
// The one clause scanner of the data layer and the forms: it reads SQL text
// the way the server does (quoted literals with doubled apostrophes, quoted
// names, "--" and "/* */" comments are opaque; parentheses nest) and gives
// what the query-by-example button, the group update and the group delete
// need of a master statement: where its own clause words stand, the items of
// its FROM part, its condition, and the text with an alias taken off as a
// qualifier. Words inside parentheses (a sub-select, a window's ORDER BY)
// and inside literals are never the statement's own.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace ClausulasSQL {

struct TPalabraSQL {
    QString Upper;  // the word upper-cased
    int Start = 0;
    int End = 0;  // one past its last character
    int Depth = 0;
};

struct TEscaneoSQL {
    bool Ok = true;                     // false: a quote or comment is not closed
    QList<TPalabraSQL> Palabras;        // every word outside literals and comments
    QList<QPair<int, int>> Comas;       // (position, depth) of every comma outside them
    QList<bool> Propio;                 // per character: outside literals, comments and parentheses
};

TEscaneoSQL Escanear(const QString& pStSql);

// Where the statement's own clause words stand; offsets, -1 when absent.
// Ok false for a text with an unclosed quote or comment.
struct TClausulasSQL {
    bool Ok = false;
    int From = -1;     // the first FROM
    int Where = -1;    // the first WHERE after it
    int FinFrom = -1;  // the first WHERE, GROUP BY or ORDER BY after it
    int Order = -1;    // the last ORDER BY
};
TClausulasSQL UbicarClausulas(const QString& pStSql);

// Per character, true where it is the statement's own text: outside
// parentheses, quotes and comments. A text with an unclosed quote counts
// whole.
QList<bool> FueraDeParentesis(const QString& pStSql);
// The text with everything inside parentheses, quotes and comments blanked.
QString TextoPropio(const QString& pStSql);

// The parts of a SELECT found at the top level.
struct TPartesSQL {
    bool TieneFrom = false;
    QString Tablas;     // the FROM list, trimmed
    QStringList Items;  // its items (split at top-level commas), trimmed
    QString Condicion;  // "WHERE ..." as written up to GROUP BY / ORDER BY, trimmed; empty without WHERE
    QString Orden;      // "ORDER BY ..." to the end, trimmed; empty without it
};
TPartesSQL Partes(const QString& pStSql);

// "BI_EMPLE E" -> "E"; "BI_EMPLE AS E" -> "E"; "BI_EMPLE" -> "".
QString AliasDe(const QString& pStItem);
// The first word of a FROM item (its table), upper-cased.
QString PrimeraPalabra(const QString& pStItem);

// Takes every qualifier "alias." off the text, at a name boundary and
// outside literals, quoted names and comments ('JOSE.%' stays); the rest
// keeps its case.
QString QuitarAlias(const QString& pStTexto, const QString& pStAlias);

// The text upper-cased outside its quoted literals.
QString MayusculasFueraDeLiterales(const QString& pStSql);

}  // namespace ClausulasSQL
