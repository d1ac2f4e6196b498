/*
 * Runs the base window of a process screen: a frameless form that logs in to the remote server,
 * checks the user's permission letters, prepares the query control, exports rows and draws
 * document numbers. The constructor builds controls and hooks handlers; OnCreate sets up the
 * shared component list, and the login chain starts on OnShow, in FormCreate. There the launch
 * parameters fill globals in the UGNPSE50 namespace, the login reply overwrites some of them, and
 * permissions, server links, query and translation build on that state, so the order of those
 * calls matters. Numbering, export and the column filter are free functions that take their
 * dataset or field as an argument, with thin form methods around them.
 */
#include "ancestors/UGNPSE50.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFont>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <memory>

#include "ancestors/UAncestroDiseno.h"
#include "ancestors/UAncestroSesion.h"
#include "ancestors/UHiperCondiciones.h"
#include "content/ZNotas.h"
#include "controls/Gn_acerc.h"
#include "controls/PBJustOne.h"
#include "controls/UZLngDefi.h"
#include "controls/UZNavegador.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/ZDBQBE.h"
#include "data/ZPField.h"
#include "data/ZPQuery.h"
#include "platform/core/Classes.h"
#include "platform/core/DataModule.h"
#include "platform/core/HostInfo.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Registry.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/core/WinPaths.h"
#include "platform/db/DB.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/office/frxClass.h"
#include "platform/office/frxDesign.h"
#include "platform/ui/AppEvnts.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/ToolWin.h"

// ---- the progress bar ----

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner, new QProgressBar)
{
    if (auto* barra = static_cast<QProgressBar*>(Widget())) {
        barra->setTextVisible(false);
        barra->setFocusPolicy(Qt::NoFocus);
    }
    SetBounds(0, 0, 150, 17);
    MostrarBarra();
}

TProgressBar::~TProgressBar() = default;

// A maximum below the minimum is raised to it, so the later clamp has a valid interval.
// SetRange(10, 5) becomes 10 to 10 and pulls the position to 10.
void TProgressBar::SetRange(int min, int max)
{
    m_min = min;
    m_max = std::max(min, max);
    m_position = std::clamp(m_position, m_min, m_max);
    MostrarBarra();
}

// Out-of-range positions are clamped rather than refused: with a range of 0 to 100, 150 is stored
// as 100 and -5 as 0.
void TProgressBar::SetPosition(int position)
{
    m_position = std::clamp(position, m_min, m_max);
    MostrarBarra();
}

// The three fields are the truth and the widget is a copy of them, so each setter ends here.
void TProgressBar::MostrarBarra()
{
    if (auto* barra = static_cast<QProgressBar*>(Widget())) {
        // The range goes first because QProgressBar ignores a value outside its current range. A
        // range of 0 to 0 makes Qt draw a busy indicator instead of a filled bar.
        barra->setRange(m_min, m_max);
        barra->setValue(m_position);
    }
}

// ---- the unit's globals ----

