/*
 * Builds a workbook through libxlsxwriter and estimates how wide each column must be to show its
 * cells. SetCell picks the library call from the value's type and, on sheets with fitting on,
 * formats the value as the spreadsheet would show it and keeps the widest result per column. Save
 * turns those results into column widths, closes the library's workbook into the temporary file
 * and commits it over the target. The library workbook pointer doubles as the open flag: it
 * becomes null in Save, and sheet access is refused from then on.
 */
#include "platform/office/XlsxWorkbook.h"

#include "platform/core/DateUtils.h"
#include "platform/core/Variants.h"
#include "platform/office/SafeSave.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QLocale>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <cmath>

namespace {

// Serial 61 is 1900-03-01 in both calendars; before it Excel counts the
// 29 February 1900 that never was, so its serials run one short of ours.
constexpr double kFirstTrueSerial = 61.0;
constexpr double kFirstExcelDay = 2.0;  // 1900-01-01 as a TDateTime

// What SetColumn has asked for so far. The library call sets width and format together, so both
// are kept here to be sent again when only one of them changes or when Save fits the width.
struct ColumnState {
    double width = LXW_DEF_COL_WIDTH;
    bool widthSet = false;
    QString format;
};

struct Sheet {
    lxw_worksheet* ws = nullptr;
    QString name;
    QMap<int, ColumnState> columns;
    bool autoFit = false;
    QMap<int, double> fitted;  // by column, the widest cell measured
};

// One section of a number format code read for showing a value.
struct ShownFormat {
    enum Kind { General, Number, Date, Text } kind = General;
    QString prefix, suffix;  // literal text around the number
    int decimals = 0;        // placeholders after the point
    int decimalZeros = 0;    // of them, '0' (the others drop trailing zeros)
    int integerZeros = 0;    // '0' placeholders before the point
    bool grouping = false;
    bool percent = false;
    QString dateCode;  // the section itself, for dates
};

bool IsDateLetter(QChar c)
{
    const char16_t u = c.toLower().unicode();
    return u == 'y' || u == 'm' || u == 'd' || u == 'h' || u == 's';
}

// Works in two passes: the first cuts out the section before the first unquoted semicolon, the
// second sorts its characters into digit placeholders, date letters and literal text. For
// "#,##0.0#" it finds grouping, one integer zero, two decimals and one decimal zero. An empty code
// or "General" keeps the default kind.
ShownFormat ParseShownFormat(const QString& code)
{
    ShownFormat f;
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return f;
    // The first section: positive numbers (and all, when alone).
    QString section;
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        // The backslash is copied along with its character, so an escaped semicolon does not end
        // the section and the second pass still sees the escape.
        if (!quoted && c == QLatin1Char('\\') && i + 1 < code.size()) {
            section += c;
            section += code[++i];
            continue;
        }
        if (!quoted && c == QLatin1Char(';'))
            break;
        section += c;
    }
    bool placeholders = false, dates = false, afterPoint = false;
    QString literal;
    // Literals before the first placeholder go in front of the number and all later ones behind
    // it, so a quoted "$" ahead of 0.00 becomes the prefix and a quoted " USD" after it the
    // suffix.
    auto addLiteral = [&](const QString& text) {
        if (placeholders)
            f.suffix += text;
        else
            f.prefix += text;
    };
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('"')) {
            const int end = section.indexOf(QLatin1Char('"'), i + 1);
            addLiteral(section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1));
            // Without a closing quote the rest of the section is literal, and the index moves to
            // the end so that the loop stops.
            i = end < 0 ? section.size() : end;
        } else if (c == QLatin1Char('\\') && i + 1 < section.size()) {
            addLiteral(section.mid(++i, 1));
        } else if (c == QLatin1Char('[')) {
            const int end = section.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1);
            // Only a currency bracket shows text: "[$US$-409]" gives "US$", the part between the
            // first dollar sign and the hyphen. Other brackets, such as a colour, add nothing to
            // the width.
            if (inside.startsWith(QLatin1Char('$')))
                addLiteral(inside.mid(1).section(QLatin1Char('-'), 0, 0));
            i = end < 0 ? section.size() : end;
        } else if (c == QLatin1Char('_') && i + 1 < section.size()) {
            // An underscore leaves a gap as wide as the character after it; one space stands for
            // that gap here, and the character itself is skipped.
            addLiteral(QStringLiteral(" "));
            ++i;
        } else if (c == QLatin1Char('*') && i + 1 < section.size()) {
            // An asterisk repeats the next character to fill the cell. The fill adapts to the
            // column width, so it must not count towards it.
            ++i;
        } else if (c == QLatin1Char('@')) {
            f.kind = ShownFormat::Text;
            return f;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
            placeholders = true;
            if (afterPoint) {
                ++f.decimals;
                if (c == QLatin1Char('0'))
                    ++f.decimalZeros;
            } else if (c == QLatin1Char('0'))
                ++f.integerZeros;
        } else if (c == QLatin1Char('.') && !dates) {
            afterPoint = true;
        } else if (c == QLatin1Char(',') && placeholders && !afterPoint) {
            f.grouping = true;
        } else if (c == QLatin1Char('%')) {
            f.percent = true;
            // The percent sign is both a flag, which makes ShownNumber multiply by 100, and
            // literal text that appears in the result.
            addLiteral(QStringLiteral("%"));
        } else if (IsDateLetter(c) ||
                   section.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            dates = true;
        } else if (!dates) {
            addLiteral(QString(c));
        }
    }
    if (dates && !placeholders) {
        f.kind = ShownFormat::Date;
        // The whole section is kept, quotes and escapes included, because ShownDate reads it again
        // from the start. Prefix and suffix play no part for dates.
        f.dateCode = section;
    } else if (placeholders) {
        f.kind = ShownFormat::Number;
    }
    return f;
}

