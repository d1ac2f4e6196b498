/*
 * Exports the chosen fields of a dataset to a workbook file, with titles in row 1 and records from
 * row 2. ExportDataSet validates the request, settles the file name, then runs ConectarExcel,
 * ExportarTitulos, ExportarDataset and DesconectarExcel in that order. ExportarTitulos leaves one
 * plan per column in FColumns, and ExportarDataset follows those plans to fill blocks of rows that
 * WriteBlock puts in the sheet. The sheet limits depend on the version found in the registry, so
 * GetRegistryExcelVersion and InitRestrictions must run before any column or row is checked. A
 * failure along the way discards the workbook without saving it.
 */
#include "controls/scExcelExport.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <malloc.h>

#include <cmath>

#include "controls/ExportGuards.h"
#include "platform/core/Registry.h"
#include "platform/core/ShellApi.h"
#include "platform/core/SysUtils.h"
#include "platform/office/XlsxWorkbook.h"
#include "platform/ui/Dialogs.h"

namespace {

const QString kErrorPrefix = QStringLiteral("Se produjo un error durante la exportación: ");
constexpr int kBlockRows = 20;
constexpr int kMemoLimit = 30000;
constexpr int kNarrowWidth = 30;
constexpr int kExcelMaxWidth = 255;

struct TVersionKey {
    const char* key;
    int version;
};
// Ordered from newest to oldest, because GetRegistryExcelVersion stops at the first key that
// opens.
const TVersionKey kVersionKeys[] = {
    {"\\Software\\Microsoft\\Office\\16.0\\Excel", 16}, {"\\Software\\Microsoft\\Office\\15.0\\Excel", 15},
    {"\\Software\\Microsoft\\Office\\14.0\\Excel", 14}, {"\\Software\\Microsoft\\Office\\12.0\\Excel", 12},
    {"\\Software\\Microsoft\\Office\\11.0\\Excel", 11}, {"\\Software\\Microsoft\\Office\\10.0\\Excel", 10},
    {"\\Software\\Microsoft\\Office\\9.0\\Excel", 9},   {"\\Software\\Microsoft\\Office\\8.0\\Excel", 8},
};

bool IsTextType(TFieldType t)
{
    return t == ftString || t == ftMemo || t == ftWideString;
}

bool IsValueField(TFieldType t)
{
    switch (t) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
        case ftLongWord:
        case ftShortint:
        case ftSingle:
            return true;
        default:
            return false;
    }
}

// These types also satisfy IsValueField. ColumnFormat tests them first so that they get decimals
// instead of the plain "0" format.
bool IsDecimalType(TFieldType t)
{
    return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd || t == ftSingle;
}

QString DisplayFormatOf(const TField* field)
{
    // The display format belongs to two separate field classes. For other classes the result is
    // empty, which ColumnFormat reads as "no format of its own".
    if (auto* n = qobject_cast<const TNumericField*>(field))
        return n->DisplayFormat();
    if (auto* d = qobject_cast<const TDateTimeField*>(field))
        return d->DisplayFormat();
    return QString();
}

bool IsCurrencyField(const TField* field)
{
    // A field counts as money either by its type or because a float field carries the currency
    // flag.
    if (field->DataType() == ftCurrency)
        return true;
    auto* f = qobject_cast<const TFloatField*>(field);
    return f && f->Currency();
}

// The platform's data size of a field: what it keeps per record.
int FieldDataSize(const TField* field)
{
    // Only text has a size here: one more than Size, doubled for wide characters, so Size 20 gives
    // 21 or 42. The 0 for other types makes ExportarTitulos set no width for them.
    switch (field->DataType()) {
        case ftString:
        case ftFixedChar:
            return field->Size() + 1;
        case ftWideString:
        case ftFixedWideChar:
            return (field->Size() + 1) * 2;
        default:
            return 0;
    }
}