namespace UGNPSE50 {

TfrmFormaProcesos* frmFormaProcesos = nullptr;
// Native handle of the task window that MostrarAdmonTareas looks for; 0 means there is none to
// bring forward.
TMakerWindow gHandleTareas = 0;
QString gStNombProg;
QString gStParSrv;
QString gStParUsu;
QString gStParPas;
// Company code, then a user type letter, then one letter per permission. In "25CSSNNS" the company
// is 25, the type C, and the letters after it fill gStParPerMod, gStParPerIns, gStParPerBor,
// gStParPerCon and gStParPerRep in that order. FormCreate replaces the launch value with the one
// from the login reply.
QString gStParEmp;
QString gStParHpv;
QString gStAliasCnx;
QString gStProtocolo;
QString gStServerGUID;
QString gStServerName;
QString gStServerGUIDNet;
QString gStServerNameNet;
QString gStPublicKeyToken;
QString gStVersionCliente;
QString gStFechaCliente;
QString gStDriver;
QString gStCodiUsua;
QString gStCodiUsuaSys;
QString gStPassUsua;
QString gStCodiEmpr;
QString gStCodiEmprOrg;
// Position of the user type letter inside gStParEmp, counted from 1; for "25CSSNNS" it is 3. The
// permission letters are read at fixed offsets from it.
std::int16_t gSmPosTipUs = 0;
// Set by PgnVerificarPermisos for user type A. It lets the ACT_ columns through the export filter
// and is passed to the query control when that is initialised.
bool gBoUsuaAudi = false;
QString gStTipoUsuario;
QString gStParPerMod;
QString gStParPerIns;
QString gStParPerBor;
QString gStParPerCon;
QString gStParPerRep;
int gInSessionID = 0;
QString gStSqlOrig;
QString gStSrvDB;
QString gStNomDB;
QString gStDirIP;
std::uint8_t gByParametro = 0;
// One-shot request to open the query with the conditions in gStParHpv; SetupQBE clears it as soon
// as it takes it up.
bool gBoParametro = false;
bool gBoHipervinculo = false;
TStringList* gSlParams = nullptr;
QStringList gArStPlexFlag;
QString a[200];
bool lBoClick = false;

void ResetGlobals()
{
    // The form pointer is dropped without deleting the form, whereas gSlParams below is deleted,
    // so the list must be a heap object that nobody else frees.
    frmFormaProcesos = nullptr;
    gHandleTareas = 0;
    for (QString* s : {&gStNombProg,     &gStParSrv,        &gStParUsu,         &gStParPas,       &gStParEmp,
                       &gStParHpv,       &gStAliasCnx,      &gStProtocolo,      &gStServerGUID,   &gStServerName,
                       &gStServerGUIDNet, &gStServerNameNet, &gStPublicKeyToken, &gStVersionCliente,
                       &gStFechaCliente, &gStDriver,        &gStCodiUsua,       &gStCodiUsuaSys,  &gStPassUsua,
                       &gStCodiEmpr,     &gStCodiEmprOrg,   &gStTipoUsuario,    &gStParPerMod,    &gStParPerIns,
                       &gStParPerBor,    &gStParPerCon,     &gStParPerRep,      &gStSqlOrig,      &gStSrvDB,
                       &gStNomDB,        &gStDirIP})
        s->clear();
    gSmPosTipUs = 0;
    gBoUsuaAudi = false;
    gInSessionID = 0;
    gByParametro = 0;
    gBoParametro = false;
    gBoHipervinculo = false;
    delete gSlParams;
    gSlParams = nullptr;
    gArStPlexFlag.clear();
    for (QString& s : a)
        s.clear();
    lBoClick = false;
}

// Decides whether a column may leave the program. A null, calculated or lookup field is refused
// for everyone; the three ACT_ columns are refused unless the caller passes the auditor flag. The
// name is compared in upper case, so "act_usua" is caught too.
bool FiltrarCampoCopia(const TField* pFdCampo, bool pBoAuditor)
{
    if (!pFdCampo || pFdCampo->Calculated() || pFdCampo->Lookup())
        return false;
    if (pBoAuditor)
        return true;
    const QString nombre = pFdCampo->FieldName().toUpper();
    return nombre != QLatin1String("ACT_USUA") && nombre != QLatin1String("ACT_HORA") &&
           nombre != QLatin1String("ACT_ESTA");
}

// Writes one line per row with tabs between the values and no heading line. All lines are
// collected in memory and saved at the end, so a failure while reading rows leaves the target file
// untouched. The dataset has to be open, and its position is put back afterwards.
void ExportarTextoDataset(TDataSet* pDataset, const QString& pStArchivo, bool pBoAuditor)
{
    // The cursor is tied to a scope so that each exit, including the exception for a null dataset
    // just below, brings the normal pointer back.
    struct TCursorExportacion {
        TCursorExportacion() { Screen->SetCursor(crHourGlass); }
        ~TCursorExportacion() { Screen->SetCursor(crDefault); }
    } cursor;
    if (!pDataset)
        throw Exception(QStringLiteral("No hay datos para exportar."));
    TStringList lineas;
    // Bound controls are detached before the walk; otherwise grids and edits would follow the
    // cursor through each row.
    pDataset->DisableControls();
    TBookmark marca = pDataset->GetBookmark();
    struct TRestaurar {
        TDataSet* ds;
        TBookmark& marca;
        // Runs on normal exit and on an exception alike. Destructors are noexcept, so an error
        // escaping from the bookmark jump would end the program; that is why it is caught here.
        // The controls are enabled last, after the row is back in place, so they repaint once on
        // the original row.
        ~TRestaurar()
        {
            try {
                if (ds->Active() && ds->BookmarkValid(marca))
                    ds->GotoBookmark(marca);
            } catch (...) {
                // The position is a courtesy; the controls come back anyway.
            }
            ds->FreeBookmark(marca);
            ds->EnableControls();
        }
    } restaurar{pDataset, marca};
    pDataset->First();
    while (!pDataset->Eof()) {
        QStringList valores;
        for (int i = 0; i < pDataset->FieldCount(); ++i) {
            const TField* campo = pDataset->Fields().Fields(i);
            // The filter looks at the field and not at its value, so each row yields the same
            // columns and the lines stay aligned.
            if (FiltrarCampoCopia(campo, pBoAuditor))
                valores << campo->AsString();
        }
        lineas.Add(valores.join(QLatin1Char('\t')));
        pDataset->Next();
    }
    lineas.SaveToFile(pStArchivo);
}

// ---- document numbers ----

namespace {

// The statement set on the dataset as a fresh command text.
void PrepararConsecutivo(TClientDataSet& cds, const QString& texto)
{
    cds.Close();
    // Emptying the text first makes the next assignment a real change even when the same statement
    // ran just before.
    cds.SetCommandText(QString());
    cds.SetCommandText(texto);
}

// A name that the current statement does not have is skipped silently. Callers rely on this: they
// assign year and month to each counter statement, including those with no period in their WHERE
// clause. It must run after the command text is set, since the parameters belong to that text.
void AsignarCodigo(TClientDataSet& cds, const char* nombre, int valor)
{
    if (TParam* p = cds.Params().FindParam(QString::fromLatin1(nombre)))
        p->SetAsWord(valor);
}

void AsignarDocumento(TClientDataSet& cds, std::uint16_t empresa, std::uint16_t documento)
{
    AsignarCodigo(cds, "COD_EMPR", empresa);
    AsignarCodigo(cds, "COD_DOCU", documento);
}

// For 15 March 2024 this gives year 2024 and month 3. A yearly counter takes just the year,
// because its statement has the month written in as 0.
void AsignarPeriodo(TClientDataSet& cds, TDateTime fecha)
{
    AsignarCodigo(cds, "ANO_PERI", YearOf(fecha));
    AsignarCodigo(cds, "MES_PERI", MonthOf(fecha));
}

const QString kSqlLineaDocumento = QStringLiteral(
    "SELECT CON_LINE FROM GN_DOCUM WHERE COD_EMPR = :COD_EMPR AND COD_DOCU = :COD_DOCU");

// Each branch tests a different PER_CONS, so a counter matches one branch at most. P reads the
// number from GN_CONSE itself and reports 0 as its maximum, meaning no limit. A reads the GN_PERCO
// row of the year with month 0, and M the row of the year and month. For March 2024 those are the
// rows 2024/0 and 2024/3.
const QString kSqlNumeroConsecutivo = QStringLiteral(
    "SELECT GN_CONSE.NUM_CONS AS NUM_CONS, 0 AS MAX_CONS FROM GN_CONSE, GN_DOCUM "
    "WHERE GN_DOCUM.COD_EMPR = :COD_EMPR AND GN_DOCUM.COD_DOCU = :COD_DOCU "
    "AND GN_CONSE.COD_EMPR = GN_DOCUM.COD_EMPR AND GN_CONSE.COD_CONS = GN_DOCUM.COD_CONS "
    "AND GN_DOCUM.CON_LINE = 'S' AND GN_CONSE.PER_CONS = 'P' "
    "UNION ALL "
    "SELECT GN_PERCO.NUM_CONS AS NUM_CONS, GN_PERCO.MAX_CONS AS MAX_CONS FROM GN_CONSE, GN_DOCUM, GN_PERCO "
    "WHERE GN_DOCUM.COD_EMPR = :COD_EMPR AND GN_DOCUM.COD_DOCU = :COD_DOCU "
    "AND GN_CONSE.COD_EMPR = GN_DOCUM.COD_EMPR AND GN_CONSE.COD_CONS = GN_DOCUM.COD_CONS "
    "AND GN_DOCUM.CON_LINE = 'S' AND GN_CONSE.PER_CONS = 'A' "
    "AND GN_PERCO.COD_EMPR = GN_CONSE.COD_EMPR AND GN_PERCO.COD_CONS = GN_CONSE.COD_CONS "
    "AND GN_PERCO.ANO_PERI = :ANO_PERI AND GN_PERCO.MES_PERI = 0 "
    "UNION ALL "
    "SELECT GN_PERCO.NUM_CONS AS NUM_CONS, GN_PERCO.MAX_CONS AS MAX_CONS FROM GN_CONSE, GN_DOCUM, GN_PERCO "
    "WHERE GN_DOCUM.COD_EMPR = :COD_EMPR AND GN_DOCUM.COD_DOCU = :COD_DOCU "
    "AND GN_CONSE.COD_EMPR = GN_DOCUM.COD_EMPR AND GN_CONSE.COD_CONS = GN_DOCUM.COD_CONS "
    "AND GN_DOCUM.CON_LINE = 'S' AND GN_CONSE.PER_CONS = 'M' "
    "AND GN_PERCO.COD_EMPR = GN_CONSE.COD_EMPR AND GN_PERCO.COD_CONS = GN_CONSE.COD_CONS "
    "AND GN_PERCO.ANO_PERI = :ANO_PERI AND GN_PERCO.MES_PERI = :MES_PERI");

// The outer join keeps the document row even when its counter is missing. Callers can then tell an
// unknown document (no row) from a document without a usable counter (a row with an empty
// PER_CONS).
const QString kSqlContadorDocumento = QStringLiteral(
    "SELECT GN_DOCUM.CON_LINE AS CON_LINE, GN_DOCUM.COD_CONS AS COD_CONS, GN_CONSE.PER_CONS AS PER_CONS "
    "FROM GN_DOCUM LEFT JOIN GN_CONSE ON GN_CONSE.COD_EMPR = GN_DOCUM.COD_EMPR "
    "AND GN_CONSE.COD_CONS = GN_DOCUM.COD_CONS "
    "WHERE GN_DOCUM.COD_EMPR = :COD_EMPR AND GN_DOCUM.COD_DOCU = :COD_DOCU");

// The advance of one counter kind ("A", "M", "P"); a period row with
// MAX_CONS 0 has no limit. With pBoRetorno the statement answers the number
// it handed out.
QString SqlAvanceConsecutivo(QChar periodo, bool pBoRetorno)
{
    QString texto;
    if (periodo == QLatin1Char('P')) {
        texto = QStringLiteral(
            "UPDATE GN_CONSE SET NUM_CONS = NUM_CONS + 1 WHERE COD_EMPR = :COD_EMPR AND COD_CONS = :COD_CONS");
    } else {
        // The limit is tested against the number before the advance, so the maximum itself can
        // still be handed out. With MAX_CONS 100 and NUM_CONS 100 the update matches and leaves
        // 101; the next attempt matches no row. LeerConsecutivo applies the same limit, and the
        // two must stay in step.
        texto = QStringLiteral(
            "UPDATE GN_PERCO SET NUM_CONS = NUM_CONS + 1 WHERE COD_EMPR = :COD_EMPR AND COD_CONS = :COD_CONS "
            "AND ANO_PERI = :ANO_PERI AND MES_PERI = %1 AND (MAX_CONS = 0 OR NUM_CONS <= MAX_CONS)")
                    .arg(periodo == QLatin1Char('M') ? QStringLiteral(":MES_PERI") : QStringLiteral("0"));
    }
    // RETURNING sees the row after the update, hence the subtraction: a stored 7 becomes 8 and the
    // caller receives 7.
    if (pBoRetorno)
        texto += QStringLiteral(" RETURNING NUM_CONS - 1 AS NUM_CONS");
    return texto;
}

// What the numbering functions need to know about a document before they touch its counter. Existe
// false means there was no document row, and the other members then keep their defaults.
struct TContadorDocumento {
    bool Existe = false;
    QString Linea;
    int Contador = 0;
    QChar Periodo;  // null: no counter row
};

// Leaves the dataset closed, because the callers load their update statement into the same one.
// Errors are not caught here; they reach the catch blocks of ActualizarConsecutivo and
// TomarConsecutivo.
TContadorDocumento LeerContadorDocumento(TClientDataSet& cds, std::uint16_t empresa, std::uint16_t documento)
{
    TContadorDocumento r;
    PrepararConsecutivo(cds, kSqlContadorDocumento);
    AsignarDocumento(cds, empresa, documento);
    cds.Open();
    if (!cds.IsEmpty()) {
        r.Existe = true;
        r.Linea = cds.FieldByName(QStringLiteral("CON_LINE"))->AsString().trimmed();
        r.Contador = std::uint16_t(cds.FieldByName(QStringLiteral("COD_CONS"))->AsInteger());
        // Trimming and upper case make padded or lower-case values such as "a " compare equal to
        // the single letters the callers test. An empty value, as from a missing counter row,
        // leaves Periodo null.
        const QString periodo = cds.FieldByName(QStringLiteral("PER_CONS"))->AsString().trimmed().toUpper();
        if (!periodo.isEmpty())
            r.Periodo = periodo.at(0);
    }
    cds.Close();
    return r;
}

}  // namespace

// Reports the next number without advancing the counter. Results below 1 carry a meaning: 0 for a
// document with CON_LINE N, -1 for an unknown document or any failure, -2 for a counter past its
// maximum, -3 when no counter or period row fits. A CON_LINE other than N or S also ends in -3,
// since the second statement demands S.
int LeerConsecutivo(TClientDataSet& pCds, std::uint16_t pWrEmpresa, std::uint16_t pWrDocumento, TDateTime pDtFecha)
{
    try {
        PrepararConsecutivo(pCds, kSqlLineaDocumento);
        AsignarDocumento(pCds, pWrEmpresa, pWrDocumento);
        pCds.Open();
        if (pCds.IsEmpty()) {
            pCds.Close();
            return -1;
        }
        const QString linea = pCds.FieldByName(QStringLiteral("CON_LINE"))->AsString().trimmed();
        pCds.Close();
        if (linea == QLatin1String("N"))
            return 0;
        PrepararConsecutivo(pCds, kSqlNumeroConsecutivo);
        AsignarDocumento(pCds, pWrEmpresa, pWrDocumento);
        AsignarPeriodo(pCds, pDtFecha);
        pCds.Open();
        if (pCds.IsEmpty()) {
            pCds.Close();
            return -3;
        }
        const int numero = pCds.FieldByName(QStringLiteral("NUM_CONS"))->AsInteger();
        const int maximo = pCds.FieldByName(QStringLiteral("MAX_CONS"))->AsInteger();
        pCds.Close();
        // A maximum of 0 means no limit. With a maximum of 100, the number 100 is still valid and
        // 101 gives -2.
        if (maximo != 0 && numero > maximo)
            return -2;
        return numero;
    } catch (...) {
        pCds.Close();
        return -1;
    }
}

// Advances the counter by one without telling which number was passed; TomarConsecutivo is the
// variant that does both in one statement. A document whose CON_LINE is not S has nothing to
// advance and counts as success. False covers an unknown document, an unknown period letter, a
// missing or used-up period row, and any exception.
bool ActualizarConsecutivo(TClientDataSet& pCds, std::uint16_t pWrEmpresa, std::uint16_t pWrDocumento,
                           TDateTime pDtFecha)
{
    try {
        const TContadorDocumento doc = LeerContadorDocumento(pCds, pWrEmpresa, pWrDocumento);
        if (!doc.Existe)
            return false;
        if (doc.Linea != QLatin1String("S"))
            return true;
        if (doc.Periodo != QLatin1Char('A') && doc.Periodo != QLatin1Char('M') && doc.Periodo != QLatin1Char('P'))
            return false;
        PrepararConsecutivo(pCds, SqlAvanceConsecutivo(doc.Periodo, false));
        AsignarCodigo(pCds, "COD_EMPR", pWrEmpresa);
        AsignarCodigo(pCds, "COD_CONS", doc.Contador);
        AsignarPeriodo(pCds, pDtFecha);
        // The number of affected rows is the test: the limit sits in the WHERE clause, so a
        // used-up counter shows as zero rows and not as an error.
        return pCds.Execute() > 0;
    } catch (...) {
        pCds.Close();
        return false;
    }
}

// Draws a number and advances the counter in one step. It answers with the same codes as
// LeerConsecutivo: 0 for CON_LINE N, -1 for an unknown document or a failure, -2 for used up, -3
// for no usable counter. Unlike ActualizarConsecutivo, a CON_LINE that is neither N nor S is an
// error here.
int TomarConsecutivo(TClientDataSet& pCds, std::uint16_t pWrEmpresa, std::uint16_t pWrDocumento, TDateTime pDtFecha)
{
    try {
        const TContadorDocumento doc = LeerContadorDocumento(pCds, pWrEmpresa, pWrDocumento);
        if (!doc.Existe)
            return -1;
        if (doc.Linea == QLatin1String("N"))
            return 0;
        if (doc.Linea != QLatin1String("S") ||
            (doc.Periodo != QLatin1Char('A') && doc.Periodo != QLatin1Char('M') && doc.Periodo != QLatin1Char('P')))
            return -3;
        // Reading and advancing are one statement: the row lock of the
        // update orders concurrent draws, each gets the number it moved past.
        PrepararConsecutivo(pCds, SqlAvanceConsecutivo(doc.Periodo, true));
        AsignarCodigo(pCds, "COD_EMPR", pWrEmpresa);
        AsignarCodigo(pCds, "COD_CONS", doc.Contador);
        AsignarPeriodo(pCds, pDtFecha);
        // The update is opened, not executed, because its RETURNING clause yields a row to read.
        // No row means that the WHERE clause matched nothing.
        pCds.Open();
        if (!pCds.IsEmpty()) {
            const int numero = pCds.FieldByName(QStringLiteral("NUM_CONS"))->AsInteger();
            pCds.Close();
            return numero;
        }
        pCds.Close();
        // Nothing advanced: the period row is missing or used up.
        const int leido = LeerConsecutivo(pCds, pWrEmpresa, pWrDocumento, pDtFecha);
        // The second read only explains the refusal. LeerConsecutivo gives -2 when the row exists
        // but is past its limit; any other answer is reported as -3, even a positive one, because
        // no number was taken for this caller.
        return leido == -2 ? -2 : -3;
    } catch (...) {
        pCds.Close();
        return -1;
    }
}

}  // namespace UGNPSE50


