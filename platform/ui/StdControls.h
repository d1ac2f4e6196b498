#pragma once
// The standard windowed controls: edits, memo, buttons, check box, radio
// group, group box, panel, list box, combo box and the page control with its
// tab sheets, plus the bevel (a graphic control).
//
// Every windowed control here is a TStdControl: it publishes Caption, Color
// and TabOrder and has a Font. Color is painted through the classic colour
// table (Graphics.h); clNone and clDefault leave the widget's own background.
// The font's colour is the text colour.
//
// TabOrder numbers the windowed controls of one parent from 0 in the order
// the keyboard visits them. A control gets the next number when it is
// parented; setting a number moves the control there and renumbers its
// siblings (a number past the end puts it last), and Qt's focus chain follows.
//
// Events run through SafeCall. Setting a value from code fires the events a
// user's change would fire where the platform does so (OnChange of an edit,
// OnClick of a check box whose state changes), never for a list's items.
//
// TButton::Click sets the ModalResult of the form the button sits on (when
// the button's own ModalResult is not mrNone) before OnClick, so a modal form
// closes. Default and Cancel buttons answer the form's dialog keys (Enter and
// Esc that the focused control did not take; Forms.h), and a button answers
// the dialog character of its caption's accelerator; each only while it is
// enabled and visible.

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/core/Classes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GraphicControl.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ItemStrings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QTabBar;

class TStdControl : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
public:
    ~TStdControl() override;

    virtual QString Caption() const { return m_caption; }
    virtual void SetCaption(const QString& caption);
    TFont* Font() const { return m_font.get(); }
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    int TabOrder() const { return m_tabOrder; }
    void SetTabOrder(int order);

    void SetParent(TWinControl* parent) override;

protected:
    TStdControl(TComponent* AOwner, QWidget* widget, TColor color);
    // Shows Caption in the widget.
    virtual void ShowCaption() {}
    void ApplyColor();
    void ApplyFont();

    QString m_caption;

private:
    // The windowed siblings of this control that take part in the tab order,
    // this one included, in tab order.
    QList<TStdControl*> TabSiblings() const;
    static void Renumber(QList<TStdControl*>& list);

    std::unique_ptr<TFont> m_font;
    TColor m_color;
    int m_tabOrder = -1;
};

// ---- edits ----

// The typed character by reference (the same type as the grids' and the
// forms' OnKeyPress).
using TKeyPressEvent = std::function<void(TComponent* Sender, QChar& Key)>;

class TEdit : public TStdControl {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
public:
    explicit TEdit(TComponent* AOwner);
    ~TEdit() override;

    // An edit's caption is its text.
    QString Caption() const override { return Text(); }
    void SetCaption(const QString& caption) override { SetText(caption); }
    QString Text() const;
    void SetText(const QString& text);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    // 0: no limit.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int maxLength);
    QLineEdit* Edit() const;

    TNotifyEvent OnChange;
    // OnKeyPress sees each typed character before the edit does, control
    // characters included (Backspace 8, Tab 9, Enter 13); setting Key to a
    // null character discards it, another character is typed instead.
    // OnExit runs when the edit loses the focus to another control of the
    // application (not when its window is deactivated). Both run through
    // SafeCall.
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnExit;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_maxLength = 0;
    bool m_reenviando = false;
};

class TMemo : public TStdControl {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(TStrings* Lines READ Lines WRITE SetLines)
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;

    QString Caption() const override { return Text(); }
    void SetCaption(const QString& caption) override { SetText(caption); }
    // Lines joined by line breaks.
    QString Text() const;
    void SetText(const QString& text);
    TStrings* Lines() const { return m_lines.get(); }
    void SetLines(TStrings* lines);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    bool WordWrap() const;
    void SetWordWrap(bool wordWrap);
    QPlainTextEdit* Memo() const;

    TNotifyEvent OnChange;

private:
    std::unique_ptr<TItemStrings> m_lines;
};

// ---- buttons ----

class TButton : public TStdControl {
    Q_OBJECT
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
public:
    explicit TButton(TComponent* AOwner);
    ~TButton() override;

    TModalResult ModalResult() const { return m_modalResult; }
    void SetModalResult(TModalResult result) { m_modalResult = result; }
    // Enter in the button's window clicks it.
    bool Default() const { return m_default; }
    void SetDefault(bool value);
    // Esc in the button's window clicks it.
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool value);
    QPushButton* Button() const;

    void Click() override;
    bool DialogKey(int key) override;
    bool DialogChar(QChar ch) override;

protected:
    void ShowCaption() override;

private:
    TModalResult m_modalResult = mrNone;
    bool m_default = false;
    bool m_cancel = false;
};

enum class TBitBtnKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};
using enum TBitBtnKind;

// A button of a kind: choosing a kind other than bkCustom sets the kind's
// ModalResult, caption (English, as the platform has them; a screen sets its
// own afterwards), Default for bkOK and bkYes, Cancel for bkCancel and bkNo.
class TBitBtn : public TButton {
    Q_OBJECT
    Q_PROPERTY(int Kind READ KindValue WRITE SetKindValue)
public:
    explicit TBitBtn(TComponent* AOwner);
    ~TBitBtn() override;

    TBitBtnKind Kind() const { return m_kind; }
    void SetKind(TBitBtnKind kind);
    TBitmap* Glyph() const { return m_glyph.get(); }

private:
    int KindValue() const { return int(m_kind); }
    void SetKindValue(int kind);
    void ShowGlyph();

    TBitBtnKind m_kind = bkCustom;
    std::unique_ptr<TBitmap> m_glyph;
};

