#include "platform/office/XlsxWorkbook.h"

#include "platform/core/DateUtils.h"
#include "platform/core/Variants.h"
#include "platform/office/SafeSave.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>

#include <xlsxwriter.h>

#include <cmath>

namespace {

// Serial 61 is 1900-03-01 in both calendars; before it Excel counts the
// 29 February 1900 that never was, so its serials run one short of ours.
constexpr double kFirstTrueSerial = 61.0;
constexpr double kFirstExcelDay = 2.0;  // 1900-01-01 as a TDateTime

struct ColumnState {
    double width = LXW_DEF_COL_WIDTH;
    QString format;
};

struct Sheet {
    lxw_worksheet* ws = nullptr;
    QString name;
    QMap<int, ColumnState> columns;
};

QString CellRef(const Sheet& sheet, int row, int column)
{
    return QStringLiteral("sheet \"%1\", row %2, column %3").arg(sheet.name).arg(row).arg(column);
}

}  // namespace

double ExcelDateSerial(double dateTime)
{
    if (dateTime < kFirstExcelDay)
        return -1;
    return dateTime < kFirstTrueSerial ? dateTime - 1 : dateTime;
}

struct TXlsxWorkbook::Private {
    TSafeSave target;
    lxw_workbook* wb = nullptr;
    QList<Sheet> sheets;
    // By format code, one table for plain cells and one for bold ones: the
    // code itself is the key, so a cell's lookup builds no string.
    QHash<QString, lxw_format*> formats;
    QHash<QString, lxw_format*> boldFormats;

    explicit Private(const QString& fileName) : target(fileName) {}

    void CheckOpen() const
    {
        if (!wb)
            throw EInOutError(QStringLiteral("The workbook \"%1\" is already saved").arg(target.FileName()));
    }

    Sheet& SheetAt(int index)
    {
        CheckOpen();
        if (index < 0 || index >= sheets.size())
            throw EInOutError(QStringLiteral("The workbook has no sheet %1").arg(index));
        return sheets[index];
    }

    lxw_format* Format(const QString& code, bool bold)
    {
        if (code.isEmpty() && !bold)
            return nullptr;
        QHash<QString, lxw_format*>& table = bold ? boldFormats : formats;
        auto it = table.constFind(code);
        if (it != table.constEnd())
            return it.value();
        lxw_format* f = workbook_add_format(wb);
        if (!code.isEmpty())
            format_set_num_format(f, code.toUtf8().constData());
        if (bold)
            format_set_bold(f);
        table.insert(code, f);
        return f;
    }

    static void Check(lxw_error err, const Sheet& sheet, int row, int column)
    {
        if (err != LXW_NO_ERROR)
            throw EInOutError(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(lxw_strerror(err)),
                                                            CellRef(sheet, row, column)),
                              int(err));
    }
};

TXlsxWorkbook::TXlsxWorkbook(const QString& fileName) : d(std::make_unique<Private>(fileName))
{
    d->wb = workbook_new(QFile::encodeName(d->target.TempPath()).constData());
    if (!d->wb)
        throw EInOutError(QStringLiteral("Cannot start the workbook \"%1\"").arg(fileName));
}

TXlsxWorkbook::~TXlsxWorkbook()
{
    if (d->wb)
        lxw_workbook_free(d->wb);
}

QString TXlsxWorkbook::FileName() const
{
    return d->target.FileName();
}

int TXlsxWorkbook::AddSheet(const QString& name)
{
    d->CheckOpen();
    const QByteArray utf8 = name.toUtf8();
    lxw_error err = name.isEmpty() ? LXW_ERROR_PARAMETER_VALIDATION
                                   : workbook_validate_sheet_name(d->wb, utf8.constData());
    // The library compares used names with case; Excel does not.
    for (const Sheet& s : d->sheets)
        if (err == LXW_NO_ERROR && s.name.compare(name, Qt::CaseInsensitive) == 0)
            err = LXW_ERROR_SHEETNAME_ALREADY_USED;
    if (err != LXW_NO_ERROR) {
        const QString why = name.isEmpty() ? QStringLiteral("a sheet name cannot be empty")
                                           : QString::fromUtf8(lxw_strerror(err));
        throw EInOutError(QStringLiteral("Invalid sheet name \"%1\": %2").arg(name, why), int(err));
    }
    lxw_worksheet* ws = workbook_add_worksheet(d->wb, utf8.constData());
    if (!ws)
        throw EInOutError(QStringLiteral("Cannot add the sheet \"%1\"").arg(name));
    d->sheets.append(Sheet{ws, name, {}});
    return int(d->sheets.size()) - 1;
}

