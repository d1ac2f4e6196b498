/*
 * Wraps a QComboBox and finds the code of the current item by using its index in a separate string
 * list. Nothing here keeps the two lists equal in length, so callers fill both in the same order.
 */
#include "controls/ZsCmCod.h"

#include <QComboBox>

#include "platform/ui/Forms.h"

TZsCmbCodigo::TZsCmbCodigo(TComponent* AOwner)
    : TWinControl(AOwner, new QComboBox),
      m_combo(static_cast<QComboBox*>(Widget())),
      m_codigos(std::make_unique<TStringList>()),
      m_items(std::make_unique<TComboBoxStrings>(m_combo))
{
    connect(m_combo, &QComboBox::activated, this, [this](int) {
        SafeCall(
            [this] {
                if (OnChange)
                    OnChange(this);
            },
            this);
    });
}

TZsCmbCodigo::~TZsCmbCodigo() = default;

void TZsCmbCodigo::SetItems(TStrings* items)
{
    m_items->Assign(*items);
}

void TZsCmbCodigo::SetItems(const QStringList& items)
{
    m_items->Assign(items);
    m_combo->setCurrentIndex(-1);
}

int TZsCmbCodigo::ItemIndex() const
{
    return m_combo->currentIndex();
}

void TZsCmbCodigo::SetItemIndex(int index)
{
    // An index past the end clears the choice: with 3 items, 3 becomes -1 while 2 is kept.
    m_combo->setCurrentIndex(index < m_combo->count() ? index : -1);
}

QString TZsCmbCodigo::Text() const
{
    return m_combo->currentText();
}

QString TZsCmbCodigo::CodigoActual() const
{
    const int i = ItemIndex();
    return i >= 0 && i < m_codigos->Count() ? m_codigos->Get(i) : QString();
}

void TZsCmbCodigo::Elegir(int index)
{
    // The index is set first, so an OnChange handler already sees the new choice.
    SetItemIndex(index);
    if (OnChange)
        OnChange(this);
}
