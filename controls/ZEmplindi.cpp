/*
 * Shows an employee's contract state as a small picture with a balloon title and keeps it in step
 * with a dataset. Inicializar saves the dataset's event handlers and puts its own in their place;
 * an open or scroll then leads to ValidarEstado, which asks the server its questions through
 * Consultar and looks the resulting letter up in kEstados. That table gives the picture, the
 * balloon's image index and its title. SetDataSet alone hooks nothing, and unhooking or
 * destruction puts the saved handlers back.
 */
#include "controls/ZEmplindi.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "controls/UHint.h"
#include "data/USClientDataSet.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DB.h"
#include "platform/ui/Forms.h"

namespace {

// The contract states that count as active, each quoted.
const QString kActivos = QStringLiteral("'A','P','J','B'");

// A person's bust in the state's colour, with a mark: none, a tick, a
// cross, a clock or a dash.
QImage DibujarEstado(QColor cuerpo, int marca)
{
    // The format has no alpha channel, so the purple background stands for transparency; it is the
    // clPurple that the constructor passes when it loads the image list.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(128, 0, 128));
    QPainter p(&img);
    p.setPen(cuerpo.darker(160));
    p.setBrush(cuerpo);
    p.drawEllipse(4, 1, 6, 6);
    p.drawRoundedRect(2, 8, 10, 7, 3, 3);
    switch (marca) {
        case 1:  // tick
            p.setPen(QPen(QColor(0, 96, 0), 2));
            p.drawLine(9, 11, 11, 14);
            p.drawLine(11, 14, 15, 8);
            break;
        case 2:  // cross
            p.setPen(QPen(QColor(192, 0, 0), 2));
            p.drawLine(10, 9, 14, 13);
            p.drawLine(14, 9, 10, 13);
            break;
        case 3:  // clock
            p.setPen(QColor(96, 64, 0));
            p.setBrush(QColor(255, 224, 64));
            p.drawEllipse(9, 8, 6, 6);
            p.drawLine(12, 11, 12, 9);
            p.drawLine(12, 11, 14, 11);
            break;
        case 4:  // dash
            p.setPen(QPen(QColor(64, 64, 64), 2));
            p.drawLine(9, 12, 14, 12);
            break;
        default:
            break;
    }
    p.end();
    return img;
}

struct TEstado {
    const char* letra;
    const char* imagen;
    int indice;
    const char* titulo;
};

const TEstado kEstados[] = {
    {"", "ESTCONT0", 0, ""},
    {"A", "ESTCONT1", 1, "Posee al menos un contrato activo."},
    {"U", "ESTCONT3", 3, "Con un ausentismo a la fecha actual."},
    {"I", "ESTCONT2", 2, "No posee ningún contrato activo."},
    {"S", "ESTCONT4", 4, "No posee contrato."},
};

}  // namespace

void RegisterEmplIndiBitmaps()
{
    // The five names are registered together, so the first answers for all when a further control
    // is created.
    if (BitmapRegistered(QStringLiteral("ESTCONT0")))
        return;
    RegisterBitmap(QStringLiteral("ESTCONT0"), [] { return DibujarEstado(QColor(192, 192, 192), 0); });
    RegisterBitmap(QStringLiteral("ESTCONT1"), [] { return DibujarEstado(QColor(96, 192, 96), 1); });
    RegisterBitmap(QStringLiteral("ESTCONT2"), [] { return DibujarEstado(QColor(224, 128, 64), 2); });
    RegisterBitmap(QStringLiteral("ESTCONT3"), [] { return DibujarEstado(QColor(96, 160, 224), 3); });
    RegisterBitmap(QStringLiteral("ESTCONT4"), [] { return DibujarEstado(QColor(160, 160, 160), 4); });
}

TZEmplindi::TZEmplindi(TComponent* AOwner) : TImage(AOwner)
{
    RegisterEmplIndiBitmaps();
    SetTransparent(true);
    SetBounds(Left(), Top(), 16, 16);
    OnMouseDown = [this](TComponent*, TMouseButton, TShiftState, int, int) { MostrarLeyenda(); };
    FImageList = new TImageList(this);
    FImageList->SetName(QStringLiteral("ImageList"));
    for (int i = 0; i <= 4; ++i)
        FImageList->ResourceLoad(QStringLiteral("ESTCONT%1").arg(i), clPurple);
    FBalloonHint = new TBalloonHint(this);
    FBalloonHint->SetName(QStringLiteral("BalloonHint"));
    FBalloonHint->SetImages(FImageList);
    SetShowHint(true);
    SetCustomHint(FBalloonHint);
}

TZEmplindi::~TZEmplindi()
{
    Desenganchar();
}

