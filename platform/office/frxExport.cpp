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

namespace {

constexpr double kUnitsPerInch = 96.0;

QFont MemoFont(const TfrxPreparedObject& o)
{
    QFont f(o.FontName);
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

void CheckPages(const TfrxReport& report)
{
    if (report.PreparedPages().isEmpty())
        throw EfrxError(QStringLiteral("The report has no prepared pages to export"));
}

}  // namespace

QPaintDevice* frxPaintDevice()
{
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
    painter.save();
    painter.fillRect(QRectF(0, 0, page.PaperWidth * fr1mm, page.PaperHeight * fr1mm), Qt::white);
    painter.setPen(Qt::black);
    for (const TfrxPreparedObject& o : page.Objects) {
        painter.setFont(MemoFont(o));
        painter.drawText(o.Rect.adjusted(frxMemoGap, frxMemoGap, -frxMemoGap, -frxMemoGap), Flags(o), o.Text);
    }
    painter.restore();
}

void frxWriteFile(const QString& fileName, const QByteArray& data)
{
    TSafeSave target(fileName);
    QFile f(target.TempPath());
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.flush())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, f.errorString()));
    f.close();
    target.Commit();
}

QImage frxRenderPage(const TfrxPreparedPage& page, int dpi)
{
    const double scale = dpi / kUnitsPerInch;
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
    p.end();
    return img;
}

TfrxCustomExportFilter::TfrxCustomExportFilter(TComponent* AOwner) : TComponent(AOwner) {}

QString TfrxCustomExportFilter::TargetName() const
{
    if (m_defaultPath.isEmpty() || m_fileName.contains(QLatin1Char('/')) ||
        m_fileName.contains(QLatin1Char('\\')))
        return m_fileName;
    return IncludeTrailingPathDelimiter(m_defaultPath) + m_fileName;
}

void TfrxPNGExport::Export(const TfrxReport& report)
{
    CheckPages(report);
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
        writer.setResolution(int(kUnitsPerInch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        bool first = true;
        for (const TfrxPreparedPage& page : report.PreparedPages()) {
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
    doc.SetPageSize(first.PaperWidth, first.PaperHeight);
    doc.SetMargins(first.LeftMargin, first.TopMargin, first.RightMargin, first.BottomMargin);
    bool newPage = false;
    for (const TfrxPreparedPage& page : report.PreparedPages()) {
        QList<TfrxPreparedObject> objects = page.Objects;
        std::stable_sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) {
            return a.Rect.top() != b.Rect.top() ? a.Rect.top() < b.Rect.top() : a.Rect.left() < b.Rect.left();
        });
        bool pageStarted = false;
        for (const TfrxPreparedObject& o : objects) {
            for (const QString& line : o.Text.split(QLatin1Char('\n'))) {
                TDocxParagraph p;
                p.Text = line;
                p.Bold = o.FontStyle & fsBold;
                p.Italic = o.FontStyle & fsItalic;
                p.Underline = o.FontStyle & fsUnderline;
                p.FontName = o.FontName;
                p.FontSize = o.FontSize;
                p.Alignment = o.HAlign == TfrxHAlign::haCenter  ? TDocxAlignment::Center
                              : o.HAlign == TfrxHAlign::haRight ? TDocxAlignment::Right
                              : o.HAlign == TfrxHAlign::haBlock ? TDocxAlignment::Justify
                                                                : TDocxAlignment::Left;
                p.PageBreakBefore = newPage && !pageStarted;
                pageStarted = true;
                doc.AddParagraph(p);
            }
        }
        if (newPage && !pageStarted) {
            TDocxParagraph p;
            p.PageBreakBefore = true;
            doc.AddParagraph(p);
        }
        newPage = true;
    }
    doc.SaveToFile(TargetName());
}