// ---- choices ----

enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
using enum TCheckBoxState;

class TCheckBox : public TStdControl {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)
public:
    explicit TCheckBox(TComponent* AOwner);
    ~TCheckBox() override;

    bool Checked() const;
    void SetChecked(bool checked);
    TCheckBoxState State() const;
    // cbGrayed needs AllowGrayed (EInvalidOperation otherwise).
    void SetState(TCheckBoxState state);
    bool AllowGrayed() const;
    void SetAllowGrayed(bool allow);
    QCheckBox* CheckBox() const;

protected:
    void ShowCaption() override;
};

// A group of radio buttons, one per item, in one column. ItemIndex is the
// checked item, -1 for none; setting an index outside the items selects
// nothing. Choosing an item (user or code) fires OnClick.
class TRadioGroup : public TStdControl {
    Q_OBJECT
    Q_PROPERTY(TStrings* Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    explicit TRadioGroup(TComponent* AOwner);
    ~TRadioGroup() override;

    TStrings* Items() const { return m_items.get(); }
    void SetItems(TStrings* items);
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int index);
    QGroupBox* GroupBox() const;
    // The radio button of item index (for tests and painting).
    QWidget* Button(int index) const;

protected:
    void ShowCaption() override;

private:
    void Rebuild();
    void ShowItemIndex();

    QStringList m_list;
    std::unique_ptr<TStringListRef> m_items;
    QButtonGroup* m_group = nullptr;
    int m_itemIndex = -1;
};

class TGroupBox : public TStdControl {
    Q_OBJECT
public:
    explicit TGroupBox(TComponent* AOwner);
    ~TGroupBox() override;
    QGroupBox* GroupBox() const;

protected:
    void ShowCaption() override;
};

// A panel: a raised frame with its caption centred.
class TPanel : public TStdControl {
    Q_OBJECT
public:
    explicit TPanel(TComponent* AOwner);
    ~TPanel() override;
    QLabel* CaptionLabel() const { return m_label; }

protected:
    void ShowCaption() override;

private:
    QLabel* m_label = nullptr;
};

// ---- lists ----

class TListBox : public TStdControl {
    Q_OBJECT
    Q_PROPERTY(TStrings* Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    explicit TListBox(TComponent* AOwner);
    ~TListBox() override;

    TStrings* Items() const { return m_items.get(); }
    void SetItems(TStrings* items);
    int ItemIndex() const;
    // -1 or an index past the items selects nothing.
    void SetItemIndex(int index);
    QListWidget* List() const;

private:
    std::unique_ptr<TListWidgetStrings> m_items;
};

enum class TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
using enum TComboBoxStyle;

class TComboBox : public TStdControl {
    Q_OBJECT
    Q_PROPERTY(TStrings* Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;

    TStrings* Items() const { return m_items.get(); }
    void SetItems(TStrings* items);
    int ItemIndex() const;
    void SetItemIndex(int index);
    // The edit's text (csDropDown) or the chosen item's.
    QString Text() const;
    void SetText(const QString& text);
    QString Caption() const override { return Text(); }
    void SetCaption(const QString& caption) override { SetText(caption); }
    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle style);
    QComboBox* Combo() const;

    // The user chose an item or typed.
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TComboBoxStrings> m_items;
    TComboBoxStyle m_style = csDropDown;
};

// ---- pages ----

class TPageControl;

// One page of a page control. Setting PageControl (or parenting the sheet to
// a page control) adds it as the last page; TabVisible hides its tab without
// removing the page, which can still be the active page.
class TTabSheet : public TStdControl {
    Q_OBJECT
    Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)
    Q_PROPERTY(int PageIndex READ PageIndex)
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;

    TPageControl* PageControl() const;
    void SetPageControl(TPageControl* pageControl);
    bool TabVisible() const { return m_tabVisible; }
    void SetTabVisible(bool visible);
    // Position among its page control's pages, -1 without one.
    int PageIndex() const;

    void SetParent(TWinControl* parent) override;

protected:
    void ShowCaption() override;
    void UpdateVisibility() override {}

private:
    friend class TPageControl;
    bool m_tabVisible = true;
};

class TPageControl : public TStdControl {
    Q_OBJECT
    Q_PROPERTY(int ActivePageIndex READ ActivePageIndex WRITE SetActivePageIndex)
    Q_PROPERTY(int PageCount READ PageCount)
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;

    int PageCount() const { return int(m_pages.size()); }
    // EListError for an index outside the pages.
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const { return m_active; }
    // Null leaves no page active; a page of another control raises
    // EInvalidOperation.
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    // -1 or an index outside the pages: no active page.
    void SetActivePageIndex(int index);
    QTabBar* TabBar() const { return m_tabBar; }
    QStackedWidget* Stack() const { return m_stack; }

    // The user chose another tab.
    TNotifyEvent OnChange;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void ShowTabs();

    QList<TTabSheet*> m_pages;
    TTabSheet* m_active = nullptr;
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_stack = nullptr;
};

// ---- bevel ----

enum class TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
using enum TBevelShape;
enum class TBevelStyle { bsLowered, bsRaised };
using enum TBevelStyle;

class TBevel : public TGraphicControl {
    Q_OBJECT
public:
    explicit TBevel(TComponent* AOwner);
    ~TBevel() override;

    TBevelShape Shape() const { return m_shape; }
    void SetShape(TBevelShape shape);
    TBevelStyle Style() const { return m_style; }
    void SetStyle(TBevelStyle style);

private:
    void Paint(QPainter& p);

    TBevelShape m_shape = bsBox;
    TBevelStyle m_style = bsLowered;
};
