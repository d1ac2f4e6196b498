/*
 * Keeps menus as a tree of items and turns that tree into Qt menus on demand. Insert is the one
 * place that links an item to a parent, setting the list entry and m_parent together; taking an
 * item out or freeing it undoes both. Fill walks the tree recursively and copies captions and
 * states into Qt actions, so a later change to an item shows only once the menu is built anew.
 * Choosing an action leads back to the item's Click.
 */
#include "platform/ui/Menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace {

void Fill(QMenu* menu, const TMenuItem* parent)
{
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible())
            continue;
        if (item->IsLine()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        // An item with sub-items becomes a submenu, and its own OnClick is not connected.
        if (item->Count() > 0) {
            QMenu* sub = menu->addMenu(item->Caption());
            Fill(sub, item);
            action = sub->menuAction();
        } else {
            action = menu->addAction(item->Caption());
            // The item can be freed while the Qt menu still exists, so the lambda holds a
            // QPointer, which turns null then, and not the bare pointer.
            QPointer<TMenuItem> guard(item);
            QObject::connect(action, &QAction::triggered, menu, [guard] {
                if (guard)
                    SafeCall([&] { guard->Click(); }, guard.data());
            });
        }
        action->setObjectName(item->Name());
        if (item->ShortCut() != 0)
            action->setShortcut(QKeySequence(item->ShortCut()));
        action->setEnabled(item->Enabled());
        action->setStatusTip(item->Hint());
        // Only a checked item becomes checkable, so Qt does not toggle a tick on the others when
        // they are chosen.
        if (item->Checked()) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (!item->Bitmap()->Empty()) {
            const QImage image = item->Bitmap()->Image();
            action->setIcon(QIcon(QPixmap::fromImage(MaskColor(image, GlyphMaskColor(image)))));
        }
    }
}

}  // namespace

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), m_bitmap(std::make_unique<TBitmap>()) {}

TMenuItem::~TMenuItem()
{
    Destroying();
    // m_parent is cleared before Free, so the child's own destructor does not reach back into this
    // list while it is being emptied.
    while (!m_items.isEmpty()) {
        TMenuItem* child = m_items.takeLast();
        child->m_parent = nullptr;
        child->Free();
    }
    if (m_parent)
        m_parent->m_items.removeOne(this);
    m_parent = nullptr;
}

TMenuItem* TMenuItem::Items(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw EMenuError(QStringLiteral("Menu index out of range (%1)").arg(index));
    return m_items.at(index);
}

TMenuItem* TMenuItem::Find(const QString& caption) const
{
    const QString wanted = StripAccelChars(caption);
    for (TMenuItem* item : m_items) {
        if (StripAccelChars(item->m_caption).compare(wanted, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

void TMenuItem::Add(TMenuItem* item)
{
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (!item)
        return;
    // The walk up catches an item that is this one or one of its ancestors, which would close the
    // tree into a ring and make Fill recurse without end.
    for (const TMenuItem* p = this; p; p = p->m_parent) {
        if (p == item)
            throw EMenuError(QStringLiteral("A menu item cannot hold itself"));
    }
    if (index < 0 || index > m_items.size())
        throw EMenuError(QStringLiteral("Menu index out of range (%1)").arg(index));
    if (item->m_parent) {
        // Removal from this same list shifts later places down by one: with A, B, C, Insert(3, A)
        // becomes index 2 and gives B, C, A. The range is checked earlier, so a bad index leaves
        // both lists unchanged.
        if (item->m_parent == this && item->MenuIndex() < index)
            --index;
        item->m_parent->m_items.removeOne(item);
    }
    m_items.insert(index, item);
    item->m_parent = this;
}

void TMenuItem::SetMenuIndex(int index)
{
    if (!m_parent)
        return;
    TMenuItem* parent = m_parent;
    // The item itself is still counted here: with three items, 7 becomes 2, the end of the two
    // left after removal.
    index = qBound(0, index, parent->Count() - 1);
    parent->m_items.removeOne(this);
    parent->m_items.insert(index, this);
}

void TMenuItem::Delete(int index)
{
    TMenuItem* item = Items(index);
    m_items.removeAt(index);
    item->m_parent = nullptr;
}

void TMenuItem::Remove(TMenuItem* item)
{
    const int i = IndexOf(item);
    if (i < 0)
        throw EMenuError(QStringLiteral("Menu item not found"));
    Delete(i);
}

void TMenuItem::Clear()
{
    while (!m_items.isEmpty()) {
        TMenuItem* child = m_items.takeLast();
        child->m_parent = nullptr;
        child->Free();
    }
}

void TMenuItem::Click()
{
    if (m_enabled && OnClick)
        OnClick(this);
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), m_items(new TMenuItem(this)) {}

TPopupMenu::~TPopupMenu()
{
    delete m_menu.data();
}

QMenu* TPopupMenu::Menu() const
{
    return m_menu.data();
}

QMenu* TPopupMenu::BuildMenu()
{
    if (OnPopup)
        OnPopup(this);
    // deleteLater lets an old menu that is still handling an event finish first; m_menu moves to
    // the new one at once.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu;
    m_menu->setAttribute(Qt::WA_DeleteOnClose, false);
    Fill(m_menu, m_items);
    return m_menu;
}

void TPopupMenu::Popup(int x, int y)
{
    if (OnPopup)
        OnPopup(this);
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu;
    m_menu->setAttribute(Qt::WA_DeleteOnClose, false);
    Fill(m_menu, m_items);
    m_menu->popup(QPoint(x, y));
}

TMainMenu::TMainMenu(TComponent* AOwner) : TComponent(AOwner), m_items(new TMenuItem(this)) {}

TMainMenu::~TMainMenu()
{
    // The parent widget may have deleted the bar already; the QPointer is null then and delete
    // does nothing.
    delete m_bar.data();
}

QMenuBar* TMainMenu::MenuBar(QWidget* parent)
{
    delete m_bar.data();
    // Remembered for Rebuild, which does nothing once this widget is gone.
    m_parent = parent;
    m_bar = new QMenuBar(parent);
    m_bar->setObjectName(Name());
    for (int i = 0; i < m_items->Count(); ++i) {
        TMenuItem* item = m_items->Items(i);
        if (!item->Visible())
            continue;
        QAction* action = nullptr;
        if (item->Count() > 0) {
            QMenu* sub = m_bar->addMenu(item->Caption());
            Fill(sub, item);
            action = sub->menuAction();
        } else {
            action = m_bar->addAction(item->Caption());
            QPointer<TMenuItem> guard(item);
            QObject::connect(action, &QAction::triggered, m_bar, [guard] {
                if (guard)
                    SafeCall([&] { guard->Click(); }, guard.data());
            });
        }
        action->setObjectName(item->Name());
        action->setEnabled(item->Enabled());
        if (item->ShortCut() != 0)
            action->setShortcut(QKeySequence(item->ShortCut()));
    }
    return m_bar;
}

QMenuBar* TMainMenu::Bar() const
{
    return m_bar.data();
}

void TMainMenu::Rebuild()
{
    if (m_parent)
        MenuBar(m_parent);
}
