/*
 * Shows an image in a fixed-size window and copies the stored file behind it to a folder the user
 * picks. The form keeps a pointer to the upload window and depends on it throughout: for the right
 * that enables the button, for the current row that names the file, and for the FTP session or
 * shared path it is fetched from. That window must therefore outlive this one. Saving runs in a
 * fixed order: folder, local name, overwrite question, then transfer.
 */
#include "content/UPuImage.h"

#include <QFont>

#include "content/UGnArchi.h"
#include "data/USClientDataSet.h"
#include "platform/core/Exceptions.h"
#include "platform/core/WinPaths.h"
#include "platform/db/DB.h"
#include "platform/net/FtpSession.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"

TFrmPuImage::TFrmPuImage(TComponent* AOwner, TFrmGnArchi* FrmGnArchi) : TForm(AOwner), FFrmGnArchi(FrmGnArchi)
{
    SetName(QStringLiteral("FrmPuImage"));
    SetCaption(QStringLiteral("Visualizador Imagenes"));
    QWidget* w = Widget();
    w->setFixedSize(611, 640);
    w->setFont(QFont(QStringLiteral("Arial"), 8));
    BtBtnGuardar = new TSpeedButton(this);
    BtBtnGuardar->SetName(QStringLiteral("BtBtnGuardar"));
    BtBtnGuardar->SetParent(this);
    BtBtnGuardar->SetBounds(8, 6, 200, 28);
    BtBtnGuardar->SetCaption(QStringLiteral("&Guardar Imagen Equipo Local"));
    BtBtnGuardar->SetHint(QStringLiteral("Cargue de Archivos"));
    BtBtnGuardar->OnClick = [this](TComponent* s) { BtBtnGuardarClick(s); };
    ImgArchi = new TImage(this);
    ImgArchi->SetName(QStringLiteral("ImgArchi"));
    ImgArchi->SetParent(this);
    ImgArchi->SetBounds(8, 44, 595, 585);
    ImgArchi->SetCenter(true);
    ImgArchi->SetStretch(true);
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->SetName(QStringLiteral("SaveDialog1"));
    OnShow = [this](TComponent* s) { FormShow(s); };
}

TFrmPuImage::~TFrmPuImage() = default;

void TFrmPuImage::FormShow(TComponent*)
{
    // Evaluated on each show, so a change of PerRepo while the window is open has no effect until
    // it is shown again.
    BtBtnGuardar->SetEnabled(FFrmGnArchi->PerRepo != QLatin1String("N"));
}

void TFrmPuImage::BtBtnGuardarClick(TComponent*)
{
    QString carpeta;
    // The dialog starts in this folder when it exists; otherwise an empty start path is passed.
    const QString inicio = DirectoryExists(QStringLiteral("c:\\ostrak")) ? QStringLiteral("c:\\ostrak") : QString();
    if (!SelectDirectory(QStringLiteral("Seleccionar Directorio Destino"), inicio, carpeta) || carpeta.isEmpty())
        return;
    TDataSet* fila = FFrmGnArchi->QryGnArchi;
    // The local name is built from NOM_PRAR and EXT_ARCH, each trimmed, while the source is found
    // under NombreGuardado, so the two names may differ.
    const QString nombre = GnArchiNombreLocal(fila->FieldByName(QStringLiteral("NOM_PRAR"))->AsString().trimmed() +
                                              fila->FieldByName(QStringLiteral("EXT_ARCH"))->AsString().trimmed());
    const QString destino = MapWindowsPath(IncludeTrailingPathDelimiter(carpeta) + nombre);
    const QString guardado = FFrmGnArchi->NombreGuardado();
    // Checked once, and the same answer drives both the question and the flags given to the FTP
    // transfer.
    const bool existe = FileExists(destino);
    if (existe &&
        Application->MessageBox(QStringLiteral("El archivo seleccionado ya fue descargado. Desea sobreescribirlo en caso "
                                               "Afirmativo se sobreescribira el archivo del equipo de lo contrario no se "
                                               "realizara ninguna operación."),
                                Application->Title(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (FFrmGnArchi->UsaFtp()) {
        FFrmGnArchi->ConectarFtp();
        try {
            // The session is opened for this one file. Whatever Get throws, the handler
            // disconnects first and then passes the same exception on.
            FFrmGnArchi->Ftp()->Get(guardado, destino, existe, !existe);
        } catch (...) {
            FFrmGnArchi->Ftp()->Disconnect();
            throw;
        }
        FFrmGnArchi->Ftp()->Disconnect();
    } else {
        const QString origen = FFrmGnArchi->ArcPhat() + QLatin1Char('\\') + guardado;
        // The false argument lets the copy replace an existing file, which the user has already
        // agreed to above.
        if (!CopyFile(origen, destino, false))
            throw Exception(QStringLiteral("Problemas transfiriendo archivo..!!"));
    }
}