namespace {

// The form whose handlers the application holds; a form going away takes
// them back.
TfrmFormaProcesos* gFormaProcesosManejadores = nullptr;

const QString kMsgProcesoSinPermiso = QStringLiteral("El Usuario No Tiene Permiso Para Acceder Al Programa");
const QString kMsgProcesoTipoUsuario = QStringLiteral("Tipo de Usuario Inválido");
constexpr TColor kColorProcesoTraza = TColor(0x0006FFFF);
// These sizes are used both when the controls are built and in Acomodar, so a change here moves
// both. In the initial 470 high window, 22 for the menu, 63 for the band and 24 for the status row
// leave 361 for the middle panel.
constexpr int kAltoMenuProceso = 22;
constexpr int kAltoBandaProceso = 63;
constexpr int kAltoEstadoProceso = 24;
constexpr int kAnchoOstrakProceso = 185;

// One character of a permission string at a 1-based position; "" beyond it.
QString LetraProceso(const QString& texto, int posicion)
{
    return posicion >= 1 && posicion <= texto.size() ? texto.mid(posicion - 1, 1) : QString();
}

// A glyph pair from the named bitmap; a missing bitmap leaves the button as
// it is.
void GlifoProceso(TSpeedButton* boton, const QString& recurso)
{
    try {
        TBitmap bmp;
        bmp.LoadFromResourceName(recurso);
        boton->SetGlyph(bmp);
        boton->SetNumGlyphs(2);
    } catch (const Exception&) {
    }
}

}  // namespace

// ---- construction and layout ----

TfrmFormaProcesos::TfrmFormaProcesos(TComponent* AOwner, SDCOMConnection* conexion) : TFrmCliAncestro(AOwner)
{
    SetName(QStringLiteral("frmFormaProcesos"));
    SetCaption(QStringLiteral("frmFormaProcesos"));
    SetBounds(0, 0, 738, 470);
    if (QWidget* w = Widget()) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(8);
        w->setFont(font);
        w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint);
        // The form watches its own window for resize events. The filter is active before the
        // panels exist, which is why Acomodar checks for them.
        w->installEventFilter(this);
    }
    // A third copy of the application ends here, while the form is read.
    PBJustOne1 = new TPBJustOne(this);
    PBJustOne1->SetName(QStringLiteral("PBJustOne1"));
    // A connection passed in is used as it is, otherwise the form creates its own. One that has no
    // owner is adopted by the form; one that has an owner stays with it. It must be settled before
    // ConstruirControles, which hands it to CdsTemporal.
    DComCnction = conexion ? conexion : new SDCOMConnection(this);
    if (conexion && !conexion->Owner())
        InsertComponent(conexion);
    DComCnction->SetName(QStringLiteral("DComCnction"));
    ConstruirMenu();
    ConstruirControles();
    // The handler names do not match their events: OnCreate calls GnPse50FormCreate, while
    // FormCreate is hooked to OnShow. The login and all that follows it therefore belong to
    // showing the form and run again on a later show.
    OnCreate = [this](TComponent* s) { GnPse50FormCreate(s); };
    OnShow = [this](TComponent* s) { FormCreate(s); };
    OnClose = [this](TComponent* s, TCloseAction& act) { FormClose(s, act); };
    OnDestroy = [this](TComponent* s) { FormDestroy(s); };
    ApplicationEvents = new TApplicationEvents(this);
    ApplicationEvents->SetName(QStringLiteral("ApplicationEvents"));
    ApplicationEvents->OnModalBegin = [this](TComponent* s) { ApplicationEventsModalBegin(s); };
    ApplicationEvents->OnModalEnd = [this](TComponent* s) { ApplicationEventsModalEnd(s); };
}

TfrmFormaProcesos::~TfrmFormaProcesos()
{
    if (QWidget* w = Widget())
        w->removeEventFilter(this);
    // OnException is cleared only if this form was the last to install it, so closing an older
    // form does not remove the handler of a newer one. Left in place, the lambda would call into a
    // destroyed form. The application object is checked as it may already be gone at shutdown.
    if (gFormaProcesosManejadores == this) {
        gFormaProcesosManejadores = nullptr;
        if (Application.Exists())
            Application->OnException = nullptr;
    }
}