// Rounds the absolute value to text first and then edits the integer and fraction strings
// separately. The sign is put back last, ahead of the prefix, so padding and grouping handle
// digits only.
QString ShownNumber(double n, const ShownFormat& f)
{
    if (f.kind != ShownFormat::Number) {
        // General and text formats have no placeholders to follow, so up to ten significant digits
        // are shown: 0.1 + 0.2 gives "0.3".
        QString g = QString::number(n, 'g', 10);
        return g;
    }
    const double v = f.percent ? n * 100 : n;
    QString digits = QString::number(std::fabs(v), 'f', f.decimals);
    QString integer = digits.section(QLatin1Char('.'), 0, 0);
    QString fraction = f.decimals > 0 ? digits.section(QLatin1Char('.'), 1) : QString();
    // The fraction was made at full length, so zeros that only optional placeholders asked for
    // come off again. Under "0.0#", 2.5 starts as "2.50" and ends as "2.5", while 2 stops at
    // "2.0".
    while (fraction.size() > f.decimalZeros && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // Without a '0' before the point a zero integer part is not shown: 0.5 under "#.##" becomes
    // ".5".
    if (f.integerZeros == 0 && integer == QLatin1String("0"))
        integer.clear();
    while (integer.size() < f.integerZeros)
        integer.prepend(QLatin1Char('0'));
    // Runs from the right so that an inserted comma does not shift the positions still to come:
    // 1234567 gets commas at 4 and then at 1, giving "1,234,567".
    if (f.grouping)
        for (int at = int(integer.size()) - 3; at > 0; at -= 3)
            integer.insert(at, QLatin1Char(','));
    QString out = integer;
    if (f.decimals > 0)
        out += QLatin1Char('.') + fraction;  // "#.##" shows 5 as "5."
    // The sign depends on the rounded digits, not on the value alone: -0.001 under "0.00" shows
    // "0.00", without a minus.
    const bool negative = v < 0 && out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (negative ? QStringLiteral("-") : QString()) + f.prefix + out + f.suffix;
}

// Splits the code into tokens before it writes anything, because whether an m means month or
// minutes depends on the tokens on both sides, and AM/PM at the end changes how an earlier hour is
// shown.
QString ShownDate(const QDateTime& dt, const QString& code)
{
    struct Token {
        QChar letter;  // y m d h s, 'a' for AM/PM, 0 for literal text
        int count = 0;
        QString text;
    };
    QList<Token> tokens;
    bool twelveHours = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            tokens.append({QLatin1Char('a'), 1, QString()});
            twelveHours = true;
            // Skips four of the five characters of AM/PM; the loop's own step takes the fifth.
            i += 4;
        } else if (IsDateLetter(c)) {
            int j = i;
            // A run of the same letter, in either case, is one token, and its length later selects
            // the form: "d" gives 5, "dd" 05, "ddd" the short day name.
            while (j < code.size() && code[j].toLower() == c.toLower())
                ++j;
            tokens.append({c.toLower(), j - i, QString()});
            i = j - 1;
        } else if (c == QLatin1Char('"')) {
            const int end = code.indexOf(QLatin1Char('"'), i + 1);
            tokens.append({QChar(), 0, code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1)});
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char('\\') && i + 1 < code.size()) {
            tokens.append({QChar(), 0, code.mid(++i, 1)});
        } else if (c == QLatin1Char('[')) {
            const int end = code.indexOf(QLatin1Char(']'), i + 1);
            i = end < 0 ? code.size() : end;
        } else {
            tokens.append({QChar(), 0, QString(c)});
        }
    }
    const QLocale en = QLocale::c();
    const QDate d = dt.date();
    const QTime t = dt.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString out;
    for (int k = 0; k < tokens.size(); ++k) {
        const Token& tk = tokens[k];
        if (tk.letter.isNull()) {
            out += tk.text;
            continue;
        }
        // An m right after an hour or before seconds counts minutes.
        bool minutes = false;
        if (tk.letter == QLatin1Char('m')) {
            // Literal tokens such as ":" are stepped over, so only the nearest date or time letter
            // on each side counts. In "yyyy-mm-dd hh:mm:ss" the first mm lies between y and d and
            // is the month; the second follows h and is the minutes.
            for (int b = k - 1; b >= 0; --b)
                if (!tokens[b].letter.isNull()) {
                    minutes = tokens[b].letter == QLatin1Char('h');
                    break;
                }
            for (int a = k + 1; a < tokens.size() && !minutes; ++a)
                if (!tokens[a].letter.isNull()) {
                    minutes = tokens[a].letter == QLatin1Char('s');
                    break;
                }
        }
        switch (tk.letter.unicode()) {
            case 'y':
                out += tk.count >= 3 ? QString::number(d.year()) : two(d.year() % 100);
                break;
            case 'm':
                if (minutes)
                    out += tk.count >= 2 ? two(t.minute()) : QString::number(t.minute());
                else if (tk.count >= 5)
                    out += en.monthName(d.month(), QLocale::LongFormat).left(1);
                else if (tk.count == 4)
                    out += en.monthName(d.month(), QLocale::LongFormat);
                else if (tk.count == 3)
                    out += en.monthName(d.month(), QLocale::ShortFormat);
                else
                    out += tk.count == 2 ? two(d.month()) : QString::number(d.month());
                break;
            case 'd':
                if (tk.count >= 4)
                    out += en.dayName(d.dayOfWeek(), QLocale::LongFormat);
                else if (tk.count == 3)
                    out += en.dayName(d.dayOfWeek(), QLocale::ShortFormat);
                else
                    out += tk.count == 2 ? two(d.day()) : QString::number(d.day());
                break;
            case 'h': {
                int h = t.hour();
                // Hours 0 and 12 both show as 12, and 13 shows as 1.
                if (twelveHours)
                    h = h % 12 == 0 ? 12 : h % 12;
                out += tk.count >= 2 ? two(h) : QString::number(h);
                break;
            }
            case 's':
                out += tk.count >= 2 ? two(t.second()) : QString::number(t.second());
                break;
            case 'a':
                out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
                break;
            default:
                break;
        }
    }
    return out;
}

