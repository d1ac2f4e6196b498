#include "controls/ZsCmCod.h"

#include <QComboBox>

#include "platform/ui/Forms.h"

TZsCmbCodigo::TZsCmbCodigo(TComponent* AOwner)
    : TWinControl(AOwner, new QComboBox),
      m_combo(static_cast<QComboBox*>(Widget())),
      m_codigos(std::make_unique<TStringList>())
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

QStringList TZsCmbCodigo::Items() const
{
    QStringList out;
    for (int i = 0; i < m_combo->count(); ++i)
        out << m_combo->itemText(i);
    return out;
}

void TZsCmbCodigo::SetItems(const QStringList& items)
{
    m_combo->clear();
    m_combo->addItems(items);
    m_combo->setCurrentIndex(-1);
}

int TZsCmbCodigo::ItemIndex() const
{
    return m_combo->currentIndex();
}

void TZsCmbCodigo::SetItemIndex(int index)
{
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
    SetItemIndex(index);
    if (OnChange)
        OnChange(this);
}
