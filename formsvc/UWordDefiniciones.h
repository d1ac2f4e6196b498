#pragma once
// The three small forms around a screen's stored Word mail merges:
//
// - TFrmEditarWord renames a stored merge or changes its two files. The
//   caller fills LstReportes (items the names, Codigos the RMT_CWOR
//   numbers), opens CdsCWord for the program and sets gBoEnabled; choosing an
//   item shows its name and files, any change enables "&Actualizar", which
//   asks, checks the three names and posts the row (the audit columns are
//   left as they are; the files stay where they are).
// - TFrmEliminarWord: the caller fills the multi-selection list; "&Aceptar"
//   (or a double-click) asks and sets EliminoPlantilla on Yes, closing with
//   OK either way; "&Cancelar" closes with Cancel. The caller deletes.
// - TFrmArchivoWord: the Word executable setting, key "WINWORD" of section
//   "RUTA" in "C:\Ostrak\Version\TEXTOS.INI" (default "winword.exe"); the
//   settings object is the unit global gTIniFile while the form is open.
//   "&Aceptar" refuses a file that does not exist; BitBtnOkClick stores it.

#include "platform/core/IniFiles.h"
#include "platform/ui/Forms.h"

#include <memory>

class SClientDataSet;
class TBitBtn;
class TCustomRemoteServer;
class TEdit;
class TLabel;
class TZsListCodigo;

class TFrmEditarWord : public TForm {
    Q_OBJECT
public:
    TFrmEditarWord(TComponent* AOwner, TCustomRemoteServer* pServidor);
    ~TFrmEditarWord() override;

    // The list item at that index chosen (as a click on it).
    void ElegirItem(int index);
    void Actualizar();

    bool gBoEnabled = false;
    TZsListCodigo* LstReportes = nullptr;
    TEdit* EdtNomRepo = nullptr;
    TLabel* LblDireDatos = nullptr;
    TLabel* LblDirePlantilla = nullptr;
    TEdit* EdtFileDatos = nullptr;
    TEdit* EdtFilePlantilla = nullptr;
    TBitBtn* SBFileData = nullptr;
    TBitBtn* SBFilePlantilla = nullptr;
    TBitBtn* BtnActualizar = nullptr;
    TBitBtn* BtnSalir = nullptr;
    SClientDataSet* CdsCWord = nullptr;

private:
    void Cambio();
};

class TFrmEliminarWord : public TForm {
    Q_OBJECT
public:
    TFrmEliminarWord(TComponent* AOwner, TCustomRemoteServer* pServidor);
    ~TFrmEliminarWord() override;

    bool EliminoPlantilla() const { return m_eliminoPlantilla; }
    void Aceptar();
    void Cancelar();

    TZsListCodigo* LstReportes = nullptr;
    TBitBtn* BtnAceptar = nullptr;
    TBitBtn* BtnCancelar = nullptr;
    SClientDataSet* CdsCWord = nullptr;

private:
    bool m_eliminoPlantilla = false;
};

class TFrmArchivoWord : public TForm {
    Q_OBJECT
public:
    explicit TFrmArchivoWord(TComponent* AOwner);
    ~TFrmArchivoWord() override;

    void Buscar();
    void Aceptar();
    void BitBtnOkClick(TComponent* Sender);

    TEdit* EdtRuta = nullptr;
    TBitBtn* BtnBuscar = nullptr;
    TBitBtn* BtnAceptar = nullptr;
    TBitBtn* BtnCancelar = nullptr;

protected:
    void DoShow() override;
    void DoClose(TCloseAction& action) override;
};

// The settings file of the Word path while TFrmArchivoWord is open.
extern std::unique_ptr<TIniFile> gTIniFile;
