#pragma once
// Painting and exporting the prepared pages of a TfrxReport.
//
// frxPaintPage draws one prepared page in report units (96 per inch) on any
// painter: a white sheet, then every memo's text in its font, aligned and
// word-wrapped inside its rectangle less a small inner gap. The exports
// write through a temporary file renamed on success (see SafeSave.h):
//   - TfrxPNGExport: one page as a PNG image at the given resolution;
//   - TfrxPDFExport: every page, at its paper size, with QPdfWriter;
//   - TfrxDOCXExport: a DOCX with the first page's paper size and margins,
//     page by page, each later page starting on a new page. The memos of a
//     page go by band row, top to bottom: a row of several memos is a table
//     row whose cells stand where the memos stand (consecutive rows placed
//     alike share one table, so the columns are the PDF's); a memo alone in
//     its row (a title) is one paragraph per line.
// Export filters carry the file name (joined to DefaultPath when that is
// set); exporting a report with no prepared pages raises EfrxError.

#include <QPainter>
#include <QString>

#include "platform/core/Component.h"
#include "platform/office/frxClass.h"

inline constexpr double frxMemoGap = 2;  // report units inside a memo's frame

// The device text is measured against: 96 dots per inch.
QPaintDevice* frxPaintDevice();
void frxPaintPage(QPainter& painter, const TfrxPreparedPage& page);
// Writes the bytes to the file through a temporary file.
void frxWriteFile(const QString& fileName, const QByteArray& data);

class TfrxCustomExportFilter : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString DefaultPath READ DefaultPath WRITE SetDefaultPath)
    Q_PROPERTY(bool ShowDialog READ ShowDialog WRITE SetShowDialog)
    Q_PROPERTY(bool ShowProgress READ ShowProgress WRITE SetShowProgress)
    Q_PROPERTY(bool OverwritePrompt READ OverwritePrompt WRITE SetOverwritePrompt)
    Q_PROPERTY(bool OpenAfterExport READ OpenAfterExport WRITE SetOpenAfterExport)
public:
    explicit TfrxCustomExportFilter(TComponent* AOwner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& v) { m_fileName = v; }
    QString DefaultPath() const { return m_defaultPath; }
    void SetDefaultPath(const QString& v) { m_defaultPath = v; }
    // Kept for the screens that set them; exports never ask or show anything.
    bool ShowDialog() const { return m_showDialog; }
    void SetShowDialog(bool v) { m_showDialog = v; }
    bool ShowProgress() const { return m_showProgress; }
    void SetShowProgress(bool v) { m_showProgress = v; }
    bool OverwritePrompt() const { return m_overwritePrompt; }
    void SetOverwritePrompt(bool v) { m_overwritePrompt = v; }
    bool OpenAfterExport() const { return m_openAfterExport; }
    void SetOpenAfterExport(bool v) { m_openAfterExport = v; }

    // DefaultPath joined with FileName (FileName alone when it has a folder).
    QString TargetName() const;
    virtual void Export(const TfrxReport& report) = 0;

private:
    QString m_fileName, m_defaultPath;
    bool m_showDialog = true, m_showProgress = true, m_overwritePrompt = false, m_openAfterExport = false;
};

class TfrxPNGExport : public TfrxCustomExportFilter {
    Q_OBJECT
    Q_PROPERTY(int Resolution READ Resolution WRITE SetResolution)
    Q_PROPERTY(int PageIndex READ PageIndex WRITE SetPageIndex)
public:
    using TfrxCustomExportFilter::TfrxCustomExportFilter;
    int Resolution() const { return m_resolution; }
    void SetResolution(int dpi) { m_resolution = dpi; }
    int PageIndex() const { return m_pageIndex; }
    void SetPageIndex(int index) { m_pageIndex = index; }
    void Export(const TfrxReport& report) override;

private:
    int m_resolution = 96;
    int m_pageIndex = 0;
};

class TfrxPDFExport : public TfrxCustomExportFilter {
    Q_OBJECT
public:
    using TfrxCustomExportFilter::TfrxCustomExportFilter;
    void Export(const TfrxReport& report) override;
};

class TfrxDOCXExport : public TfrxCustomExportFilter {
    Q_OBJECT
public:
    using TfrxCustomExportFilter::TfrxCustomExportFilter;
    void Export(const TfrxReport& report) override;
};

// The image of one prepared page at a resolution.
QImage frxRenderPage(const TfrxPreparedPage& page, int dpi);
