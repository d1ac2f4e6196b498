#pragma once
// TFrmGnArchi: the upload window of an employee's files ("Proceso Cargue de
// Archivos"). It lists the GN_ARCHI rows of one company (the application's
// current one), employee, record sequence and program, adds a file (chosen
// with the grid's ellipsis button, held against PES_ARCH, stored when the
// row is posted), deletes a row with its stored file, and shows a file
// (JPG in the image viewer, others through the shell, each copy named in
// the list file of the user's work folder).
//
// Storage follows the company's attachment parameters: USA_RFTP "S" puts
// the files on the FTP server in FTP_RUTA, anything else in ARC_PHAT. The
// stored name is NOM_ARCH + EXT_ARCH, NOM_ARCH being <employee>_<program>_
// <number>_<chosen name with "_" for blanks>; numbers run per employee and
// program. The key of GN_ARCHI (company, employee, program, number) makes a
// second row with a number another user drew a server error shown to the
// user.
//
// What holds: a post stores only the file chosen for that row (an insert
// without one is refused, an edit without one stores nothing, the choice is
// forgotten after every post); viewing resumes only a local copy fetched by
// this window; names read from GN_ARCHI are reduced to their base names
// before they form a local path; a shared folder that cannot be created is
// reported like a failed copy; the FTP password is never shown or logged.

#include <QSet>
#include <QString>

#include <memory>

#include "platform/ui/Forms.h"

class SClientDataSet;
class TBitBtn;
class TButton;
class TCustomRemoteServer;
class TDataSet;
class TDataSource;
class TDBGrid;
class TFtpSession;
class TOpenDialog;
class TZNavegador;

class TFrmGnArchi : public TForm {
    Q_OBJECT
public:
    explicit TFrmGnArchi(TComponent* AOwner, TCustomRemoteServer* pSrvDcom = nullptr);
    ~TFrmGnArchi() override;

    QString CodUsua;
    double CodEmpl = 0;
    int RmtRegi = 0;
    QString CodProg;
    QString PerRepo;
    QString ModuOst;
    QString NumArch;

    static QString CambiarEspacios(const QString& CadValores);

    void FormShow(TComponent* Sender);
    void FormClose(TComponent* Sender);
    void DBGrdFilesEditButtonClick(TComponent* Sender);
    void BtnVisualizarClick(TComponent* Sender);
    void QryGnArchiBeforePost(TDataSet* DataSet);
    void QryGnArchiAfterPost(TDataSet* DataSet);
    void QryGnArchiBeforeDelete(TDataSet* DataSet);

    // Used by the image viewer.
    bool UsaFtp() const;
    QString ArcPhat() const;
    // Connects and changes to FTP_RUTA; the caller disconnects.
    void ConectarFtp();
    TFtpSession* Ftp() const { return FTP.get(); }
    QString WrkDire() const { return gStWrkDire; }
    QString ListaArchivo() const;
    // NOM_ARCH + EXT_ARCH of the current row, reduced to a base name.
    QString NombreGuardado() const;

    SClientDataSet* QryGnArchi = nullptr;
    SClientDataSet* QryGnPermi = nullptr;
    SClientDataSet* QryGnPaost = nullptr;
    SClientDataSet* CdsTemporal = nullptr;
    TDataSource* DtsGnArchi = nullptr;
    TDBGrid* DBGrdFiles = nullptr;
    TZNavegador* DBNavigator1 = nullptr;
    TButton* BtnVisualizar = nullptr;
    TOpenDialog* OpenDialogFile = nullptr;

private:
    QString CarpetaUsuario() const;

    TCustomRemoteServer* FRemoteServer = nullptr;
    double gFlCodEmpl = 0;
    int gInSecueP = 0;
    int gInRmtRegi = 0;
    QString gsArcAux;
    QString gStWrkDire;
    QString gStModulo;
    QString gStCodUsua;
    QString gStCodProg;
    QString gStPerRepo;
    QString gStNomArcBor;
    QString gStNomArchivo;
    QString gSPhatMemorandos;
    QString gStNumArch;
    // The local copies fetched by this window (viewing resumes only these).
    QSet<QString> FCopias;
    std::unique_ptr<TFtpSession> FTP;
};

// The base name of a name read from GN_ARCHI; raises for one with nothing left.
QString GnArchiNombreLocal(const QString& nombre);

// Registers DtsPAGnArchiv (GN_ARCHI) and DtsPAGnPermi (the rights kept in
// AS_PERMI) with every local application server created afterwards.
void RegisterGnArchiProviders();
