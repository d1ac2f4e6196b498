#pragma once
// TFrmEmpresas: the check list of the companies a user may work with, for
// the multi-company button. Each item reads "<code>. <name>"; OK ends with
// mrOk, Cancel with mrCancel; "Limpiar Todas" unticks every item and
// "Seleccionar Todas" ticks every item.

#include "platform/ui/Forms.h"

class TBitBtn;
class TButton;
class TCheckListBox;
class TImage;
class TLabel;

class TFrmEmpresas : public TForm {
    Q_OBJECT
public:
    explicit TFrmEmpresas(TComponent* AOwner);
    ~TFrmEmpresas() override;

    void BtnLimpiarClick(TComponent* Sender);
    void BtnSeleccionarClick(TComponent* Sender);

    TImage* Image1 = nullptr;
    TLabel* Label1 = nullptr;
    TCheckListBox* CLBEmpresas = nullptr;
    TBitBtn* BtnAceptar = nullptr;
    TBitBtn* BtnCancelar = nullptr;
    TButton* BtnLimpiar = nullptr;
    TButton* BtnSeleccionar = nullptr;
};

extern TFrmEmpresas* FrmEmpresas;
