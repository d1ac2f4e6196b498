/*
 * Draws prepared report pages and writes them as PNG, PDF or DOCX. Page coordinates are in units
 * of 1/96 inch, and frxPaintPage draws them onto whatever painter it gets, so screen, image and
 * PDF share one drawing routine. The DOCX export does not paint: it groups the memos into rows and
 * turns these into paragraphs and tables. Each export first checks that prepared pages exist and
 * resolves its name with TargetName. PNG and PDF are written to a temporary path and committed
 * only once complete.
 */
#include "platform/office/frxExport.h"

#include "platform/core/WinPaths.h"
#include "platform/office/DocxDocument.h"
#include "platform/office/SafeSave.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kUnitsPerInch = 96.0;

QFont MemoFont(const TfrxPreparedObject& o)
{
    QFont f(o.FontName);
    // Qt accepts only point sizes above zero, so a memo without a usable size is drawn at 10
    // points.
    f.setPointSizeF(o.FontSize > 0 ? o.FontSize : 10);
    f.setBold(o.FontStyle & fsBold);
    f.setItalic(o.FontStyle & fsItalic);
    f.setUnderline(o.FontStyle & fsUnderline);
    return f;
}

int Flags(const TfrxPreparedObject& o)
{
    int f = Qt::TextWordWrap;
    switch (o.HAlign) {
        case TfrxHAlign::haLeft:
            f |= Qt::AlignLeft;
            break;
        case TfrxHAlign::haRight:
            f |= Qt::AlignRight;
            break;
        case TfrxHAlign::haCenter:
            f |= Qt::AlignHCenter;
            break;
        case TfrxHAlign::haBlock:
            f |= Qt::AlignJustify;
            break;
    }
    switch (o.VAlign) {
        case TfrxVAlign::vaTop:
            f |= Qt::AlignTop;
            break;
        case TfrxVAlign::vaBottom:
            f |= Qt::AlignBottom;
            break;
        case TfrxVAlign::vaCenter:
            f |= Qt::AlignVCenter;
            break;
    }
    return f;
}

// The memos of a page by band row, top to bottom: memos whose tops lie
// within half a unit of each other stand in one row, left to right, as
// long as they do not overlap (an overlapping one starts a row of its own).
QList<QList<TfrxPreparedObject>> frxBandRows(const TfrxPreparedPage& page)
{
    QList<TfrxPreparedObject> objects;
    for (const TfrxPreparedObject& o : page.Objects)
        if (!o.IsPicture)
            objects.append(o);
    // The order compares exact tops, since a tolerance here would not give std::stable_sort a
    // consistent ordering; the half unit comes in only when rows are formed.
    std::stable_sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) {
        return a.Rect.top() != b.Rect.top() ? a.Rect.top() < b.Rect.top() : a.Rect.left() < b.Rect.left();
    });
    QList<QList<TfrxPreparedObject>> rows;
    for (const TfrxPreparedObject& o : objects) {
        if (!rows.isEmpty()) {
            QList<TfrxPreparedObject>& last = rows.last();
            // Tops are measured against the first memo of the row, so small differences cannot add
            // up: tops 10, 10.3 and 10.6 give a row of two and a new row for 10.6. The left edge
            // may reach 0.5 into the previous memo: after a right edge of 100, a left of 99.6
            // still joins.
            if (std::abs(last.first().Rect.top() - o.Rect.top()) < 0.5 &&
                o.Rect.left() >= last.last().Rect.right() - 0.5) {
                last.append(o);
                continue;
            }
        }
        rows.append({o});
    }
    return rows;
}

TDocxParagraph frxDocxParagraph(const TfrxPreparedObject& o, const QString& text)
{
    TDocxParagraph p;
    p.Text = text;
    p.Bold = o.FontStyle & fsBold;
    p.Italic = o.FontStyle & fsItalic;
    p.Underline = o.FontStyle & fsUnderline;
    p.FontName = o.FontName;
    p.FontSize = o.FontSize;
    p.Alignment = o.HAlign == TfrxHAlign::haCenter  ? TDocxAlignment::Center
                  : o.HAlign == TfrxHAlign::haRight ? TDocxAlignment::Right
                  : o.HAlign == TfrxHAlign::haBlock ? TDocxAlignment::Justify
                                                    : TDocxAlignment::Left;
    return p;
}

void CheckPages(const TfrxReport& report)
{
    if (report.PreparedPages().isEmpty())
        throw EfrxError(QStringLiteral("The report has no prepared pages to export"));
}

}  // namespace

