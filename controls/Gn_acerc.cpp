/*
 * Builds the program's about dialog in code and fills it each time it is shown. The constructor
 * creates the header picture, the warning and a table of caption and value labels; PGn_Acercade
 * only stores the file details, and FormShow copies them into the labels together with fresh
 * memory and disk figures. PGn_Acercade therefore has to run before the dialog is shown for its
 * values to appear.
 */
#include "controls/Gn_acerc.h"

#include <QLinearGradient>
#include <QPainter>

#include "platform/core/SysInfo.h"
#include "platform/core/SysUtils.h"

// The constructor does not set this pointer; the destructor clears it when it refers to the form
// being destroyed.
TFrmGnAcerc* FrmGnAcerc = nullptr;

namespace {

// The header across the top of the dialog.
QImage HeaderPicture()
{
    // A new QImage has undefined pixels, so the gradient has to cover the whole rectangle. The
    // size equals the bounds given to Image1, so the picture fits without scaling.
    QImage image(353, 86, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 353, 0);
    g.setColorAt(0, QColor(0, 60, 116));
    g.setColorAt(1, QColor(105, 130, 238));
    p.fillRect(image.rect(), g);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(34);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("OSTRAK"));
    return image;
}

// Registers the drawing function during static initialization. The name must match the one the
// constructor passes to LoadFromResourceName.
const bool headerRegistered = [] {
    RegisterBitmap(QStringLiteral("GNACERCHEADER"), HeaderPicture);
    return true;
}();

}  // namespace

TFrmGnAcerc::TFrmGnAcerc(TComponent* AOwner) : TForm(AOwner)
{
    (void)headerRegistered;
    SetName(QStringLiteral("FrmGnAcerc"));
    SetCaption(QStringLiteral("Acerca de OSTRAK"));
    SetBounds(0, 0, 357, 424);

    Image1 = new TImage(this);
    Image1->SetName(QStringLiteral("Image1"));
    Image1->SetParent(this);
    Image1->SetBounds(2, 2, 353, 86);
    Image1->Picture()->LoadFromResourceName(QStringLiteral("GNACERCHEADER"));

    LblAdvertencia = new TLabel(this);
    LblAdvertencia->SetName(QStringLiteral("LblAdvertencia"));
    LblAdvertencia->SetParent(this);
    LblAdvertencia->SetAutoSize(false);
    LblAdvertencia->SetWordWrap(true);
    LblAdvertencia->SetAlignment(Qt::AlignHCenter);
    LblAdvertencia->SetBounds(12, 94, 333, 58);
    LblAdvertencia->SetCaption(QStringLiteral(
        "Advertencia: este programa está protegido por las leyes de derechos de autor. La reproducción o "
        "distribución no autorizada de este programa, o de cualquier parte del mismo, está prohibida."));

    // One line of the table: the fixed caption, the component name of the value label, and the
    // address of the member that will point to that label.
    struct Row {
        const char* caption;
        const char* name;
        TLabel** value;
    };
    const Row rows[] = {
        {"Título:", "LblCaption", &LblCaption},
        {"Nombre del Archivo:", "lblArchivo", &lblArchivo},
        {"Fecha Archivo Cliente:", "LblFechaCliente", &LblFechaCliente},
        {"Fecha Archivo Servidor:", "LblFechaServidor", &LblFechaServidor},
        {"Versión Cliente:", "nVersionCliente", &nVersionCliente},
        {"Versión Servidor:", "nVersionServidor", &nVersionServidor},
        {"Memoria:", "lblLibre", &lblLibre},
        {"Memoria Sistema", "LblMemoriaTotal", &LblMemoriaTotal},
        {"Memoria Usada", "LblMemoriaUsada", &LblMemoriaUsada},
    };
    // The nine rows are 24 pixels apart, so the last starts at 160 + 8 * 24 = 352 and ends at 368,
    // above the button at 388. Another row would start at 376 and run into the button unless the
    // button and form are moved too.
    int top = 160;
    int index = 1;
    for (const Row& row : rows) {
        auto* caption = new TLabel(this);
        caption->SetName(QStringLiteral("Label%1").arg(index++));
        caption->SetParent(this);
        caption->SetAutoSize(false);
        caption->SetAlignment(Qt::AlignRight);
        caption->Font()->SetStyle(fsBold);
        caption->SetBounds(8, top, 140, 16);
        // The captions contain accented letters and are decoded as UTF-8; the component names are
        // plain ASCII, for which Latin-1 is enough.
        caption->SetCaption(QString::fromUtf8(row.caption));
        auto* value = new TLabel(this);
        value->SetName(QString::fromLatin1(row.name));
        value->SetParent(this);
        value->SetAutoSize(false);
        value->SetBounds(156, top, 193, 16);
        *row.value = value;
        top += 24;
    }
    LblCaption->SetCaption(QStringLiteral("OSTRAK"));

    OkButton = new TButton(this);
    OkButton->SetName(QStringLiteral("OkButton"));
    OkButton->SetParent(this);
    OkButton->SetCaption(QStringLiteral("&Cerrar"));
    OkButton->SetBounds(141, 388, 75, 25);
    OkButton->SetDefault(true);
    OkButton->OnClick = [this](TComponent* Sender) { OKButtonClick(Sender); };

    OnShow = [this](TComponent* Sender) { FormShow(Sender); };
}

