#pragma once
// TfrmMaestroSinEmpresa: the ancestor of the master-data screens that work
// in the one company the host hands over (package MasterSolo). It is the
// master form of Ugnnorma.h with its policy for the form without company
// switched on (SinEmpresa()); the shared code differs from the form with
// company only where that policy says so:
//
// - the company is the host's value gStParEmp: its code goes into the
//   application's tag by pLeerParametros (a code that is no integer raises
//   EConvertError) and stays for the form's life; no chooser, no
//   AsignaEmpresa, no program variables, the status panels keep their
//   colour; the company record CdsGnEmpre opens last in the start-up, then
//   the translation (IniciarIdioma swallows whatever it raises);
// - rights: without a user code, or with the rights not taken from the
//   permission string (type "C", or none, with a flag missing), nothing is
//   applied: "El usuario no tiene permiso para acceder al programa" is shown
//   and the application is ended with Application->Halt (its exit hook);
// - a screen whose DBQbe1 has no dataset is refused by SetupEventosForma
//   ("No ha asignado la Consulta al componente QBE.") after the
//   application's handlers are set and before any dataset hook;
// - gStSqlOrig is the designed command text; the master dataset opens empty
//   with " AND 1=0" / " WHERE 1=0" and no company condition; the hyperlink
//   start adds none and appends no record when nothing matches;
// - the count at a full packet is "SELECT COUNT(ACT_USUA) FROM (...) A";
// - saved filters: the designed text is the head (its WHERE continued with
//   AND), the first condition upper-cased, later ones after " and ", a text
//   field compared by its name without the alias;
// - group delete and update general take one table only ("La consulta
//   principal debe ser de una única tabla.", the delete's statement built
//   before its question); the group-update form gets no engine name;
//   ValidarTabla and SumatoriaColumna raise EInvalidCast for a master
//   dataset that is no SClientDataSet (the sum asks no pending-edit check);
// - paste stops at a field that refuses its value (the error reaches the
//   form's handler, the record stays in insert);
// - tools: Alt+R, Alt+G, Alt+W on the "&Insertar" entries, "&Gráficas",
//   the calculator entry with F12, dynamic reports by the exact program
//   code, "Administrador de Tareas" (Alt+Q) last under "Herramientas",
//   "borrar" on the group delete, no event rules;
// - help by module (characters 2 and 3 of gStNombProg) from section
//   "AYUDAS" of "c:\Ostrak\Version\help.ini";
// - the engine panel turns green for the engine name "POSTGRESQL";
// - layout: 816 x 495, no company chooser, no company text, no rule
//   buttons, the product image in PnlImagen, a plain navigator DBNFrm, a
//   grid without popup menu and key handlers (focus colour 12615680).
//
// The unit's globals: in a program that links the folder libraries the
// namespace UGNNRMSE names the master form's globals (Ugnnorma); MasterSolo
// compiles its own copy of the master form with OSTRAK_MASTERSOLO, which
// puts them in this namespace and names the master form's classes
// TfrmFormaMaestroSolo and TBeforePostSolo (ancestors/Ugnnorma.h), so
// MasterComp and MasterSolo keep theirs apart in one process; a screen built
// on MasterSolo gets OSTRAK_MASTERSOLO from the package's target.
// UGNNRMSE::ResetGlobals clears them.

#include "ancestors/Ugnnorma.h"

class TDBNavigator;
class TField;
class TPanel;

