/*
 * Builds a two-field employee form in code and wraps its opening and its querying in C functions
 * that turn exceptions into a return code. The constructor gives the same dataset to the form's
 * data source and to its query component, so the edits show the rows that a query brings in.
 * BiEmple_Abrir comes first, because the form it hands out is what BiEmple_ConsultarEmpresa works
 * on.
 */
#include "host/demo/BiEmple.h"

#include "content/ZNotas.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/ZDBQBE.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/AppEvnts.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/ToolWin.h"

TFrmBiEmple::TFrmBiEmple(TComponent* AOwner, SDCOMConnection* conexion) : TfrmFormaMaestro(AOwner, conexion)
{
    SetName(QStringLiteral("FrmBiEmple"));
    SetCaption(QStringLiteral("Empleados"));
    NotasOstrak->SetTituloForma(QStringLiteral("Empleados"));
    CdsBiEmple = new SClientDataSet(this);
    CdsBiEmple->SetName(QStringLiteral("CdsBiEmple"));
    CdsBiEmple->SetRemoteServer(DCOMCnction);
    CdsBiEmple->SetProviderName(QStringLiteral("DtsPTemporal"));
    CdsBiEmple->SetSMainTable(QStringLiteral("BI_EMPLE"));
    CdsBiEmple->SetCommandText(QStringLiteral(
        "SELECT COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, TIP_DOCU, FEC_NACI, ACT_USUA, ACT_HORA, ACT_ESTA "
        "FROM BI_EMPLE ORDER BY COD_EMPL"));
    dtsFrm->SetDataSet(CdsBiEmple);
    DBQbe1->SetDataset(CdsBiEmple);
    // Adds one label and edit pair at height top. With top 12 the label starts at 15 and the edit
    // covers 12 to 33, so the next pair at 40 leaves a gap of 7.
    auto campo = [this](const char* nombre, const char* columna, int top) {
        auto* etiqueta = new TLabel(this);
        etiqueta->SetParent(ScBFrm);
        etiqueta->SetBounds(12, top + 3, 80, 17);
        etiqueta->SetCaption(QString::fromLatin1(columna));
        auto* edit = new TDBEdit(this);
        edit->SetName(QString::fromLatin1(nombre));
        edit->SetParent(ScBFrm);
        edit->SetBounds(100, top, 260, 21);
        edit->SetDataSource(dtsFrm);
        edit->SetDataField(QString::fromLatin1(columna));
        return edit;
    };
    DBENombre = campo("DBENombre", "NOM_EMPL", 12);
    DBEApellido = campo("DBEApellido", "APE_EMPL", 40);
}

extern "C" int BiEmple_Abrir(std::uint32_t handle, QString* error, TForm** pantalla)
{
    // Declared outside the try so that the shared failure path can free a form whose later steps
    // threw; it is still null when the constructor itself throws.
    TFrmBiEmple* forma = nullptr;
    try {
        SetApplicationHandle(handle);
        forma = new TFrmBiEmple(Application);
        forma->AfterConstruction();
        forma->Show();
        // Show can return normally after the start-up has ended the application, so the flag is
        // tested here and the refusal takes the same cleanup path as an exception.
        if (Application->Terminated())
            throw Exception(QStringLiteral("the user may not use the screen (start-up ended the application)"));
        if (pantalla)
            *pantalla = forma;
        return 0;
    } catch (const Exception& e) {
        if (error)
            *error = e.Message();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
    }
    if (forma)
        forma->Free();
    if (pantalla)
        *pantalla = nullptr;
    return 1;
}

extern "C" int BiEmple_ConsultarEmpresa(TForm* pantalla, QString* error)
{
    // The cast yields null for a null pointer and for a form of another class, so both get the
    // same error text.
    auto* forma = dynamic_cast<TFrmBiEmple*>(pantalla);
    try {
        if (!forma)
            throw Exception(QStringLiteral("no employee screen to query"));
        // The chosen company's rows: the button adds the company condition.
        forma->DBQbe1->Kquery(QString());
        return 0;
    } catch (const Exception& e) {
        if (error)
            *error = e.Message();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
    }
    return 1;
}
