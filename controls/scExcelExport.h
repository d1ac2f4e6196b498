#pragma once
// TscExcelExport: writes chosen fields of any dataset into an Excel workbook
// (.xlsx, through TXlsxWorkbook), showing the wait form while it works.
//
// Set Dataset and Campos (field names in column order), optionally FileName
// and WorkSheetTitle, then call ExportDataSet. The checks come first and in
// this order, each raising its own message before anything is shown or
// written: no dataset, no fields, no records, a chosen field of class
// TBlobField. With FileName blank, the save dialog ("Libro de Excel
// (*.xlsx)|*.xlsx", extension "xlsx", title "Guardar Como") asks for the
// file; cancelling it ends the export with nothing written and nothing shown.
//
// Layout of the sheet: its name is the trimmed WorkSheetTitle, else
// "Ostrak - " and the dataset's name; titles (display labels) in row 1; data
// from row 2, read record by record into blocks of 20 rows, each block going
// to the sheet in one range write ("A2:F21", "A22:F26" ...; RangesWritten
// lists them). Cells are typed: numbers, dates as date values with the
// column's date format, trimmed texts (memos cut at 30,000 characters), no
// cell for Null. Each column's number format covers its data rows 2 to
// record count + 1. Every column is as wide as its title and its widest
// value as the spreadsheet shows them ("dd/mm/yyyy hh:mm", "[$$] #,##0.00"
// ...; at most 255); a column whose field's data size exceeds 30 is at least
// that wide (30 when beyond Excel's 255).
//
// Number formats are Excel's invariant codes: "." and "," keep their
// meaning whatever the regional separators; a leading currency symbol goes
// into Excel's bracket notation ("[$€] #,##0.00"). Date formats of the
// platform ("dd/mm/yyyy hh:nn") become Excel's ("dd/mm/yyyy hh:mm").
//
// Version and limits come from the current user's registry (the first of
// "\Software\Microsoft\Office\<v>\Excel" that exists, 16.0 down to 8.0;
// none gives 99). A record that would fall beyond the sheet's last row raises
// "Se ha sobrepasado la cantidad de registros permitidos para la versión de
// Excel."; a column beyond the last raises EMaxColumnsReached.
//
// Any error after the checks reaches the caller as "Se produjo un error
// durante la exportación: " + its message, and no file is written: a file is
// saved only when the whole export went through. The dataset's AfterScroll
// and BeforeScroll handlers are set aside for the export and always put back;
// its controls are disabled meanwhile; freed memory goes back to the system
// once the data is written. With ShowExcelAfterExport the saved file is then
// opened through the shell.

#include <QString>
#include <QStringList>

#include <memory>

#include "platform/core/Classes.h"
#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"
#include "controls/UGnEspera.h"
#include "platform/db/DB.h"

class TXlsxWorkbook;

OSTRAK_EXCEPTION(EMaxColumnsReached, Exception);

struct RecRestriccionesExcel {
    int MaxNumRows = 0;
    int MaxNumCols = 0;
    int MaxStringLength = 0;
};

// The codes a workbook file uses for date and time formats and their
// separators; Excel's International property reports them for the locale,
// and in an .xlsx file they are always these.
struct TExcelInternational {
    QString Hour = QStringLiteral("h");
    QString Minute = QStringLiteral("m");
    QString Second = QStringLiteral("s");
    QString Year = QStringLiteral("y");
    QString Month = QStringLiteral("m");
    QString Day = QStringLiteral("d");
    QString DateSeparator = QStringLiteral("/");
    QString TimeSeparator = QStringLiteral(":");
};

class TscExcelExport : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString WorkSheetTitle READ WorkSheetTitle WRITE SetWorkSheetTitle)
    Q_PROPERTY(bool ShowExcelAfterExport READ ShowExcelAfterExport WRITE SetShowExcelAfterExport)
    Q_PROPERTY(bool ExcelVisible READ ExcelVisible WRITE SetMostrarExcel)
public:
    explicit TscExcelExport(TComponent* AOwner = nullptr);
    ~TscExcelExport() override;

    TStrings* Campos() const { return FCampos.get(); }
    // Copies the list's contents.
    void SetCampos(const TStrings* campos);
    TDataSet* Dataset() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet) { FDataSet = dataSet; }
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& fileName) { FFileName = fileName; }
    QString WorkSheetTitle() const { return FWorkSheetTitle; }
    void SetWorkSheetTitle(const QString& title) { FWorkSheetTitle = title; }
    bool ShowExcelAfterExport() const { return FShowExcelAfterExport; }
    void SetShowExcelAfterExport(bool show) { FShowExcelAfterExport = show; }
    // Kept for callers; a file written directly has no window to show.
    bool ExcelVisible() const { return FMostrarExcel; }
    void SetMostrarExcel(bool visible) { FMostrarExcel = visible; }

    void ExportDataSet(int pInTotRegi, const QString& pStCurrSymbol);
    // With the dataset's record count and the regional currency symbol.
    void ExportDataSet();

    // Version and limits as read by the last export (or by the calls below).
    int GetRegistryExcelVersion();
    void InitRestrictions();
    int ExcelVersion() const { return FIntExcelVersion; }
    const RecRestriccionesExcel& Restrictions() const { return FRecExcelRestrictions; }

    // 1 = "A", 26 = "Z", 27 = "AA"; beyond MaxNumCols raises EMaxColumnsReached.
    QString GetColumnCharacters(int column) const;
    // The currency bracket rewrite of a number format (see above), with the
    // currency symbol of the running export.
    QString SetNumberSeparator(const QString& format) const
    {
        return NumberFormatFor(format, FStCurrencySymbol);
    }
    // The same with the caller's symbol given (blank: the regional one).
    static QString NumberFormatFor(const QString& format, const QString& callerSymbol);
    // A platform date format as a workbook date format.
    QString GetDateTimeFormat(const QString& format) const;

    // The ranges the last export wrote, one per block ("A2:C21").
    const QStringList& RangesWritten() const { return FRangesWritten; }
    // The file the last export saved (empty when it saved none).
    QString SavedFileName() const { return FSavedFileName; }

private:
    struct TColumnPlan;
    bool AskFileName(QString& fileName);
    void ConectarExcel(const QString& fileName);
    void ExportarTitulos();
    void ExportarDataset();
    void DesconectarExcel();
    QString ColumnFormat(TField* field) const;
    void WriteBlock(const QList<QVariantList>& block, int rows, int firstRow);

    std::unique_ptr<TStringList> FCampos;
    TDataSet* FDataSet = nullptr;
    bool FMostrarExcel = false;
    std::unique_ptr<TXlsxWorkbook> FExcelWorkbook;
    int FExcelWorksheet = -1;
    int FIntExcelVersion = 0;
    RecRestriccionesExcel FRecExcelRestrictions;
    bool gBoExcelInstalled = false;
    QString FFileName;
    QString FWorkSheetTitle;
    bool FShowExcelAfterExport = true;
    int FInTotalRegistros = 0;
    QString FStCurrencySymbol;
    TExcelInternational FInternational;
    QList<TColumnPlan> FColumns;
    QStringList FRangesWritten;
    QString FSavedFileName;
    TWaitPump FPump;
};

// An identifier field: named COD_EMPL, COD_RESP or COD_FREP, or labelled
// with "IDENTIFICACIÓN"/"IDENTIFICACION" (without case).
bool IsIdentifierField(const TField* field);
