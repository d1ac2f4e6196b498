#pragma once
// The report engine's two forms, both modal through the dialog service.
//
// TfrxPreviewForm shows the prepared pages of its report, one at a time,
// painted with frxPaintPage. Its tool bar holds the buttons of the report's
// PreviewOptions().Buttons as they are when the form is built (after the
// report's OnPreview ran): navigator (first, prior, next, last), export (a
// save dialog; the extension picks PNG, PDF or DOCX) and edit (the designer,
// then the report is prepared again). BorderIcons apply to the window.
//
// TfrxDesignerForm edits the report's design: a tree of every object (by
// name and class) and a property editor for the chosen memo or band (text,
// position, size, font name, size and bold, alignment; height and stretch
// for a band). "Aplicar" writes the editor into the chosen object; OK keeps
// the changes; Cancel puts the design back as it was when the form opened.

#include <QString>

#include "platform/office/frxClass.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QTreeWidget;
class QWidget;

class TfrxPreviewForm : public TForm {
    Q_OBJECT
public:
    explicit TfrxPreviewForm(TfrxReport* report);

    TfrxReport* Report() const { return m_report; }
    int PageCount() const;
    int PageIndex() const { return m_page; }
    void SetPageIndex(int index);
    void First() { SetPageIndex(0); }
    void Prior() { SetPageIndex(m_page - 1); }
    void Next() { SetPageIndex(m_page + 1); }
    void Last() { SetPageIndex(PageCount() - 1); }

    TBorderIcons BorderIcons() const { return m_borderIcons; }
    void SetBorderIcons(TBorderIcons icons);

    // Builds the tool bar from the report's preview buttons.
    void BuildButtons();
    // The tool bar button of a preview button, or null when it is not there.
    QToolButton* Button(TfrxPreviewButton button) const;
    // Asks for a file and exports the prepared pages to it.
    void ExportDialog();
    // The designer, then a new prepare.
    void Edit();
    // The page as shown, at the screen's resolution.
    QWidget* PageWidget() const { return m_canvas; }

private:
    TfrxReport* m_report;
    int m_page = 0;
    TBorderIcons m_borderIcons;
    QWidget* m_toolbar = nullptr;
    QWidget* m_canvas = nullptr;
    QList<QPair<TfrxPreviewButton, QToolButton*>> m_buttons;
};

class TfrxDesignerForm : public TForm {
    Q_OBJECT
public:
    explicit TfrxDesignerForm(TfrxReport* report);

    TfrxReport* Report() const { return m_report; }
    QTreeWidget* ObjectTree() const { return m_tree; }
    // Chooses the object named so (false when there is none) and fills the
    // editor from it.
    bool SelectObject(const QString& name);
    TfrxComponent* Selected() const { return m_selected; }
    // Writes the editor into the chosen object.
    void Apply();

    QPlainTextEdit* TextEdit() const { return m_text; }
    QDoubleSpinBox* LeftEdit() const { return m_left; }
    QDoubleSpinBox* TopEdit() const { return m_top; }
    QDoubleSpinBox* WidthEdit() const { return m_width; }
    QDoubleSpinBox* HeightEdit() const { return m_height; }
    QLineEdit* FontNameEdit() const { return m_fontName; }
    QDoubleSpinBox* FontSizeEdit() const { return m_fontSize; }
    QCheckBox* BoldCheck() const { return m_bold; }
    QComboBox* HAlignCombo() const { return m_hAlign; }
    QComboBox* VAlignCombo() const { return m_vAlign; }
    QCheckBox* StretchedCheck() const { return m_stretched; }

protected:
    void DoClose(TCloseAction& action) override;

private:
    void FillTree();
    void FillEditor();

    TfrxReport* m_report;
    QByteArray m_original;
    TfrxComponent* m_selected = nullptr;
    QTreeWidget* m_tree = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QDoubleSpinBox *m_left = nullptr, *m_top = nullptr, *m_width = nullptr, *m_height = nullptr;
    QLineEdit* m_fontName = nullptr;
    QDoubleSpinBox* m_fontSize = nullptr;
    QCheckBox *m_bold = nullptr, *m_stretched = nullptr;
    QComboBox *m_hAlign = nullptr, *m_vAlign = nullptr;
};
