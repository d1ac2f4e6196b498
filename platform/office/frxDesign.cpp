/*
 * Shows the prepared pages of a report and edits its design, both directly on the TfrxReport
 * passed in and not on a copy. The preview keeps a page index that its canvas reads at each paint,
 * so moving to a page means changing the index and asking for a repaint; BuildButtons has to
 * follow the constructor to fill the tool bar. The designer stores the design in a buffer when it
 * opens, carries values between the selected object and the editor with FillEditor and Apply, and
 * loads the buffer back unless it closes with mrOk.
 */
#include "platform/office/frxDesign.h"

#include "platform/office/frxExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QBuffer>
#include <QMetaEnum>

namespace {

// Paints the preview's current page, scaled to the widget's width.
class PageCanvas : public QWidget {
public:
    explicit PageCanvas(TfrxPreviewForm* form) : m_form(form) { setMinimumSize(420, 594); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::gray);
        const auto& pages = m_form->Report()->PreparedPages();
        // Before any page is prepared the index 0 is already out of range, and only the grey
        // background is painted.
        if (m_form->PageIndex() < 0 || m_form->PageIndex() >= pages.size())
            return;
        const TfrxPreparedPage& page = pages[m_form->PageIndex()];
        // The smaller ratio is taken so that the whole page fits. A page of 800 by 1000 units in a
        // widget of 400 by 600 gives 0.5 and 0.6, so it is drawn at 0.5 and grey is left below.
        const double scale =
            std::min(width() / (page.PaperWidth * fr1mm), height() / (page.PaperHeight * fr1mm));
        p.scale(scale, scale);
        frxPaintPage(p, page);
    }

private:
    TfrxPreviewForm* m_form;
};

// FillEditor and Apply cast between the combo box index and the enum value, so the order of both
// lists has to follow TfrxHAlign and TfrxVAlign.
const QStringList kHAligns = {QStringLiteral("haLeft"), QStringLiteral("haRight"), QStringLiteral("haCenter"),
                              QStringLiteral("haBlock")};
const QStringList kVAligns = {QStringLiteral("vaTop"), QStringLiteral("vaBottom"),
                              QStringLiteral("vaCenter")};

}  // namespace

// ---- preview ----

TfrxPreviewForm::TfrxPreviewForm(TfrxReport* report) : TForm(report), m_report(report)
{
    SetCaption(QStringLiteral("Vista previa"));
    // The icons are only stored here; BuildButtons applies them to the window through
    // SetBorderIcons.
    m_borderIcons = report->PreviewOptions().BorderIcons;
    auto* layout = new QVBoxLayout(Widget());
    m_toolbar = new QWidget(Widget());
    new QHBoxLayout(m_toolbar);
    layout->addWidget(m_toolbar);
    m_canvas = new PageCanvas(this);
    layout->addWidget(m_canvas, 1);
    Widget()->resize(640, 800);
}

int TfrxPreviewForm::PageCount() const
{
    return int(m_report->PreparedPages().size());
}

void TfrxPreviewForm::SetPageIndex(int index)
{
    if (PageCount() == 0)
        return;
    // Clamping lets Prior and Next step without a check of their own: with 3 pages, Next on index
    // 2 asks for 3 and stays at 2, and Prior on 0 asks for -1 and stays at 0. The empty case is
    // handled above because std::clamp needs a lower bound that is not above the upper one.
    m_page = std::clamp(index, 0, PageCount() - 1);
    m_canvas->update();
}

void TfrxPreviewForm::SetBorderIcons(TBorderIcons icons)
{
    m_borderIcons = icons;
    // CustomizeWindowHint turns off the default title bar buttons, so only those added below
    // appear.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (icons.Contains(TBorderIcon::biSystemMenu))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (icons.Contains(TBorderIcon::biMinimize))
        flags |= Qt::WindowMinimizeButtonHint;
    if (icons.Contains(TBorderIcon::biMaximize))
        flags |= Qt::WindowMaximizeButtonHint;
    if (icons.Contains(TBorderIcon::biHelp))
        flags |= Qt::WindowContextHelpButtonHint;
    // Qt hides a visible widget when its window flags change, so a form that is already open has
    // to be shown again after this.
    Widget()->setWindowFlags(flags);
}

