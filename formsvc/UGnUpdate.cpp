/*
 * Runs a modal dialog that turns typed column values into either one group UPDATE statement or a
 * list of column and value pairs. The caller first has PLsGn_GenerarEstructura build the field
 * records; LlenarGrilla copies them into the grid, and FTipos then holds one type letter for each
 * filled row, which bounds the later reads of the grid. Accepting the dialog validates the values
 * and stores the pairs in FCAmposBloqueo. The pairs route returns that member, while the statement
 * route reads the grid again and passes it to ConstruirUpdate. That builder is static and uses no
 * form state, so it repeats the value checks itself. The driver must be set before a statement is
 * requested, because it decides the form a joined query's UPDATE takes.
 */
#include "formsvc/UGnUpdate.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include <functional>
#include <memory>

#include "data/UClausulasSQL.h"
#include "data/USClientDataSet.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/db/Params.h"

TFrmGnUpdate* FrmGnUpdate = nullptr;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kSangria = QString(13, QLatin1Char(' '));
const QString kAliasMulti = QStringLiteral("MNTB");

// These are grid column indexes, so their order must match the widths and titles arrays in the
// constructor.
enum TColumna { colDescripcion = 0, colCampo = 1, colTipo = 2, colValor = 3 };

// The master statement's parts, its FROM items and the alias removal come
// from the shared clause scanner (data/UClausulasSQL.h).
using ClausulasSQL::AliasDe;
using ClausulasSQL::Partes;
using ClausulasSQL::PrimeraPalabra;
using ClausulasSQL::QuitarAlias;
using ClausulasSQL::TPartesSQL;

// Accepts an optional sign, digits and one decimal mark, and writes the SQL form to literal only
// on success; a null literal asks for the check alone. With a comma as separator, "+12,50" becomes
// "12.50" and "7," becomes "7". Exponents are refused, and so is "1.234,5", which turns into
// "1.234.5" and fails the pattern.
bool LeerNumero(const QString& text, QString* literal)
{
    QString t = Trim(text);
    // SQL needs a point whatever the local settings are, so the local mark is replaced before
    // matching.
    if (FormatSettings.DecimalSeparator != u'.')
        t.replace(FormatSettings.DecimalSeparator, QLatin1Char('.'));
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!number.match(t).hasMatch())
        return false;
    if (t.endsWith(u'.'))
        t.chop(1);
    if (t.startsWith(u'+'))
        t.remove(0, 1);
    if (literal)
        *literal = t;
    return true;
}

// Outer blanks are dropped before quoting, so a stored text never starts or ends with them: "
// L'EAU " becomes 'L''EAU'.
QString Literal(const QString& text)
{
    QString t = Trim(text);
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

}  // namespace

// ---------------------------------------------------------------------------

