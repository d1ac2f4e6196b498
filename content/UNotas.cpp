/*
 * Runs the modal window in which a user lists, edits, prints and deletes the notes kept in
 * GN_NOTAS for a screen, or for one field and value of it, and tells callers whether such notes
 * exist. An entry operation hands its connection to the datasets, remembers user, screen, field
 * and value in the F members, opens the notes with one of the statements below and shows the
 * window. Opening or scrolling the notes reopens two detail sets for the current row: employees
 * (GN_CONOT) and files (GN_NFILE). New rows take their keys and defaults from the remembered
 * values, and a note gets its number just before its first post. The connection has to be assigned
 * before anything is opened.
 */
#include "content/UNotas.h"

#include <QDateTime>
#include <QPainter>

#include "controls/UZNavegador.h"
#include "controls/ZsFecha.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/core/DateUtils.h"
#include "platform/core/DynLibs.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ShellApi.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/dbctrls/DBLookupCtrls.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/ToolWin.h"

// The destructor resets this to null when the window being destroyed is the one it points to.
TFrmNotas* FrmNotas = nullptr;

namespace {

// Ends in "WHERE " so that a statement is this text plus a condition. Sharing one column list
// matters because the open, new record and post handlers look fields up by name whichever
// statement is loaded.
const QString kColumnasNotas = QStringLiteral(
    "SELECT FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, ALE_NOTA, TIP_ALER, FEC_ALER, CUM_ALER, TEM_NOTA, "
    "PRI_ALER, COR_ALER, USU_NOTA, USU_ALTE, FEC_NOTA, DES_NOT1, DES_NOT2, DES_NOT3, DES_NOT4, DES_NOT5, "
    "MOS_NOTA, LIT_NOTA, ACT_USUA, ACT_HORA, ACT_ESTA FROM GN_NOTAS WHERE ");

// The join with NM_CONTR leaves out employees without a contract and repeats those with several.
// The company is not a condition, so one code can return rows of more than one company; the
// callers pick a row with Locate.
const QString kNotasValidar = QStringLiteral(
    "SELECT A.COD_EMPR, A.COD_EMPL, A.NOM_EMPL, A.APE_EMPL, IND_ACTI FROM BI_EMPLE A, NM_CONTR B WHERE "
    "A.COD_EMPR = B.COD_EMPR AND A.COD_EMPL = B.COD_EMPL AND A.COD_EMPL = :P_COD_EMPL");

// Compares FOR_NOTA exactly, without UPPER, so the parameter must carry the screen name in the
// case in which it was stored.
const QString kNotasEmpleados =
    QStringLiteral("SELECT * FROM GN_CONOT WHERE FOR_NOTA = :FOR_NOTA AND RMT_NOTA = :RMT_NOTA");

// Produces the value side of the conditions that wrap the column in UPPER(): a value passed in
// mixed case would match nothing there.
QString NotasMayus(const QString& s)
{
    return s.toUpper();
}

// A missing field, a null and a text of blanks alone all count as empty, so a user cannot get past
// the checks before a post by typing spaces.
bool NotasVacio(TField* f)
{
    return !f || f->IsNull() || f->AsString().trimmed().isEmpty();
}

}  // namespace

QString NotasLike(const QString& valor)
{
    QString r;
    r.reserve(valor.size());
    for (const QChar c : valor) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            r += QLatin1Char('\\');
        r += c;
    }
    return r;
}

// Notes of the screen as a whole, recognised by a null CAM_NOTA. The first branch takes the user's
// own notes, the second those of type PST_TIP_ALER whoever wrote them; PGenerarNotas passes "G"
// there.
const QString kNotasPantalla = kColumnasNotas + QStringLiteral(
    "(UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA ESCAPE '\\' AND UPPER(USU_NOTA) LIKE :PST_USU_NOTA ESCAPE '\\' "
    "AND CAM_NOTA IS NULL) OR (UPPER(TIP_ALER) = :PST_TIP_ALER AND UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA "
    "ESCAPE '\\' AND UPPER(CAM_NOTA) IS NULL)");
// The same two branches for one field and one value of it. A null CAM_NOTA or CON_CAMP satisfies
// no LIKE, so the screen's own notes stay out of this list.
const QString kNotasRegistro = kColumnasNotas + QStringLiteral(
    "(UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA ESCAPE '\\' AND UPPER(USU_NOTA) LIKE :PST_USU_NOTA ESCAPE '\\' "
    "AND UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA ESCAPE '\\' AND UPPER(CON_CAMP) LIKE :PST_CON_CAMP ESCAPE '\\') "
    "OR (UPPER(TIP_ALER) = :PST_TIP_ALER AND UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA ESCAPE '\\' AND "
    "UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA ESCAPE '\\' AND UPPER(CON_CAMP) LIKE :PST_CON_CAMP ESCAPE '\\')");
// Has no branch for generic notes: a note is found only under the user who wrote it, even if its
// type is "G".
const QString kNotaUnica = kColumnasNotas + QStringLiteral(
    "UPPER(FOR_NOTA) LIKE :P_FOR_NOTA ESCAPE '\\' AND UPPER(USU_NOTA) LIKE :P_USU_NOTA ESCAPE '\\' AND "
    "RMT_NOTA = :P_RMT_NOTA");
// Uses equality, so its name parameter is upper-cased but must not be escaped. There is no
// condition on the user: whoever knows screen and number sees the note.
const QString kNotaPorNumero =
    kColumnasNotas + QStringLiteral("UPPER(FOR_NOTA) = :FOR_NOTA AND RMT_NOTA = :RMT_NOTA");
// Counts the groups that kNotasPantalla lists, with the generic type written into the text; a
// change to the conditions of one belongs in the other too. COUNT returns one row even when
// nothing matches, so EXISTE can be read without checking for an empty result.
const QString kExistenPantalla = QStringLiteral(
    "SELECT COUNT(FOR_NOTA) AS EXISTE FROM GN_NOTAS WHERE (UPPER(FOR_NOTA) LIKE :P_FOR_NOTA ESCAPE '\\' AND "
    "UPPER(USU_NOTA) LIKE :P_USU_NOTA ESCAPE '\\' AND CAM_NOTA IS NULL) OR (TIP_ALER LIKE 'G' AND "
    "UPPER(FOR_NOTA) LIKE :P_FOR_NOTA ESCAPE '\\' AND CAM_NOTA IS NULL)");
// The counterpart of kNotasRegistro. The caller has to fill P_CAM_NOTA and P_CON_CAMP as well,
// which the screen version does not have.
const QString kExistenRegistro = QStringLiteral(
    "SELECT COUNT(FOR_NOTA) AS EXISTE FROM GN_NOTAS WHERE (UPPER(FOR_NOTA) LIKE :P_FOR_NOTA ESCAPE '\\' AND "
    "UPPER(USU_NOTA) LIKE :P_USU_NOTA ESCAPE '\\' AND UPPER(CAM_NOTA) LIKE UPPER(:P_CAM_NOTA) ESCAPE '\\' AND "
    "UPPER(CON_CAMP) LIKE :P_CON_CAMP ESCAPE '\\') OR (TIP_ALER LIKE 'G' AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA "
    "ESCAPE '\\' AND UPPER(CAM_NOTA) LIKE :P_CAM_NOTA ESCAPE '\\' AND UPPER(CON_CAMP) LIKE :P_CON_CAMP "
    "ESCAPE '\\')");
// MAX gives one row in every case, with a null in it when the screen has no notes yet. The LIKE
// value is escaped and has no wildcard added, so it does not reach other screens whose names
// merely begin alike.
const QString kSiguienteNota = QStringLiteral(
    "SELECT MAX(RMT_NOTA) AS RMT_NOTA FROM GN_NOTAS WHERE (FOR_NOTA = :P_FOR_NOTA or FOR_NOTA like "
    ":P_FOR_NOTA_LIKE ESCAPE '\\')");
// The column is right-trimmed and upper-cased, so the parameter must be trimmed and upper-cased
// too, as ReAbrirNFile does.
const QString kNotaArchivos = QStringLiteral(
    "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE FROM GN_NFILE WHERE "
    "UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA AND RMT_NOTA = :PIN_RMT_NOTA");

// Returns one more than the highest number of the screen: 1 with no notes, 8 when the highest is
// 7. If note 7 is then deleted, 7 is drawn again, which is why a note's details must go with it.
// The dataset passed in loses its previous statement and result.
int NotasSiguienteNumero(TClientDataSet* temporal, const QString& forNota)
{
    temporal->Close();
    temporal->SetCommandText(kSiguienteNota);
    temporal->Params().ParamByName(QStringLiteral("P_FOR_NOTA"))->SetAsString(forNota);
    temporal->Params().ParamByName(QStringLiteral("P_FOR_NOTA_LIKE"))->SetAsString(NotasLike(forNota));
    temporal->Open();
    TField* maximo = temporal->FieldByName(QStringLiteral("RMT_NOTA"));
    const int siguiente = maximo->IsNull() ? 1 : maximo->AsInteger() + 1;
    temporal->Close();
    return siguiente;
}