void TfrmFormaProcesos::ConstruirMenu()
{
    using namespace UGNPSE50;
    MnMnuPrincipal = new TMainMenu(this);
    MnMnuPrincipal->SetName(QStringLiteral("MnMnuPrincipal"));
    TMenuItem* raiz = MnMnuPrincipal->Items();
    ExportarDatos1 = UAncestroDiseno::Item(this, raiz, "ExportarDatos1", QStringLiteral("E&xportar Datos"));
    Texto1 = UAncestroDiseno::Item(this, ExportarDatos1, "Texto1", QStringLiteral("&Texto"));
    Texto1->OnClick = [this](TComponent* s) { Texto1Click(s); };
    MnuParametros = UAncestroDiseno::Item(this, raiz, "MnuParametros", QStringLiteral("&Parámetros"));
    MnuIGnPlexf = UAncestroDiseno::Item(this, MnuParametros, "MnuIGnPlexf", QStringLiteral("Plex&Flags"));
    // Has no text until InformacionBDE writes the engine details into it. It must remain the third
    // top-level entry, since TextoMenuMotor finds it by position.
    Vacio01 = UAncestroDiseno::Item(this, raiz, "Vacio01", QString());
    if (Widget())
        MnMnuPrincipal->MenuBar(Widget())->setGeometry(0, 0, 738, kAltoMenuProceso);
}

void TfrmFormaProcesos::ConstruirControles()
{
    using namespace UGNPSE50;
    // All positions here are for the initial 738 by 470 window; Acomodar recomputes the outer
    // panels on resize. The menu panel and the logo panel share the band: 553 wide plus 185 wide.
    GridPanel1 = UAncestroDiseno::Crear<TPanel>(this, this, "GridPanel1", 0, kAltoMenuProceso, 738, kAltoBandaProceso);
    PnlMenu = UAncestroDiseno::Crear<TPanel>(this, GridPanel1, "PnlMenu", 0, 0, 738 - kAnchoOstrakProceso, kAltoBandaProceso);
    NotasOstrak = UAncestroDiseno::Crear<TZNotas>(this, PnlMenu, "NotasOstrak", 4, 4, 28, 28);
    NotasOstrak->SetFlat(true);
    NotasOstrak->OnClick = [this](TComponent* s) { NotasOstrakClick(s); };
    PnlOstrak = UAncestroDiseno::Crear<TPanel>(this, GridPanel1, "PnlOstrak", 738 - kAnchoOstrakProceso, 0,
                                     kAnchoOstrakProceso, kAltoBandaProceso);
    ImgOstrak = UAncestroDiseno::Crear<TImage>(this, PnlOstrak, "ImgOstrak", 4, 4, kAnchoOstrakProceso - 8,
                                     kAltoBandaProceso - 8);
    ImgOstrak->SetHint(QStringLiteral("Acerca de Ostrak"));
    ImgOstrak->OnClick = [this](TComponent* s) { ImgOstrakClick(s); };

    const int arriba = kAltoMenuProceso + kAltoBandaProceso;
    const int alto = 470 - arriba - kAltoEstadoProceso;
    Panel2 = UAncestroDiseno::Crear<TPanel>(this, this, "Panel2", 0, arriba, 738, alto);
    ScBFrm = UAncestroDiseno::Crear<TScrollBox>(this, Panel2, "ScBFrm", 4, 4, 738 - 8, alto - 8);
    if (ScBFrm->ScrollArea())
        ScBFrm->ScrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Centred in the 730 wide scroll box: (730 - 238) / 2 gives a left of 246. The top is 361 - 8
    // - 19 - 47 = 287, so the 43 high panel ends at 330, four pixels above the progress row at
    // 334.
    PnlOkCancel = UAncestroDiseno::Crear<TPanel>(this, ScBFrm, "PnlOkCancel", (738 - 8 - 238) / 2, alto - 8 - 19 - 47, 238, 43);
    ZSDBQbe1 = UAncestroDiseno::Crear<TZSDBQbe>(this, PnlOkCancel, "ZSDBQbe1", 4, 9, 75, 25);
    ZSDBQbe1->SetHint(QStringLiteral("Selección y ordenamientos"));
    ZSDBQbe1->PermiteFiltro = false;
    if (auto* boton = qobject_cast<QToolButton*>(ZSDBQbe1->Widget())) {
        boton->setText(QStringLiteral("&Selección"));
        boton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        boton->setAutoRaise(true);
    }
    BitBtnAcepta = UAncestroDiseno::Crear<TBitBtn>(this, PnlOkCancel, "BitBtnAcepta", 82, 9, 75, 25);
    BitBtnAcepta->SetKind(bkOK);
    BitBtnAcepta->SetCaption(QStringLiteral("&Aceptar"));
    BitBtnAcepta->SetHint(QStringLiteral("Aceptar proceso"));
    BitBtnAcepta->SetDefault(true);
    BitBtnAcepta->SetModalResult(mrOk);
    BitBtnCancela = UAncestroDiseno::Crear<TBitBtn>(this, PnlOkCancel, "BitBtnCancela", 160, 9, 75, 25);
    BitBtnCancela->SetKind(bkCancel);
    BitBtnCancela->SetCaption(QStringLiteral("&Cancelar"));
    BitBtnCancela->SetHint(QStringLiteral("Cancelar proceso"));
    BitBtnCancela->SetVisible(false);
    BitBtnCancela->OnClick = [this](TComponent* s) { BitBtnCancelaClick(s); };
    // Takes the same place as BitBtnCancela, and both start hidden. A screen should show one of
    // them, as showing both would draw one over the other.
    BitBtnAyuda = UAncestroDiseno::Crear<TBitBtn>(this, PnlOkCancel, "BitBtnAyuda", 160, 9, 75, 25);
    BitBtnAyuda->SetKind(bkHelp);
    BitBtnAyuda->SetCaption(QStringLiteral("Ay&uda"));
    BitBtnAyuda->SetVisible(false);
    Panel3 = UAncestroDiseno::Crear<TPanel>(this, ScBFrm, "Panel3", 0, alto - 8 - 19, 738 - 8, 19);
    Panel3->SetCaption(QString());
    ProgressBar1 = UAncestroDiseno::Crear<TProgressBar>(this, Panel3, "ProgressBar1", 2, 2, 738 - 12, 15);

    PnlStatus = UAncestroDiseno::Crear<TPanel>(this, this, "PnlStatus", 0, 470 - kAltoEstadoProceso, 738, kAltoEstadoProceso);
    PnlStatus->SetCaption(QString());
    PD = UAncestroDiseno::Crear<TPanel>(this, PnlStatus, "PD", 0, 2, 250, 20);
    PD->Font()->SetStyle(fsItalic);
    pnlEmpresa = UAncestroDiseno::Crear<TPanel>(this, PnlStatus, "pnlEmpresa", 250, 2, 150, 20);
    dbtEmpresa = UAncestroDiseno::Crear<TDBText>(this, pnlEmpresa, "dbtEmpresa", 2, 2, 146, 16);
    dbtEmpresa->SetDataField(QStringLiteral("dtfNmbEmpresa"));
    pnlUsuario = UAncestroDiseno::Crear<TPanel>(this, PnlStatus, "pnlUsuario", 400, 2, 150, 20);
    pnlPrograma = UAncestroDiseno::Crear<TPanel>(this, PnlStatus, "pnlPrograma", 550, 2, 100, 20);
    PnlMotor = UAncestroDiseno::Crear<TPanel>(this, PnlStatus, "PnlMotor", 650, 2, 86, 20);
    for (TPanel* p : {GridPanel1, PnlMenu, PnlOstrak, Panel2, PnlOkCancel, pnlEmpresa, pnlUsuario, pnlPrograma,
                      PnlMotor})
        p->SetCaption(QString());
    // PD is left out of the clearing loop above because it is never blank: it shows either a hint
    // or this idle text.
    PD->SetCaption(TextoAyudaInactiva());

    // Working dataset shared by the document number methods and by InicLanguage. Each use replaces
    // its command text, so nothing may depend on what an earlier use left open.
    CdsTemporal = new SClientDataSet(this);
    CdsTemporal->SetName(QStringLiteral("CdsTemporal"));
    CdsTemporal->SetRemoteServer(DComCnction);
    CdsTemporal->SetProviderName(QStringLiteral("DtsPTemporal"));
    CdsTemporal->SetCompany(0);
    CdsTemporal->SetSAuditFields(false);
    // ExportarCDS takes its rows from here. No dataset is attached during construction, and
    // exporting without one raises an exception.
    DtsFrm = new TDataSource(this);
    DtsFrm->SetName(QStringLiteral("DtsFrm"));
    Exportar = new TSaveDialog(this);
    Exportar->SetName(QStringLiteral("Exportar"));
    Exportar->SetDefaultExt(QStringLiteral("txt"));
    Exportar->SetTitle(QStringLiteral("Ostrak - Exportar "));

    for (TControl* c : std::initializer_list<TControl*>{ZSDBQbe1, BitBtnAcepta, NotasOstrak, ImgOstrak})
        EventosRaton(c);
}