void TZEmplindi::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == FDataSet)
        return;
    // A dataset that is still hooked keeps its notification: if it is destroyed before the next
    // Inicializar, Notification must still clear FEnganchado, or unhooking would write to a dead
    // object.
    if (FDataSet && FDataSet != FEnganchado)
        FDataSet->RemoveFreeNotification(this);
    FDataSet = dataSet;
    if (dataSet)
        dataSet->FreeNotification(this);
}

void TZEmplindi::Notification(TComponent* component, TOperation operation)
{
    TImage::Notification(component, operation);
    if (operation != opRemove)
        return;
    // A dataset being destroyed gets no handlers back; dropping the pointer keeps Desenganchar
    // from touching it later.
    if (component == FEnganchado) {
        FEnganchado = nullptr;
        pAO = nullptr;
        pAS = nullptr;
    }
    if (component == FDataSet)
        FDataSet = nullptr;
}

// Must run before this object dies, since the handlers on the dataset capture it. It puts back
// what Inicializar saved, over whatever the events hold by now.
void TZEmplindi::Desenganchar()
{
    if (!FEnganchado)
        return;
    FEnganchado->AfterOpen = pAO;
    FEnganchado->AfterScroll = pAS;
    FEnganchado = nullptr;
}

void TZEmplindi::Inicializar()
{
    // Hooking the same dataset twice would save the control's own handler as the previous one,
    // which would then call itself without end. Nothing is computed here: with a dataset already
    // open, the state waits for the next open or scroll unless ValidarEstado is called directly.
    if (!FDataSet || FDataSet == FEnganchado)
        return;
    Desenganchar();
    FEnganchado = FDataSet;
    FEnganchado->FreeNotification(this);
    pAO = FDataSet->AfterOpen;
    pAS = FDataSet->AfterScroll;
    FDataSet->AfterOpen = [this](TDataSet* ds) {
        ValidarEstado(ds);
        if (pAO)
            pAO(ds);
    };
    FDataSet->AfterScroll = [this](TDataSet* ds) {
        ValidarEstado(ds);
        if (pAS)
            pAS(ds);
    };
}

TDateTime TZEmplindi::BuscarFechaServidor()
{
    return Now();
}

void TZEmplindi::ValidarEstado(TDataSet* DataSet)
{
    FIndActi.clear();
    auto* cds = qobject_cast<SClientDataSet*>(DataSet);
    if (cds && cds->Active()) {
        TField* empleado = cds->FieldByName(QStringLiteral("COD_EMPL"));
        if (!empleado->IsNull()) {
            const double codEmpl = empleado->AsFloat();
            const QString nroCont =
                FTieneNroCont ? cds->FieldByName(QStringLiteral("NRO_CONT"))->AsString() : QString();
            if (EstaActivo(cds, codEmpl, nroCont))
                FIndActi = TieneAusentismo(cds, codEmpl, nroCont) ? QStringLiteral("U") : QStringLiteral("A");
            else
                FIndActi = TieneContrato(cds, codEmpl, nroCont) ? QStringLiteral("I") : QStringLiteral("S");
        }
    }
    for (const TEstado& e : kEstados) {
        if (FIndActi != QLatin1String(e.letra))
            continue;
        Picture()->LoadFromResourceName(QString::fromLatin1(e.imagen));
        FBalloonHint->SetImageIndex(e.indice);
        FBalloonHint->SetTitle(QString::fromUtf8(e.titulo));
        break;
    }
    if (QWidget* w = Widget())
        w->update();
}

bool TZEmplindi::Consultar(SClientDataSet* Master, const QString& sql, double CodEmpl, const QString& NroCont,
                           bool conFechas)
{
    auto* q = new SClientDataSet(Master->Owner());
    // Declared right after the creation so that the dataset is closed and freed on every way out,
    // also when setting a parameter or Open raises.
    struct TLiberar {
        SClientDataSet* q;
        ~TLiberar()
        {
            q->Close();
            delete q;
        }
    } liberar{q};
    q->SetRemoteServer(Master->RemoteServer());
    q->SetProviderName(QStringLiteral("DtsPTemporal"));
    q->SetCommandText(sql);
    q->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(int(qint16(Application->Tag())));
    q->Params().ParamByName(QStringLiteral("PFL_COD_EMPL"))->SetAsFloat(CodEmpl);
    // Parameters are set only when the command text names them: the Sentencia functions leave
    // :PST_NRO_CONT out under the same empty test, and only SentenciaAusentismo has the two dates.
    if (!NroCont.isEmpty())
        q->Params().ParamByName(QStringLiteral("PST_NRO_CONT"))->SetAsString(NroCont);
    if (conFechas) {
        // One reading of the clock serves both limits, so they cannot fall on different days. At
        // 15:00, an absence whose last day is stored as today's midnight passes the date
        // comparison but would fail against 15:00.
        const TDateTime ahora = BuscarFechaServidor();
        q->Params().ParamByName(QStringLiteral("FECCON1"))->SetAsDateTime(ahora);
        // The last day of an absence is a whole day: compare it by date.
        q->Params().ParamByName(QStringLiteral("FECCON2"))->SetAsDate(DateOf(ahora));
    }
    q->Open();
    return !q->IsEmpty();
}