// ---- layout ----

namespace {

// Makes a control with the form as owner and the given container as parent. The two differ on
// purpose: the owner governs its lifetime, so nothing here is deleted by hand, while the parent
// decides where it appears and what the bounds are relative to.
template <class T>
T* NotasCtl(TFrmNotas* form, TWinControl* parent, const char* name, int l, int t, int w, int h)
{
    auto* c = new T(form);
    c->SetName(QString::fromLatin1(name));
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
}

TLabel* NotasLabel(TFrmNotas* form, TWinControl* parent, const char* name, const QString& text, int l, int t)
{
    auto* lb = NotasCtl<TLabel>(form, parent, name, l, t, 80, 14);
    lb->SetCaption(text);
    return lb;
}

// The grid button's table and the print button's printer.
QImage NotasGlifo(bool impresora)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without this fill the area around the drawing would
    // show whatever was in memory.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QColor(40, 40, 40));
    if (impresora) {
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 8, 5);
        p.setBrush(QColor(150, 150, 160));
        p.drawRect(1, 6, 14, 6);
        p.setBrush(Qt::white);
        p.drawRect(4, 10, 8, 5);
    } else {
        p.setBrush(Qt::white);
        p.drawRect(1, 2, 14, 12);
        // Draws the row lines at y = 5, 8 and 11; the vertical line after the loop separates the
        // first column.
        for (int y = 5; y < 14; y += 3)
            p.drawLine(1, y, 15, y);
        p.drawLine(6, 2, 6, 14);
    }
    // The painter has to let go of the image before it is returned, since a QImage should not be
    // copied while a painter is active on it.
    p.end();
    return img;
}

void NotasPonerGlifo(TSpeedButton* boton, bool impresora)
{
    TBitmap b;
    b.SetImage(NotasGlifo(impresora));
    boton->SetGlyph(b);
}

// Names the provider but not the server: the connection arrives later through AsignarRSvr, so a
// dataset made here cannot be opened during construction.
SClientDataSet* NotasDataset(TFrmNotas* form, const char* name, const char* provider)
{
    auto* ds = new SClientDataSet(form);
    ds->SetName(QString::fromLatin1(name));
    ds->SetProviderName(QString::fromLatin1(provider));
    return ds;
}

}  // namespace