// Parses each code once per thread, since measuring asks for the same few codes cell after cell.
// The reference points into the hash, so don't keep it across a later call: inserting another code
// may move the entries.
const ShownFormat& CachedShownFormat(const QString& code)
{
    thread_local QHash<QString, ShownFormat> cache;
    auto it = cache.constFind(code);
    if (it == cache.constEnd())
        it = cache.insert(code, ParseShownFormat(code));
    return it.value();
}

// A cell with line feeds needs only the width of its longest line, counted in characters; among
// equal lines the first is returned.
QString LongestLine(const QString& text)
{
    if (!text.contains(QLatin1Char('\n')))
        return text;
    QString longest;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.size() > longest.size())
            longest = line;
    return longest;
}

QString CellRef(const Sheet& sheet, int row, int column)
{
    return QStringLiteral("sheet \"%1\", row %2, column %3").arg(sheet.name).arg(row).arg(column);
}

}  // namespace

// Days from 1900-01-01 up to 1900-02-28 lose one, later ones stay: 2 becomes 1, 60 becomes 59 and
// 61 remains 61. Valid results start at 1, so callers can test for a negative value to detect a
// date that has no serial.
double ExcelDateSerial(double dateTime)
{
    if (dateTime < kFirstExcelDay)
        return -1;
    return dateTime < kFirstTrueSerial ? dateTime - 1 : dateTime;
}