int TXlsxWorkbook::SheetCount() const
{
    return int(d->sheets.size());
}

QString TXlsxWorkbook::SheetName(int sheet) const
{
    return d->SheetAt(sheet).name;
}

void TXlsxWorkbook::SetCell(int sheet, int row, int column, const QVariant& value,
                            const QString& numberFormat, bool bold)
{
    Sheet& s = d->SheetAt(sheet);
    if (VarIsEmpty(value) || VarIsNull(value))
        return;
    // Out-of-range indices wrap to huge unsigned values, which the library
    // refuses with its own message.
    const lxw_row_t r = lxw_row_t(row - 1);
    const lxw_col_t c = lxw_col_t(column - 1);
    lxw_error err = LXW_NO_ERROR;
    switch (value.typeId()) {
        case QMetaType::Bool:
            err = worksheet_write_boolean(s.ws, r, c, value.toBool(), d->Format(numberFormat, bold));
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Double:
        case QMetaType::Float: {
            const double n = value.toDouble();
            if (!std::isfinite(n))
                throw EInOutError(QStringLiteral("A cell cannot hold the number %1 (%2)")
                                      .arg(value.toString(), CellRef(s, row, column)));
            err = worksheet_write_number(s.ws, r, c, n, d->Format(numberFormat, bold));
            break;
        }
        case QMetaType::QDateTime:
        case QMetaType::QDate: {
            const TDateTime dt = VarToDateTime(value);
            const double serial = ExcelDateSerial(dt);
            const bool hasTime = dt != std::floor(dt);
            if (serial < 0) {
                const QDateTime qdt = value.toDateTime();
                const QString text = hasTime ? qdt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                             : qdt.date().toString(Qt::ISODate);
                err =
                    worksheet_write_string(s.ws, r, c, text.toUtf8().constData(), d->Format(QString(), bold));
                break;
            }
            QString fmt = numberFormat;
            if (fmt.isEmpty())
                fmt = hasTime ? QStringLiteral("yyyy-mm-dd hh:mm:ss") : QStringLiteral("yyyy-mm-dd");
            err = worksheet_write_number(s.ws, r, c, serial, d->Format(fmt, bold));
            break;
        }
        case QMetaType::QByteArray:
            throw EInOutError(
                QStringLiteral("Binary data cannot be written to a cell (%1)").arg(CellRef(s, row, column)));
        default:
            err = worksheet_write_string(s.ws, r, c, VarToStr(value).toUtf8().constData(),
                                         d->Format(numberFormat, bold));
            break;
    }
    Private::Check(err, s, row, column);
}

void TXlsxWorkbook::SetTitleRow(int sheet, int row, const QStringList& titles)
{
    for (int i = 0; i < titles.size(); ++i)
        SetCell(sheet, row, i + 1, titles[i], QString(), true);
}

void TXlsxWorkbook::SetColumn(int sheet, int column, double width, const QString& numberFormat)
{
    Sheet& s = d->SheetAt(sheet);
    ColumnState state = s.columns.value(column);
    if (width >= 0)
        state.width = width;
    if (!numberFormat.isEmpty())
        state.format = numberFormat;
    const lxw_col_t c = lxw_col_t(column - 1);
    const lxw_error err = worksheet_set_column(s.ws, c, c, state.width, d->Format(state.format, false));
    Private::Check(err, s, 0, column);
    s.columns.insert(column, state);
}

void TXlsxWorkbook::Save()
{
    d->CheckOpen();
    if (d->sheets.isEmpty())
        AddSheet(QStringLiteral("Sheet1"));
    lxw_workbook* wb = d->wb;
    d->wb = nullptr;  // workbook_close frees it whatever the outcome
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        d->target.Discard();
        throw EInOutError(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(lxw_strerror(err)), FileName()),
                          int(err));
    }
    d->target.Commit();
}