// Builds the window in order of dependence: datasets, their handlers, data sources, then the
// controls bound to them. Handlers may therefore run before later controls exist, and those that
// touch controls must allow for it, as HabilitarBotonesArchivo does.
TFrmNotas::TFrmNotas(TComponent* AOwner) : TForm(AOwner)
{
    SetName(QStringLiteral("FrmNotas"));
    SetCaption(QStringLiteral("Notas"));
    QWidget* w = Widget();
    w->setFixedSize(375, 466);
    w->setFont(QFont(QStringLiteral("Arial"), 8));

    // Datasets.
    QryGnNotas = NotasDataset(this, "QryGnNotas", "DtsPGnNotas");
    QryGnNotas->SetSMainTable(QStringLiteral("GN_NOTAS"));
    QryExiste = NotasDataset(this, "QryExiste", "DtsPExiste");
    QryTemporal = NotasDataset(this, "QryTemporal", "DtsPTemporal");
    QryUsuarios = NotasDataset(this, "QryUsuarios", "DtsPGnUsuar");
    QryUsuarios->SetCommandText(QStringLiteral("select cod_usua,nom_usua from gn_usuar"));
    QryGnConot = NotasDataset(this, "QryGnConot", "DtsPGnConot");
    QryGnConot->SetCommandText(kNotasEmpleados);
    // Shares its provider with QryTemporal and QryBiEmple but is a dataset of its own, so drawing
    // a note number, which replaces the text of QryTemporal, leaves this statement alone.
    QryValidar = NotasDataset(this, "QryValidar", "DtsPTemporal");
    QryValidar->SetCommandText(kNotasValidar);
    QryGnNfile = NotasDataset(this, "QryGnNfile", "DtsPGnNfile");
    // File rows are sent by the explicit ApplyUpdates calls in the handlers that follow a post and
    // a delete.
    QryGnNfile->SetAutoApply(false);
    QryGnNfile->SetCommandText(kNotaArchivos);
    QryBiEmple = NotasDataset(this, "QryBiEmple", "DtsPTemporal");
    QryBiEmple->SetCommandText(QStringLiteral(
        "SELECT BOX_MAIL FROM BI_EMPLE WHERE COD_EMPR = :P_COD_EMPR AND COD_EMPL = :P_COD_EMPL"));

    // The employees' fields as the window declares them, and the name.
    {
        const struct {
            const char* name;
            TFieldType type;
            int size;
        } campos[] = {{"ACT_USUA", ftString, 8}, {"ACT_HORA", ftDateTime, 0}, {"ACT_ESTA", ftString, 1},
                      {"FOR_NOTA", ftString, 20}, {"RMT_NOTA", ftInteger, 0},  {"COD_EMPR", ftSmallint, 0},
                      {"COD_EMPL", ftFloat, 0}};
        for (const auto& c : campos) {
            TField* f = CreateFieldOfType(c.type, QryGnConot, QString::fromLatin1(c.name));
            // Only the string fields have a length here (8, 1 and 20); the zeros mark types that
            // take none.
            if (c.size > 0)
                f->SetSize(c.size);
            f->SetDataSet(QryGnConot);
        }
        QryGnConot->FieldByName(QStringLiteral("COD_EMPL"))->SetDisplayLabel(QStringLiteral("Identificación"));
        auto* nombre = new TStringField(QryGnConot);
        nombre->SetFieldName(QStringLiteral("DtfNmbEmpleado"));
        nombre->SetSize(50);
        // Calculated, so it is not a column of GN_CONOT: QryGnConotCalcFields fills it for display
        // from the employee code.
        nombre->SetFieldKind(fkCalculated);
        nombre->SetDisplayLabel(QStringLiteral("Nombre Empleado"));
        nombre->SetDataSet(QryGnConot);
        // These fields are created once, in this constructor, so one assignment is enough; the
        // notes' fields are not declared here, and ALE_NOTA gets its handler at each open instead.
        QryGnConot->FieldByName(QStringLiteral("COD_EMPL"))->OnChange = [this](TField* f) {
            QryGnConotCOD_EMPLChange(f);
        };
    }

    QryGnNotas->OnNewRecord = [this](TDataSet* d) { QryGnNotasNewRecord(d); };
    QryGnNotas->BeforePost = [this](TDataSet* d) { QryGnNotasBeforePost(d); };
    QryGnNotas->AfterPost = [this](TDataSet* d) { QryGnNotasAfterPost(d); };
    QryGnNotas->AfterEdit = [this](TDataSet* d) { QryGnNotasAfterEdit(d); };
    QryGnNotas->BeforeDelete = [this](TDataSet* d) { QryGnNotasBeforeDelete(d); };
    QryGnNotas->AfterDelete = [this](TDataSet* d) { QryGnNotasAfterDelete(d); };
    QryGnNotas->AfterOpen = [this](TDataSet* d) { QryGnNotasAfterOpen(d); };
    QryGnNotas->AfterScroll = [this](TDataSet* d) { QryGnNotasAfterScroll(d); };
    QryGnConot->BeforeInsert = [this](TDataSet* d) { QryGnConotBeforeInsertEdit(d); };
    QryGnConot->BeforeEdit = [this](TDataSet* d) { QryGnConotBeforeInsertEdit(d); };
    QryGnConot->OnNewRecord = [this](TDataSet* d) { QryGnConotNewRecord(d); };
    QryGnConot->OnCalcFields = [this](TDataSet* d) { QryGnConotCalcFields(d); };
    QryGnConot->AfterPost = [this](TDataSet* d) { QryGnConotAfterPost(d); };
    QryGnNfile->OnNewRecord = [this](TDataSet* d) { QryGnNfileNewRecord(d); };
    QryGnNfile->AfterEdit = [this](TDataSet* d) { QryGnNfileAfterEdit(d); };
    QryGnNfile->AfterPost = [this](TDataSet* d) { QryGnNfileAfterPost(d); };
    QryGnNfile->AfterDelete = [this](TDataSet* d) { QryGnNfileAfterDelete(d); };
    QryGnNfile->AfterOpen = [this](TDataSet* d) { QryGnNfileAfterOpen(d); };
    // Member pointers give the three events one handler. AfterOpen is not in the list because it
    // has a handler of its own, which ends with the same call.
    for (auto ev : {&TDataSet::AfterScroll, &TDataSet::AfterCancel, &TDataSet::AfterClose})
        QryGnNfile->*ev = [this](TDataSet*) { HabilitarBotonesArchivo(); };

    DtSNotas = new TDataSource(this);
    DtSNotas->SetName(QStringLiteral("DtSNotas"));
    DtSNotas->SetDataSet(QryGnNotas);
    DtsUsuarios = new TDataSource(this);
    DtsUsuarios->SetName(QStringLiteral("DtsUsuarios"));
    DtsUsuarios->SetDataSet(QryUsuarios);
    DtsGnConot = new TDataSource(this);
    DtsGnConot->SetName(QStringLiteral("DtsGnConot"));
    DtsGnConot->SetDataSet(QryGnConot);
    DtsGnNfile = new TDataSource(this);
    DtsGnNfile->SetName(QStringLiteral("DtsGnNfile"));
    DtsGnNfile->SetDataSet(QryGnNfile);
    // Starting an edit or an insert reaches the file buttons through this event; the handlers for
    // a new or edited file row do not refresh them.
    DtsGnNfile->OnStateChange = [this](TComponent*) { HabilitarBotonesArchivo(); };

    // Top: navigator, grid and print buttons, caption.
    DBNvgNotas = NotasCtl<TZNavegador>(this, this, "DBNvgNotas", 4, 4, 225, 25);
    DBNvgNotas->SetDataSource(DtSNotas);
    DBNvgNotas->SetVisibleButtons(
        TNavButtonSet{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel});
    // QryGnNotasBeforeDelete asks the user itself; a confirmation by the navigator would be one
    // question more.
    DBNvgNotas->SetConfirmDelete(false);
    SpdBttnGrilla = NotasCtl<TSpeedButton>(this, this, "SpdBttnGrilla", 232, 4, 25, 25);
    NotasPonerGlifo(SpdBttnGrilla, false);
    SpdBttnGrilla->OnClick = [this](TComponent* s) { SpdBttnGrillaClick(s); };
    SpeedButton1 = NotasCtl<TSpeedButton>(this, this, "SpeedButton1", 259, 4, 25, 25);
    NotasPonerGlifo(SpeedButton1, true);
    SpeedButton1->OnClick = [this](TComponent* s) { SpeedButton1Click(s); };
    LblNotas = NotasLabel(this, this, "LblNotas", QStringLiteral("Notas"), 300, 9);
    LblNotas->Font()->SetStyle(TFontStyles{fsBold});

    LblTema = NotasLabel(this, this, "LblTema", QStringLiteral("Tema"), 6, 34);
    DBETEM_NOTA = NotasCtl<TDBEdit>(this, this, "DBETEM_NOTA", 6, 49, 363, 21);
    DBETEM_NOTA->SetDataSource(DtSNotas);
    DBETEM_NOTA->SetDataField(QStringLiteral("TEM_NOTA"));

    // Has the same bounds as PgeCtrlNotas below. The two lie on top of each other, and FormShow
    // and SpdBttnGrillaClick keep exactly one of them visible.
    DBGrid1 = NotasCtl<TDBGrid>(this, this, "DBGrid1", 4, 76, 367, 365);
    DBGrid1->SetDataSource(DtSNotas);
    for (const char* c : {"TEM_NOTA", "ALE_NOTA", "FEC_ALER", "CUM_ALER", "PRI_ALER", "COR_ALER", "FEC_NOTA",
                          "DES_NOT1", "DES_NOT2", "DES_NOT3", "DES_NOT4", "DES_NOT5"})
        DBGrid1->Columns()->Add()->SetFieldName(QString::fromLatin1(c));

    PgeCtrlNotas = NotasCtl<TPageControl>(this, this, "PgeCtrlNotas", 4, 76, 367, 365);
    auto pagina = [this](const char* name, const QString& caption) {
        auto* p = new TTabSheet(this);
        p->SetName(QString::fromLatin1(name));
        p->SetCaption(caption);
        p->SetPageControl(PgeCtrlNotas);
        return p;
    };
    TbShtNotas = pagina("TbShtNotas", QStringLiteral("Notas"));
    TbShtTexto = pagina("TbShtTexto", QStringLiteral("Texto"));
    TbShtArchivos = pagina("TbShtArchivos", QStringLiteral("Archivos"));

    // Page "Notas".
    DBRdGrpTipo = NotasCtl<TDBRadioGroup>(this, TbShtNotas, "DBRdGrpTipo", 6, 2, 170, 58);
    DBRdGrpTipo->SetCaption(QStringLiteral("  Tipo  "));
    DBRdGrpTipo->Items()->Add(QStringLiteral("Genérica"));
    DBRdGrpTipo->Items()->Add(QStringLiteral("Usuario"));
    DBRdGrpTipo->SetValues({QStringLiteral("G"), QStringLiteral("U")});
    DBRdGrpTipo->SetDataSource(DtSNotas);
    DBRdGrpTipo->SetDataField(QStringLiteral("TIP_ALER"));
    LblUsuario = NotasLabel(this, TbShtNotas, "LblUsuario", QStringLiteral("Usuario Alterno"), 184, 6);
    DBLkpCmbBxUsuario = NotasCtl<TDBLookupComboBox>(this, TbShtNotas, "DBLkpCmbBxUsuario", 184, 22, 170, 21);
    DBLkpCmbBxUsuario->SetListSource(DtsUsuarios);
    DBLkpCmbBxUsuario->SetKeyField(QStringLiteral("cod_usua"));
    DBLkpCmbBxUsuario->SetListField(QStringLiteral("nom_usua;cod_usua"));
    // The alternate user: the list shows names and keeps the code in USU_ALTE.
    DtSNotas->OnDataChange = [this](TComponent*, TField* campo) {
        // A null field means that the whole row may have changed, as after a scroll, and the list
        // must follow. A change to some other single field cannot affect it.
        if (campo && campo->FieldName().compare(QStringLiteral("USU_ALTE"), Qt::CaseInsensitive) != 0)
            return;
        TField* alterno = QryGnNotas->Active() ? QryGnNotas->FindField(QStringLiteral("USU_ALTE")) : nullptr;
        // An invalid key clears the selection when the notes are closed or the row has no
        // alternate user; otherwise the name of the previous row's user would remain on display.
        DBLkpCmbBxUsuario->SetKeyValue(alterno && !alterno->IsNull() ? QVariant(alterno->AsString().trimmed())
                                                                      : QVariant());
    };
    DBLkpCmbBxUsuario->OnClick = [this](TComponent*) {
        const QVariant elegido = DBLkpCmbBxUsuario->KeyValue();
        // Reads as "closed, or browsing with automatic edit off", since && binds tighter than ||.
        // A choice made while the row is already being edited or inserted passes even when
        // automatic edit is off.
        if (!QryGnNotas->Active() || !DtSNotas->AutoEdit() && QryGnNotas->State() == dsBrowse)
            return;
        if (QryGnNotas->State() == dsBrowse)
            QryGnNotas->Edit();
        QryGnNotas->FieldByName(QStringLiteral("USU_ALTE"))->SetAsString(elegido.toString().trimmed());
    };

    GrpBxNotas = NotasCtl<TGroupBox>(this, TbShtNotas, "GrpBxNotas", 6, 62, 348, 150);
    GrpBxNotas->SetCaption(QStringLiteral(" Notas "));
    // Index 0 to 4 gives DES_NOT1 to DES_NOT5. The edits start at 18, 43, 68, 93 and 118; the last
    // ends at 139, inside the group box of height 150.
    for (int i = 0; i < 5; ++i) {
        const QByteArray lname = "LblNota" + QByteArray::number(i + 1);
        NotasLabel(this, GrpBxNotas, lname.constData(), QStringLiteral("%1:").arg(i + 1), 8, 22 + i * 25);
        const QByteArray ename = "DBEDES_NOT" + QByteArray::number(i + 1);
        DBEDES_NOT[i] = NotasCtl<TDBEdit>(this, GrpBxNotas, ename.constData(), 24, 18 + i * 25, 316, 21);
        DBEDES_NOT[i]->SetDataSource(DtSNotas);
        DBEDES_NOT[i]->SetDataField(QStringLiteral("DES_NOT%1").arg(i + 1));
    }

    GrpBxAlerta = NotasCtl<TGroupBox>(this, TbShtNotas, "GrpBxAlerta", 6, 214, 348, 100);
    GrpBxAlerta->SetCaption(QStringLiteral(" Alerta "));
    // The check boxes store "S" or "N", the letters that the post handlers compare with and that
    // QryGnNotasNewRecord and QryGnNotasALE_NOTAChange write.
    auto marca = [this](const char* name, const QString& caption, const char* field, int l, int t) {
        auto* c = NotasCtl<TDBCheckBox>(this, GrpBxAlerta, name, l, t, 80, 17);
        c->SetCaption(caption);
        c->SetValueChecked(QStringLiteral("S"));
        c->SetValueUnchecked(QStringLiteral("N"));
        c->SetDataSource(DtSNotas);
        c->SetDataField(QString::fromLatin1(field));
        return c;
    };
    DBChckBxAlerta = marca("DBChckBxAlerta", QStringLiteral("Alertas"), "ALE_NOTA", 10, 20);
    DBChckBxAlerta->OnClick = [this](TComponent* s) { DBChckBxAlertaClick(s); };
    DBChckBxCorreo = marca("DBChckBxCorreo", QStringLiteral("Correo"), "COR_ALER", 94, 20);
    DBChckBxCumplida = marca("DBChckBxCumplida", QStringLiteral("Cumplida"), "CUM_ALER", 178, 20);
    DBChckBxMostrar = marca("DBChckBxMostrar", QStringLiteral("Mostrar "), "MOS_NOTA", 262, 20);
    LblFecha = NotasLabel(this, GrpBxAlerta, "LblFecha", QStringLiteral("Fecha"), 10, 50);
    DBEFEC_ALER = NotasCtl<TDBEdit>(this, GrpBxAlerta, "DBEFEC_ALER", 10, 66, 120, 21);
    DBEFEC_ALER->SetDataSource(DtSNotas);
    DBEFEC_ALER->SetDataField(QStringLiteral("FEC_ALER"));
    ZsFechaAlerta = NotasCtl<TZsFecha>(this, GrpBxAlerta, "ZsFechaAlerta", 132, 62, 28, 28);
    ZsFechaAlerta->SetDataSource(DtSNotas);
    ZsFechaAlerta->setProperty("DatField", QStringLiteral("FEC_ALER"));
    LblPrioridad = NotasLabel(this, GrpBxAlerta, "LblPrioridad", QStringLiteral("Prioridad"), 180, 50);
    DBCCBPrio = NotasCrearPrioridad(this, GrpBxAlerta, DtSNotas);

    // Page "Texto".
    DBMLIT_NOTA = NotasCtl<TDBMemo>(this, TbShtTexto, "DBMLIT_NOTA", 4, 4, 350, 330);
    DBMLIT_NOTA->SetDataSource(DtSNotas);
    DBMLIT_NOTA->SetDataField(QStringLiteral("LIT_NOTA"));

    // Page "Archivos".
    DBGrid2 = NotasCtl<TDBGrid>(this, TbShtArchivos, "DBGrid2", 4, 34, 350, 266);
    DBGrid2->SetDataSource(DtsGnNfile);
    DBGrid2->Columns()->Add()->SetFieldName(QStringLiteral("DES_FILE"));
    TColumn* ruta = DBGrid2->Columns()->Add();
    ruta->SetFieldName(QStringLiteral("RUT_FILE"));
    ruta->SetButtonStyle(cbsEllipsis);
    DBGrid2->SetOptions(DBGrid2->Options() | dgEditing | dgAlwaysShowEditor | dgConfirmDelete);
    DBGrid2->OnDblClick = [this](TComponent* s) { DBGrid2DblClick(s); };
    DBGrid2->OnEditButtonClick = [this](TComponent* s) { DBGrid2EditButtonClick(s); };
    DBNvgArchivos = NotasCtl<TZNavegador>(this, TbShtArchivos, "DBNvgArchivos", 4, 4, 150, 25);
    DBNvgArchivos->SetDataSource(DtsGnNfile);
    DBNvgArchivos->SetVisibleButtons(TNavButtonSet{nbInsert, nbDelete, nbEdit, nbPost, nbCancel});
    BitBtnAbrir = NotasCtl<TBitBtn>(this, TbShtArchivos, "BitBtnAbrir", 280, 304, 72, 25);
    BitBtnAbrir->SetCaption(QStringLiteral("&Abrir"));
    BitBtnAbrir->OnClick = [this](TComponent* s) { BitBtnAbrirClick(s); };

    // Bottom: user, maker, opening time.
    StatusBar1 = NotasCtl<TStatusBar>(this, this, "StatusBar1", 0, 447, 375, 19);
    for (int width : {80, 170, 90})
        StatusBar1->Panels()->Add()->SetWidth(width);
    StatusBar1->Panels()->Items(1)->SetText(QStringLiteral("Vantrel"));

    // Hidden buttons.
    const TNavigateBtn botones[9] = {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel};
    // The position in the array fixes the name: index 0 is SB1 for nbFirst, index 5 is SB6 for
    // nbDelete. Reordering the array would change what a named button does. SB6 is the exception
    // that does not go through the navigator, because SB6Click first refuses notes that still have
    // details.
    for (int i = 0; i < 9; ++i) {
        const QByteArray name = "SB" + QByteArray::number(i + 1);
        SB[i] = NotasCtl<TSpeedButton>(this, this, name.constData(), 0, 0, 1, 1);
        SB[i]->SetVisible(false);
        // Copied into a local so that the lambda can keep its own value; the loop variable and the
        // array are gone by the time a button is clicked.
        const TNavigateBtn b = botones[i];
        if (b == nbDelete)
            SB[i]->OnClick = [this](TComponent* s) { SB6Click(s); };
        else
            SB[i]->OnClick = [this, b](TComponent*) { DBNvgNotas->BtnClick(b); };
    }
    // These buttons act on the file rows directly, without a navigator. The action is captured by
    // value because the argument does not outlive this call.
    auto oculto = [this](const char* name, std::function<void()> accion) {
        auto* b = NotasCtl<TSpeedButton>(this, this, name, 0, 0, 1, 1);
        b->SetVisible(false);
        b->OnClick = [accion](TComponent*) { accion(); };
        return b;
    };
    SBInsF = oculto("SBInsF", [this] { QryGnNfile->Insert(); });
    SBDelF = oculto("SBDelF", [this] { QryGnNfile->Delete(); });
    SBEdtF = oculto("SBEdtF", [this] { QryGnNfile->Edit(); });
    SBPosF = oculto("SBPosF", [this] { QryGnNfile->Post(); });
    SBCanF = oculto("SBCanF", [this] { QryGnNfile->Cancel(); });
    // All five buttons exist from here on, so this first effective call gives them their starting
    // state: the files are closed and every one is disabled.
    HabilitarBotonesArchivo();

    OnShow = [this](TComponent* s) { FormShow(s); };
    OnClose = [this](TComponent* s, TCloseAction&) { FormClose(s); };
    // Called by hand and last, since it selects a page that must already have been created.
    FormCreate(this);
}