TFrmGnUpdate::TFrmGnUpdate(TComponent* AOwner) : TForm(AOwner)
{
    SetName(QStringLiteral("FrmGnUpdate"));
    SetBounds(0, 0, 620, 420);

    EdtCampos = new TEdit(this);
    EdtCampos->SetName(QStringLiteral("EdtCampos"));
    EdtCampos->SetParent(this);
    EdtCampos->SetBounds(8, 8, 300, 21);
    EdtCampos->OnChange = [this](TComponent* s) { EdtCamposChange(s); };

    StrngGrdUpdate = new TStringGrid(this);
    StrngGrdUpdate->SetName(QStringLiteral("StrngGrdUpdate"));
    StrngGrdUpdate->SetParent(this);
    StrngGrdUpdate->SetBounds(8, 36, 604, 300);
    StrngGrdUpdate->SetColCount(4);
    // Row 0 holds the titles and one data row is kept even when there is nothing to list;
    // LlenarGrilla keeps the same minimum of 2.
    StrngGrdUpdate->SetRowCount(2);
    const int widths[] = {226, 127, 42, 178};
    const char* titles[] = {"DESCRIPCION", "CAMPO", "TIPO", "VALOR"};
    for (int c = 0; c < 4; ++c) {
        StrngGrdUpdate->SetColWidths(c, widths[c]);
        StrngGrdUpdate->SetCells(c, 0, QString::fromLatin1(titles[c]));
    }
    // ValoresGrilla reads the column name and type letter back from these two columns, so a
    // changed cell there would change the statement.
    StrngGrdUpdate->SetColumnSelectable(colCampo, false);
    StrngGrdUpdate->SetColumnSelectable(colTipo, false);

    LblPregunta = new TLabel(this);
    LblPregunta->SetName(QStringLiteral("LblPregunta"));
    LblPregunta->SetParent(this);
    LblPregunta->SetBounds(8, 346, 400, 15);
    LblPregunta->SetCaption(QStringLiteral("Desea Continuar con La Actualización en  Grupo"));

    BtnSi = new TButton(this);
    BtnSi->SetName(QStringLiteral("BtnSi"));
    BtnSi->SetParent(this);
    BtnSi->SetBounds(420, 380, 90, 27);
    BtnSi->SetCaption(QStringLiteral("Si"));
    BtnSi->OnClick = [this](TComponent* s) { BtnSiClick(s); };

    BtnNo = new TButton(this);
    BtnNo->SetName(QStringLiteral("BtnNo"));
    BtnNo->SetParent(this);
    BtnNo->SetBounds(520, 380, 90, 27);
    BtnNo->SetCaption(QStringLiteral("No"));
    BtnNo->OnClick = [this](TComponent* s) { BtnNoClick(s); };

    OnShow = [this](TComponent* s) { FormShow(s); };
}

TFrmGnUpdate::~TFrmGnUpdate()
{
    // The global is cleared only if it refers to this instance, so destroying a second form leaves
    // the pointer to another one intact.
    if (FrmGnUpdate == this)
        FrmGnUpdate = nullptr;
}

void TFrmGnUpdate::FormShow(TComponent*)
{
    SetCaption(QStringLiteral("Ostrak %1 - Actualización en Grupo.")
                   .arg(QDate::currentDate().year(), 4, 10, QLatin1Char('0')));
}

