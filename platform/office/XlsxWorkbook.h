#pragma once
// TXlsxWorkbook: an Excel workbook (.xlsx) written with libxlsxwriter. It
// stands in for the spreadsheet automation of the exports: the caller adds
// sheets, writes cells by row and column and saves once.
//
// Rows and columns count from 1, as the spreadsheet shows them (row 1,
// column 1 is A1). A cell takes the kind of its value:
//   - numbers (any integer or floating-point QVariant) become number cells;
//   - text becomes a text cell, booleans a boolean cell;
//   - a QDateTime or QDate becomes a real Excel date: the date's serial
//     number with a date number format (the one given, else "yyyy-mm-dd" or
//     "yyyy-mm-dd hh:mm:ss" when there is a time part); a date before
//     1900-01-01, which Excel cannot hold, is written as ISO text;
//   - Null and Empty write no cell at all.
// A number format is Excel's own format code and is written exactly as
// given: its "." and "," keep their invariant meaning whatever
// FormatSettings says, so a sheet reads the same in every locale.
//
// Save writes a temporary file in the target folder and renames it over the
// target only when the library finished, so a failure never leaves a
// half-written file nor destroys an earlier one (see SafeSave.h for the name
// rules). A Windows path goes through the path mapper; a plain path is used
// as given. Errors of the library (unwritable folder, a row or column beyond
// the sheet's limits of 1,048,576 rows and 16,384 columns, a text over 32,767
// characters) raise EInOutError carrying the library's text; a refused cell
// is not written and the workbook stays usable. A sheet name Excel refuses
// (empty, over 31 characters, one of []:*?/\, an apostrophe at either end,
// or already used) raises EInOutError naming it. A workbook destroyed
// without Save writes nothing.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include "platform/core/Exceptions.h"

class TXlsxWorkbook {
public:
    explicit TXlsxWorkbook(const QString& fileName);
    ~TXlsxWorkbook();
    TXlsxWorkbook(const TXlsxWorkbook&) = delete;
    TXlsxWorkbook& operator=(const TXlsxWorkbook&) = delete;

    QString FileName() const;

    // Adds a sheet at the end; returns its index (0 for the first).
    int AddSheet(const QString& name);
    int SheetCount() const;
    QString SheetName(int sheet) const;

    // Writes one cell (see above). An empty format means the default one for
    // the value's kind (none for numbers and text).
    void SetCell(int sheet, int row, int column, const QVariant& value,
                 const QString& numberFormat = QString(), bool bold = false);
    // The titles in bold, from column 1 on.
    void SetTitleRow(int sheet, int row, const QStringList& titles);
    // Width in characters of the default font; a negative width keeps the
    // default width. The format applies to the column's cells that have none.
    void SetColumn(int sheet, int column, double width, const QString& numberFormat = QString());

    // Measures the sheet's cells from now on and fits its columns on Save.
    void SetAutoFit(int sheet, bool on = true);
    // The width Save will give the column (its own when not fitted).
    double ColumnWidth(int sheet, int column) const;

    // Writes the file and closes the workbook; no call but FileName is
    // accepted afterwards.
    void Save();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The text a cell shows for the value under an Excel format code (empty for
// General): numbers with the format's decimals, thousands groups, percent
// and literal text (a "[$US$]" currency symbol, quoted text, escaped
// characters); dates and times by their codes (month and day names in
// English); text as it is. Used to measure columns.
QString ExcelShownText(const QVariant& value, const QString& numberFormat);
// The column width, in the spreadsheet's character units, that shows the
// text without "###" or spilling (two characters of padding, 255 at most).
double ExcelWidthOf(const QString& shownText, bool bold = false);

// Excel's serial number of a date-time value (days since 1899-12-30 with
// Excel's phantom 29 February 1900 counted), or -1 before 1900-01-01.
double ExcelDateSerial(double dateTime);