TFrmNotas::~TFrmNotas()
{
    // The datasets close as they go: no handler of this window runs then.
    for (SClientDataSet* ds :
         {QryGnNotas, QryExiste, QryTemporal, QryUsuarios, QryGnConot, QryValidar, QryGnNfile, QryBiEmple}) {
        // The handlers capture this window. Datasets owned by it are destroyed after this body has
        // finished, when the members of TFrmNotas no longer exist, so a handler fired by their
        // closing would work on a dead object. An event newly used in the constructor has to be
        // cleared here as well.
        ds->AfterOpen = ds->AfterScroll = ds->AfterCancel = ds->AfterClose = nullptr;
        ds->AfterPost = ds->AfterEdit = ds->AfterDelete = ds->BeforeDelete = nullptr;
        ds->BeforePost = ds->BeforeInsert = ds->BeforeEdit = nullptr;
        ds->OnNewRecord = ds->OnCalcFields = nullptr;
    }
    DtsGnNfile->OnStateChange = nullptr;
    DtSNotas->OnDataChange = nullptr;
    // The pointer may already refer to another window, and then it stays as it is.
    if (FrmNotas == this)
        FrmNotas = nullptr;
}

void TFrmNotas::FormCreate(TComponent*)
{
    PgeCtrlNotas->SetActivePage(TbShtNotas);
}

// ---- entry operations ----

void TFrmNotas::AsignarRSvr(SDCOMConnection* conexion)
{
    // The destructor goes through the same eight datasets: one added to the class belongs in both
    // lists, or it would be opened without a server, or keep its handlers while the window is
    // destroyed.
    for (SClientDataSet* ds :
         {QryGnNotas, QryExiste, QryTemporal, QryUsuarios, QryGnConot, QryValidar, QryGnNfile, QryBiEmple})
        ds->SetRemoteServer(conexion);
}