void TFrmGnUpdate::PLsGn_GenerarEstructura(SClientDataSet* pQuery, TListaCampos& pLstCampos, bool)
{
    QString table = Trim(pQuery->SMainTable()).toUpper();
    if (table.isEmpty()) {
        // value(0) gives an empty string when the SQL has no FROM item, so the lookup itself
        // cannot run out of range.
        const TPartesSQL partes = Partes(pQuery->CommandText().toUpper());
        table = PrimeraPalabra(Trim(partes.Items.value(0)));
    }

    std::unique_ptr<SClientDataSet> temporal(new SClientDataSet(nullptr));
    temporal->SetRemoteServer(pQuery->RemoteServer());
    temporal->SetProviderName(QStringLiteral("DtsPTemporal"));
    // The condition is false for any row, so the answer brings the table's columns without data;
    // FindField below needs no more than that.
    temporal->SetCommandText(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1=0"));
    temporal->Open();

    // Names are compared after conversion to upper case, so entries here must be upper case.
    // ConstruirUpdate appends the three ACT_ columns itself; offering them in the grid could
    // assign the same column twice in one statement.
    static const QStringList excluded = {"COD_EMPR", "ACT_USUA", "ACT_HORA",
                                         "ACT_ESTA", "ADJ_GUID", "CAS_CONT"};
    for (int i = 0; i < pQuery->FieldCount(); ++i) {
        TField* f = pQuery->Fields()[i];
        const QString name = f->FieldName().toUpper();
        // Calculated and lookup fields are not columns of the table. The FindField test drops
        // fields a join brings from other tables when the main table has no column of that name.
        if (excluded.contains(name) || f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup ||
            !f->Visible() || !temporal->FindField(name))
            continue;
        // The record passes to the caller's list and stays allocated until PLsGn_LiberarEstructura
        // runs. Records are added after whatever the list already holds, so filling it twice
        // without freeing it repeats the columns.
        auto* r = new TArregloCampos;
        r->lStNombCampo = name;
        r->lStDescCampo = f->DisplayLabel();
        switch (f->DataType()) {
            case ftString:
            case ftWideString:
            case ftFixedChar:
            case ftFixedWideChar:
                r->lStTipoCampo = QStringLiteral("S");
                break;
            case ftSmallint:
            case ftInteger:
            case ftFloat:
                r->lStTipoCampo = QStringLiteral("N");
                break;
            case ftDate:
            case ftDateTime:
                r->lStTipoCampo = QStringLiteral("D");
                break;
            default:
                break;
        }
        pLstCampos.append(r);
    }
    temporal->Close();
}

void TFrmGnUpdate::PLsGn_LiberarEstructura(TListaCampos& pLstCampos)
{
    // Clearing after the delete leaves no dangling pointers and makes a second call harmless.
    qDeleteAll(pLstCampos);
    pLstCampos.clear();
}

void TFrmGnUpdate::LlenarGrilla(const TListaCampos& campos)
{
    FTipos.clear();
    // The grid is sized for the full list first and cut at the end, because null records take no
    // row: three records with one null give 4 rows, then 3. With an empty list the spare data row
    // remains but FTipos is empty, so that row is never read.
    StrngGrdUpdate->SetRowCount(qMax(2, int(campos.size()) + 1));
    int row = 1;
    for (const PtrCampos c : campos) {
        if (!c)
            continue;
        StrngGrdUpdate->SetCells(colDescripcion, row, c->lStDescCampo);
        StrngGrdUpdate->SetCells(colCampo, row, c->lStNombCampo);
        StrngGrdUpdate->SetCells(colTipo, row, c->lStTipoCampo);
        StrngGrdUpdate->SetCells(colValor, row, c->lStValoCampo);
        FTipos << c->lStTipoCampo;
        ++row;
    }
    StrngGrdUpdate->SetRowCount(qMax(2, row));
    EdtCampos->SetText(QString());
}

// Name and type come back trimmed, but the value is returned as the grid holds it; callers trim it
// and treat a blank one as no change.
QList<TValorUpdate> TFrmGnUpdate::ValoresGrilla() const
{
    QList<TValorUpdate> out;
    for (int row = 1; row <= FTipos.size(); ++row)
        out.append({Trim(StrngGrdUpdate->Cells(colCampo, row)), Trim(StrngGrdUpdate->Cells(colTipo, row)),
                    StrngGrdUpdate->Cells(colValor, row)});
    return out;
}

void TFrmGnUpdate::EdtCamposChange(TComponent*)
{
    const QString text = EdtCampos->Text();
    for (int row = 1; row <= FTipos.size(); ++row) {
        // Empty text is contained in any string, so clearing the search box leads back to row 1.
        // Without a match the selection stays where it was.
        if (StrngGrdUpdate->Cells(colDescripcion, row).contains(text, Qt::CaseInsensitive)) {
            StrngGrdUpdate->SetTopRow(row);
            StrngGrdUpdate->SelectCell(colValor, row);
            return;
        }
    }
}

void TFrmGnUpdate::BtnSiClick(TComponent*)
{
    // The open cell edit must end before ValoresGrilla runs, or the value still being typed could
    // be missed.
    StrngGrdUpdate->EndEdit();
    if (QLineEdit* e = EdtCampos->Edit())
        e->setFocus();

    TCambiosCampos pares;
    const QList<TValorUpdate> valores = ValoresGrilla();
    for (const TValorUpdate& v : valores) {
        // A blank means the column is left alone, so this dialog cannot set a column to empty or
        // null.
        if (Trim(v.Valor).isEmpty())
            continue;
        QString motivo;
        if (!ValidarValor(v, &motivo))
            throw EConvertError(motivo);
        // The pair keeps the trimmed text as typed, not its SQL form: "12,5" stays "12,5" here
        // although the statement would carry 12.5.
        pares.append({v.Campo, Trim(v.Valor)});
    }
    if (pares.isEmpty())
        throw Exception(QStringLiteral("No Existen Modificaciones Para Actualizar!!!"));
    // Reached only when all filled values have passed, so a refusal leaves the pairs of the
    // previous confirmation in place.
    FCAmposBloqueo = pares;
    SetModalResult(mrYes);
}

void TFrmGnUpdate::BtnNoClick(TComponent*)
{
    SetModalResult(mrCancel);
}

// Types other than "N" and "D" pass unchecked. Blank text fails for those two, so callers must
// skip blanks first. The tests and messages must stay in step with those in ConstruirUpdate, or
// the dialog would accept a value the builder then throws on.
bool TFrmGnUpdate::ValidarValor(const TValorUpdate& valor, QString* motivo)
{
    const QString text = Trim(valor.Valor);
    if (valor.Tipo == u"N" && !LeerNumero(text, nullptr)) {
        if (motivo)
            *motivo = QStringLiteral("El valor [%1] del campo [%2] no es un número.").arg(text, valor.Campo);
        return false;
    }
    TDateTime fecha = 0;
    if (valor.Tipo == u"D" && !TryStrToDate(text, fecha)) {
        if (motivo)
            *motivo = QStringLiteral("El valor [%1] del campo [%2] no es una fecha con el formato %3.")
                          .arg(text, valor.Campo, FormatSettings.ShortDateFormat);
        return false;
    }
    return true;
}

QStringList TFrmGnUpdate::ParametrosEnOrden(const QString& sql)
{
    // Run this on the finished text: in a statement from ConstruirUpdate the typed dates come
    // first, then the three audit parameters, then those of the condition.
    return ParseSQLParamNames(sql);
}

QString TFrmGnUpdate::Impedimento(const TOrigenUpdate& origen)
{
    const TPartesSQL partes = Partes(Trim(origen.SQL));
    if (partes.Items.size() < 2 || !origen.Llaves.isEmpty())
        return QString();
    QString mainTable = Trim(origen.MainTable).toUpper();
    if (mainTable.isEmpty())
        mainTable = PrimeraPalabra(partes.Items.value(0));
    return QStringLiteral(
               "No se puede actualizar en grupo: la consulta une varias tablas y no tiene campos llave "
               "que liguen cada registro de %1 con ella.")
        .arg(mainTable);
}

// For SELECT * FROM CLI C WHERE C.COD = 5 and the text X for NOM, the result is UPDATE CLI, SET
// NOM = 'X' plus the audit targets, and WHERE COD = 5. When Construido stays false, Motivo tells a
// join without keys from a call that had no usable value, where it is empty.
TResultadoUpdate TFrmGnUpdate::ConstruirUpdate(const TOrigenUpdate& origen,
                                               const QList<TValorUpdate>& valores)
{
    TResultadoUpdate r;
    const QString sql = Trim(origen.SQL);
    const TPartesSQL partes = Partes(sql);
    QString mainTable = Trim(origen.MainTable).toUpper();
    if (mainTable.isEmpty())
        mainTable = PrimeraPalabra(partes.Items.value(0));
    const QString driver = Trim(origen.Driver).toUpper();
    const bool varias = partes.Items.size() > 1;

    QString head, prefijo, alias;
    if (!varias) {
        head = QStringLiteral("UPDATE ") + mainTable;
        alias = AliasDe(partes.Tablas);
    } else {
        prefijo = kAliasMulti + QLatin1Char('.');
        head = driver == u"MSSQL" ? QStringLiteral("UPDATE MNTB")
                                  : QStringLiteral("UPDATE ") + mainTable + " MNTB";
        // The exact comparison goes first because the looser one could pick the wrong table: with
        // main table PEDIDO and items "PEDIDO_DET D" and "PEDIDO P", a search by contained text
        // would stop at PEDIDO_DET. The second pass serves items whose first word differs, such as
        // "DBO.PEDIDO P".
        QString item;
        for (const QString& it : partes.Items)
            if (PrimeraPalabra(it) == mainTable) {
                item = it;
                break;
            }
        if (item.isEmpty())
            for (const QString& it : partes.Items)
                if (it.toUpper().contains(mainTable)) {
                    item = it;
                    break;
                }
        alias = AliasDe(item);
        r.Motivo = Impedimento(origen);
        if (!r.Motivo.isEmpty())
            return r;
        // A table listed without an alias is qualified by its own name, as in PEDIDO.NUM.
        if (alias.isEmpty())
            alias = PrimeraPalabra(item);
    }
    // PostgreSQL takes no qualifier on a SET target.
    const QString destino = driver == u"PG" ? QString() : prefijo;

    QString set;
    for (const TValorUpdate& v : valores) {
        const QString text = Trim(v.Valor);
        if (text.isEmpty() || (v.Tipo != u"S" && v.Tipo != u"D" && v.Tipo != u"N"))
            continue;
        QString valor;
        if (v.Tipo == u"S") {
            valor = Literal(text);
        } else if (v.Tipo == u"N") {
            // Checked again because a direct caller may bring values that never went through
            // BtnSiClick; the same call also produces the literal.
            if (!LeerNumero(text, &valor))
                throw EConvertError(
                    QStringLiteral("El valor [%1] del campo [%2] no es un número.").arg(text, v.Campo));
        } else {
            TDateTime fecha = 0;
            if (!TryStrToDate(text, fecha))
                throw EConvertError(
                    QStringLiteral("El valor [%1] del campo [%2] no es una fecha con el formato %3.")
                        .arg(text, v.Campo, FormatSettings.ShortDateFormat));
            // Binding the date keeps its text format out of the SQL. A value for FEC_ALTA is
            // written as :PUPD_FEC_ALTA, and its time of day is dropped.
            const QString param = QStringLiteral("PUPD_") + v.Campo.toUpper();
            r.Parametros.append({param, DateTimeToQDate(fecha)});
            valor = QLatin1Char(':') + param;
        }
        set += (set.isEmpty() ? QStringLiteral("SET ") : QStringLiteral(", ") + kCrLf) + destino + v.Campo +
               QStringLiteral(" = ") + valor;
    }
    // This test must come before the audit targets are appended; after them the text is never
    // empty, and a statement changing nothing but the audit columns would be built.
    if (set.isEmpty()) {
        r.Parametros.clear();
        return r;
    }
    set += QStringLiteral(", ") + kCrLf + destino + QStringLiteral("ACT_USUA = :PST_COD_USUA,") + kCrLf +
           destino + QStringLiteral("ACT_HORA = :PDT_ACT_HORA,") + kCrLf + destino +
           QStringLiteral("ACT_ESTA = :PST_ACT_ESTA");

    QString condicion = partes.Condicion;
    // MNTB is the row being updated and alias is the same table inside the subquery, tied by key.
    // For FROM PEDIDO P, ZONA Z WHERE P.ZON = Z.ZON with key NUM, the result is WHERE
    // EXISTS(SELECT P.NUM FROM PEDIDO P, ZONA Z WHERE P.ZON = Z.ZON AND MNTB.NUM = P.NUM).
    if (varias) {
        QStringList llaves;
        QString ligas;
        for (const QString& k : origen.Llaves) {
            llaves << alias + QLatin1Char('.') + k.toUpper();
            const QString liga =
                QStringLiteral("MNTB.") + k + QStringLiteral(" = ") + alias + QLatin1Char('.') + k;
            // Only the first tie may open the WHERE, and only if the query brought none; the
            // others are joined with AND.
            if (condicion.isEmpty() && ligas.isEmpty())
                ligas = QStringLiteral("WHERE ") + liga;
            else
                ligas += QStringLiteral("\r\rAND ") + liga;
        }
        condicion += ligas;
        condicion = QStringLiteral("WHERE EXISTS(SELECT ") + llaves.join(QLatin1Char(',')) + kCrLf +
                    kSangria + QStringLiteral("FROM ") + partes.Tablas + kCrLf + kSangria + condicion +
                    QLatin1Char(')');
        // On this driver the head names just the alias, so a FROM outside the subquery has to
        // declare which table MNTB is.
        if (driver == u"MSSQL")
            condicion = QStringLiteral("FROM ") + mainTable + QStringLiteral(" MNTB") + kCrLf + condicion;
    } else if (!alias.isEmpty() && !condicion.toUpper().contains(QLatin1String("SELECT"))) {
        // The one-table head declares no alias, so C.COD = 5 has to become COD = 5. A condition
        // containing the text SELECT is copied as it stands.
        condicion = QuitarAlias(condicion, alias);
    }

    // A one-table query without a condition gives an UPDATE without WHERE, which covers the whole
    // table just as the query does.
    r.SQL = head + kCrLf + set + kCrLf + condicion;
    r.Construido = true;
    return r;
}

bool TFrmGnUpdate::FboGn_EstructurarUpdate(const TListaCampos& pArCamposUpdate, const TCambiosCampos&,
                                           SClientDataSet* pQuery, QString& pSQL,
                                           TParametrosUpdate& pParametros, const QString&, bool)
{
    // Both outputs are emptied first, so a false return never leaves an earlier statement with the
    // caller.
    pSQL.clear();
    pParametros.clear();
    FCdsDataSet = pQuery;
    FStMainTable = Trim(pQuery->SMainTable()).toUpper();

    TOrigenUpdate origen;
    origen.SQL = Trim(pQuery->CommandText());
    origen.MainTable = FStMainTable;
    origen.Driver = FStDriverDB;
    // Keys are recognised by the provider's flag alone; a joined query whose fields lack it is
    // refused below.
    for (int i = 0; i < pQuery->FieldCount(); ++i)
        if (pQuery->Fields()[i]->ProviderFlags().Contains(pfInKey))
            origen.Llaves << pQuery->Fields()[i]->FieldName();
    FStAliasUPD = Partes(origen.SQL).Items.size() > 1 ? QStringLiteral("MNTB.") : QString();

    // A statement that cannot be tied to the selected rows is not offered.
    const QString impedimento = Impedimento(origen);
    // Tested before the dialog opens, so nobody types values that could not be used.
    if (!impedimento.isEmpty()) {
        MessageDlg(impedimento, mtError, {mbOK});
        return false;
    }

    LlenarGrilla(pArCamposUpdate);
    if (ShowModal() != mrYes)
        return false;
    // The grid still holds the accepted values after the dialog closes. Blank rows are passed
    // along too, and the builder skips them.
    const TResultadoUpdate r = ConstruirUpdate(origen, ValoresGrilla());
    if (!r.Construido)
        return false;
    pSQL = r.SQL;
    pParametros = r.Parametros;
    return true;
}

// No SQL is built, so driver and key fields play no part and a joined query without keys is
// accepted here. The caller's list is replaced on acceptance and left untouched on cancel.
bool TFrmGnUpdate::FboGn_EstructurarCambios(const TListaCampos& pArCamposUpdate,
                                            TCambiosCampos& pArCamposCambio, bool)
{
    LlenarGrilla(pArCamposUpdate);
    if (ShowModal() != mrYes)
        return false;
    pArCamposCambio = FCAmposBloqueo;
    return true;
}