QString TfrmFormaProcesos::TextoAyudaInactiva()
{
    using namespace UGNPSE50;
    return QStringLiteral("Ostrak - Procesos");
}

// Marks the widget with a property and sends its events to this form; eventFilter reacts to enter
// and leave only on marked widgets. Calling it twice for a control does no harm, because Qt moves
// an installed filter to the front rather than adding it again.
void TfrmFormaProcesos::EventosRaton(TControl* control)
{
    using namespace UGNPSE50;
    if (control && control->Widget()) {
        control->Widget()->setProperty("ostrakRatonProceso", true);
        control->Widget()->installEventFilter(this);
    }
}

bool TfrmFormaProcesos::eventFilter(QObject* watched, QEvent* event)
{
    using namespace UGNPSE50;
    if (watched == Widget() && event->type() == QEvent::Resize) {
        SafeCall([this] { Acomodar(); }, this);
    } else if ((event->type() == QEvent::Enter || event->type() == QEvent::Leave) &&
               watched->property("ostrakRatonProceso").toBool()) {
        // The event names a widget, whereas the hint belongs to a control, so the form's
        // components are searched for the one that owns the widget.
        for (int i = 0; i < ComponentCount(); ++i) {
            auto* control = qobject_cast<TControl*>(Components(i));
            if (control && control->Widget() == watched) {
                const bool entra = event->type() == QEvent::Enter;
                SafeCall([this, control, entra] { entra ? ObjectMouseEnter(control) : ObjectMouseLeave(control); },
                         this);
                break;
            }
        }
    }
    // The event is always passed on, so the hint and layout work here never takes it away from the
    // control.
    return TFrmCliAncestro::eventFilter(watched, event);
}

// Lays the outer panels out again for the current size. At 1000 by 700 the middle panel gets 700 -
// 85 - 24 = 591, and the logo panel starts at 815. The lower bound of 0 matters in very small
// windows: at a width of 100 the menu panel would otherwise get a width of -85.
void TfrmFormaProcesos::Acomodar()
{
    if (!GridPanel1 || !PnlOkCancel || !PnlStatus)
        return;
    using namespace UGNPSE50;
    const int ancho = Width();
    const int alto = Height();
    GridPanel1->SetBounds(0, kAltoMenuProceso, ancho, kAltoBandaProceso);
    PnlMenu->SetBounds(0, 0, std::max(0, ancho - kAnchoOstrakProceso), kAltoBandaProceso);
    PnlOstrak->SetBounds(std::max(0, ancho - kAnchoOstrakProceso), 0, kAnchoOstrakProceso, kAltoBandaProceso);
    const int arriba = kAltoMenuProceso + kAltoBandaProceso;
    const int medio = std::max(0, alto - arriba - kAltoEstadoProceso);
    Panel2->SetBounds(0, arriba, ancho, medio);
    ScBFrm->SetBounds(4, 4, std::max(0, ancho - 8), std::max(0, medio - 8));
    PnlStatus->SetBounds(0, std::max(0, alto - kAltoEstadoProceso), ancho, kAltoEstadoProceso);
    if (MnMnuPrincipal->Bar())
        MnMnuPrincipal->Bar()->setGeometry(0, 0, ancho, kAltoMenuProceso);
    FormResize(this);
}

// Asking Qt for winId creates the native window if it does not exist yet, so the call can have
// that side effect. Without a widget the result is 0.
TMakerWindow TfrmFormaProcesos::Ventana() const
{
    using namespace UGNPSE50;
    return Widget() ? TMakerWindow(Widget()->winId()) : 0;
}

QString TfrmFormaProcesos::TextoMenuMotor() const
{
    using namespace UGNPSE50;
    if (QMenuBar* bar = MnMnuPrincipal->Bar()) {
        const QList<QAction*> acciones = bar->actions();
        if (acciones.size() >= 3)
            return acciones[2]->text();
    }
    return QString();
}

// ---- OnCreate ----

void TfrmFormaProcesos::GnPse50FormCreate(TComponent*)
{
    using namespace UGNPSE50;
    // The list is global, so the one left by an earlier form is deleted before a new one takes its
    // place. The translator itself is owned by this form.
    delete gRntmComps;
    gRntmComps = new TZListComponents;
    const int slot = gRntmComps->AddItem();
    auto* traductor = new TZLngDefi(this);
    traductor->SetName(kZLngDefiOstrak);
    gRntmComps->SetItem(slot, traductor);
}

// ---- start-up ----

void TfrmFormaProcesos::FormCreate(TComponent*)
{
    using namespace UGNPSE50;
    Application->SetTitle(NotasOstrak->TituloForma());
    {
        // GetLocalIP hands over a list that the caller must delete, hence the smart pointer. The
        // first address is used, or an empty text if there is none.
        std::unique_ptr<TStringList> ips(GetLocalIP());
        gStDirIP = ips->Count() > 0 ? ips->Strings(0) : QString();
    }
    if (auto* boton = qobject_cast<QToolButton*>(ZSDBQbe1->Widget()))
        boton->setAutoRaise(false);
    AsignarIconos();
    // Must come before the login arguments are built: it fills the user, password, company and
    // type globals they are read from, and sets up the connection.
    pLeerParametros();
    SetupEventosForma();

    // The arguments are positional, so their order is part of the agreement with the login. The
    // company travels as a number and the rest as text.
    const QVariantList entrada{gStAliasCnx, gStCodiUsua, gStPassUsua, gStTipoUsuario, StrToInt(gStCodiEmpr),
                               gStNombProg, gStDirIP,    gStProtocolo};
    // The reply is read by index: 0 to 2 are engine, database and server, 3 to 5 go to the user
    // check, 9 and 10 are server version and date, 11 is the permission string, 12 the session, 13
    // the date format, 14 the thread count and 15 the trace flag.
    const TLoginAncestro login = IniciarSesionAncestro(DComCnction, gStProtocolo, gStParSrv, entrada);
    BuscarMaquina();
    VerificarTraspasoMenu(login.Resultado);
    // Terminate does not leave the method by itself, so the return is needed to stop the
    // permission and query steps from running for a rejected user.
    if (!VerificarUsuario(VarToStr(login.Valor(3)), VarToBool(login.Valor(4)), VarToBool(login.Valor(5)))) {
        Application->Terminate();
        return;
    }
    Application->SetTitle(NotasOstrak->TituloForma());
    gStDriver = VarToStr(login.Valor(0));
    // PgnVerificarPermisos works on this string, so it has to be stored first. gSmPosTipUs still
    // comes from the launch parameter and is not recomputed here, so the type letter must sit at
    // the same position in both.
    gStParEmp = VarToStr(login.Valor(11));
    PgnVerificarPermisos();
    AsignarServidor();
    // A shorter reply has no entry 15, and the trace flag then keeps its value. It is read before
    // InformacionBDE, which picks a colour by it.
    if (login.Alto() >= 15)
        gBoTraza = VarToBool(login.Valor(15));
    InformacionBDE(VarToStr(login.Valor(0)), VarToStr(login.Valor(1)), VarToStr(login.Valor(2)));
    gStSvrVersion = VarToStr(login.Valor(9));
    gStSvrDate = VarToStr(login.Valor(10));
    FormatoFechaQBE(VarToStr(login.Valor(13)));
    SetupQBE();
    SetupControlesFoma();
    ActualizarBitMapNota();
    Screen->SetCursor(crDefault);
    gInSessionID = VarToInt(login.Valor(12));
    // A missing thread count is taken as 0, and 0 is turned into 1 just below, so later code sees
    // at least one thread unless the reply holds a negative number.
    gSmCantHilos = login.Alto() >= 14 ? std::int16_t(VarToInt(login.Valor(14))) : std::int16_t(0);
    if (gSmCantHilos == 0)
        gSmCantHilos = 1;
    // Comes last so that the captions and the menu entry made by the earlier steps already exist
    // when the form is translated.
    IniciarIdioma();
}

TStringList* TfrmFormaProcesos::GetLocalIP()
{
    using namespace UGNPSE50;
    return DireccionesLocalesAncestro();
}