// Loads a statement and its values, then opens it. The text goes first because the parameters are
// looked up by the names it contains. Opening triggers QryGnNotasAfterOpen, which opens employees
// and files, so the window is complete before it is shown.
void TFrmNotas::AbrirNotas(const QString& sql, const QList<std::pair<QString, QVariant>>& params)
{
    QryGnNotas->Close();
    QryGnNotas->SetCommandText(sql);
    for (const auto& [name, value] : params)
        QryGnNotas->Params().ParamByName(name)->SetValue(value);
    QryGnNotas->Open();
}

// Closes the notes whichever way the window ends; an exception goes on to the caller unchanged
// after that.
void TFrmNotas::MostrarModal()
{
    try {
        ShowModal();
    } catch (...) {
        QryGnNotas->Close();
        throw;
    }
    QryGnNotas->Close();
}

// Shows the notes of a screen, or of one field and value when nombreCampo is given. The values are
// upper-cased and escaped for the query only; the F members keep them as passed, and new notes are
// stored in that form.
void TFrmNotas::PGenerarNotas(TComponent*, SDCOMConnection* conexion, const QString& usuario,
                              const QString& nombreForma, const QString& tituloForma, const QString& nombreCampo,
                              const QString& tituloCampo, const QString& temaCampo)
{
    AsignarRSvr(conexion);
    StatusBar1->Panels()->Items(0)->SetText(usuario);
    StatusBar1->Panels()->Items(2)->SetText(DateTimeToStr(Now()));
    FUsuario = usuario;
    FNombreForma = nombreForma;
    FNombreCampo = nombreCampo;
    FTemaCampo = temaCampo;
    FTituloForma = tituloForma;
    QList<std::pair<QString, QVariant>> p = {{QStringLiteral("PST_FOR_NOTA"), NotasLike(NotasMayus(nombreForma))},
                                             {QStringLiteral("PST_USU_NOTA"), NotasLike(NotasMayus(usuario))},
                                             {QStringLiteral("PST_TIP_ALER"), QStringLiteral("G")}};
    if (nombreCampo.isEmpty()) {
        AbrirNotas(kNotasPantalla, p);
        SetCaption(tituloForma);
    } else {
        // These two parameters exist only in kNotasRegistro, so they are added in this branch and
        // not to the common list.
        p.append({QStringLiteral("PST_CAM_NOTA"), NotasLike(NotasMayus(nombreCampo))});
        p.append({QStringLiteral("PST_CON_CAMP"), NotasLike(NotasMayus(temaCampo))});
        AbrirNotas(kNotasRegistro, p);
        SetCaption(tituloForma + QStringLiteral("-") + tituloCampo + QStringLiteral("-") + temaCampo);
    }
    MostrarModal();
}

// Opens a single note of the given user by its number. The remembered field and value do not
// narrow the query; they serve the caption, new records and printing.
void TFrmNotas::PGenerarNotaUnica(TComponent*, SDCOMConnection* conexion, const QString& usuario,
                                  const QString& nombreForma, const QString& tituloForma,
                                  const QString& nombreCampo, const QString& tituloCampo,
                                  const QString& temaCampo, int rmtNota)
{
    AsignarRSvr(conexion);
    StatusBar1->Panels()->Items(0)->SetText(usuario);
    StatusBar1->Panels()->Items(2)->SetText(DateTimeToStr(Now()));
    FUsuario = usuario;
    FNombreForma = nombreForma;
    FNombreCampo = nombreCampo;
    FTemaCampo = temaCampo;
    FTituloForma = tituloForma;
    AbrirNotas(kNotaUnica, {{QStringLiteral("P_FOR_NOTA"), NotasLike(NotasMayus(nombreForma))},
                            {QStringLiteral("P_USU_NOTA"), NotasLike(NotasMayus(usuario))},
                            {QStringLiteral("P_RMT_NOTA"), rmtNota}});
    // With one note there is nothing to move through or insert. The set is not put back
    // afterwards: a window used this way keeps these four buttons until it is destroyed.
    DBNvgNotas->SetVisibleButtons(TNavButtonSet{nbDelete, nbEdit, nbPost, nbCancel});
    SetCaption(nombreCampo.isEmpty()
                   ? nombreForma
                   : nombreForma + QStringLiteral("-") + tituloCampo + QStringLiteral("-") + temaCampo);
    MostrarModal();
}

// Answers without showing the window: it counts the notes that PGenerarNotas would list for the
// same arguments. It still replaces the remembered user, screen, field and value, so a later
// operation must set its own.
bool TFrmNotas::PExistenNotas(TComponent*, SDCOMConnection* conexion, const QString& usuario,
                              const QString& nombreForma, const QString& nombreCampo, const QString& temaCampo,
                              const QString& alias)
{
    AsignarRSvr(conexion);
    FUsuario = usuario;
    FNombreForma = nombreForma;
    FNombreCampo = nombreCampo;
    FTemaCampo = temaCampo;
    // The other entry operations do not set the alias; SpeedButton1Click passes on the value left
    // here.
    FAliasName = alias;
    QryExiste->Close();
    // A field name made of blanks counts as none here, and the count then covers the notes of the
    // whole screen.
    const bool registro = !nombreCampo.trimmed().isEmpty();
    QryExiste->SetCommandText(registro ? kExistenRegistro : kExistenPantalla);
    QryExiste->Params().ParamByName(QStringLiteral("P_FOR_NOTA"))->SetAsString(NotasLike(NotasMayus(nombreForma)));
    QryExiste->Params().ParamByName(QStringLiteral("P_USU_NOTA"))->SetAsString(NotasLike(NotasMayus(usuario)));
    if (registro) {
        QryExiste->Params().ParamByName(QStringLiteral("P_CAM_NOTA"))->SetAsString(NotasLike(NotasMayus(nombreCampo)));
        QryExiste->Params().ParamByName(QStringLiteral("P_CON_CAMP"))->SetAsString(NotasLike(NotasMayus(temaCampo)));
    }
    QryExiste->Open();
    const bool hay = QryExiste->FieldByName(QStringLiteral("EXISTE"))->AsInteger() > 0;
    QryExiste->Close();
    QryGnNotas->Close();
    return hay;
}

// Shows one note by number, whoever wrote it, and returns "S" if a note was posted or deleted
// while the window was open, "N" otherwise. Field and value are cleared so that those of an
// earlier call do not end up in a new note.
QString TFrmNotas::PVerNota(TComponent*, SDCOMConnection* conexion, const QString& usuario,
                            const QString& nombreForma, int rmtNota)
{
    AsignarRSvr(conexion);
    StatusBar1->Panels()->Items(0)->SetText(usuario);
    StatusBar1->Panels()->Items(2)->SetText(DateTimeToStr(Now()));
    FUsuario = usuario;
    FNombreForma = nombreForma;
    FNombreCampo.clear();
    FTemaCampo.clear();
    // The stored name is compared upper-cased: so is the one given.
    AbrirNotas(kNotaPorNumero,
               {{QStringLiteral("FOR_NOTA"), NotasMayus(nombreForma)}, {QStringLiteral("RMT_NOTA"), rmtNota}});
    SetCaption(QStringLiteral("Nota"));
    MostrarModal();
    // Meaningful only after the modal run: FormShow sets the flag to false, and the post and
    // delete handlers set it to true.
    return gBoModificado ? QStringLiteral("S") : QStringLiteral("N");
}

// ---- form handlers ----

void TFrmNotas::FormShow(TComponent*)
{
    // Flips the view instead of setting it, so showing the same window again starts from the
    // opposite of the view it was left in. The pages always take the reverse of the grid.
    DBGrid1->SetVisible(!DBGrid1->Visible());
    PgeCtrlNotas->SetVisible(!DBGrid1->Visible());
    // Closed first so that the list of users is read again at each showing and includes those
    // added meanwhile.
    QryUsuarios->Close();
    QryUsuarios->Open();
    // By now the notes are open but the user has not been able to touch them, so the flag covers
    // this showing alone.
    gBoModificado = false;
}

void TFrmNotas::FormClose(TComponent*)
{
    QryGnNotas->Close();
}

void TFrmNotas::SpdBttnGrillaClick(TComponent*)
{
    DBGrid1->SetVisible(!DBGrid1->Visible());
    PgeCtrlNotas->SetVisible(!DBGrid1->Visible());
}