// Each call appends to the tool bar and to m_buttons, so it is meant to run once per form, after
// the report's options have their final values.
void TfrxPreviewForm::BuildButtons()
{
    // The cast relies on the QHBoxLayout that the constructor gave the tool bar.
    auto* layout = static_cast<QHBoxLayout*>(m_toolbar->layout());
    const TfrxPreviewButtons buttons = m_report->PreviewOptions().Buttons;
    auto add = [&](TfrxPreviewButton b, const QString& text, std::function<void()> action) {
        auto* button = new QToolButton(m_toolbar);
        button->setText(text);
        // The action is captured by copy because the click comes long after this function has
        // returned.
        QObject::connect(button, &QToolButton::clicked, this, [this, action] { SafeCall(action, this); });
        layout->addWidget(button);
        m_buttons.append({b, button});
    };
    if (buttons.Contains(TfrxPreviewButton::pbNavigator)) {
        add(TfrxPreviewButton::pbNavigator, QStringLiteral("|<"), [this] { First(); });
        add(TfrxPreviewButton::pbNavigator, QStringLiteral("<"), [this] { Prior(); });
        add(TfrxPreviewButton::pbNavigator, QStringLiteral(">"), [this] { Next(); });
        add(TfrxPreviewButton::pbNavigator, QStringLiteral(">|"), [this] { Last(); });
    }
    if (buttons.Contains(TfrxPreviewButton::pbExport))
        add(TfrxPreviewButton::pbExport, QStringLiteral("Exportar"), [this] { ExportDialog(); });
    if (buttons.Contains(TfrxPreviewButton::pbEdit))
        add(TfrxPreviewButton::pbEdit, QStringLiteral("Editar"), [this] { Edit(); });
    auto* close = new QPushButton(QStringLiteral("Cerrar"), m_toolbar);
    QObject::connect(close, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    layout->addStretch(1);
    layout->addWidget(close);
    SetBorderIcons(m_borderIcons);
}

QToolButton* TfrxPreviewForm::Button(TfrxPreviewButton button) const
{
    // The four navigator buttons share one key, so pbNavigator gives the first of them, "|<".
    for (const auto& [b, widget] : m_buttons)
        if (b == button)
            return widget;
    return nullptr;
}

void TfrxPreviewForm::ExportDialog()
{
    TSaveDialog dialog;
    dialog.SetFilter(QStringLiteral(
        "Documento PDF (*.pdf)|*.pdf|Documento Word (*.docx)|*.docx|Imagen PNG (*.png)|*.png"));
    dialog.SetDefaultExt(QStringLiteral("pdf"));
    if (!dialog.Execute())
        return;
    const QString name = dialog.FileName();
    // Only the text after the last dot counts, in lower case: "Ventas.2.DOCX" gives "docx". An
    // extension that is not known, or a name without a dot, ends in the PDF branch.
    const QString ext = name.section(QLatin1Char('.'), -1).toLower();
    std::unique_ptr<TfrxCustomExportFilter> filter;
    if (ext == QLatin1String("docx"))
        filter = std::make_unique<TfrxDOCXExport>();
    else if (ext == QLatin1String("png")) {
        auto png = std::make_unique<TfrxPNGExport>();
        // A PNG holds one page, the one on show; the other two filters write all prepared pages.
        png->SetPageIndex(m_page);
        filter = std::move(png);
    } else
        filter = std::make_unique<TfrxPDFExport>();
    filter->SetFileName(name);
    filter->Export(*m_report);
}

void TfrxPreviewForm::Edit()
{
    // When the designer reports no change, the prepared pages stay as they are.
    if (m_report->DesignReport()) {
        m_report->PrepareReport();
        // The same index is set again for its clamping and repaint: if index 4 was on show and the
        // new run has 3 pages, index 2 is shown.
        SetPageIndex(m_page);
    }
}

// ---- designer ----

TfrxDesignerForm::TfrxDesignerForm(TfrxReport* report) : TForm(report), m_report(report)
{
    SetCaption(QStringLiteral("Diseñador de reportes"));
    // The design is saved before anything can be edited, since DoClose restores it from
    // m_original.
    QBuffer buffer(&m_original);
    buffer.open(QIODevice::WriteOnly);
    report->SaveToStream(&buffer);

    auto* layout = new QHBoxLayout(Widget());
    m_tree = new QTreeWidget(Widget());
    m_tree->setHeaderLabels({QStringLiteral("Objeto"), QStringLiteral("Clase")});
    layout->addWidget(m_tree, 1);
    auto* right = new QWidget(Widget());
    auto* form = new QFormLayout(right);
    m_text = new QPlainTextEdit(right);
    // A spin box rounds and clamps what it is given, so Apply writes back values with two decimals
    // between 0 and max.
    auto spin = [&](double max) {
        auto* s = new QDoubleSpinBox(right);
        s->setDecimals(2);
        s->setRange(0, max);
        return s;
    };
    m_left = spin(100000);
    m_top = spin(100000);
    m_width = spin(100000);
    m_height = spin(100000);
    m_fontName = new QLineEdit(right);
    m_fontSize = spin(400);
    m_bold = new QCheckBox(QStringLiteral("Negrita"), right);
    m_hAlign = new QComboBox(right);
    m_hAlign->addItems(kHAligns);
    m_vAlign = new QComboBox(right);
    m_vAlign->addItems(kVAligns);
    m_stretched = new QCheckBox(QStringLiteral("Se estira"), right);
    form->addRow(QStringLiteral("Texto"), m_text);
    form->addRow(QStringLiteral("Izquierda"), m_left);
    form->addRow(QStringLiteral("Arriba"), m_top);
    form->addRow(QStringLiteral("Ancho"), m_width);
    form->addRow(QStringLiteral("Alto"), m_height);
    form->addRow(QStringLiteral("Fuente"), m_fontName);
    form->addRow(QStringLiteral("Tamaño"), m_fontSize);
    form->addRow(QString(), m_bold);
    form->addRow(QStringLiteral("Alineación horizontal"), m_hAlign);
    form->addRow(QStringLiteral("Alineación vertical"), m_vAlign);
    form->addRow(QString(), m_stretched);
    auto* apply = new QPushButton(QStringLiteral("Aplicar"), right);
    auto* ok = new QPushButton(QStringLiteral("Aceptar"), right);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), right);
    form->addRow(apply);
    form->addRow(ok);
    form->addRow(cancel);
    layout->addWidget(right, 1);
    QObject::connect(apply, &QPushButton::clicked, this, [this] { SafeCall([this] { Apply(); }, this); });
    // This handler does not call Apply, so values typed but not applied are not written to the
    // object.
    QObject::connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    // The item is null when the tree loses its current item; the empty name then clears the
    // selection.
    QObject::connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        SafeCall([this, item] { SelectObject(item ? item->text(0) : QString()); }, this);
    });
    FillTree();
    FillEditor();
}

