#pragma once
// Building the ancestor forms' layout in code: a named control placed on its
// parent, and a named menu item added below its parent item. The master and
// process forms both lay themselves out with these.

#include <QString>

#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"

namespace UAncestroDiseno {

template <class T>
T* Crear(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height)
{
    auto* c = new T(owner);
    c->SetName(QString::fromLatin1(name));
    if (parent)
        c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

inline TMenuItem* Item(TComponent* owner, TMenuItem* parent, const char* name, const QString& caption)
{
    auto* item = new TMenuItem(owner);
    item->SetName(QString::fromLatin1(name));
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

}  // namespace UAncestroDiseno