// Must follow the choices SetCell makes when it writes the same value, or the fitted width would
// belong to a different text. That is why dates too early for a serial are returned as ISO text
// whatever the format says.
QString ExcelShownText(const QVariant& value, const QString& numberFormat)
{
    if (VarIsEmpty(value) || VarIsNull(value))
        return QString();
    const ShownFormat& f = CachedShownFormat(numberFormat);
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case QMetaType::QDateTime:
        case QMetaType::QDate: {
            const TDateTime dt = VarToDateTime(value);
            const QDateTime qdt = DateTimeToQDateTime(dt);
            if (ExcelDateSerial(dt) < 0)
                return dt != std::floor(dt) ? qdt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                            : qdt.date().toString(Qt::ISODate);
            QString code = numberFormat;
            // A date under a format that is not a date format is measured in ISO form, with the
            // time added only when the value has a fraction of a day.
            if (f.kind != ShownFormat::Date)
                code = dt != std::floor(dt) ? QStringLiteral("yyyy-mm-dd hh:mm:ss")
                                            : QStringLiteral("yyyy-mm-dd");
            return ShownDate(qdt, code);
        }
        case QMetaType::QString:
            return LongestLine(value.toString());
        default:
            break;
    }
    bool number = false;
    const double n = value.toDouble(&number);
    // A byte array holding digits would convert to a double, so it is excluded by type and treated
    // as text.
    if (!number || value.typeId() == QMetaType::QByteArray)
        return LongestLine(VarToStr(value));
    if (f.kind == ShownFormat::Date) {
        // A serial under a date format: Excel's days back to ours.
        const double dt = n < kFirstTrueSerial ? n + 1 : n;
        return ShownDate(DateTimeToQDateTime(dt), f.dateCode);
    }
    return ShownNumber(n, f);
}

// Estimates by character class, without font metrics. "Total" in bold counts 1.25 for the capital
// and 4 for the rest, times 1.1 is 5.775, and with the padding 7.775. Bold scales the text but not
// the padding.
double ExcelWidthOf(const QString& shownText, bool bold)
{
    double width = 0;
    for (QChar c : shownText) {
        if (c.unicode() >= 0x1100 && (c.unicode() < 0x2000 || c.unicode() >= 0x2E80))
            width += 2;  // wide scripts
        else if (c.isUpper() || c == QLatin1Char('%') || c == QLatin1Char('@') || c == QLatin1Char('m') ||
                 c == QLatin1Char('w'))
            width += 1.25;
        else
            width += 1;
    }
    if (bold)
        width *= 1.1;
    return qMin(255.0, width + 2);
}

struct TXlsxWorkbook::Private {
    // Declared first, so the name is checked before anything else is set up. When this object
    // goes, also after a failed constructor, the member's destructor removes an uncommitted
    // temporary file.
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

    // Nearly every sheet operation comes through here, which gives it both the open check and the
    // range check. The reference points into the list, so it must not be kept across AddSheet,
    // which may move the elements.
    Sheet& SheetAt(int index)
    {
        CheckOpen();
        if (index < 0 || index >= sheets.size())
            throw EInOutError(QStringLiteral("The workbook has no sheet %1").arg(index));
        return sheets[index];
    }

    lxw_format* Format(const QString& code, bool bold)
    {
        // A null format tells the library to use its default, so plain cells create no format
        // object.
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
        // The workbook owns the format objects and frees them with itself, so the tables hold
        // plain pointers that are valid only while it is open.
        table.insert(code, f);
        return f;
    }