QString TZEmplindi::SentenciaActivo(const QString& NroCont)
{
    QString sql = QStringLiteral(
        " SELECT * FROM NM_CONTR WHERE COD_EMPR = :PSM_COD_EMPR   AND COD_EMPL = :PFL_COD_EMPL");
    if (!NroCont.isEmpty())
        sql += QStringLiteral("  AND NRO_CONT = :PST_NRO_CONT");
    return sql + QStringLiteral("  AND IND_ACTI IN (") + kActivos + QLatin1Char(')');
}

// The join ties an absence to its own contract, so an absence under a contract that is not active
// does not count.
QString TZEmplindi::SentenciaAusentismo(const QString& NroCont)
{
    QString sql = QStringLiteral(
        "SELECT * FROM NM_DIASN A, NM_CONTR B  WHERE A.COD_EMPR = B.COD_EMPR   AND A.COD_EMPL = B.COD_EMPL  "
        "AND A.NRO_CONT = B.NRO_CONT  AND A.COD_EMPR = :PSM_COD_EMPR  AND A.COD_EMPL = :PFL_COD_EMPL");
    if (!NroCont.isEmpty())
        sql += QStringLiteral("  AND A.NRO_CONT = :PST_NRO_CONT");
    return sql + QStringLiteral("  AND B.IND_ACTI IN (") + kActivos + QStringLiteral(")") +
           QStringLiteral("  AND A.FEC_DESD <= :FECCON1") + QStringLiteral("  AND A.FEC_HAST >= :FECCON2");
}

// There is no IND_ACTI condition here. ValidarEstado asks this only after EstaActivo has said no,
// so a row then means contracts of which none is active.
QString TZEmplindi::SentenciaContrato(const QString& NroCont)
{
    QString sql = QStringLiteral(
        " SELECT *  FROM NM_CONTR B  WHERE COD_EMPR = :PSM_COD_EMPR  AND COD_EMPL = :PFL_COD_EMPL");
    if (!NroCont.isEmpty())
        sql += QStringLiteral("  AND NRO_CONT = :PST_NRO_CONT");
    return sql;
}

bool TZEmplindi::EstaActivo(SClientDataSet* Master, double CodEmpl, const QString& NroCont)
{
    return Consultar(Master, SentenciaActivo(NroCont), CodEmpl, NroCont, false);
}

bool TZEmplindi::TieneAusentismo(SClientDataSet* Master, double CodEmpl, const QString& NroCont)
{
    return Consultar(Master, SentenciaAusentismo(NroCont), CodEmpl, NroCont, true);
}

bool TZEmplindi::TieneContrato(SClientDataSet* Master, double CodEmpl, const QString& NroCont)
{
    return Consultar(Master, SentenciaContrato(NroCont), CodEmpl, NroCont, false);
}

void TZEmplindi::MostrarLeyenda()
{
    std::unique_ptr<TFrmHintEmplIndi> leyenda(TForm::Create<TFrmHintEmplIndi>(Owner()));
    FrmHintEmplIndi = leyenda.get();
    const QPoint cursor = QCursor::pos();
    // Without a screen this width lets the legend open to the right. With a screen of 1920, a
    // cursor at 1900 and a legend 300 wide, 1900 + 300 + 20 passes the edge, so it opens at 1600.
    int ancho = 1 << 30;
    if (QScreen* pantalla = QGuiApplication::primaryScreen())
        ancho = pantalla->geometry().width();
    const int izquierda =
        cursor.x() + leyenda->Width() + 20 < ancho ? cursor.x() : cursor.x() - leyenda->Width();
    leyenda->SetBounds(izquierda, cursor.y(), leyenda->Width(), leyenda->Height());
    // The lower limit of 1 covers a scale that rounds an interval to 0. Both timers start before
    // ShowModal, which returns only once the legend has closed.
    leyenda->TimerCierre->SetInterval(qMax(1, qRound(5000 * gDbEscalaTimersHint)));
    leyenda->TimerLabel->SetInterval(qMax(1, qRound(1000 * gDbEscalaTimersHint)));
    leyenda->TimerLabel->SetEnabled(true);
    leyenda->TimerCierre->SetEnabled(true);
    leyenda->ShowModal();
}
