#pragma once
// The controls the Word merge forms build in code: each named, owned by the
// form and placed on it.

#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"

namespace wordforms {

inline TBitBtn* Boton(TForm* form, const QString& name, const QString& caption, int left, int top,
                      int width = 110)
{
    TBitBtn* b = new TBitBtn(form);
    b->SetName(name);
    b->SetParent(form);
    b->SetBounds(left, top, width, 26);
    b->SetCaption(caption);
    return b;
}

inline TLabel* Etiqueta(TForm* form, const QString& name, const QString& caption, int left, int top)
{
    TLabel* l = new TLabel(form);
    l->SetName(name);
    l->SetParent(form);
    l->SetLeft(left);
    l->SetTop(top);
    l->SetCaption(caption);
    return l;
}

inline TEdit* Edicion(TForm* form, const QString& name, int left, int top, int width)
{
    TEdit* e = new TEdit(form);
    e->SetName(name);
    e->SetParent(form);
    e->SetBounds(left, top, width, 22);
    return e;
}

}  // namespace wordforms