    // Callers pass the row and column as the user counts them, from 1, and row 0 when the error
    // concerns a whole column.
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
    // Reached with an open workbook only if Save did not get as far as closing it. Freeing
    // releases the memory without writing the file.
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
    // Returning here also leaves the fitted width alone. The sheet index has been checked by then,
    // so a wrong index raises even for an empty value.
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
            // Infinities and NaN have no numeric form in a worksheet, so they are refused before
            // the library is called.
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
                // The text drops the caller's number format, which was meant for a serial, but
                // keeps bold.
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
    // Raises before the measuring below, so a refused cell cannot widen its column.
    Private::Check(err, s, row, column);
    if (s.autoFit) {
        // A cell without a format of its own shows the column's.
        QString shownFormat = numberFormat;
        if (shownFormat.isEmpty()) {
            auto col = s.columns.constFind(column);
            if (col != s.columns.constEnd())
                shownFormat = col->format;
        }
        const double width = ExcelWidthOf(ExcelShownText(value, shownFormat), bold);
        double& widest = s.fitted[column];
        // The maximum only grows: overwriting a long text with a short one keeps the earlier
        // width.
        widest = qMax(widest, width);
    }
}

void TXlsxWorkbook::SetAutoFit(int sheet, bool on)
{
    d->SheetAt(sheet).autoFit = on;
}

double TXlsxWorkbook::ColumnWidth(int sheet, int column) const
{
    Sheet& s = d->SheetAt(sheet);
    const ColumnState state = s.columns.value(column);
    if (!s.autoFit || !s.fitted.contains(column))
        return state.width;
    const double fitted = s.fitted.value(column);
    // A width set by SetColumn acts as a minimum, and so does the default width when none was set.
    // With 20 set and 12.5 measured the result is 20; with 31 measured it is 31.
    return state.widthSet ? qMax(state.width, fitted) : qMax(fitted, double(LXW_DEF_COL_WIDTH));
}

void TXlsxWorkbook::SetTitleRow(int sheet, int row, const QStringList& titles)
{
    for (int i = 0; i < titles.size(); ++i)
        SetCell(sheet, row, i + 1, titles[i], QString(), true);
}

void TXlsxWorkbook::SetColumn(int sheet, int column, double width, const QString& numberFormat)
{
    Sheet& s = d->SheetAt(sheet);
    // Starts from the stored state, so a call with a negative width changes only the format, and
    // one with an empty format changes only the width.
    ColumnState state = s.columns.value(column);
    if (width >= 0) {
        state.width = width;
        state.widthSet = true;
    }
    if (!numberFormat.isEmpty())
        state.format = numberFormat;
    const lxw_col_t c = lxw_col_t(column - 1);
    const lxw_error err = worksheet_set_column(s.ws, c, c, state.width, d->Format(state.format, false));
    Private::Check(err, s, 0, column);
    // Stored only after the library accepted the column, so a refused call leaves the earlier
    // state in place.
    s.columns.insert(column, state);
}

void TXlsxWorkbook::Save()
{
    d->CheckOpen();
    // A workbook file needs at least one sheet, so an empty one gets a blank sheet.
    if (d->sheets.isEmpty())
        AddSheet(QStringLiteral("Sheet1"));
    for (int i = 0; i < d->sheets.size(); ++i) {
        Sheet& s = d->sheets[i];
        if (!s.autoFit)
            continue;
        for (auto it = s.fitted.constBegin(); it != s.fitted.constEnd(); ++it) {
            // Has to run while the workbook is open, since ColumnWidth goes through SheetAt. The
            // column's format is sent again with the width because the library call replaces both.
            const double width = ColumnWidth(i, it.key());
            const ColumnState state = s.columns.value(it.key());
            const lxw_col_t c = lxw_col_t(it.key() - 1);
            Private::Check(worksheet_set_column(s.ws, c, c, width, d->Format(state.format, false)), s, 0,
                           it.key());
        }
    }
    lxw_workbook* wb = d->wb;
    // Cleared before the close so that the destructor cannot free it a second time. It also means
    // that a failed save cannot be repeated on this object.
    d->wb = nullptr;  // workbook_close frees it whatever the outcome
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        d->target.Discard();
        throw EInOutError(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(lxw_strerror(err)), FileName()),
                          int(err));
    }
    // Comes after the close, because only then is the temporary file complete. If the rename
    // fails, Commit removes that file and raises.
    d->target.Commit();
}
