#include "data/Zdbcmcod.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Forms.h"

TDBCmbCodigoBox::TDBCmbCodigoBox(TComponent* AOwner)
    : TWinControl(AOwner, new QComboBox),
      m_combo(static_cast<QComboBox*>(Widget())),
      m_link(std::make_unique<TFieldDataLink>())
{
    m_link->SetControl(m_combo);
    m_link->OnDataChange = [this](TFieldDataLink*) { MostrarCampo(); };
    m_link->OnUpdateData = [this](TFieldDataLink*) {
        if (TField* f = m_link->Field())
            f->SetAsString(Codigo());
    };
    QObject::connect(m_combo, &QComboBox::activated, m_combo,
                     [this](int index) { SafeCall([this, index] { Elegido(index); }); });
}

TDBCmbCodigoBox::~TDBCmbCodigoBox() = default;

QString TDBCmbCodigoBox::DataField() const
{
    return m_link->FieldName();
}
void TDBCmbCodigoBox::SetDataField(const QString& name)
{
    m_link->SetFieldName(name);
}
TDataSource* TDBCmbCodigoBox::DataSource() const
{
    return m_link->DataSource();
}
void TDBCmbCodigoBox::SetDataSource(TDataSource* source)
{
    m_link->SetDataSource(source);
}
TField* TDBCmbCodigoBox::Field() const
{
    return m_link->Field();
}
int TDBCmbCodigoBox::ItemIndex() const
{
    return m_combo->currentIndex();
}
QString TDBCmbCodigoBox::Text() const
{
    return m_combo->currentText();
}

void TDBCmbCodigoBox::SetItems(const QStringList& items)
{
    FItems = items;
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    m_combo->addItems(items);
    MostrarCampo();
}

void TDBCmbCodigoBox::SetCodigos(const QStringList& codigos)
{
    FCodigos = codigos;
    MostrarCampo();
}

QString TDBCmbCodigoBox::Codigo() const
{
    const int i = m_combo->currentIndex();
    return i >= 0 ? FCodigos.value(i) : QString();
}

void TDBCmbCodigoBox::MostrarCampo()
{
    TField* f = m_link->Field();
    const QString texto = f ? f->AsString() : QString();
    if (f && !texto.isEmpty() && Codigo() == texto)
        return;
    const QSignalBlocker block(m_combo);
    m_combo->setCurrentIndex(texto.isEmpty() ? -1 : int(FCodigos.indexOf(texto)));
}

void TDBCmbCodigoBox::Elegido(int index)
{
    if (!m_link->Field() || !m_link->Edit()) {
        // The dataset cannot take the pick: show the field's value again.
        MostrarCampo();
        return;
    }
    // Entering edit state shows the stored value again; the pick stands.
    {
        const QSignalBlocker block(m_combo);
        m_combo->setCurrentIndex(index);
    }
    m_link->Modified();
    m_link->UpdateRecord();
}

TZsListCodigo::TZsListCodigo(TComponent* AOwner)
    : TWinControl(AOwner, new QListWidget), m_list(static_cast<QListWidget*>(Widget()))
{
}

TZsListCodigo::~TZsListCodigo() = default;

QStringList TZsListCodigo::Items() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

void TZsListCodigo::SetItems(const QStringList& items)
{
    m_list->clear();
    m_list->addItems(items);
}

QString TZsListCodigo::Codigo() const
{
    const int i = m_list->currentRow();
    return i >= 0 ? FCodigos.value(i) : QString();
}