QPaintDevice* frxPaintDevice()
{
    // One pixel is enough, as only the resolution matters: 96 / 0.0254 rounds to 3780 dots per
    // metre, the same value frxRenderPage uses while drawing, so fonts come out at the same size.
    // The device is shared and stays owned by this function.
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(int(kUnitsPerInch / 0.0254 + 0.5));
        img.setDotsPerMeterY(int(kUnitsPerInch / 0.0254 + 0.5));
        return img;
    }();
    return &device;
}

void frxPaintPage(QPainter& painter, const TfrxPreparedPage& page)
{
    // Pen, font and render hints are changed below; save and restore keep them from reaching the
    // caller's later drawing.
    painter.save();
    painter.fillRect(QRectF(0, 0, page.PaperWidth * fr1mm, page.PaperHeight * fr1mm), Qt::white);
    painter.setPen(Qt::black);
    for (const TfrxPreparedObject& o : page.Objects) {
        if (o.IsPicture) {
            if (o.Picture.isNull() || o.Rect.isEmpty())
                continue;
            QRectF target = o.Rect;
            if (o.KeepAspectRatio) {
                // A picture of 200 by 100 in a box of 100 by 100 becomes 100 by 50. It stays at
                // the top left of the box, or moves down by 25 when Center is set. Without
                // KeepAspectRatio it is stretched over the whole box.
                QSizeF size = QSizeF(o.Picture.size()).scaled(o.Rect.size(), Qt::KeepAspectRatio);
                target = QRectF(o.Rect.topLeft(), size);
                if (o.Center)
                    target.moveCenter(o.Rect.center());
            }
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, o.Picture);
            continue;
        }
        painter.setFont(MemoFont(o));
        painter.drawText(o.Rect.adjusted(frxMemoGap, frxMemoGap, -frxMemoGap, -frxMemoGap), Flags(o), o.Text);
    }
    painter.restore();
}

void frxWriteFile(const QString& fileName, const QByteArray& data)
{
    TSafeSave target(fileName);
    QFile f(target.TempPath());
    // A short write or a failed flush counts as an error too, and the exception leaves before
    // Commit is reached.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.flush())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, f.errorString()));
    // The file is closed first so that Commit works on a complete file that is no longer open
    // here.
    f.close();
    target.Commit();
}

QImage frxRenderPage(const TfrxPreparedPage& page, int dpi)
{
    const double scale = dpi / kUnitsPerInch;
    // A page 800 units wide becomes 1600 pixels at 192 dpi. The minimum of 1 avoids a null image,
    // on which no painter could start.
    QImage img(qMax(1, qRound(page.PaperWidth * fr1mm * scale)),
               qMax(1, qRound(page.PaperHeight * fr1mm * scale)), QImage::Format_RGB32);
    // Fonts are sized against 96 dpi; the painter's scale does the rest.
    img.setDotsPerMeterX(int(kUnitsPerInch / 0.0254 + 0.5));
    img.setDotsPerMeterY(int(kUnitsPerInch / 0.0254 + 0.5));
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    frxPaintPage(p, page);
    // Painting has to end before the resolution changes, as fonts are sized by it. At 192 dpi the
    // image ends up with 7559 dots per metre.
    p.end();
    // The image carries the resolution it was drawn at, so a program that
    // places or prints it gives the page its paper size.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    img.setDotsPerMeterX(dotsPerMeter);
    img.setDotsPerMeterY(dotsPerMeter);
    return img;
}

TfrxCustomExportFilter::TfrxCustomExportFilter(TComponent* AOwner) : TComponent(AOwner) {}

QString TfrxCustomExportFilter::TargetName() const
{
    // A name that already has a folder part is used as it stands; only a bare name is put under
    // the default path.
    if (m_defaultPath.isEmpty() || m_fileName.contains(QLatin1Char('/')) ||
        m_fileName.contains(QLatin1Char('\\')))
        return m_fileName;
    return IncludeTrailingPathDelimiter(m_defaultPath) + m_fileName;
}

void TfrxPNGExport::Export(const TfrxReport& report)
{
    CheckPages(report);
    // The index counts from 0 and the message from 1, so index 4 in a report of 4 pages is
    // reported as page 5.
    if (m_pageIndex < 0 || m_pageIndex >= report.PreparedPages().size())
        throw EfrxError(QStringLiteral("The report has no page %1").arg(m_pageIndex + 1));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    frxRenderPage(report.PreparedPages()[m_pageIndex], m_resolution).save(&buffer, "PNG");
    frxWriteFile(TargetName(), bytes);
}

