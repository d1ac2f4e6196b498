#pragma once
// TQbeTexto: the SQL text that query by example builds from what the user
// typed. The dialog TZQBE copies its condition grid, its sort list, its date
// placeholder, its table qualifier and its contract filter into one of these
// and calls AsignarSQL (the WHERE and ORDER BY tail of the screen's
// statement) or ConfigurarSQL (the contract join of a whole statement).
//
// Because the text is spliced into SQL that runs on the server, every typed
// condition is screened first, and a condition that fails produces nothing
// (no connector either, no message):
//  - the forbidden words SELECT, INSERT, DELETE, UPDATE, CREATE, ALTER,
//    MODIFY, DROP and GRANT anywhere in the upper-cased text, inside words
//    too ("updated" is dropped), and "order by" with any blanks between;
//  - TRUNCATE, EXEC, EXECUTE, MERGE and CALL as words of their own (not
//    touching a letter or "_"), so that CALLE or EMERGENCIA stay usable;
//  - ";", "--" or "/*" outside closed quoted text ('…' literals, "…" and,
//    as SQL Server reads them, […] identifiers; a mark is dropped unless both
//    readings see it quoted);
//  - any "\": what it means inside a quoted text depends on the session's
//    settings, so no text holding one reaches the statement, quoted or not;
//  - text that goes into the statement as written (operators, IS NULL,
//    expr(…), non-text fields) is read with the SQL tokenizer and must be a
//    condition made only of literals (numbers, quoted texts, DATE/TIME/
//    TIMESTAMP '…'), the screen's own columns (qualified or not),
//    comparison and arithmetic operators, AND, OR, NOT, IN, LIKE, BETWEEN,
//    IS, NULL, TRUE, FALSE, commas, parentheses that open no sub-query, and
//    calls of UPPER, LOWER, TRIM, SUBSTRING, COALESCE, ABS, ROUND, EXTRACT
//    and DATE_PART (TextoAdmitido). So it reads no other table, calls no
//    other function (no setval, set_config, pg_sleep), closes every quote
//    and stays inside its own parentheses. An expr(…) text that is not one
//    parenthesised group is wrapped in parentheses so that it cannot loosen
//    the company filter ANDed before it.
// Values that the builder quotes itself go in as literals with every
// apostrophe doubled (O'BRIEN gives 'O''BRIEN').
//
// Conditions, for row text t (T = t trimmed), field F (the row's field name,
// prefixed with the table qualifier unless it already holds "."):
//   expr(…) anywhere, any type   the text with "expr" removed
//   text or memo holding NULL     (UPPER(F) t) / (F t)
//   memo starting "IN "           nothing
//   memo                          (F like 'T')
//   text starting in<blank or (>, = or <>   (F t)
//   text that reads as a number  (F = 't')
//   other text                   (UPPER(F) like UPPER('t'))
//   date starting with a digit   (F = 'T')
//   other type, digit first      (F=T)
//   other type, anything else    (F T)
// Rows that produce nothing: empty or forbidden text, the date placeholder,
// an unfinished date (Y, M or D next to the format settings' date
// separator) in a date row, and two adjacent apostrophes in a text row
// without EXPR. Every typed text, forbidden ones too, is stored back in its
// field entry first.
//
// The date separator and the number format are read from FormatSettings at
// call time.

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

#include "data/Gn_globa.h"

// One row of the condition grid: the columns "EXPRESION QBE", "TIPO" and
// "CAMPO".
struct TQbeFila {
    QString Expresion;
    QString Tipo;
    QString Campo;
};

class TQbeTexto {
public:
    // Row r (from 1) of the grid is Filas[r - 1]; rows missing here read as
    // empty.
    QList<TQbeFila> Filas;
    // Sort list items: a field name followed by " - ASC" or " - DESC".
    QStringList Orden;
    // The date placeholder an empty date row shows (FStFormatoSesion).
    QString FormatoSesion;
    // Table qualifier (gStTabla): empty, or the main table's alias or name,
    // usually followed by ".".
    QString Tabla;
    // The screen's own columns (the dataset's field names, qualified or
    // not). With the grid's field names they are the only names typed text
    // may use.
    QStringList Columnas;

    // Contract filter of ConfigurarSQL: the flag, the 20 values in the order
    // cod_carg, cod_ccos, cod_cenp, cod_area, cod_gpro, cod_tnom, tip_cont,
    // tip_sala, for_pago, cod_arbo, ide_arbo, cod_niv1 … cod_niv7, rmt_nive,
    // fec_ingr, and the status letters.
    bool FiltroAdicionalContr = false;
    std::array<QString, 20> ValoresContrato;
    QString ValorIndicador;

    // SQL := conditions of rows 1 … CantCampos, then the sort text. Each
    // condition is preceded by " and ", except the first one when clauswhere
    // is 1, which gets " where " and a blank. Row r's text goes into
    // nombres1[r - 1].lStValoCampo when that entry exists.
    void AsignarSQL(TListaCampos& nombres1, std::int16_t clauswhere, QString& SQL, int CantCampos) const;

    // Adds the contract join to statement S (its FROM part and WHERE part
    // only are kept) when the contract filter is on and holds a value;
    // otherwise S is left as it is. Filter values go in as quoted literals.
    void ConfigurarSQL(QString& S) const;

    // The condition one row produces, without connector; empty for none.
    QString Condicion(const TQbeFila& Fila) const;
    // " order by " and the sort terms; empty when no item gives a term.
    QString TextoOrden() const;
    // The qualifier put before unqualified field names.
    QString Prefijo() const;

    // A date row's text still holds a date letter (Y, M, D, any case)
    // directly before or after the date separator.
    static bool FechaIncompleta(const QString& Texto);
    // The text is dropped for a forbidden word, "order by" or a statement
    // mark outside quotes.
    static bool TextoProhibido(const QString& Texto);
    // Text placed into the statement as written stays inside its own
    // parentheses and quotes.
    static bool TextoLiteralSeguro(const QString& Texto);
    // Text placed into the statement as written reads as a condition over
    // literals and these columns only (the grammar above). A name qualified
    // as X.Y counts when Y is one of the columns; the names are compared
    // without case.
    static bool TextoAdmitido(const QString& Texto, const QStringList& Columnas);
    // x between apostrophes, each apostrophe inside doubled.
    static QString Citar(const QString& Texto);
};