void TfrxDesignerForm::FillTree()
{
    m_tree->clear();
    // A std::function is used because the lambda has to call itself for the children of each
    // object.
    std::function<void(TfrxComponent*, QTreeWidgetItem*)> add = [&](TfrxComponent* c,
                                                                    QTreeWidgetItem* parent) {
        for (TfrxComponent* child : c->Objects()) {
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
            item->setText(0, child->Name());
            item->setText(1, child->ClassName());
            add(child, item);
        }
    };
    // The report itself gets no row: its direct children become the top-level items, which is what
    // the null parent stands for.
    add(m_report, nullptr);
    m_tree->expandAll();
}

bool TfrxDesignerForm::SelectObject(const QString& name)
{
    TfrxComponent* c = name.isEmpty() ? nullptr : m_report->FindObject(name);
    // This also ends the loop between tree and selection: setCurrentItem below fires
    // currentItemChanged, which calls back with the same name and returns here because m_selected
    // is already set.
    if (c == m_selected)
        return c != nullptr;
    m_selected = c;
    FillEditor();
    // Needed when the call comes from code and not from a click, to bring the tree in line with
    // the selection.
    const auto items = m_tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 0);
    if (c && !items.isEmpty() && m_tree->currentItem() != items.first())
        m_tree->setCurrentItem(items.first());
    return c != nullptr;
}