void TfrxPDFExport::Export(const TfrxReport& report)
{
    CheckPages(report);
    TSafeSave target(TargetName());
    {
        QPdfWriter writer(target.TempPath());
        // At this resolution one painter unit is one page unit, so frxPaintPage needs no scaling.
        writer.setResolution(int(kUnitsPerInch));
        // Without zero margins the painter's origin would lie inside the page margin and shift
        // everything.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        bool first = true;
        for (const TfrxPreparedPage& page : report.PreparedPages()) {
            // The size applies to the page started next, so it has to be set before begin or
            // newPage. This lets pages of different sizes share one file.
            writer.setPageSize(QPageSize(QSizeF(page.PaperWidth, page.PaperHeight), QPageSize::Millimeter));
            if (first) {
                if (!painter.begin(&writer))
                    throw EInOutError(QStringLiteral("Cannot write \"%1\"").arg(TargetName()));
                first = false;
            } else {
                writer.newPage();
            }
            frxPaintPage(painter, page);
        }
        painter.end();
    }
    target.Commit();
}

void TfrxDOCXExport::Export(const TfrxReport& report)
{
    CheckPages(report);
    const TfrxPreparedPage& first = report.PreparedPages().first();
    TDocxDocument doc;
    // Size and margins of the whole document come from the first page; first() relies on the check
    // above for a list that is not empty.
    doc.SetPageSize(first.PaperWidth, first.PaperHeight);
    doc.SetMargins(first.LeftMargin, first.TopMargin, first.RightMargin, first.BottomMargin);
    bool newPage = false;
    for (const TfrxPreparedPage& page : report.PreparedPages()) {
        bool pageStarted = false;
        // From the second page on, the first paragraph of a page carries the page break;
        // pageStarted keeps later ones from getting it.
        auto breakFirst = [&](TDocxParagraph& p) {
            p.PageBreakBefore = newPage && !pageStarted;
            pageStarted = true;
        };
        TDocxTable table;
        QList<QPair<double, double>> tableLayout;  // left and width of each column
        auto flushTable = [&] {
            if (table.Rows.isEmpty())
                return;
            // The break is carried by a paragraph, so a page that opens with a table gets an empty
            // one before it.
            if (newPage && !pageStarted) {
                TDocxParagraph p;
                breakFirst(p);
                doc.AddParagraph(p);
            }
            doc.AddTable(table);
            table = TDocxTable();
            tableLayout.clear();
        };
        for (const QList<TfrxPreparedObject>& row : frxBandRows(page)) {
            if (row.size() == 1) {
                // The pending table goes out first to keep the order of the page.
                flushTable();
                // Each line becomes its own paragraph. An empty text still splits into one empty
                // line, so the memo keeps a paragraph.
                for (const QString& line : row.first().Text.split(QLatin1Char('\n'))) {
                    TDocxParagraph p = frxDocxParagraph(row.first(), line);
                    breakFirst(p);
                    doc.AddParagraph(p);
                }
                continue;
            }
            // A row of several memos is a table row; rows placed alike share
            // one table, so its columns stand where the page shows them.
            QList<QPair<double, double>> layout;
            for (const TfrxPreparedObject& o : row)
                layout.append({std::round(o.Rect.left()), std::round(o.Rect.width())});
            // Rounding hides small differences: lefts of 100.2 and 100.4 both count as 100 and
            // share a table. At the start of a page the table is still empty, and the flush does
            // nothing.
            if (layout != tableLayout)
                flushTable();
            if (table.Rows.isEmpty()) {
                tableLayout = layout;
                // Positions count from the paper's edge but the indent from the margin: a memo at
                // 25 mm with a margin of 10 mm is indented by 15 mm. One that starts inside the
                // margin gets 0.
                table.Indent = qMax(0.0, row.first().Rect.left() / fr1mm - page.LeftMargin);
                table.CellGap = frxMemoGap / fr1mm;
                for (int i = 0; i < row.size(); ++i) {
                    const QRectF& r = row[i].Rect;
                    // A column reaches to the next one, gap included.
                    const double right = i + 1 < row.size() ? row[i + 1].Rect.left() : r.right();
                    // With lefts at 50 and 150 the first column is 100 units wide, even if its
                    // memo is only 80. The last column uses its own right edge, and no column is
                    // narrower than one unit.
                    table.ColumnWidths.append(qMax(1.0, right - r.left()) / fr1mm);
                }
            }
            QList<TDocxParagraph> cells;
            for (const TfrxPreparedObject& o : row)
                cells.append(frxDocxParagraph(o, o.Text));
            table.Rows.append(cells);
        }
        flushTable();
        // A later page without memos, such as one holding only pictures, has added nothing so far;
        // the empty paragraph keeps its place in the page count.
        if (newPage && !pageStarted) {
            TDocxParagraph p;
            p.PageBreakBefore = true;
            doc.AddParagraph(p);
        }
        newPage = true;
    }
    doc.SaveToFile(TargetName());
}
