#pragma once
// TFrmPuImage: the image viewer of the employee files ("Visualizador
// Imagenes"). It shows the JPEG its upload window fetched and saves the
// stored file of the upload window's current row into a local folder the
// user picks, asking before it replaces a file there; the save button is
// off when the upload window's report right (PerRepo) is "N".

#include "platform/ui/Forms.h"

class TFrmGnArchi;
class TImage;
class TSaveDialog;
class TSpeedButton;

class TFrmPuImage : public TForm {
    Q_OBJECT
public:
    TFrmPuImage(TComponent* AOwner, TFrmGnArchi* FrmGnArchi);
    ~TFrmPuImage() override;

    void FormShow(TComponent* Sender);
    void BtBtnGuardarClick(TComponent* Sender);

    TSpeedButton* BtBtnGuardar = nullptr;
    TImage* ImgArchi = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;

private:
    TFrmGnArchi* FFrmGnArchi = nullptr;
};
