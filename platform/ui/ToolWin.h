#pragma once
// Tool bars, status bars and scroll boxes of the forms.
//
// TToolBar lays its TToolButton children out left to right in the order
// they were put on it (ButtonWidth x ButtonHeight each, a separator
// SeparatorWidth wide); Images gives the buttons their pictures by
// ImageIndex. A TToolButton fires OnClick when clicked (through SafeCall).
// Style tbsDropDown adds an arrow that shows DropdownMenu: the menu's
// OnPopup fires first and the Qt menu is built from its items as they are
// then (DropDown() does the same from code and returns that menu).
//
// TStatusBar shows its Panels side by side, each Width wide (the last one
// takes the rest), with the panel's Text; SimplePanel shows SimpleText alone
// over the whole bar instead. Panels()->Add() appends a panel.
//
// TScrollBox holds its child controls on a scrolled area that grows to
// take every child (its bottom-right corner): when the box is smaller, the
// bars let the user reach the rest.

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class TPopupMenu;
class TToolBar;

enum class TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
using enum TToolButtonStyle;

class TToolButton : public TControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
public:
    explicit TToolButton(TComponent* AOwner);
    ~TToolButton() override;

    void SetParent(TWinControl* parent) override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    TToolButtonStyle Style() const { return m_style; }
    void SetStyle(TToolButtonStyle style);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    TPopupMenu* DropdownMenu() const { return m_dropdown; }
    // Not owned; forgotten when the menu is freed.
    void SetDropdownMenu(TPopupMenu* menu);
    // The tool bar the button sits on, or null.
    TToolBar* ToolBar() const;
    QToolButton* Button() const;

    // Shows DropdownMenu as the arrow does; the menu built, or null without one.
    QMenu* DropDown();
    void Click() override;

    // Puts the tool bar's picture ImageIndex on the button.
    void UpdateImage();

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    QString m_caption;
    TToolButtonStyle m_style = tbsButton;
    int m_imageIndex = -1;
    TPopupMenu* m_dropdown = nullptr;
    QPointer<QMenu> m_menu;
};

class TToolBar : public TWinControl {
    Q_OBJECT
public:
    explicit TToolBar(TComponent* AOwner);
    ~TToolBar() override;

    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int width);
    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int height);
    int SeparatorWidth() const { return 8; }
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool show);
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images);

    int ButtonCount() const;
    TToolButton* Buttons(int index) const;
    // Places the buttons again (called when a button arrives or changes).
    void Realign();

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    int m_buttonWidth = 23;
    int m_buttonHeight = 22;
    bool m_flat = false;
    bool m_showHint = true;
    TImageList* m_images = nullptr;
};

class TStatusPanel {
public:
    QString Text() const { return m_text; }
    void SetText(const QString& text);
    int Width() const { return m_width; }
    void SetWidth(int width);
    int Index() const { return m_index; }

private:
    friend class TStatusPanels;
    friend class TStatusBar;
    TStatusPanel(class TStatusBar* bar, int index) : m_bar(bar), m_index(index) {}
    class TStatusBar* m_bar;
    int m_index;
    QString m_text;
    int m_width = 50;
};

class TStatusPanels {
public:
    int Count() const { return int(m_items.size()); }
    // EListError out of range.
    TStatusPanel* Items(int index) const;
    TStatusPanel* operator[](int index) const { return Items(index); }
    TStatusPanel* Add();
    void Clear();

private:
    friend class TStatusBar;
    explicit TStatusPanels(class TStatusBar* bar) : m_bar(bar) {}
    class TStatusBar* m_bar;
    QList<std::shared_ptr<TStatusPanel>> m_items;
};

class TStatusBar : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QString SimpleText READ SimpleText WRITE SetSimpleText)
    Q_PROPERTY(bool SimplePanel READ SimplePanel WRITE SetSimplePanel)
public:
    explicit TStatusBar(TComponent* AOwner);
    ~TStatusBar() override;

    TStatusPanels* Panels() const { return m_panels.get(); }
    QString SimpleText() const { return m_simpleText; }
    void SetSimpleText(const QString& text);
    bool SimplePanel() const { return m_simplePanel; }
    void SetSimplePanel(bool simple);
    // The text shown in panel index, as the label on screen holds it.
    QString ShownText(int index) const;

private:
    friend class TStatusPanel;
    friend class TStatusPanels;
    void Redraw();
    void SizeChanged() override { Redraw(); }

    std::unique_ptr<TStatusPanels> m_panels;
    QList<QPointer<QLabel>> m_labels;
    QPointer<QLabel> m_simple;
    QString m_simpleText;
    bool m_simplePanel = false;
};

class TScrollBox : public TWinControl {
    Q_OBJECT
public:
    explicit TScrollBox(TComponent* AOwner);
    ~TScrollBox() override;

    // The scrolled area, where the child controls' widgets are.
    QWidget* ClientWidget() const;
    QScrollArea* ScrollArea() const;
    // The size of the scrolled area: at least the box, at least every child.
    QSize ContentSize() const;
    // Brings the scrolled area's point into view.
    void ScrollInView(TControl* control);

private:
    QPointer<QWidget> m_content;
};