// Prints through a library loaded for this one call. If the library or its entry point is not
// there, the click does nothing and no message appears.
void TFrmNotas::SpeedButton1Click(TComponent*)
{
    // The library's entry point: application window, the notes' connection,
    // user, screen, field, value text, alias, the notes' command text.
    using TImprimirNota = void (*)(TMakerWindow, TCustomRemoteServer*, const QString&, const QString&,
                                   const QString&, const QString&, const QString&, const QString&);
    const HMODULE h = LoadLibrary(QStringLiteral("MemoPrint.dll"));
    if (!h)
        return;
    auto imprimir = GetProcAddressAs<TImprimirNota>(h, "PImprimirNota");
    if (!imprimir) {
        // Each successful load needs its own release, on this path as well as after a print and
        // after an exception.
        FreeLibrary(h);
        return;
    }
    try {
        // Without an application or a main window the library receives a zero handle as its
        // parent.
        TForm* principal = Application ? Application->MainForm() : nullptr;
        const TMakerWindow ventana =
            principal && principal->Widget() ? TMakerWindow(principal->Widget()->winId()) : TMakerWindow(0);
        // The command text goes over with its parameter names, not their values; user, screen,
        // field and value are passed separately beside it.
        imprimir(ventana, QryGnNotas->RemoteServer(), FUsuario,
                 FNombreForma, FNombreCampo, FTemaCampo, FAliasName, QryGnNotas->CommandText());
    } catch (...) {
        FreeLibrary(h);
        throw;
    }
    FreeLibrary(h);
}

// Makes the alert controls follow the check box. It deals with their appearance and availability;
// the field values that go with an alert switched on or off are set in QryGnNotasALE_NOTAChange.
void TFrmNotas::DBChckBxAlertaClick(TComponent*)
{
    const bool on = DBChckBxAlerta->Checked();
    DBChckBxCumplida->SetEnabled(on);
    DBEFEC_ALER->SetEnabled(on);
    if (QWidget* e = DBEFEC_ALER->Widget()) {
        // Works on a copy, because the widget hands out its palette as read-only. The background
        // is set by hand to make a disabled date look like part of the panel.
        QPalette pal = e->palette();
        pal.setColor(QPalette::Base, ColorToQColor(on ? clWindow : clBtnFace));
        e->setPalette(pal);
    }
    ZsFechaAlerta->SetEnabled(on);
    DBChckBxCorreo->SetEnabled(on);
    NotasPrioridadHabilitar(DBCCBPrio, on);
    DBChckBxMostrar->SetEnabled(on);
    NotasPrioridadMostrar(DBCCBPrio, on ? 1 : -1);
}

// Supplies the user code to the report. Any other variable name leaves Value untouched, so the
// report keeps what it had.
void TFrmNotas::frxRptNotasGetValue(const QString& VarName, QVariant& Value)
{
    if (VarName.compare(QStringLiteral("gStCodUsua"), Qt::CaseInsensitive) == 0)
        Value = FUsuario;
}

// Refuses to delete a note that still has employees or files, where QryGnNotasBeforeDelete would
// remove them along with it. After a yes, Delete still runs that handler, which asks its own
// question.
void TFrmNotas::SB6Click(TComponent*)
{
    if (!QryGnConot->IsEmpty()) {
        Application->MessageBox(
            QStringLiteral("Existen detalles de correo que deben ser eliminados antes de eliminar la nota."),
            Caption(), MB_OK | MB_ICONERROR);
        return;
    }
    if (TieneArchivos()) {
        Application->MessageBox(
            QStringLiteral("Existen archivos asociados a la nota que deben ser eliminados antes de continuar."),
            Caption(), MB_OK | MB_ICONERROR);
        return;
    }
    if (Application->MessageBox(QStringLiteral("Desea Eliminar el Registro?"), Caption(),
                                MB_ICONQUESTION | MB_YESNO) == IDYES)
        QryGnNotas->Delete();
}

// A closed file set counts as having no files, so the callers need not check that it is open.
bool TFrmNotas::TieneArchivos()
{
    return QryGnNfile->Active() && !QryGnNfile->IsEmpty();
}

// ---- notes ----

void TFrmNotas::QryGnNotasALE_NOTAChange(TField* Sender)
{
    TDataSet* d = Sender->DataSet();
    const QString v = Sender->AsString();
    // An emptied value says neither on nor off; the dependent fields keep what they have.
    if (v.isEmpty())
        return;
    // Any value not beginning with "N" is treated as an alert switched on.
    if (v.startsWith(QLatin1Char('N'))) {
        d->FieldByName(QStringLiteral("CUM_ALER"))->SetAsString(QStringLiteral("N"));
        d->FieldByName(QStringLiteral("FEC_ALER"))->Clear();
        d->FieldByName(QStringLiteral("PRI_ALER"))->Clear();
        d->FieldByName(QStringLiteral("COR_ALER"))->SetAsString(QStringLiteral("N"));
        d->FieldByName(QStringLiteral("MOS_NOTA"))->SetAsString(QStringLiteral("N"));
    } else {
        d->FieldByName(QStringLiteral("CUM_ALER"))->SetAsString(QStringLiteral("N"));
        d->FieldByName(QStringLiteral("COR_ALER"))->SetAsString(QStringLiteral("N"));
        d->FieldByName(QStringLiteral("MOS_NOTA"))->SetAsString(QStringLiteral("S"));
        // Gives a priority at once so that the check in QryGnNotasBeforePost passes. The date is
        // left to the user, and the post is refused until there is one.
        d->FieldByName(QStringLiteral("PRI_ALER"))->SetAsString(QStringLiteral("1"));
    }
}

// Fills a new note from what the entry operation remembered. RMT_NOTA stays null on purpose:
// QryGnNotasBeforePost draws the number, so a cancelled note uses none up.
void TFrmNotas::QryGnNotasNewRecord(TDataSet* d)
{
    d->FieldByName(QStringLiteral("ALE_NOTA"))->SetAsString(QStringLiteral("N"));
    // Must come after ALE_NOTA: assigning "N" there runs QryGnNotasALE_NOTAChange, which sets
    // MOS_NOTA to "N". In the reverse order a new note would start with "N" instead of "S".
    d->FieldByName(QStringLiteral("MOS_NOTA"))->SetAsString(QStringLiteral("S"));
    d->FieldByName(QStringLiteral("USU_NOTA"))->SetAsString(FUsuario);
    d->FieldByName(QStringLiteral("USU_ALTE"))->SetAsString(FUsuario);
    d->FieldByName(QStringLiteral("FOR_NOTA"))->SetAsString(FNombreForma);
    d->FieldByName(QStringLiteral("FEC_NOTA"))->SetAsDateTime(Now());
    d->FieldByName(QStringLiteral("TIP_ALER"))->SetAsString(QStringLiteral("U"));
    d->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(FUsuario);
    d->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
    d->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(Now());
    // Left null for a note on the whole screen, since kNotasPantalla and kExistenPantalla find
    // those by a null CAM_NOTA.
    if (!FNombreCampo.isEmpty())
        d->FieldByName(QStringLiteral("CAM_NOTA"))->SetAsString(FNombreCampo);
    // The value serves twice: as a theme the user may change, and in CON_CAMP as the key by which
    // kNotasRegistro finds the note again.
    if (!FTemaCampo.isEmpty()) {
        d->FieldByName(QStringLiteral("TEM_NOTA"))->SetAsString(FTemaCampo);
        d->FieldByName(QStringLiteral("CON_CAMP"))->SetAsString(FTemaCampo);
    }
}

// An exception raised here stops the post and leaves the row in edit with the user's data. The
// date and priority are demanded only of a note whose alert is "S"; the theme is demanded of every
// note.
void TFrmNotas::QryGnNotasBeforePost(TDataSet* d)
{
    if (d->FieldByName(QStringLiteral("ALE_NOTA"))->AsString() == QLatin1String("S")) {
        if (NotasVacio(d->FieldByName(QStringLiteral("FEC_ALER"))))
            throw Exception(QStringLiteral("No Existe Fecha de Control Para Cumplimiento de Alerta!!"));
        if (NotasVacio(d->FieldByName(QStringLiteral("PRI_ALER"))))
            throw Exception(QStringLiteral("No Existe Prioridad de Alerta!!"));
    }
    if (NotasVacio(d->FieldByName(QStringLiteral("TEM_NOTA"))))
        throw Exception(QStringLiteral("No Existe Tema/Objeto de NOTA/ALERTA!!!"));
    TField* numero = d->FieldByName(QStringLiteral("RMT_NOTA"));
    // Only a note without a number draws one, so an edited note keeps the number its employees and
    // files refer to. The search uses FOR_NOTA, which must be set by then.
    if (numero->IsNull())
        numero->SetAsInteger(NotasSiguienteNumero(QryTemporal, d->FieldByName(QStringLiteral("FOR_NOTA"))->AsString()));
    // Remembered for the employee rows, which take their note number from here.
    FRMT_NOTA = numero->AsInteger();
}