// Turns the launch parameters into the session globals and configures the connection. User and
// password are cleared first, so a missing parameter leaves them empty instead of keeping the
// values of an earlier show.
void TfrmFormaProcesos::pLeerParametros()
{
    using namespace UGNPSE50;
    gStCodiUsuaSys = UserName().left(255);
    gStCodiUsua.clear();
    gStPassUsua.clear();
    if (!gStParUsu.isEmpty()) {
        gStCodiUsua = gStParUsu;
        pnlUsuario->SetCaption(gStCodiUsuaSys + QStringLiteral(":") + gStCodiUsua);
        NotasOstrak->SetUsuario(gStCodiUsua);
    }
    if (!gStParPas.isEmpty())
        gStPassUsua = gStParPas;
    if (!gStParEmp.isEmpty()) {
        // The company code ends where the type letter begins. C is searched through the whole
        // string first, then D, then A, so the part after a D or an A must not contain a letter
        // searched earlier. The search is case-sensitive, and a string with none of the three
        // raises an exception.
        int pos = gStParEmp.indexOf(QLatin1Char('C'));
        if (pos < 0)
            pos = gStParEmp.indexOf(QLatin1Char('D'));
        if (pos < 0)
            pos = gStParEmp.indexOf(QLatin1Char('A'));
        if (pos < 0)
            throw Exception(kMsgProcesoTipoUsuario);
        // Stored counting from 1, as LetraProceso expects, while indexOf counts from 0. For
        // "25CSSNNS" the index is 2, the stored position 3 and the company "25".
        gSmPosTipUs = std::int16_t(pos + 1);
        gStCodiEmpr = gStParEmp.left(pos);
        gStCodiEmprOrg = gStCodiEmpr;
        gStTipoUsuario = gStParEmp.mid(pos, 1);
        // The application's tag carries the company number; IniciarIdioma reads it back from
        // there.
        Application->SetTag(StrToInt(gStCodiEmpr));
    }
    DComCnction->SetComputerName(gStParSrv);
    // The qualified calls reach the setters of the base class, the plain ones those of
    // SDCOMConnection. For DCOM the identifiers go to the base level and the derived level is
    // emptied.
    DComCnction->TDispatchConnection::SetServerGUID(gStServerGUID);
    DComCnction->TDispatchConnection::SetServerName(gStServerName);
    DComCnction->SetServerGUID(QString());
    DComCnction->SetServerName(QString());
    DComCnction->SetPublicKeyToken(QString());
    // For any protocol other than DCOM the computer name is emptied and both levels receive the
    // Net identifiers, together with the public key token.
    if (gStProtocolo != QLatin1String("DCOM")) {
        DComCnction->SetComputerName(QString());
        DComCnction->TDispatchConnection::SetServerGUID(gStServerGUIDNet);
        DComCnction->SetServerGUID(gStServerGUIDNet);
        DComCnction->TDispatchConnection::SetServerName(gStServerNameNet);
        DComCnction->SetServerName(gStServerNameNet);
        DComCnction->SetPublicKeyToken(gStPublicKeyToken);
    }
}

void TfrmFormaProcesos::SetupEventosForma()
{
    using namespace UGNPSE50;
    ApplicationEvents->OnHint = [this](TComponent* s) { MostrarAyuda(s); };
    Application->OnException = [this](QObject* s, const Exception& e) { AppException(s, e); };
    // Records which form installed the exception handler, so that its destructor knows whether to
    // take it back.
    gFormaProcesosManejadores = this;
}

bool TfrmFormaProcesos::VerificarUsuario(const QString& pStResultado, bool pBoResultado, bool)
{
    using namespace UGNPSE50;
    return VerificarUsuarioAncestro(gStCodiUsua, NotasOstrak->TituloForma(), pStResultado, pBoResultado);
}

// Derives access from the letters in gStParEmp. Without a user code, or with type C and no letter
// in the insert position, access is denied and the application ends. With "25CSSNNS" the insert
// letter is S and the query stays enabled; with "25CSN" it is N and the query is disabled; "25C"
// alone is refused.
void TfrmFormaProcesos::PgnVerificarPermisos()
{
    using namespace UGNPSE50;
    gBoUsuaAudi = false;
    QString acceso = QStringLiteral("N");
    QString ejecuta = QStringLiteral("N");
    QString tipo;
    if (!gStCodiUsua.isEmpty()) {
        tipo = LetraProceso(gStParEmp, gSmPosTipUs);
        gStParPerMod = LetraProceso(gStParEmp, gSmPosTipUs + 1);
        gStParPerIns = LetraProceso(gStParEmp, gSmPosTipUs + 2);
        gStParPerBor = LetraProceso(gStParEmp, gSmPosTipUs + 3);
        gStParPerCon = LetraProceso(gStParEmp, gSmPosTipUs + 4);
        gStParPerRep = LetraProceso(gStParEmp, gSmPosTipUs + 5);
        if (!gStParPerIns.isEmpty() || (!tipo.isEmpty() && tipo != QLatin1String("C")))
            acceso = QStringLiteral("S");
    }
    if (acceso == QLatin1String("S")) {
        if (tipo == QLatin1String("C")) {
            ejecuta = gStParPerIns;
        } else if (tipo == QLatin1String("A")) {
            // An auditor gets in, but ejecuta stays at N, so PEjePerm disables the selection
            // control. Type D gets full execution without looking at the letters.
            gBoUsuaAudi = true;
        } else if (tipo == QLatin1String("D")) {
            ejecuta = QStringLiteral("S");
        }
        PEjePerm(ejecuta);
    } else {
        Application->MessageBox(kMsgProcesoSinPermiso, Application->Title(), MB_OK);
        Application->Terminate();
    }
}

void TfrmFormaProcesos::PEjePerm(const QString& pStPerIns)
{
    using namespace UGNPSE50;
    // N is the only letter that acts. Any other leaves the control as it was; nothing here enables
    // it again.
    if (pStPerIns == QLatin1String("N"))
        ZSDBQbe1->SetEnabled(false);
}

// Hands the connection to the lookup, list and note controls among the form's own components,
// including those a derived screen has added by then. Controls owned by another component are not
// reached.
void TfrmFormaProcesos::AsignarServidor()
{
    using namespace UGNPSE50;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (auto* campo = qobject_cast<TZPField*>(c)) {
            campo->SetServidor(DComCnction);
        } else if (auto* lista = qobject_cast<TZPQuery*>(c)) {
            lista->SetServidor(DComCnction);
            lista->CodigoPrograma = gStNombProg;
            lista->CodigoUsuario = gStCodiUsua;
        } else if (auto* notas = qobject_cast<TZNotas*>(c)) {
            notas->SetServidor(DComCnction);
            notas->SetUsuario(gStCodiUsua);
            notas->SetForma(Name());
            notas->SetHint(QStringLiteral("Notas ") + Application->Title());
        }
    }
}

void TfrmFormaProcesos::AsignarIconos()
{
    using namespace UGNPSE50;
    struct TIconoProceso {
        const char* clase;
        const char* recurso;
        bool eventos;
    };
    // Maps a class name to the bitmap it shows; the flag tells whether the control also takes part
    // in the hover hints.
    static const TIconoProceso iconos[] = {
        {"TZPField", "ZPFIELD", true}, {"TZNotas", "NOTAS", true},       {"TZsFecha", "Fecha", false},
        {"TZPQuery", "ZPQUERY", true}, {"TZsDivPol", "ZsDivPol", false}, {"TZsHora", "ZsHora", false},
        {"TZSDBQbe", "QBE", true},     {"TZNivel", "ZNivel", false},
    };
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        // These two were placed and hooked up in ConstruirControles; the 28 by 28 size given below
        // would spoil the wider selection button.
        if (c == NotasOstrak || c == ZSDBQbe1)
            continue;
        if (auto* nav = qobject_cast<TZNavegador*>(c)) {
            nav->SetHeight(28);
            // The standard hints are only a default: a navigator that already has its own keeps
            // them.
            if (nav->Hints().isEmpty()) {
                QStringList hints;
                for (const QString& h : BtnHintOpcion)
                    hints << h;
                nav->SetHints(hints);
            }
            for (int b = 0; b < nav->ControlCount(); ++b)
                if (nav->Controls(b)->ClassNameIs(QStringLiteral("TNavButton")))
                    EventosRaton(nav->Controls(b));
            continue;
        }
        for (const TIconoProceso& icono : iconos) {
            if (!c->ClassNameIs(QString::fromLatin1(icono.clase)))
                continue;
            auto* control = qobject_cast<TControl*>(c);
            // The glyph applies just to speed buttons, while the size and the hover events below
            // go to any matching control.
            if (auto* boton = qobject_cast<TSpeedButton*>(c))
                GlifoProceso(boton, QString::fromLatin1(icono.recurso));
            if (control) {
                control->SetWidth(28);
                control->SetHeight(28);
                if (icono.eventos)
                    EventosRaton(control);
            }
            break;
        }
    }
}

void TfrmFormaProcesos::BuscarMaquina()
{
    using namespace UGNPSE50;
    // Windows sets this variable; where it is not defined the machine name is empty.
    gStMaquina = qEnvironmentVariable("COMPUTERNAME");
}

