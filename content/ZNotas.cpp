#include "content/ZNotas.h"

#include <QPainter>
#include <QPixmap>

#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variants.h"
#include "platform/db/DB.h"

namespace {

// A sheet of paper with lines; "NOTASB" adds a red mark (notes exist).
QImage DibujoNotas(bool conNotas)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(QColor(255, 255, 204));
    p.drawRect(2, 1, 11, 13);
    p.setPen(QColor(0, 0, 128));
    for (int y = 4; y <= 11; y += 2)
        p.drawLine(4, y, 11, y);
    if (conNotas) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 0, 0));
        p.drawEllipse(QRectF(9.5, 9.5, 6, 6));
    }
    return image;
}

void RegistrarGlifosNotas()
{
    static const bool registrados = [] {
        RegisterBitmap(QStringLiteral("NOTAS"), [] { return DibujoNotas(false); });
        RegisterBitmap(QStringLiteral("NOTASB"), [] { return DibujoNotas(true); });
        return true;
    }();
    (void)registrados;
}

}  // namespace

TZNotas::TZNotas(TComponent* AOwner) : TSpeedButton(AOwner)
{
    RegistrarGlifosNotas();
    SetGlifo(QStringLiteral("NOTAS"));
    SetNumGlyphs(1);
    SetBounds(0, 0, 28, 28);
    SetFlat(true);
}

TZNotas::~TZNotas() = default;

void TZNotas::SetServidor(SDCOMConnection* value)
{
    if (FSERVIDOR != value)
        FSERVIDOR = value;
}

void TZNotas::SetGlifo(const QString& nombre)
{
    FGlifo = nombre;
    TBitmap glifo;
    glifo.SetImage(LoadBitmap(nombre));
    SetGlyph(glifo);
    if (Widget())
        Widget()->update();
}

bool TZNotas::ExistenNotas()
{
    if (!FSERVIDOR)
        throw Exception(QStringLiteral("%1: no tiene conexión con el servidor de aplicaciones").arg(Name()));
    SClientDataSet existe(nullptr);
    existe.SetRemoteServer(FSERVIDOR);
    existe.SetProviderName(QStringLiteral("DtsPTemporal"));
    existe.SetCommandText(kZNotasExisten);
    existe.Params().ParamByName(QStringLiteral("P_FOR_NOTA"))->SetAsString(FForma.trimmed().toUpper());
    existe.Params().ParamByName(QStringLiteral("P_USU_NOTA"))->SetAsString(FUsuario.trimmed().toUpper());
    existe.Open();
    const bool hay = !existe.IsEmpty() && existe.FieldByName(QStringLiteral("EXISTE"))->AsInteger() > 0;
    existe.Close();
    return hay;
}