// Sends mail for a note marked "S" in COR_ALER, and records that something changed, whether mail
// was due or not.
void TFrmNotas::QryGnNotasAfterPost(TDataSet* d)
{
    if (d->FieldByName(QStringLiteral("COR_ALER"))->AsString() == QLatin1String("S")) {
        d->DisableControls();
        try {
            // The note goes to the server first: one the server refuses
            // (left pending) sends no mail.
            QryGnNotas->ExecuteApplyUpdates();
            // No pending change means that the server accepted the note.
            if (QryGnNotas->ChangeCount() == 0)
                EnviarMailGuardado();
        } catch (...) {
            // Controls are enabled again on the failing path too; a missing call would leave the
            // window's controls frozen on old data.
            d->EnableControls();
            throw;
        }
        d->EnableControls();
    }
    gBoModificado = true;
}

// Asks the application server for its date. The dataset serves only to reach the connection, so
// any of this window's sets gives the same answer after AsignarRSvr.
double TFrmNotas::FechaServidor(SClientDataSet* ds)
{
    auto* conexion = qobject_cast<SDCOMConnection*>(ds->RemoteServer());
    // The cast gives null both when no server has been assigned and when it is of another class;
    // the message names the dataset, where going on would dereference a null pointer.
    if (!conexion)
        throw Exception(QStringLiteral("%1: no tiene conexión con el servidor de aplicaciones").arg(ds->Name()));
    QVariantList args;
    return VarToDateTime(conexion->GetServer()->Call(QStringLiteral("BuscarFechaServidor"), args));
}

// Marks the row as modified when the edit begins, not when it is posted: the time stored is the
// start of the edit, and a cancel drops both values again. Each edit costs a call to the server.
void TFrmNotas::QryGnNotasAfterEdit(TDataSet* d)
{
    d->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("M"));
    d->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(FechaServidor(QryGnNotas));
}

// Abort raises the silent exception, so a refusal cancels the delete without an error message.
// Details are removed before the note, while the row they belong to is still the current one.
void TFrmNotas::QryGnNotasBeforeDelete(TDataSet*)
{
    if (Application->MessageBox(QStringLiteral("Desea Eliminar el Registro?"), FTituloForma,
                                MB_ICONQUESTION | MB_YESNO) != IDYES)
        Abort();
    if (TieneArchivos()) {
        if (Application->MessageBox(
                QStringLiteral("La nota seleccionada contiene archivos asociados que serán eliminados.\r\n"
                               "Desea continuar?"),
                FTituloForma, MB_ICONQUESTION | MB_YESNO) != IDYES)
            Abort();
        // Deletes from the end until nothing is left. Each Delete runs QryGnNfileAfterDelete,
        // which sends that row's removal to the server at once, so these rows are already gone
        // when the note's own delete starts.
        QryGnNfile->Last();
        while (!QryGnNfile->IsEmpty())
            QryGnNfile->Delete();
    }
    // The employees go with the note: a later note that takes the number
    // again must not inherit them.
    if (QryGnConot->Active()) {
        // The user is asked about files only; the employee rows go without a separate question.
        QryGnConot->Last();
        while (!QryGnConot->IsEmpty())
            QryGnConot->Delete();
    }
}

void TFrmNotas::QryGnNotasAfterDelete(TDataSet*)
{
    gBoModificado = true;
}

// Reads the employees of one note. QryGnConotAfterPost relies on the parameters set here when it
// reopens the set without setting them again.
void TFrmNotas::AbrirEmpleados(const QString& forNota, const QVariant& rmtNota)
{
    QryGnConot->Close();
    QryGnConot->Params().ParamByName(QStringLiteral("FOR_NOTA"))->SetAsString(forNota);
    // When the note has no value for its number, 0 is sent in its place, so that the statement
    // always has a parameter to run with.
    QryGnConot->Params().ParamByName(QStringLiteral("RMT_NOTA"))->SetValue(rmtNota.isValid() ? rmtNota : QVariant(0));
    QryGnConot->Open();
}

void TFrmNotas::QryGnNotasAfterOpen(TDataSet* d)
{
    // Assigned at each open, because the window declares no fields of its own for the notes and an
    // earlier field object may have been replaced.
    d->FieldByName(QStringLiteral("ALE_NOTA"))->OnChange = [this](TField* f) { QryGnNotasALE_NOTAChange(f); };
    const struct {
        const char* field;
        const char* label;
    } rotulos[] = {{"ALE_NOTA", "Alerta"},          {"FEC_ALER", "Fecha Alerta"},  {"CUM_ALER", "Cumplio Alerta"},
                   {"TEM_NOTA", "Tema Nota"},       {"PRI_ALER", "Prioridad Alerta"}, {"COR_ALER", "Correo Alerta"},
                   {"FEC_NOTA", "Fecha Nota"},      {"DES_NOT1", "Nota Uno"},      {"DES_NOT2", "Nota Dos"},
                   {"DES_NOT3", "Nota Tres"},       {"DES_NOT4", "Nota Cuatro"},   {"DES_NOT5", "Nota Cinco"}};
    for (const auto& r : rotulos)
        d->FieldByName(QString::fromLatin1(r.field))->SetDisplayLabel(QString::fromUtf8(r.label));
    d->FieldByName(QStringLiteral("TEM_NOTA"))->SetRequired(true);
    // The employees of the note, by its name as stored.
    AbrirEmpleados(d->FieldByName(QStringLiteral("FOR_NOTA"))->AsString(), d->FieldByName(QStringLiteral("RMT_NOTA"))->Value());
    ReAbrirNFile(d->FieldByName(QStringLiteral("FOR_NOTA"))->AsString(), d->FieldByName(QStringLiteral("RMT_NOTA"))->AsInteger());
    // An empty result leaves the number as it was instead of turning it into 0.
    if (!d->FieldByName(QStringLiteral("RMT_NOTA"))->IsNull())
        FRMT_NOTA = d->FieldByName(QStringLiteral("RMT_NOTA"))->AsInteger();
}

// Keeps employees and files in step with the current note, at the price of two queries for each
// move to another row.
void TFrmNotas::QryGnNotasAfterScroll(TDataSet* d)
{
    // Stored names keep their case; the employees are found by the name as
    // stored (an upper-cased one would lose them for "Empleados").
    AbrirEmpleados(d->FieldByName(QStringLiteral("FOR_NOTA"))->AsString(), d->FieldByName(QStringLiteral("RMT_NOTA"))->Value());
    ReAbrirNFile(d->FieldByName(QStringLiteral("FOR_NOTA"))->AsString(), d->FieldByName(QStringLiteral("RMT_NOTA"))->AsInteger());
    // A note being inserted has no number yet, so FRMT_NOTA still holds the previous one.
    // QryGnNotasBeforePost corrects it, and until then QryGnConotBeforeInsertEdit keeps employees
    // from being added under the wrong note.
    if (!d->FieldByName(QStringLiteral("RMT_NOTA"))->IsNull())
        FRMT_NOTA = d->FieldByName(QStringLiteral("RMT_NOTA"))->AsInteger();
}

// ---- employees ----

void TFrmNotas::QryGnConotBeforeInsertEdit(TDataSet*)
{
    // Employees can be changed only while the note is at rest: one still being inserted may have
    // no number for them to refer to. Abort stops the operation without a message.
    if (QryGnNotas->State() == dsEdit || QryGnNotas->State() == dsInsert)
        Abort();
}

// Links the employee to the note through the remembered screen name and number. The company is not
// set here; it follows from the code in QryGnConotCOD_EMPLChange.
void TFrmNotas::QryGnConotNewRecord(TDataSet* d)
{
    d->FieldByName(QStringLiteral("FOR_NOTA"))->SetAsString(FNombreForma);
    d->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(FUsuario);
    d->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
    d->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(FechaServidor(QryBiEmple));
    d->FieldByName(QStringLiteral("RMT_NOTA"))->SetAsInteger(FRMT_NOTA);
}

void TFrmNotas::QryGnConotCOD_EMPLChange(TField* Sender)
{
    if (Sender->IsNull())
        return;
    const double empleado = Sender->AsFloat();
    QryValidar->Close();
    QryValidar->Params().ParamByName(QStringLiteral("P_COD_EMPL"))->SetAsFloat(empleado);
    QryValidar->Open();
    // Takes the company from a row in which the employee is active. For a code that is "I" in
    // company 1 and "A" in company 2, COD_EMPR becomes 2. Without an active row the field keeps
    // its value and no message appears.
    if (QryValidar->Locate(QStringLiteral("cod_empl;ind_acti"), QVariant(QVariantList{empleado, QStringLiteral("A")})))
        Sender->DataSet()->FieldByName(QStringLiteral("COD_EMPR"))
            ->SetAsInteger(QryValidar->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger());
}

