#include "content/UNotas.h"

#include <QComboBox>
#include <QPainter>

#include "data/Zdbcmcod.h"
#include "platform/db/DataSource.h"

namespace {

// The three priority marks: red, amber, green circles.
QIcon NotasIconoPrioridad(int i)
{
    static const QColor colores[] = {QColor(200, 0, 0), QColor(230, 160, 0), QColor(0, 150, 60)};
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(colores[i]);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    return QIcon(pm);
}

}  // namespace

TDBCmbCodigoBox* NotasCrearPrioridad(TFrmNotas* form, TWinControl* parent, TDataSource* source)
{
    auto* c = new TDBCmbCodigoBox(form);
    c->SetName(QStringLiteral("DBCCBPrio"));
    c->SetParent(parent);
    c->SetBounds(180, 66, 150, 21);
    c->SetStyle(TComboBoxStyle::csOwnerDrawFixed);
    c->SetItems(QStringList{QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
    c->SetCodigos({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    if (QComboBox* combo = c->Combo())
        for (int i = 0; i < 3 && i < combo->count(); ++i)
            combo->setItemIcon(i, NotasIconoPrioridad(i));
    c->SetDataSource(source);
    c->SetDataField(QStringLiteral("PRI_ALER"));
    return c;
}

void NotasPrioridadHabilitar(TDBCmbCodigoBox* combo, bool enabled)
{
    combo->SetEnabled(enabled);
}

bool NotasPrioridadHabilitada(TDBCmbCodigoBox* combo)
{
    return combo->Enabled();
}

void NotasPrioridadMostrar(TDBCmbCodigoBox* combo, int index)
{
    combo->SetItemIndex(index);
}

int NotasPrioridadIndice(TDBCmbCodigoBox* combo)
{
    return combo->ItemIndex();
}