#ifdef OSTRAK_MASTERSOLO
// MasterSolo: the master form's unit globals live in this namespace; these
// are the ones the package exports for the host and the screens.
namespace UGNNRMSE {
extern TMakerWindow gHandleTareas;
extern QString gStNombProg;
extern QString gStParSrv;
extern QString gStParUsu;
extern QString gStParPas;
extern QString gStParEmp;
extern QString gStParHpv;
extern QString gStAliasCnx;
extern QString gStProtocolo;
extern QString gStServerGUID;
extern QString gStServerName;
extern QString gStServerGUIDNet;
extern QString gStServerNameNet;
extern QString gStPublicKeyToken;
extern QString gStVersionCliente;
extern QString gStFechaCliente;
extern QString gStCodiUsua;
extern QString gStPassUsua;
extern QString gStCodiUsuaSys;
extern QString gStCodiEmprOrg;
extern QString gStTipoUsuario;
extern std::int16_t gSmPosTipUs;
extern QString gpStPerMod;
extern QString gpStPerIns;
extern QString gpStPerBor;
extern QString gpStPerCon;
extern QString gpStPerRep;
extern bool gBoUsuaAudi;
extern bool gBoParametro;
extern bool gBoHipervinculo;
extern QString gStDriver;
extern QString gStNomDB;
extern QString gStSrvDB;
extern int gInSessionID;
extern QString gStDirIP;
extern QString gStSqlOrig;
extern QVariant ArrCopia;
extern TDataSetNotifyEvent pO;
extern TDataSetNotifyEvent pBeforeDele;
extern TDataSetNotifyEvent pBeforeEdit;
extern TDataSetNotifyEvent pBeforeInsert;
extern TDataSetNotifyEvent pBeforePost;
extern bool gBoCambioGrilla;
extern QString gStCampoLlave;
extern std::uint8_t gByParametro;
extern TStringList* gSlParams;
int CantidadRegistros();
QString SimboloMoneda();
void ResetGlobals();
}  // namespace UGNNRMSE
#else
namespace UGNNRMSE = Ugnnorma;
#endif

class TfrmMaestroSinEmpresa : public TfrmFormaMaestro {
    Q_OBJECT
public:
    // conexion, when given, becomes DCOMCnction (owned by the form).
    explicit TfrmMaestroSinEmpresa(TComponent* AOwner, SDCOMConnection* conexion = nullptr);

    // ---- components of this form ----
    TPanel* GridPanel2 = nullptr;
    TPanel* PnlImagen = nullptr;
    // A plain navigator on dtsFrm under ZNvgdrFrm; the ancestor leaves it be.
    TDBNavigator* DBNFrm = nullptr;
    // "Administrador de Tareas" under "Herramientas" (InsertarItemTareas).
    QPointer<TMenuItem> MnuAdmonTareas;

    // The suite's task manager window, set by the host or the descendant
    // (the unit's gHandleTareas is not read).
    TMakerWindow gHandleTareas = 0;

    // ---- operations of this form ----
    // OnCreate: the translator "ZLngDefiOstrak" in gRntmComps and the
    // change-logger list; no "&Parámetros" menu.
    void GnNrmseFormCreate(TComponent* Sender);
    void Pegar1Click(TComponent* Sender);
    // The system calculator, as zzz1Click.
    void dddd1Click(TComponent* Sender);
    // Clicks DBQbe1.
    void MenuItem11Click(TComponent* Sender);
    // Do nothing.
    void ColorControl(TComponent*) {}
    void DataSource1DataChange(TComponent*, TField*) {}
    // Appends "Administrador de Tareas" (Alt+Q, MostrarAdmonTareas).
    void InsertarItemTareas() override;
    // Help by module: characters 2 and 3 of gStNombProg name the key of
    // section "AYUDAS" of help.ini; its value becomes the application's
    // help file, which the shell opens. A missing file or key is told in an
    // information box.
    void Ayuda1Click(TComponent* Sender) override;
    // The module Ayuda1Click looks up.
    static QString ModuloAyuda(const QString& pStNombProg);
    // Excel: the level names of the application's company for every row;
    // the currency symbol of the company read for the export; a detail
    // parameter the master lacks raises the parameter-not-found error.
    qint16 EmpresaNivelesExcel(TDataSet* DataSet) override;
    QString MonedaExcel() override;
    void ParametrosDetalleExcel(TClientDataSet* pDetalle, TClientDataSet* pMaestro) override;

protected:
    TMakerWindow VentanaTareas() const override { return gHandleTareas; }
    // No company condition: the saved filters and the audit-date filter
    // continue the designed text (its WHERE with AND).
    QString CondicionEmpresaFiltro(const QString&, const QString&) const override { return QString(); }
};