// Builds the name as surname, blank, first name, from the first row with that code, active or not.
// It runs a query for each row calculated, and through the same dataset as
// QryGnConotCOD_EMPLChange, so neither may count on what the other left open.
void TFrmNotas::QryGnConotCalcFields(TDataSet* d)
{
    TField* empleado = d->FieldByName(QStringLiteral("COD_EMPL"));
    if (empleado->IsNull())
        return;
    QryValidar->Close();
    QryValidar->Params().ParamByName(QStringLiteral("P_COD_EMPL"))->SetAsFloat(empleado->AsFloat());
    QryValidar->Open();
    if (QryValidar->Locate(QStringLiteral("cod_empl"), empleado->AsFloat()))
        d->FieldByName(QStringLiteral("DtfNmbEmpleado"))
            ->SetAsString(QryValidar->FieldByName(QStringLiteral("APE_EMPL"))->AsString().trimmed() +
                          QStringLiteral(" ") + QryValidar->FieldByName(QStringLiteral("NOM_EMPL"))->AsString().trimmed());
}

// Sends the row at once and reads the set again with the parameters it already has. The -1 tells
// ApplyUpdates not to stop at any number of errors. Controls stay disabled meanwhile, so the grid
// does not flicker through a closed set.
void TFrmNotas::QryGnConotAfterPost(TDataSet* d)
{
    d->DisableControls();
    try {
        QryGnConot->ApplyUpdates(-1);
        // Read back as the server keeps the rows (and their calculated names).
        QryGnConot->Close();
        QryGnConot->Open();
    } catch (...) {
        d->EnableControls();
        throw;
    }
    d->EnableControls();
}

// ---- files ----

void TFrmNotas::ReAbrirNFile(const QString& nombreForma, int rmtNota)
{
    QryGnNfile->Close();
    // Both texts are trimmed and upper-cased before comparing, so a difference in case or outer
    // blanks does not cause the statement to be set again. Upper-casing the statement is harmless
    // because it contains no lower-case literals.
    const QString sql = kNotaArchivos.trimmed().toUpper();
    if (QryGnNfile->CommandText().trimmed().toUpper() != sql)
        QryGnNfile->SetCommandText(sql);
    // Matches UPPER(RTRIM(FOR_NOTA)) in the statement: "FrmAlgo " is sent as "FRMALGO". The caller
    // may therefore pass the name in any case, unlike for AbrirEmpleados.
    QryGnNfile->Params().ParamByName(QStringLiteral("PST_FOR_NOTA"))->SetAsString(nombreForma.trimmed().toUpper());
    QryGnNfile->Params().ParamByName(QStringLiteral("PIN_RMT_NOTA"))->SetAsInteger(rmtNota);
    QryGnNfile->Open();
}

void TFrmNotas::QryGnNfileAfterOpen(TDataSet* d)
{
    d->FieldByName(QStringLiteral("RUT_FILE"))->SetDisplayLabel(QStringLiteral("Archivos"));
    d->FieldByName(QStringLiteral("DES_FILE"))->SetDisplayLabel(QStringLiteral("Descripción"));
    HabilitarBotonesArchivo();
}

// Takes screen and number from the current note's row, not from the remembered values, so the file
// belongs to the note on display and carries its name as stored there.
void TFrmNotas::QryGnNfileNewRecord(TDataSet* d)
{
    d->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(FUsuario);
    d->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(FechaServidor(QryBiEmple));
    d->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
    d->FieldByName(QStringLiteral("FOR_NOTA"))->SetAsString(QryGnNotas->FieldByName(QStringLiteral("FOR_NOTA"))->AsString());
    d->FieldByName(QStringLiteral("RMT_NOTA"))->SetAsInteger(QryGnNotas->FieldByName(QStringLiteral("RMT_NOTA"))->AsInteger());
}

// User, time and the "M" mark are written when the edit starts, so they describe its beginning and
// disappear if it is cancelled.
void TFrmNotas::QryGnNfileAfterEdit(TDataSet* d)
{
    d->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(FUsuario);
    d->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(FechaServidor(QryBiEmple));
    d->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("M"));
}

// The update has to be sent before the set is reopened: ReAbrirNFile closes it, and a change not
// yet sent would be lost with the local data.
void TFrmNotas::QryGnNfileAfterPost(TDataSet*)
{
    QryGnNfile->ApplyUpdates(-1);
    HabilitarBotonesArchivo();
    ReAbrirNFile(QryGnNotas->FieldByName(QStringLiteral("FOR_NOTA"))->AsString(),
                 QryGnNotas->FieldByName(QStringLiteral("RMT_NOTA"))->AsInteger());
}

// Does not reopen the set, unlike the handler after a post: QryGnNotasBeforeDelete is looping over
// these same rows while this runs.
void TFrmNotas::QryGnNfileAfterDelete(TDataSet*)
{
    QryGnNfile->ApplyUpdates(-1);
    HabilitarBotonesArchivo();
}

void TFrmNotas::HabilitarBotonesArchivo()
{
    // The events that lead here are attached before the buttons are created, so an early call
    // finds none and must leave.
    if (!SBInsF)
        return;
    const bool abierto = QryGnNfile->Active();
    // Splits three cases: with the set closed every button is off, while browsing insert, delete
    // and edit are on, and during an edit or insert only post and cancel are.
    const bool editando = abierto && (QryGnNfile->State() == dsEdit || QryGnNfile->State() == dsInsert);
    SBInsF->SetEnabled(abierto && !editando);
    SBDelF->SetEnabled(abierto && !editando);
    SBEdtF->SetEnabled(abierto && !editando);
    SBPosF->SetEnabled(editando);
    SBCanF->SetEnabled(editando);
}

// Lets the user pick a file for the RUT_FILE column; the button does nothing in another column.
// Only the path is written to the row, the file itself is not copied, and the row stays in edit
// until it is posted.
void TFrmNotas::DBGrid2EditButtonClick(TComponent*)
{
    if (!QryGnNfile->Active() || !DBGrid2->SelectedField() ||
        DBGrid2->SelectedField()->FieldName().compare(QStringLiteral("RUT_FILE"), Qt::CaseInsensitive) != 0)
        return;
    try {
        TOpenDialog dialogo(nullptr);
        dialogo.SetTitle(QStringLiteral("Archivo a Adicionar"));
        dialogo.SetFileName(QryGnNfile->FieldByName(QStringLiteral("RUT_FILE"))->AsString().trimmed());
        if (dialogo.Execute()) {
            // A row already in edit or insert is used as it is; calling Edit on browsing rows only
            // keeps a new row from being disturbed.
            if (QryGnNfile->State() != dsEdit && QryGnNfile->State() != dsInsert)
                QryGnNfile->Edit();
            QryGnNfile->FieldByName(QStringLiteral("RUT_FILE"))->SetAsString(dialogo.FileName().trimmed());
        }
    } catch (const EAbort&) {
        // Caught ahead of Exception, from which EAbort descends, so that an operation cancelled on
        // purpose is not shown to the user as an error.
        throw;
    } catch (const Exception& e) {
        Application->MessageBox(QStringLiteral("Error al Eliminar la Especificación del Archivo: ") + e.Message(),
                                QStringLiteral("Notas Ostrak"), MB_OK | MB_ICONERROR);
    }
}

void TFrmNotas::DBGrid2DblClick(TComponent*)
{
    if (!QryGnNfile->Active())
        return;
    const QString ruta = QryGnNfile->FieldByName(QStringLiteral("RUT_FILE"))->AsString().trimmed();
    if (ruta.isEmpty())
        return;
    try {
        // ShellExecute reports success with a value above 32; anything up to 32 is an error code,
        // such as 2 for a file not found. It is turned into an exception so that one handler shows
        // every failure, with path and code.
        const int resultado = ShellExecute(QStringLiteral("open"), ruta, QString(), QString(), SW_SHOWNORMAL);
        if (resultado <= 32)
            throw Exception(QStringLiteral("no se pudo abrir \"%1\" (código %2)").arg(ruta).arg(resultado));
    } catch (const Exception& e) {
        Application->MessageBox(QStringLiteral("Error al Abrir el Archivo: ") + e.Message(),
                                QStringLiteral("Notas Ostrak"), MB_OK | MB_ICONERROR);
    }
}

void TFrmNotas::BitBtnAbrirClick(TComponent* Sender)
{
    DBGrid2DblClick(Sender);
}