QString Zeros(int count)
{
    // A negative count gives an empty string; 2 gives "00".
    return QString(qMax(0, count), QLatin1Char('0'));
}

// Replaces every occurrence of what, ignoring case.
void ReplaceAll(QString& text, const QString& what, const QString& with,
                Qt::CaseSensitivity cs = Qt::CaseInsensitive)
{
    // QString::replace with an empty pattern would insert the new text between all characters, so
    // an empty one is skipped.
    if (!what.isEmpty())
        text.replace(what, with, cs);
}

}  // namespace

enum class TExcelCellKind { Text, Memo, Date, Time, Other };

// What one column needs for the whole export, worked out once in ExportarTitulos instead of per
// record. Field points into the dataset and is not owned, so the dataset's fields must outlive the
// export.
struct TscExcelExport::TColumnPlan {
    TField* Field = nullptr;
    TExcelCellKind Kind = TExcelCellKind::Other;
    QString Format;
};

// Recognises identification numbers by field name or by a label with or without the accent.
// ColumnFormat then treats a decimal field as a plain number, so without a display format it gets
// "0" rather than thousands separators and decimals.
bool IsIdentifierField(const TField* field)
{
    const QString name = field->FieldName().toUpper();
    if (name == u"COD_EMPL" || name == u"COD_RESP" || name == u"COD_FREP")
        return true;
    const QString label = field->DisplayLabel().toUpper();
    return label.contains(QStringLiteral("IDENTIFICACIÓN")) ||
           label.contains(QStringLiteral("IDENTIFICACION"));
}

void TrimWorkingSet()
{
    // Asks the C library to give free heap memory back to the system; memory still in use is
    // unaffected.
    malloc_trim(0);
}

TscExcelExport::TscExcelExport(TComponent* AOwner)
    : TComponent(AOwner), FCampos(std::make_unique<TStringList>())
{
}

TscExcelExport::~TscExcelExport() = default;

void TscExcelExport::SetCampos(const TStrings* campos)
{
    // A null list empties the selection, and ExportDataSet then refuses to run.
    if (campos)
        FCampos->Assign(*campos);
    else
        FCampos->Clear();
}

int TscExcelExport::GetRegistryExcelVersion()
{
    // 99 stands when no key opens, and InitRestrictions treats it like the newest versions.
    FIntExcelVersion = 99;
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    for (const TVersionKey& k : kVersionKeys) {
        if (reg.OpenKeyReadOnly(QString::fromLatin1(k.key))) {
            FIntExcelVersion = k.version;
            reg.CloseKey();
            break;
        }
    }
    return FIntExcelVersion;
}

void TscExcelExport::InitRestrictions()
{
    // Reads FIntExcelVersion, so the registry lookup comes first. Versions above 11 get 1048576
    // rows and 16384 columns; the older ones get 65536 and 256.
    if (FIntExcelVersion > 11)
        FRecExcelRestrictions = {1048576, 16384, 99999};
    else if (FIntExcelVersion == 9)
        FRecExcelRestrictions = {65536, 256, 99999};
    else
        FRecExcelRestrictions = {65536, 256, 910};
}