void TfrmFormaProcesos::InformacionBDE(const QString& pStMotor, const QString& pStBase, const QString& pStServidor)
{
    using namespace UGNPSE50;
    QString texto = QStringLiteral("    Motor :") + pStMotor;
    // For ORA the base slot is left blank and the value of pStBase is shown as the server. The
    // globals further down store both values unchanged for each engine, so they can differ from
    // the text on the menu.
    if (pStMotor != QLatin1String("ORA"))
        texto += QStringLiteral("  Base: ") + pStBase + QStringLiteral("  Servidor: ") + pStServidor;
    else
        texto += QStringLiteral("  Base:              ") + QStringLiteral("  Servidor: ") + pStBase;
    texto += QStringLiteral("     Protocolo: ") + gStProtocolo;
    Vacio01->SetCaption(texto);
    gStSrvDB = pStServidor;
    gStNomDB = pStBase;
    if (pStMotor == QLatin1String("ORA"))
        PnlMotor->SetColor(clRed);
    else if (pStMotor == QLatin1String("MSSQL"))
        PnlMotor->SetColor(clBlue);
    else if (pStMotor == QLatin1String("PG"))
        PnlMotor->SetColor(clGreen);
    // Tested after the engine colours so that an active trace overrides them. An engine not in the
    // list keeps the panel's present colour.
    if (gBoTraza)
        PnlMotor->SetColor(kColorProcesoTraza);
    MnMnuPrincipal->Rebuild();
}

void TfrmFormaProcesos::FormatoFechaQBE(const QString& pStDateFormat)
{
    using namespace UGNPSE50;
    AplicarFormatoFechaQBE(gStFechaCliente, pStDateFormat, ZSDBQbe1);
}

// Prepares the query control and opens it either without rows or with the conditions received at
// launch. The control's Tag tells how to extend its text: a nonzero value joins with AND, 0 starts
// a WHERE clause.
void TfrmFormaProcesos::SetupQBE()
{
    using namespace UGNPSE50;
    auto* cds = qobject_cast<TClientDataSet*>(ZSDBQbe1->Dataset());
    // A later show finds the text of the last query (a hyperlink condition
    // or a selection): the base stays the screen's own text of the first.
    if (m_qbeInicializado && cds) {
        cds->Close();
        cds->SetCommandText(ZSDBQbe1->SQLOrig());
    }
    ZSDBQbe1->Inicializar(gBoUsuaAudi);
    m_qbeInicializado = ZSDBQbe1->Dataset() != nullptr;
    if (qobject_cast<SClientDataSet*>(cds))
        gStSqlOrig = cds->CommandText();
    if (gBoParametro) {
        // Cleared before the work begins, so a failure while checking the conditions is not
        // repeated on the next show.
        gBoParametro = false;
        if (cds) {
            // The host's conditions are read and checked against the
            // screen's fields (known from an empty open) before they reach
            // the statement; each piece then goes in as written.
            const QString base = cds->CommandText();
            ZSDBQbe1->Kquery(ZSDBQbe1->Tag() != 0 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));
            const QList<UHiperCondiciones::TCondicionHiper> condiciones =
                UHiperCondiciones::ValidarCondiciones(gStParHpv, cds);
            QString texto;
            for (const UHiperCondiciones::TCondicionHiper& condicion : condiciones)
                texto += QStringLiteral(" AND ") + condicion.Texto;
            cds->Close();
            // The condition 1 = 1 lets each piece carry a leading AND, whatever their number. With
            // Tag 0 and the pieces X = 1 and Y = 2, the base is followed by WHERE 1 = 1 AND X = 1
            // AND Y = 2; with no pieces it stays valid too.
            cds->SetCommandText(base.trimmed() +
                                (ZSDBQbe1->Tag() != 0 ? QStringLiteral(" AND 1 = 1") : QStringLiteral(" WHERE 1 = 1")) +
                                texto);
            cds->Open();
        }
    } else if (ZSDBQbe1->Dataset()) {
        // An impossible condition opens the dataset with its fields but no rows, so the screen
        // starts empty until the user makes a selection.
        ZSDBQbe1->Kquery(ZSDBQbe1->Tag() != 0 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));
    }
}

// Registers the help pointer under cursor number 5, using Qt's own shape if the bitmap cannot be
// loaded, and adds the task entry with Alt+Q to the export menu.
void TfrmFormaProcesos::SetupControlesFoma()
{
    using namespace UGNPSE50;
    try {
        TBitmap ayuda;
        ayuda.LoadFromResourceName(QStringLiteral("AYUDA"));
        Screen->SetCursors(5, QCursor(QPixmap::fromImage(ayuda.ToImage())));
    } catch (const Exception&) {
        Screen->SetCursors(5, QCursor(Qt::WhatsThisCursor));
    }
    Screen->SetCursor(crDefault);
    pnlPrograma->SetCaption(gStNombProg);
    auto* tareas = new TMenuItem(this);
    tareas->SetCaption(QStringLiteral("Administrador de Tareas"));
    tareas->SetShortCut((Qt::ALT | Qt::Key_Q).toCombined());
    tareas->OnClick = [this](TComponent* s) { MostrarAdmonTareas(s); };
    ExportarDatos1->Add(tareas);
    // Rebuilt after the entry is added and before IniciarIdioma, so translation finds the complete
    // menu.
    MnMnuPrincipal->Rebuild();
}

