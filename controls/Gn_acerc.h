#pragma once
// TFrmGnAcerc: the about dialog "Acerca de OSTRAK". The caller creates it,
// hands over the six values with PGn_Acercade and shows it modally; FormShow
// fills the labels:
//   - LblMemoriaTotal: total physical memory in KB ("#,###" plus " KB"),
//     LblMemoriaUsada: the memory load ("%d %%"), both from SysInfo.h;
//   - with a file name: LblCaption the application name after its last "-",
//     trimmed, and lblArchivo the file name lower-cased (kept as given when
//     KeepFileNameCase is on, as the ancestor forms' copies show it);
//     without one: lblArchivo the program's own path lower-cased, LblCaption
//     keeps its design text;
//   - the client and server dates and versions as handed over;
//   - lblLibre: free space of the current folder in MB ("#,#" plus
//     " MB libres").
// "&Cerrar" (OkButton) closes the dialog.

#include <QString>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"

class TFrmGnAcerc : public TForm {
    Q_OBJECT
public:
    explicit TFrmGnAcerc(TComponent* AOwner);
    ~TFrmGnAcerc() override;

    void PGn_Acercade(const QString& AApplicationName, const QString& AFileName, const QString& AFechaCliente,
                      const QString& AVersionCliente, const QString& AFechaServidor,
                      const QString& AVersionServidor);
    bool KeepFileNameCase() const { return FKeepFileNameCase; }
    void SetKeepFileNameCase(bool value) { FKeepFileNameCase = value; }

    void FormShow(TComponent* Sender);
    void OKButtonClick(TComponent* Sender);

    TImage* Image1 = nullptr;
    TLabel* LblAdvertencia = nullptr;
    TLabel* LblCaption = nullptr;
    TLabel* lblArchivo = nullptr;
    TLabel* LblFechaCliente = nullptr;
    TLabel* LblFechaServidor = nullptr;
    TLabel* nVersionCliente = nullptr;
    TLabel* nVersionServidor = nullptr;
    TLabel* lblLibre = nullptr;
    TLabel* LblMemoriaTotal = nullptr;
    TLabel* LblMemoriaUsada = nullptr;
    TButton* OkButton = nullptr;

private:
    QString FVersionCliente;
    QString FFechaCliente;
    QString FVersionServidor;
    QString FFechaServidor;
    QString FFileName;
    QString FApplicationName;
    bool FKeepFileNameCase = false;
};

// The about dialog's global form variable.
extern TFrmGnAcerc* FrmGnAcerc;