QString TscExcelExport::GetColumnCharacters(int column) const
{
    // ExportarTitulos relies on this exception to stop at the sheet's column limit, and ignores
    // the letters.
    if (column > FRecExcelRestrictions.MaxNumCols)
        throw EMaxColumnsReached(QStringLiteral("El número máximo de columnas (%1) ha sido alcanzado.")
                                     .arg(FRecExcelRestrictions.MaxNumCols));
    QString letters;
    // Column letters have no zero digit, hence the n - 1. For 28, 27 % 26 = 1 gives B and 27 / 26
    // = 1 remains; then 0 gives A in front: "AB". Zero or a negative column gives an empty string.
    for (int n = column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QString TscExcelExport::NumberFormatFor(const QString& format, const QString& callerSymbol)
{
    QString result = format;
    const QString regional = FormatSettings.CurrencyString;
    // A blank symbol from the caller means the regional one: it never wipes
    // the symbol out of a format.
    const QString symbol = callerSymbol.isEmpty() ? regional : callerSymbol;
    // A format that already has a "[$" tag is returned as it is, so the symbol is not tagged
    // twice.
    if (result.contains(QLatin1String("[$")) || symbol.isEmpty())
        return result;
    // The regional symbol gives way to the caller's first, because the pattern below searches for
    // the caller's symbol only.
    if (!regional.isEmpty() && result.contains(regional, Qt::CaseInsensitive) && regional != symbol)
        ReplaceAll(result, regional, symbol);
    QString escaped;
    // Builds a pattern that matches the symbol literally: "US$" becomes ['U']['S']\$, so that $ is
    // not read as the end of the text.
    for (QChar ch : symbol) {
        if (ch.isLetterOrNumber())
            escaped += QStringLiteral("['") + ch + QStringLiteral("']");
        else
            escaped += QLatin1Char('\\') + ch;
    }
    // Shared by all calls, so each distinct symbol is compiled only once.
    static QHash<QString, QRegularExpression> cache;
    auto it = cache.find(escaped);
    if (it == cache.end())
        it = cache.insert(escaped,
                          QRegularExpression(QStringLiteral("(") + escaped + QStringLiteral(")(\\s*\\#)(.*)"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption));
    // Tags the symbol only where a # follows, with or without blanks between. With "$", the format
    // "$ #,##0.00" becomes "[$$] #,##0.00". The last group takes the rest of the text, so there is
    // at most one replacement.
    result.replace(*it, QStringLiteral("[$\\1]\\2\\3"));
    return result;
}

QString TscExcelExport::GetDateTimeFormat(const QString& format) const
{
    QString text = format;
    bool ampm = false;
    // The marker is cut off before the letters are translated, since the "m" replacement would
    // otherwise alter it, and is added back at the end. Text after the marker is dropped too. The
    // longer spelling is tried first, and either one ends as " AM/PM".
    for (const QString& marker : {QStringLiteral("AM/PM"), QStringLiteral("AMPM")}) {
        const int at = text.indexOf(marker, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            text = Trim(text.left(at));
            ampm = true;
            break;
        }
    }
    const TExcelInternational& x = FInternational;
    ReplaceAll(text, QStringLiteral("h"), x.Hour);
    ReplaceAll(text, QStringLiteral("n"), x.Minute);
    ReplaceAll(text, QStringLiteral("s"), x.Second);
    // Separators are swapped after the time letters and before the date letters, from the regional
    // ones to those in FInternational.
    ReplaceAll(text, QString(FormatSettings.DateSeparator), x.DateSeparator, Qt::CaseSensitive);
    ReplaceAll(text, QString(FormatSettings.TimeSeparator), x.TimeSeparator, Qt::CaseSensitive);
    ReplaceAll(text, QStringLiteral("y"), x.Year);
    ReplaceAll(text, QStringLiteral("m"), x.Month);
    ReplaceAll(text, QStringLiteral("d"), x.Day);
    if (ampm)
        text += QStringLiteral(" AM/PM");
    return text;
}

QString TscExcelExport::ColumnFormat(TField* field) const
{
    const TFieldType t = field->DataType();
    const QString display = DisplayFormatOf(field);
    // Text gets "@" so that digits such as "00123" stay text and keep their leading zeros.
    if (IsTextType(t))
        return QStringLiteral("@");
    const bool identifier = IsIdentifierField(field);
    if (IsDecimalType(t) && !identifier) {
        // With two currency decimals the default is "#,##0.00". A currency field puts the regional
        // symbol in front and does not consult its own display format.
        const QString zeros = Zeros(FormatSettings.CurrencyDecimals);
        if (IsCurrencyField(field))
            return SetNumberSeparator(FormatSettings.CurrencyString + QStringLiteral(" #,##0.") + zeros);
        if (!display.isEmpty())
            return SetNumberSeparator(display);
        return SetNumberSeparator(QStringLiteral("#,##0.") + zeros);
    }
    if (IsValueField(t) || identifier)
        return display.isEmpty() ? QStringLiteral("0") : SetNumberSeparator(display);
    switch (t) {
        case ftDate:
            return GetDateTimeFormat(display.isEmpty() ? FormatSettings.ShortDateFormat : display);
        case ftTime:
            return GetDateTimeFormat(display.isEmpty() ? FormatSettings.ShortTimeFormat : display);
        case ftDateTime: {
            if (!display.isEmpty())
                return GetDateTimeFormat(display);
            // The record that is current during this call decides for the whole column. A value of
            // 45000.5 has a fraction and adds the time format; 45000.0 or null gives the date
            // alone.
            const bool hasTime = !field->IsNull() && std::fmod(field->AsDateTime(), 1.0) != 0.0;
            return GetDateTimeFormat(hasTime ? FormatSettings.ShortDateFormat + QLatin1Char(' ') +
                                                   FormatSettings.ShortTimeFormat
                                             : FormatSettings.ShortDateFormat);
        }
        default:
            return QString();
    }
}

bool TscExcelExport::AskFileName(QString& fileName)
{
    TSaveDialog dialog;
    dialog.SetFilter(QStringLiteral("Libro de Excel (*.xlsx)|*.xlsx"));
    dialog.SetDefaultExt(QStringLiteral("xlsx"));
    dialog.SetTitle(QStringLiteral("Guardar Como"));
    if (!dialog.Execute())
        return false;
    fileName = dialog.FileName();
    // "informe" becomes "informe.xlsx", while a name that already has a suffix, whatever it is,
    // stays as typed.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".xlsx");
    return true;
}

void TscExcelExport::ExportDataSet()
{
    // The null test lets the other overload report a missing dataset with its own message.
    ExportDataSet(FDataSet ? FDataSet->RecordCount() : 0, FormatSettings.CurrencyString);
}

void TscExcelExport::ExportDataSet(int pInTotRegi, const QString& pStCurrSymbol)
{
    FInTotalRegistros = pInTotRegi;
    FStCurrencySymbol = pStCurrSymbol;

    if (!FDataSet)
        throw Exception(QStringLiteral("Propiedad Dataset no ha sido asignada."));
    if (FCampos->Count() == 0)
        throw Exception(QStringLiteral("Los campos a Exportar no han sido asignados."));
    if (FDataSet->IsEmpty())
        throw Exception(QStringLiteral("La consulta no contiene registros para exportar."));
    for (int i = 0; i < FCampos->Count(); ++i) {
        const TField* field = FDataSet->FindField(FCampos->Strings(i));
        // Compares the exact class name, so a field of a derived class such as a memo passes. A
        // name that matches no field is passed over here and reaches FieldByName in
        // ExportarTitulos.
        if (field && Trim(field->ClassName()).toUpper() == u"TBLOBFIELD")
            throw Exception(
                QStringLiteral("La consulta tiene campos Binarios los cuales no pueden ser exportados a MS "
                               "Excel.\rValide por favor."));
    }

    // A workbook nobody can find is an export lost: ask where it goes.
    QString fileName = FFileName;
    // A cancelled dialog returns without an error and before the results are cleared, so
    // FSavedFileName and FRangesWritten still describe the previous export.
    if (Trim(fileName).isEmpty() && !AskFileName(fileName))
        return;

    FRangesWritten.clear();
    FSavedFileName.clear();
    FColumns.clear();

    // Frees the waiting form when an exception leaves the method. The normal path frees it earlier
    // and sets the pointer to null, so that it is not freed twice.
    struct TWaitFormHolder {
        TFrmEspera* form = nullptr;
        ~TWaitFormHolder()
        {
            if (form)
                form->Free();
        }
    } wait;
    wait.form = TForm::Create<TFrmEspera>(Owner());
    wait.form->Label1->SetCaption(QStringLiteral("Exportando a Excel, espere por favor."));
    wait.form->Show();
    FPump.RunNow();

    GetRegistryExcelVersion();
    InitRestrictions();

    try {
        ConectarExcel(fileName);
        ExportarTitulos();
        ExportarDataset();
        // Saving is the last step of the sequence, so an error in any earlier one writes no file
        // from here.
        DesconectarExcel();
    } catch (const EAbort&) {
        // EAbort is caught ahead of the general handler and rethrown as it came, so a deliberate
        // abort does not get the error prefix.
        FExcelWorkbook.reset();
        throw;
    } catch (const Exception& e) {
        FExcelWorkbook.reset();
        throw Exception(kErrorPrefix + e.Message());
    } catch (const std::exception& e) {
        FExcelWorkbook.reset();
        throw Exception(kErrorPrefix + QString::fromUtf8(e.what()));
    }
    gBoExcelInstalled = false;
    FColumns.clear();
    wait.form->Free();
    wait.form = nullptr;

    // The file is opened after it has been saved and the waiting form is gone.
    if (FShowExcelAfterExport && !FSavedFileName.isEmpty())
        ShellExecute(QStringLiteral("open"), FSavedFileName);
}

void TscExcelExport::ConectarExcel(const QString& fileName)
{
    FExcelWorkbook = std::make_unique<TXlsxWorkbook>(fileName);
    gBoExcelInstalled = true;
}

void TscExcelExport::ExportarTitulos()
{
    QString title = Trim(FWorkSheetTitle);
    if (title.isEmpty())
        title = QStringLiteral("Ostrak - ") + FDataSet->Name();
    FExcelWorksheet = FExcelWorkbook->AddSheet(title);
    // A written file never widens its columns as the spreadsheet program
    // does while values are typed: each column is fitted to its title and
    // its widest value as shown.
    FExcelWorkbook->SetAutoFit(FExcelWorksheet);

    for (int i = 0; i < FCampos->Count(); ++i) {
        const int column = i + 1;
        // Called only for its check: it throws when the column is beyond the sheet's limit, before
        // the title is written.
        GetColumnCharacters(column);
        TField* field = FDataSet->FieldByName(FCampos->Strings(i));
        FExcelWorkbook->SetCell(FExcelWorksheet, 1, column, field->DisplayName());

        TColumnPlan plan;
        plan.Field = field;
        plan.Format = ColumnFormat(field);
        // The kind selects how ExportarDataset converts each value. It is separate from the
        // format: an identifier stored as text is still trimmed as text.
        switch (field->DataType()) {
            case ftString:
            case ftWideString:
                plan.Kind = TExcelCellKind::Text;
                break;
            case ftMemo:
                plan.Kind = TExcelCellKind::Memo;
                break;
            case ftDate:
            case ftDateTime:
                plan.Kind = TExcelCellKind::Date;
                break;
            case ftTime:
                plan.Kind = TExcelCellKind::Time;
                break;
            default:
                plan.Kind = TExcelCellKind::Other;
                break;
        }
        FColumns.append(plan);

        const int size = FieldDataSize(field);
        // A string field of Size 40 measures 41 and gets width 41; one of Size 300 measures 301,
        // over the 255 limit, and gets 30. Sizes up to 30 are left to the automatic fit.
        if (size > kNarrowWidth)
            FExcelWorkbook->SetColumn(FExcelWorksheet, column, size <= kExcelMaxWidth ? size : kNarrowWidth);
        FPump.Pump();
    }
}

void TscExcelExport::WriteBlock(const QList<QVariantList>& block, int rows, int firstRow)
{
    const int lastRow = firstRow + rows - 1;
    // Records the block's range: five rows from row 22 with three columns give "A22:C26".
    FRangesWritten << QStringLiteral("A%1:%2%3")
                          .arg(firstRow)
                          .arg(GetColumnCharacters(int(FColumns.size())))
                          .arg(lastRow);
    // Each column's format covers the data rows the caller counted.
    const int lastFormatted = FInTotalRegistros + 1;
    static const QString none;
    for (int r = 0; r < rows; ++r) {
        const int row = firstRow + r;
        const QVariantList& values = block[r];
        // Rows beyond the caller's count are still written, only without a format. With a count of
        // 100, formats reach row 101, as row 1 holds the titles.
        for (int c = 0; c < values.size(); ++c)
            FExcelWorkbook->SetCell(FExcelWorksheet, row, c + 1, values[c],
                                    row <= lastFormatted ? FColumns[c].Format : none);
    }
    FPump.Pump();
}

void TscExcelExport::ExportarDataset()
{
    // Both objects last until the method ends, so the dataset's controls and scroll events stay
    // out of the loop and are handled on an exception as well.
    TControlsDisabled controls(FDataSet);
    TDataSetEventsAside aside(FDataSet, {TDataSetEventSlot::AfterScroll, TDataSetEventSlot::BeforeScroll});

    // The title row takes one of the sheet's rows.
    const int maxRecords = FRecExcelRestrictions.MaxNumRows - 1;
    // One block of rows, filled again for every 20 records.
    QList<QVariantList> block(kBlockRows, QVariantList(FColumns.size()));
    int filled = 0;
    int row = 2;
    int count = 0;
    FDataSet->First();
    while (!FDataSet->Eof()) {
        // Checked before the record is stored. Going past the limit throws, and ExportDataSet then
        // drops the workbook instead of saving a truncated one.
        if (++count > maxRecords)
            throw Exception(
                QStringLiteral("Se ha sobrepasado la cantidad de registros permitidos para la versión de "
                               "Excel."));
        QVariantList& values = block[filled];
        for (int c = 0; c < FColumns.size(); ++c) {
            const TColumnPlan& plan = FColumns[c];
            TField* f = plan.Field;
            if (f->IsNull()) {
                // The block's rows are reused, so a null must overwrite the cell or the value from
                // an earlier record would be written again.
                values[c] = QVariant();
                continue;
            }
            switch (plan.Kind) {
                case TExcelCellKind::Text:
                    values[c] = Trim(f->AsString());
                    break;
                case TExcelCellKind::Memo:
                    // The cut at 30000 comes before the trim, so blanks at the start of a memo
                    // count towards the limit.
                    values[c] = Trim(f->AsString().left(kMemoLimit));
                    break;
                case TExcelCellKind::Date:
                case TExcelCellKind::Other:
                    values[c] = f->Value();
                    break;
                case TExcelCellKind::Time:
                    // A time alone is the day's fraction.
                    values[c] = f->AsDateTime() - std::floor(f->AsDateTime());
                    break;
            }
        }
        // With 45 records, full blocks are written at rows 2 and 22, and the remaining 5 records
        // go out after the loop at row 42.
        if (++filled == kBlockRows) {
            WriteBlock(block, filled, row);
            row += kBlockRows;
            filled = 0;
        }
        FDataSet->Next();
        FPump.Pump();
    }
    // Passes the filled count rather than the block size, because the rows after it still hold
    // records already written.
    if (filled > 0)
        WriteBlock(block, filled, row);
    // Once, at the end: the workbook keeps every cell until it is saved, so
    // trimming every 10,000 records gave nothing back and cost half the
    // export's time in page faults.
    TrimWorkingSet();
}

void TscExcelExport::DesconectarExcel()
{
    FExcelWorkbook->Save();
    // Read after Save, so a failed save leaves the name empty, and before reset, which destroys
    // the workbook.
    FSavedFileName = FExcelWorkbook->FileName();
    FExcelWorkbook.reset();
}