void TfrxDesignerForm::FillEditor()
{
    // qobject_cast gives null for a null selection as well, so with nothing selected all the
    // fields below are disabled.
    auto* memo = qobject_cast<TfrxMemoView*>(m_selected);
    auto* band = qobject_cast<TfrxBand*>(m_selected);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_text, m_fontName, m_fontSize, m_bold, m_hAlign, m_vAlign})
        w->setEnabled(memo != nullptr);
    m_stretched->setEnabled(band != nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{m_left, m_top, m_width, m_height})
        w->setEnabled(m_selected != nullptr);
    // The disabled fields keep the values of the object shown before.
    if (!m_selected)
        return;
    m_left->setValue(m_selected->Left());
    m_top->setValue(m_selected->Top());
    m_width->setValue(m_selected->Width());
    m_height->setValue(m_selected->Height());
    if (memo) {
        m_text->setPlainText(memo->Text());
        m_fontName->setText(memo->FontName());
        m_fontSize->setValue(memo->FontSize());
        m_bold->setChecked(memo->FontStyle() & fsBold);
        m_hAlign->setCurrentIndex(int(memo->HAlign()));
        m_vAlign->setCurrentIndex(int(memo->VAlign()));
    }
    if (band)
        m_stretched->setChecked(band->Stretched());
}

void TfrxDesignerForm::Apply()
{
    // Thrown for the caller to handle; the "Aplicar" button reaches this through SafeCall.
    if (!m_selected)
        throw EfrxError(QStringLiteral("No object is chosen"));
    // Bounds are written for any kind of object, while text and font need a memo and stretching
    // needs a band.
    m_selected->SetBounds(m_left->value(), m_top->value(), m_width->value(), m_height->value());
    if (auto* memo = qobject_cast<TfrxMemoView*>(m_selected)) {
        memo->SetText(m_text->toPlainText());
        memo->SetFontName(m_fontName->text());
        memo->SetFontSize(m_fontSize->value());
        // Only the bold bit changes, so an italic or underlined memo keeps that style whichever
        // way the box is set.
        memo->SetFontStyle(m_bold->isChecked() ? (memo->FontStyle() | fsBold)
                                               : (memo->FontStyle() & ~fsBold));
        memo->SetHAlign(TfrxHAlign(m_hAlign->currentIndex()));
        memo->SetVAlign(TfrxVAlign(m_vAlign->currentIndex()));
    }
    if (auto* band = qobject_cast<TfrxBand*>(m_selected))
        band->SetStretched(m_stretched->isChecked());
}

void TfrxDesignerForm::DoClose(TCloseAction& action)
{
    // Every result but mrOk counts as a cancel, and changes already written by Apply are undone
    // too.
    if (ModalResult() != mrOk) {
        // The pointer belongs to the design that is about to be read over, so it is dropped before
        // the load.
        m_selected = nullptr;
        QBuffer buffer(&m_original);
        buffer.open(QIODevice::ReadOnly);
        m_report->LoadFromStream(&buffer);
    }
    TForm::DoClose(action);
}
