#pragma once
// Pop-up menus: TMenuItem is one entry and the list of its sub-items;
// TPopupMenu holds the root item (Items) and shows it.
//
// An item's Caption may carry an "&" accelerator; the caption "-" makes a
// separator. Visible, Enabled, Checked and Bitmap (its bottom-left pixel is
// the transparent colour) decide how it shows. Owner and parent item are
// separate, as for controls: the owner frees the item; the parent lists it.
// An item being freed leaves its parent and frees its sub-items. Add,
// Insert and Delete move items in and out of the list without freeing them
// (an item added elsewhere leaves its old parent first); Clear frees them.
//
// Popup(x, y) fires OnPopup, then builds the Qt menu from the item tree as
// it is at that moment and shows it at that screen position without
// waiting. Choosing an entry fires the item's OnClick through SafeCall
// (Click() fires it from code). Menu() is the Qt menu last shown.
//
// An item's ShortCut (a Qt key combination, 0 for none) works while the
// menu holding it is on screen; SetMenuIndex moves an item within its
// parent's list (clamped to the list).
//
// TMainMenu is a form's menu bar: its root item's sub-items are the bar's
// menus. MenuBar(parent) builds a QMenuBar on the parent widget from the item
// tree as it is then (hidden items left out, shortcuts and separators kept)
// and Rebuild() builds it again after the tree changed; the tree is the
// model, so code and tests read and change items, never the Qt bar.

#include <QPointer>

#include <memory>

#include "platform/core/Component.h"
#include "platform/ui/Graphics.h"

class QMenu;
class QMenuBar;
class QWidget;

class TMenuItem : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked) { m_checked = checked; }
    QString Hint() const { return m_hint; }
    void SetHint(const QString& hint) { m_hint = hint; }
    int ShortCut() const { return m_shortCut; }
    void SetShortCut(int shortCut) { m_shortCut = shortCut; }
    TBitmap* Bitmap() const { return m_bitmap.get(); }
    bool IsLine() const { return m_caption == QLatin1String("-"); }

    int Count() const { return int(m_items.size()); }
    // Raises EMenuError out of range.
    TMenuItem* Items(int index) const;
    TMenuItem* Parent() const { return m_parent; }
    int MenuIndex() const { return m_parent ? m_parent->IndexOf(this) : -1; }
    // Moves the item to that place of its parent's list; nothing without a
    // parent.
    void SetMenuIndex(int index);
    int IndexOf(const TMenuItem* item) const { return int(m_items.indexOf(const_cast<TMenuItem*>(item))); }
    // The sub-item with that caption (accelerators ignored, without case), or null.
    TMenuItem* Find(const QString& caption) const;

    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    // Takes the item out of the list; it is not freed.
    void Delete(int index);
    void Remove(TMenuItem* item);
    // Frees every sub-item.
    void Clear();

    virtual void Click();
    TNotifyEvent OnClick;

private:
    QString m_caption;
    QString m_hint;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_checked = false;
    int m_shortCut = 0;
    std::unique_ptr<TBitmap> m_bitmap;
    TMenuItem* m_parent = nullptr;
    QList<TMenuItem*> m_items;
};

OSTRAK_EXCEPTION(EMenuError, Exception);

class TPopupMenu : public TComponent {
    Q_OBJECT
public:
    explicit TPopupMenu(TComponent* AOwner = nullptr);
    ~TPopupMenu() override;

    TMenuItem* Items() const { return m_items; }
    void Popup(int x, int y);
    // Fires OnPopup and builds the Qt menu from the items (without showing
    // it), as a drop-down button needs it; the menu becomes Menu().
    QMenu* BuildMenu();
    // The Qt menu last shown, or null.
    QMenu* Menu() const;
    // The component whose pop-up this is, when a control showed it.
    TComponent* PopupComponent() const { return m_popupComponent; }
    void SetPopupComponent(TComponent* component) { m_popupComponent = component; }

    TNotifyEvent OnPopup;

private:
    TMenuItem* m_items;
    QPointer<QMenu> m_menu;
    TComponent* m_popupComponent = nullptr;
};

class TMainMenu : public TComponent {
    Q_OBJECT
public:
    explicit TMainMenu(TComponent* AOwner = nullptr);
    ~TMainMenu() override;

    TMenuItem* Items() const { return m_items; }
    // Builds the bar on parent (replacing one built before) and returns it.
    QMenuBar* MenuBar(QWidget* parent);
    // The bar last built, or null.
    QMenuBar* Bar() const;
    // Builds the bar again on the same parent; nothing before MenuBar.
    void Rebuild();

private:
    TMenuItem* m_items;
    QPointer<QWidget> m_parent;
    QPointer<QMenuBar> m_bar;
};
