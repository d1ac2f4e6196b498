/*
 * Builds a flat tool button with a drawn clock icon and binds it to a data source through a field
 * link. Clicks go through SafeCall to the inherited Click, as this class adds none of its own. The
 * link stores both the source and the field name, so the accessors only pass them on.
 */
#include "controls/ZsHora.h"

#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "platform/ui/Forms.h"

namespace {

// The "ZSHORA" glyph: a clock face at ten past ten.
QIcon GlyphHora()
{
    QPixmap pix(20, 20);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(10, 10), 8, 8);
    p.drawLine(QPointF(10, 10), QPointF(10, 4));
    p.drawLine(QPointF(10, 10), QPointF(14, 12));
    return QIcon(pix);
}

}  // namespace

TZsHora::TZsHora(TComponent* AOwner)
    : TControl(AOwner, new QToolButton), FDataLink(std::make_unique<TFieldDataLink>())
{
    auto* button = static_cast<QToolButton*>(Widget());
    button->setAutoRaise(true);
    button->setIcon(GlyphHora());
    button->setIconSize(QSize(20, 20));
    SetBounds(0, 0, 28, 28);
    FDataLink->SetControl(this);
    connect(button, &QToolButton::clicked, this, [this] { SafeCall([this] { Click(); }, this); });
}

TZsHora::~TZsHora()
{
    // Unlinks while the link object still exists; it is destroyed after this body ends.
    FDataLink->SetDataSource(nullptr);
}

QString TZsHora::LeerCampo() const
{
    return FDataLink->FieldName();
}

void TZsHora::DarCampo(const QString& campo)
{
    FDataLink->SetFieldName(campo);
}

TDataSource* TZsHora::GetDataSource() const
{
    return FDataLink->DataSource();
}

void TZsHora::SetDataSource(TDataSource* source)
{
    // The old source must be looked up before the link is changed, or its registration for this
    // button could no longer be removed.
    if (TDataSource* old = FDataLink->DataSource())
        old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(source);
    if (source)
        source->FreeNotification(this);
}

void TZsHora::Notification(TComponent* component, TOperation operation)
{
    TControl::Notification(component, operation);
    if (operation == opRemove && FDataLink && component == FDataLink->DataSource())
        FDataLink->SetDataSource(nullptr);
}