void TfrmFormaProcesos::ActualizarBitMapNota()
{
    using namespace UGNPSE50;
    NotasOstrak->SetGlifo(NotasOstrak->ExistenNotas() ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS"));
    if (NotasOstrak->Widget())
        NotasOstrak->Widget()->update();
}

void TfrmFormaProcesos::IniciarIdioma()
{
    using namespace UGNPSE50;
    try {
        // The texts for the company and program are loaded first, then applied. Failure at either
        // step is swallowed, so a translation problem cannot stop the start-up.
        InicLanguage(CdsTemporal, qint16(Application->Tag()), gStNombProg);
        Traducir(this);
        // Data modules are looked for under the application because walking the form would miss
        // them.
        TComponent* app = Application;
        for (int i = 0; i < app->ComponentCount(); ++i)
            if (auto* dm = qobject_cast<TDataModule*>(app->Components(i)))
                Traducir(dm);
    } catch (...) {
        // A translation that fails leaves the texts as they are.
    }
}

// ---- events ----

void TfrmFormaProcesos::FormKeyPress(TComponent*, QChar& Key, bool pBoShift)
{
    using namespace UGNPSE50;
    // Grids keep the Tab key for themselves, for moving between cells.
    if (qobject_cast<TDBGrid*>(Screen->ActiveControl()))
        return;
    if (Key != QChar(9))
        return;
    // The key is consumed before a target is looked for, so Tab is not processed further even when
    // the focus stays where it is.
    Key = QChar(0);
    QWidget* actual = QApplication::focusWidget();
    if (!actual || !Widget() || !Widget()->isAncestorOf(actual))
        return;
    QWidget* w = actual;
    // Qt's focus chain is a ring over the whole window, so the walk ends at the latest when it
    // comes back to its start. It accepts a widget inside this form that takes Tab focus, is
    // enabled and is not hidden relative to the form.
    do {
        w = pBoShift ? w->previousInFocusChain() : w->nextInFocusChain();
    } while (w && w != actual &&
             !(Widget()->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
               w->isVisibleTo(Widget())));
    if (w && w != actual)
        w->setFocus(pBoShift ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void TfrmFormaProcesos::FormResize(TComponent*)
{
    using namespace UGNPSE50;
    // Only the left edge moves: a form 1000 wide with the 238 wide panel gives (1000 - 238) / 2 =
    // 381. Acomodar calls this at the end of each layout.
    PnlOkCancel->SetLeft((Width() - PnlOkCancel->Width()) / 2);
}

void TfrmFormaProcesos::BitBtnCancelaClick(TComponent*)
{
    using namespace UGNPSE50;
    Close();
}

void TfrmFormaProcesos::ImgOstrakClick(TComponent*)
{
    using namespace UGNPSE50;
    // The dialog is freed on both paths, and the exception is then passed on for the application's
    // handler to report.
    auto* acerca = TForm::Create<TFrmGnAcerc>(this);
    try {
        acerca->PGn_Acercade(NotasOstrak->TituloForma(), gStNombProg, gStFechaCliente, gStVersionCliente,
                             gStSvrDate, gStSvrVersion);
        acerca->ShowModal();
    } catch (...) {
        acerca->Free();
        Screen->SetCursor(crDefault);
        throw;
    }
    acerca->Free();
    Screen->SetCursor(crDefault);
}

void TfrmFormaProcesos::NotasOstrakClick(TComponent*)
{
    using namespace UGNPSE50;
    ActualizarBitMapNota();
}

void TfrmFormaProcesos::Texto1Click(TComponent*)
{
    using namespace UGNPSE50;
    Exportar->SetDefaultExt(QStringLiteral("txt"));
    Exportar->SetFilter(QStringLiteral("Archivos de texto (*.txt)|*.txt"));
    if (Exportar->Execute())
        ExportarCDS(1, Exportar->FileName());
}

void TfrmFormaProcesos::ApplicationEventsModalBegin(TComponent*)
{
    using namespace UGNPSE50;
    // The form and its grids are blocked while a modal dialog is open. Messages are processed at
    // once so that the disabled state is painted before the dialog takes over.
    SetEnabled(false);
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* grilla = qobject_cast<TDBGrid*>(Components(i)))
            grilla->SetEnabled(false);
    Application->ProcessMessages();
}

void TfrmFormaProcesos::ApplicationEventsModalEnd(TComponent*)
{
    using namespace UGNPSE50;
    // Each grid of the form is enabled, whatever its state was before the dialog opened.
    SetEnabled(true);
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* grilla = qobject_cast<TDBGrid*>(Components(i)))
            grilla->SetEnabled(true);
    Application->ProcessMessages();
}

void TfrmFormaProcesos::ObjectMouseEnter(TComponent* Sender)
{
    using namespace UGNPSE50;
    if (qobject_cast<TControl*>(Sender))
        MostrarHint(Sender);
}

void TfrmFormaProcesos::ObjectMouseLeave(TComponent*)
{
    using namespace UGNPSE50;
    KillHint();
}

void TfrmFormaProcesos::MostrarHint(TComponent* Sender)
{
    using namespace UGNPSE50;
    // A control without a hint leaves the text in PD as it is; leaving a control is what restores
    // the idle text, through KillHint.
    if (auto* control = qobject_cast<TControl*>(Sender); control && !control->Hint().isEmpty())
        PD->SetCaption(control->Hint());
}

void TfrmFormaProcesos::KillHint()
{
    using namespace UGNPSE50;
    PD->SetCaption(TextoAyudaInactiva());
}

// Second source for the same panel: the application's current hint. The latest of this and the
// hover handlers decides what PD shows.
void TfrmFormaProcesos::MostrarAyuda(TComponent*)
{
    using namespace UGNPSE50;
    const QString hint = ApplicationHint();
    PD->SetCaption(hint.isEmpty() ? TextoAyudaInactiva() : hint);
}

void TfrmFormaProcesos::AppException(QObject*, const Exception& E)
{
    using namespace UGNPSE50;
    EnrutarExcepcionAncestro(Ventana(), NotasOstrak->TituloForma(), E);
    gHErrorLib = MakerLibraryHandle(TMakerLibrary::ErrorLib);
}

// Tells the server that the program is leaving, but only over a connection already open, so that
// closing never starts one. The close action is not touched.
void TfrmFormaProcesos::FormClose(TComponent*, TCloseAction&)
{
    using namespace UGNPSE50;
    try {
        if (DComCnction->Connected()) {
            QVariantList args{gStNombProg};
            DComCnction->AppServer()->Call(QStringLiteral("ActualizarSalidas"), args);
        }
    } catch (...) {
        // The server stamps the exit when it can; closing goes on.
    }
}

void TfrmFormaProcesos::FormDestroy(TComponent*)
{
    using namespace UGNPSE50;
    delete gRntmComps;
    // Set to null so that the delete in the next GnPse50FormCreate does nothing.
    gRntmComps = nullptr;
}

// ---- public operations ----

int TfrmFormaProcesos::ExecRemoteFunction(const QString& FunctionName, const QVariant& pDataIn, QVariant& pDataOut,
                                          QString& pStError)
{
    using namespace UGNPSE50;
    // Both results are cleared before the call, so a failed call cannot leave values from an
    // earlier one in the caller's variables.
    pDataOut = QVariant();
    pStError.clear();
    return TFrmCliAncestro::ExecRemoteFunction(DComCnction, FunctionName, pDataIn, pDataOut, pStError);
}

// Option 1 writes tab-separated text from any dataset, with the column filter applied. Option 2
// writes XML and needs a TClientDataSet, so another kind of dataset raises the same exception as
// none at all. Other options do nothing.
void TfrmFormaProcesos::ExportarCDS(std::int16_t pSmOpcion, const QString& pStArchivo)
{
    using namespace UGNPSE50;
    if (pSmOpcion == 1) {
        ExportarTextoDataset(DtsFrm->DataSet(), pStArchivo, gBoUsuaAudi);
    } else if (pSmOpcion == 2) {
        struct TCursorXml {
            TCursorXml() { Screen->SetCursor(crHourGlass); }
            ~TCursorXml() { Screen->SetCursor(crDefault); }
        } cursor;
        auto* cds = qobject_cast<TClientDataSet*>(DtsFrm->DataSet());
        if (!cds)
            throw Exception(QStringLiteral("No hay datos para exportar."));
        cds->SaveToFile(pStArchivo, dfXML);
    }
}

bool TfrmFormaProcesos::pGFiltrarCopia(const TField* pFdCampo) const
{
    using namespace UGNPSE50;
    return FiltrarCampoCopia(pFdCampo, gBoUsuaAudi);
}

void TfrmFormaProcesos::EstablecerLogoCompania()
{
    using namespace UGNPSE50;
    const QString ruta = QStringLiteral("c:\\Ostrak\\Version\\textos.ini");
    if (FileExists(ruta)) {
        TIniFile ini(ruta);
        (void)ini.ReadInteger(QStringLiteral("PASSWORD"), QStringLiteral("CLASS"), -1);
    }
}

void TfrmFormaProcesos::CambiarAltura(int Alto)
{
    using namespace UGNPSE50;
    // The limit is 18 pixels less than the height received, so 600 becomes 582. It is remembered
    // even if there is no widget to apply it to.
    m_maxHeight = Alto - 18;
    if (Widget())
        Widget()->setMaximumHeight(m_maxHeight);
}

// Height comes first in the parameters but second in Qt's call. For a height of 600 and a width of
// 800 the largest size is 798 by 582.
void TfrmFormaProcesos::CambiarTamano(int Alto, int Ancho)
{
    using namespace UGNPSE50;
    m_maxHeight = Alto - 18;
    m_maxWidth = Ancho - 2;
    if (Widget())
        Widget()->setMaximumSize(m_maxWidth, m_maxHeight);
}

// Looks at the direct components of each owner in the list, not at deeper levels, and skips null
// owners. The handler keeps pointers to this form and to the report, so the form must outlive any
// preview, and a handler set earlier is replaced.
void TfrmFormaProcesos::VtAsignarRptPreview(const QList<TComponent*>& components)
{
    using namespace UGNPSE50;
    for (TComponent* duenio : components) {
        if (!duenio)
            continue;
        for (int i = 0; i < duenio->ComponentCount(); ++i)
            if (auto* reporte = qobject_cast<TfrxReport*>(duenio->Components(i)))
                reporte->OnPreview = [this, reporte](TComponent*) { VtRptPreview(reporte); };
    }
}

void TfrmFormaProcesos::VtRptPreview(TComponent* Sender)
{
    using namespace UGNPSE50;
    auto* reporte = qobject_cast<TfrxReport*>(Sender);
    if (!reporte || !reporte->PreviewForm())
        return;
    TfrxPreviewForm* vista = reporte->PreviewForm();
    // Changing the window flags makes Qt hide a widget that is already visible, so the preview has
    // to be shown after this point.
    if (QWidget* w = vista->Widget())
        w->setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowTitleHint);
    vista->SetCaption(Application->Title());
}

void TfrmFormaProcesos::MostrarAdmonTareas(TComponent*)
{
    using namespace UGNPSE50;
    // Counts each request, with or without a window to show; m_tareasActivadas counts those that
    // found one.
    ++m_solicitudesTareas;
    if (gHandleTareas == 0)
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The internalWinId call reads the handle without creating one, whereas winId would force
        // a native window on each widget visited. Only windows of this process are searched.
        if (w->internalWinId() && TMakerWindow(w->internalWinId()) == gHandleTareas) {
            w->showNormal();
            w->raise();
            w->activateWindow();
            ++m_tareasActivadas;
            return;
        }
    }
}

void TfrmFormaProcesos::SetupDepuracionSQL()
{
    using namespace UGNPSE50;
    TRegistry registro;
    registro.SetRootKey(HKEY_CURRENT_USER);
    if (registro.OpenKey(QStringLiteral("\\SOFTWARE\\OSTRAK"), false)) {
        (void)registro.ReadString(QStringLiteral("LogFile"));
        registro.CloseKey();
    }
}

bool TfrmFormaProcesos::AbrirRegistroPrograma(const QString&)
{
    using namespace UGNPSE50;
    return false;
}

void TfrmFormaProcesos::BorrarRegistroPrograma(const QString&) {}

// The three methods below share CdsTemporal and keep the result codes of the functions they call.
// This one only looks at the next number, so two calls in a row can return the same value.
int TfrmFormaProcesos::Leer_Consecutivo(std::uint16_t Empresa, std::uint16_t Documento, TDateTime Fecha)
{
    using namespace UGNPSE50;
    return LeerConsecutivo(*CdsTemporal, Empresa, Documento, Fecha);
}

bool TfrmFormaProcesos::Actualizar_Consecutivo(std::uint16_t Empresa, std::uint16_t Documento, TDateTime Fecha)
{
    using namespace UGNPSE50;
    return ActualizarConsecutivo(*CdsTemporal, Empresa, Documento, Fecha);
}

// The number returned is already used up: if the caller then drops its document, nothing here
// gives the number back. Values of 0 or less are codes, not numbers.
int TfrmFormaProcesos::Tomar_Consecutivo(std::uint16_t Empresa, std::uint16_t Documento, TDateTime Fecha)
{
    using namespace UGNPSE50;
    return TomarConsecutivo(*CdsTemporal, Empresa, Documento, Fecha);
}
