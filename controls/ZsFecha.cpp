/*
 * Runs a date button: a click takes a start text from the bound field or from FFecha, hands it to
 * the popup, stores the result in FFecha and, where allowed, writes it to the field. One local
 * string carries the value through these steps. The data link holds the source and the field name,
 * and Notification clears the source when it is freed.
 */
#include "controls/ZsFecha.h"

#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "controls/UDateInfo.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Forms.h"

namespace {

// The "Fecha" glyph: a calendar sheet with a red title band.
QIcon GlyphFecha()
{
    QPixmap pix(20, 20);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(2, 3, 15, 14);
    p.fillRect(3, 4, 14, 4, QColor(190, 40, 40));
    p.setPen(QColor(90, 90, 90));
    // Rows 10, 12 and 14 with columns 4, 7, 10 and 13 give twelve dots for the days.
    for (int y = 10; y <= 14; y += 2)
        for (int x = 4; x <= 14; x += 3)
            p.drawPoint(x, y);
    return QIcon(pix);
}

}  // namespace

TZsFecha::TZsFecha(TComponent* AOwner)
    : TControl(AOwner, new QToolButton), FDataLink(std::make_unique<TFieldDataLink>())
{
    auto* button = static_cast<QToolButton*>(Widget());
    button->setAutoRaise(true);
    button->setIcon(GlyphFecha());
    button->setIconSize(QSize(20, 20));
    SetBounds(0, 0, 28, 28);
    FDataLink->SetControl(this);
    connect(button, &QToolButton::clicked, this, [this] { SafeCall([this] { Click(); }, this); });
}

TZsFecha::~TZsFecha()
{
    FDataLink->SetDataSource(nullptr);
}

QString TZsFecha::LeerCampo() const
{
    return FDataLink->FieldName();
}

void TZsFecha::DarCampo(const QString& campo)
{
    FDataLink->SetFieldName(campo);
}

TDataSource* TZsFecha::GetDataSource() const
{
    return FDataLink->DataSource();
}

void TZsFecha::SetDataSource(TDataSource* source)
{
    if (TDataSource* old = FDataLink->DataSource())
        old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(source);
    if (source)
        source->FreeNotification(this);
}

void TZsFecha::Notification(TComponent* component, TOperation operation)
{
    TControl::Notification(component, operation);
    if (operation == opRemove && FDataLink && component == FDataLink->DataSource())
        FDataLink->SetDataSource(nullptr);
}

void TZsFecha::Click()
{
    // Set before the start date is formatted below with this same setting; a format made only of
    // blanks counts as missing.
    if (Trim(FormatSettings.ShortDateFormat).isEmpty())
        FormatSettings.ShortDateFormat = QStringLiteral("dd/MM/yyyy");

    // A source whose field cannot be resolved (closed dataset, unknown name)
    // behaves as no source: the text property is used and nothing is written.
    TDataSource* source = GetDataSource();
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    TField* field = dataSet && dataSet->Active() ? dataSet->FindField(LeerCampo()) : nullptr;

    QString texto = field ? field->Text() : FFecha.left(255);
    if (texto.isEmpty() || texto == QLatin1String("Unknown"))
        texto = FormatDateTime(FormatSettings.ShortDateFormat, Date());

    {
        // The inner block destroys the popup before the field is written and before OnClick runs.
        std::unique_ptr<TOstrakDate> popup(TForm::Create<TOstrakDate>(Owner()));
        popup->GetDate(texto, 255);
    }
    // Stored before the field is written, so FFecha keeps the new text even if that write throws,
    // in which case the inherited Click is not reached.
    FFecha = texto;

    if (field && texto != QLatin1String("Unknown")) {
        if (source->AutoEdit()) {
            dataSet->Edit();
            field->SetText(texto);
        } else if (source->State() == dsInsert || source->State() == dsEdit) {
            field->SetText(texto);
        }
    }
    TControl::Click();
}