// The comparison matters when several instances exist: destroying another one must not clear the
// pointer to the form still in use.
TFrmGnAcerc::~TFrmGnAcerc()
{
    if (FrmGnAcerc == this)
        FrmGnAcerc = nullptr;
}

// Stores the texts as given, without checking or formatting them. Labels already on screen do not
// change until FormShow runs again.
void TFrmGnAcerc::PGn_Acercade(const QString& AApplicationName, const QString& AFileName,
                               const QString& AFechaCliente, const QString& AVersionCliente,
                               const QString& AFechaServidor, const QString& AVersionServidor)
{
    FApplicationName = AApplicationName;
    FFileName = AFileName;
    FFechaCliente = AFechaCliente;
    FVersionCliente = AVersionCliente;
    FFechaServidor = AFechaServidor;
    FVersionServidor = AVersionServidor;
}

void TFrmGnAcerc::FormShow(TComponent*)
{
    const TMemoryStatus memory = GlobalMemoryStatus();
    // TotalPhys is divided by 1024 to show kilobytes: 8589934592 bytes become 8388608 KB, with
    // digit grouping.
    LblMemoriaTotal->SetCaption(FormatFloat(QStringLiteral("#,###"), double(memory.TotalPhys) / 1024.0) +
                                QStringLiteral(" KB"));
    LblMemoriaUsada->SetCaption(Format(QStringLiteral("%d %%"), {memory.MemoryLoad}));

    // Without a file name the running program's own path is shown and the title label keeps its
    // present text, at first the one set by the constructor.
    if (!FFileName.isEmpty()) {
        QString name = FApplicationName;
        // Only the part after the last hyphen becomes the title: "A - B - C" gives "C" once
        // trimmed. A name without a hyphen is used whole.
        const int dash = int(name.lastIndexOf(QLatin1Char('-')));
        if (dash >= 0)
            name = name.mid(dash + 1);
        LblCaption->SetCaption(name.trimmed());
        lblArchivo->SetCaption(FKeepFileNameCase ? FFileName : FFileName.toLower());
    } else {
        lblArchivo->SetCaption(ProgramPath().toLower());
    }
    LblFechaCliente->SetCaption(FFechaCliente);
    LblFechaServidor->SetCaption(FFechaServidor);
    nVersionCliente->SetCaption(FVersionCliente);
    nVersionServidor->SetCaption(FVersionServidor);

    // A negative result is shown as zero, not as a negative size. The two divisions turn bytes
    // into megabytes: 1610612736 bytes become 1536.
    const qint64 free = DiskFreeCurrentFolder();
    lblLibre->SetCaption(
        FormatFloat(QStringLiteral("#,#"), double(std::max<qint64>(free, 0)) / 1024.0 / 1024.0) +
        QStringLiteral(" MB libres"));
}

void TFrmGnAcerc::OKButtonClick(TComponent*)
{
    Close();
}
