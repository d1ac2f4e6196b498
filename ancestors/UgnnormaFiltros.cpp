// TfrmFormaMaestro: the start on the host's hyperlink conditions and the
// clause positions of the master query (its main table's alias, one table
// or several), read with the shared clause scanner.
#include <QString>

#include <QPainter>
#include <QRegularExpression>
#include <QWidget>

#include <optional>

#include "ancestors/UHiperCondiciones.h"
#include "ancestors/Ugnnorma.h"
#include "content/ZNotas.h"
#include "controls/UOstrakDBgrid.h"
#include "controls/UZNavegador.h"
#include "data/QbeTexto.h"
#include "data/UClausulasSQL.h"
#include "data/USClientDataSet.h"
#include "data/ZDBQBE.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFiles.h"
#include "platform/core/SysExceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "data/USDCOMConnection.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StdControls.h"
#include "platform/core/DateUtils.h"
#include "platform/db/Params.h"
#include "platform/core/WinPaths.h"
#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ToolWin.h"

namespace {

// The master command text of a dataset ("" when it has none).
QString FiltrosComandoMaestro(TDataSet* ds)
{
    // qobject_cast gives null for a null pointer as well as for another class, so callers may pass
    // DatasetQbe() unchecked and get the empty text.
    if (auto* cds = qobject_cast<SClientDataSet*>(ds))
        return cds->CommandText();
    return QString();
}

}  // namespace

// Looks among the FROM items for the one whose first word is the main table and returns the word
// that names its alias. The text is upper-cased first, so the alias comes back in upper case: main
// table "Clientes" in "from clientes c" gives "C". An empty result makes the callers write their
// columns without a prefix.
QString TfrmFormaMaestro::GetTableAlias()
{
    auto* cds = qobject_cast<SClientDataSet*>(DatasetQbe());
    if (!cds)
        return QString();
    const QString principal = Trim(cds->SMainTable()).toUpper();
    if (principal.isEmpty())
        return QString();
    // The FROM items of the statement itself (not of a sub-select), each
    // "TABLE ALIAS", "TABLE AS ALIAS" or a join chain starting with a table.
    static const QStringList kFiltrosNoAlias = {"WHERE", "INNER", "LEFT", "RIGHT", "FULL", "CROSS",
                                                "JOIN",  "ON",    "GROUP", "ORDER", "UNION", "OUTER"};
    const ClausulasSQL::TPartesSQL partes = ClausulasSQL::Partes(cds->CommandText().toUpper());
    for (const QString& item : partes.Items) {
        // Both sides are upper case here, so the table names compare without regard to case.
        if (ClausulasSQL::PrimeraPalabra(item) != principal)
            continue;
        const QString alias = ClausulasSQL::PrimeraPalabra(ClausulasSQL::AliasDe(item));
        // A keyword right after the table, as in "CLIENTES INNER JOIN ...", means that the table
        // has no alias. The search ends at this first match and later items are not tried.
        if (alias.isEmpty() || kFiltrosNoAlias.contains(alias))
            return QString();
        return alias;
    }
    return QString();
}

// True when the statement reads from no more than one table. The two checks complement each other:
// "FROM A, B" gives two items, while "FROM A JOIN B" is one item and is caught by the word JOIN.
bool TfrmFormaMaestro::ValidarTabla()
{
    // Sin empresa: the master dataset is taken as an SClientDataSet.
    if (m_sinEmpresa && DatasetQbe() && !qobject_cast<SClientDataSet*>(DatasetQbe()))
        throw EInvalidCast(QStringLiteral("Invalid class typecast: ") + DatasetQbe()->ClassName() +
                           QStringLiteral(" is no SClientDataSet"));
    const QString texto = FiltrosComandoMaestro(DatasetQbe());
    const ClausulasSQL::TPartesSQL partes = ClausulasSQL::Partes(texto);
    if (partes.Items.size() > 1)
        return false;
    const ClausulasSQL::TEscaneoSQL e = ClausulasSQL::Escanear(texto);
    // The depth of the word is not looked at, so a JOIN inside parentheses counts too.
    for (const ClausulasSQL::TPalabraSQL& w : e.Palabras)
        if (w.Upper == u"JOIN")
            return false;
    return true;
}

// Takes one condition off the front of pCadena per call and leaves the rest there for the next.
// "AND A = 1 AND B = 2" yields A and 1 and leaves "AND B = 2"; the second call yields B and 2,
// empties pCadena and sets pBoCade to false. pBoCade is never set to true here, so the caller must
// start with it true.
void TfrmFormaMaestro::HallarVariyValor(QString& pCadena, bool& pBoCade, QString& pStVari, QString& pStValo)
{
    // The pieces after the leading AND; the first is this call's condition.
    QStringList piezas = UHiperCondiciones::DividirCondiciones(pCadena);
    if (piezas.isEmpty()) {
        pBoCade = false;
        pStVari.clear();
        pStValo.clear();
        return;
    }
    const UHiperCondiciones::TCondicionHiper c = UHiperCondiciones::AnalizarCondicion(piezas.takeFirst());
    pStVari = c.Campo;
    // Blanks inside a quoted text belong to the value and are kept; another value is trimmed
    // because SetupQBEHipervinculo converts it to a number.
    pStValo = c.EsTexto ? c.Valor : Trim(c.Valor);
    if (piezas.isEmpty()) {
        pBoCade = false;
        pCadena.clear();
    } else {
        // The leading AND is put back so that the next call finds the same form as the first.
        pCadena = QStringLiteral("AND ") + piezas.join(QStringLiteral(" AND "));
    }
}

// Opens the master query on the conditions held in gStParHpv. The text is the current command plus
// a company condition plus the validated conditions; if no row matches, the same conditions are
// read again to fill a new record.
void TfrmFormaMaestro::SetupQBEHipervinculo()
{
    TDataSet* ds = DatasetQbe();
    auto* cds = qobject_cast<SClientDataSet*>(ds);
    if (!ds)
        return;
    ds->Close();
    const QString alias = GetTableAlias();
    const QString prefijo = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    // The untouched text is kept so that it can be put back if the conditions turn out to be
    // invalid.
    const QString base = FiltrosComandoMaestro(ds);
    // A Tag other than 0 on DBQbe1 means the text is continued with AND, and 0 that a WHERE is
    // opened. Either way a SClientDataSet ends up with a condition to which more can be joined by
    // AND, which is why 1 = 1 is added even when no company is wanted.
    QString comando = base;
    // Sin empresa: no company condition, a true one to continue.
    if (cds && m_sinEmpresa)
        comando += DBQbe1->Tag() != 0 ? QStringLiteral(" AND 1 = 1") : QStringLiteral(" WHERE 1 = 1");
    else if (cds)
        comando += (DBQbe1->Tag() != 0 ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + prefijo +
                   QStringLiteral("COD_EMPR = ") + ::gStCodiEmpr;
    // The conditions name fields of the dataset: a dataset without
    // persistent fields learns them from an empty open first.
    QList<UHiperCondiciones::TCondicionHiper> condiciones;
    if (ds->FieldCount() == 0 && ds->FieldDefs().Count() == 0 && cds) {
        // 1=0 matches no row, so this open brings the field structure without any data.
        cds->SetCommandText(comando + QStringLiteral(" AND 1=0"));
        try {
            cds->Open();
            // Validation has to run while the dataset is open, since its fields are what the
            // conditions are checked against.
            condiciones = UHiperCondiciones::ValidarCondiciones(Ugnnorma::gStParHpv, ds);
        } catch (...) {
            // On failure the dataset is left closed with its former text before the error goes on,
            // so the probe with 1=0 does not stay behind.
            cds->Close();
            cds->SetCommandText(base);
            throw;
        }
        cds->Close();
    } else {
        try {
            condiciones = UHiperCondiciones::ValidarCondiciones(Ugnnorma::gStParHpv, ds);
        } catch (...) {
            if (cds)
                cds->SetCommandText(base);
            throw;
        }
    }
    // The statement receives the conditions as rebuilt from their validated parts, not the raw
    // gStParHpv, and with the alias in front when there is one. This also replaces the probe text
    // set above.
    if (cds)
        cds->SetCommandText(comando + QLatin1Char(' ') + UHiperCondiciones::ReemitirCondiciones(condiciones, prefijo));
    ds->Open();
    // Sin empresa: no record is appended when nothing matches.
    if (!ds->IsEmpty() || m_sinEmpresa)
        return;
    // No row matches: a new record filled from the conditions, one per call.
    ds->Append();
    // HallarVariyValor cuts this string down call by call, so it works on a copy and gStParHpv
    // stays whole.
    QString cadena = QStringLiteral("AND ") + Ugnnorma::gStParHpv.trimmed();
    bool sigue = true;
    while (sigue) {
        QString campo, valor;
        HallarVariyValor(cadena, sigue, campo, valor);
        // A string field takes the value as it is; a field of any other type goes through
        // StrToFloat, which raises an error if the value is no number.
        TField* f = ds->FieldByName(campo);
        if (f->DataType() == ftString)
            f->SetAsString(valor);
        else
            f->SetAsFloat(StrToFloat(valor));
    }
}

// ---- saved filters ----

namespace {

// Being noreturn, it ends the reading of the filter at the first bad entry, so nothing is applied
// in part. SentenciaFiltroGuardado relies on this when it uses a field right after its null check.
[[noreturn]] void FiltroRechazar(const QString& archivo, const QString& entrada)
{
    throw Exception(QStringLiteral("El filtro guardado ") + ExtractFileName(archivo) +
                    QStringLiteral(" tiene una entrada no válida y no se aplicó: ") + entrada);
}

// Only ftString counts as text. A field of another type, unless it is a date, ends in the unquoted
// comparison of SentenciaFiltroGuardado.
bool FiltroEsTexto8(TField* f)
{
    return f->DataType() == ftString;
}

bool FiltroEsFecha(TField* f)
{
    return f->DataType() == ftDateTime || f->DataType() == ftDate;
}

}  // namespace

// Fills the menu with the saved filters of this form, one item for each .zqb file in its folder.
// It also leaves that folder in gStName, from which MyPopupHandler builds the path of the chosen
// file, so this has to run before an item is picked.
void TfrmFormaMaestro::TBtnFiltroClick(TComponent*)
{
    ValidarDtsState(DatasetFrm());
    Ugnnorma::gStName = QStringLiteral("c:\\Ostrak\\Consultas\\") + QStringLiteral("T") + Name();
    // Emptying the menu first keeps a second click from listing the files twice.
    PpFiltro->Items()->Clear();
    TSearchRec sr;
    if (FindFirst(Ugnnorma::gStName + QStringLiteral("\\*.zqb"), faAnyFile, sr) == 0) {
        do {
            // In a do-while loop continue goes on to the condition, so FindNext still advances
            // after a skipped name.
            if (!MatchesMask(sr.Name, QStringLiteral("*.zqb")))
                continue;
            auto* item = new TMenuItem(PpFiltro);
            // The four characters cut off are ".zqb"; MyPopupHandler adds them again.
            item->SetCaption(sr.Name.left(sr.Name.size() - 4));
            PpFiltro->Items()->Add(item);
        } while (FindNext(sr) == 0);
        // The search is closed only if FindFirst succeeded in opening it.
        FindClose(sr);
    }
}

// TBtnFiltroClick creates new items each time, so their handlers are set here, just before the
// menu shows.
void TfrmFormaMaestro::PpFiltroPopup(TComponent*)
{
    for (int i = 0; i < PpFiltro->Items()->Count(); ++i)
        PpFiltro->Items()->Items(i)->OnClick = [this](TComponent* Sender) { MyPopupHandler(Sender); };
}

// Turns a saved filter file into a full statement. Each entry of its SQL section becomes one
// condition and each entry of ORDER one sort column; all are checked against the fields of the
// dataset, and SentenciaSobreBase then joins them to the base query. The result is empty without a
// dataset, and a bad entry raises an error through FiltroRechazar.
QString TfrmFormaMaestro::SentenciaFiltroGuardado(const QString& pStArchivo)
{
    TDataSet* ds = DatasetFrm();
    if (!ds)
        return QString();
    const QString alias = GetTableAlias();
    const QString aliasU = Trim(alias).toUpper();
    const QString tag = QString::number(Application->Tag());
    QStringList columnas;
    ds->GetFieldNames(columnas);
    // Without fields (closed) the definitions name them.
    if (columnas.isEmpty())
        for (int i = 0; i < ds->FieldDefs().Count(); ++i)
            columnas << ds->FieldDefs()[i]->Name();
    // Finds the field of a name that may carry the alias: with alias C, "c.nombre" is looked up as
    // "NOMBRE". An unknown name gives null, which the callers turn into a rejection.
    auto campoDe = [&](const QString& nombre) -> TField* {
        QString n = nombre.toUpper();
        if (!aliasU.isEmpty()) {
            const int p = int(n.indexOf(aliasU + QLatin1Char('.')));
            if (p >= 0)
                n.remove(p, aliasU.size() + 1);
        }
        return ds->FindField(n);
    };
    TIniFile ini(pStArchivo);
    // Accepts a column with at most one qualifier in front, as "NOMBRE" or "C.NOMBRE"; "A.B.C" or
    // a name followed by an operator does not match. Group 1 holds the qualifier and is empty when
    // there is none.
    static const QRegularExpression clave(
        QStringLiteral("^(?:([A-Za-z_][A-Za-z0-9_$#]*)\\.)?([A-Za-z_][A-Za-z0-9_$#]*)$"));
    // The fields must be known to check the keys: a dataset without them
    // opens on its empty base first.
    if (ds->FieldCount() == 0)
        if (auto* cds = qobject_cast<SClientDataSet*>(ds)) {
            // Sin empresa: the designed text reads rows; only the fields are wanted.
            if (m_sinEmpresa)
                cds->SetCommandText(ClausulasSQL::UbicarClausulas(Ugnnorma::gStSqlOrig).Where >= 0
                                        ? Ugnnorma::gStSqlOrig + QStringLiteral(" AND 1=0")
                                        : Ugnnorma::gStSqlOrig + QStringLiteral(" WHERE 1=0"));
            else
                cds->SetCommandText(Ugnnorma::gStSqlOrig);
            cds->Open();
            // The names are read again because the first list was made before the open, and
            // TextoAdmitido below checks each condition against them.
            cds->GetFieldNames(columnas);
        }
    TStringList entradas;
    ini.ReadSectionValues(QStringLiteral("SQL"), entradas);
    QString condiciones;
    for (int i = 0; i < entradas.Count(); ++i) {
        const QString nombre = entradas.Names(i);
        const QString valor = entradas.ValueFromIndex(i);
        // A value that still shows the date pattern, such as "yyyy/mm/dd", holds no date, so the
        // entry is passed over. This comes before the key is checked, so such an entry is not
        // rejected for its name either.
        if (valor == QLatin1String("yyyy/mm/dd") || valor.contains(QLatin1String("yyyy")) ||
            valor.contains(QLatin1String("/yy")) || valor.contains(QLatin1String("yy/")))
            continue;
        const QString entrada = nombre + QLatin1Char('=') + valor;
        const QRegularExpressionMatch m = clave.match(Trim(nombre));
        // A qualifier must be the alias of the main table. Without an alias aliasU is empty, so
        // every qualified name is refused.
        if (!m.hasMatch() || (m.capturedLength(1) > 0 && m.captured(1).toUpper() != aliasU))
            FiltroRechazar(pStArchivo, entrada);
        TField* campo = campoDe(Trim(nombre));
        if (!campo)
            FiltroRechazar(pStArchivo, entrada);
        if (TQbeTexto::TextoProhibido(valor))
            FiltroRechazar(pStArchivo, entrada);
        const QString citado = TQbeTexto::Citar(valor);
        const QString mayus = valor.toUpper();
        QString cond;
        // The order of these tests decides the form. SALDO with ">=100" becomes "SALDO>=100"
        // before its type matters; a date is then quoted unless it holds BETWEEN. A value
        // containing EXPR loses its first four characters and stands without the field name, so
        // "EXPRSALDO > 5" gives "SALDO > 5". A text with a percent sign, as "A%", becomes a like;
        // other texts are compared as quoted values, and what remains is written unquoted.
        if (valor.startsWith(QLatin1Char('<')) || valor.startsWith(QLatin1Char('>')))
            cond = nombre + valor;
        else if (FiltroEsFecha(campo) && mayus.contains(QLatin1String("BETWEEN")))
            cond = nombre + QLatin1Char(' ') + valor;
        else if (FiltroEsFecha(campo))
            cond = nombre + QLatin1Char('=') + citado;
        else if (mayus.contains(QLatin1String("EXPR")))
            cond = valor.mid(4);
        else if (mayus.contains(QLatin1String("BETWEEN")))
            cond = nombre + QLatin1Char(' ') + valor;
        else if (FiltroEsTexto8(campo) && valor.contains(QLatin1Char('%')))
            cond = nombre + QStringLiteral(" like ") + citado;
        else if (FiltroEsTexto8(campo))
            // Sin empresa: the field's name without the alias.
            cond = (aliasU.isEmpty() || m_sinEmpresa ? QString() : aliasU + QLatin1Char('.')) + campo->FieldName().toUpper() +
                   QLatin1Char('=') + citado;
        else
            cond = nombre + QLatin1Char('=') + valor;
        // What goes into the statement as written must read as a condition
        // over literals and the screen's columns; an OR of its own stays
        // inside parentheses so that it cannot loosen the company condition.
        if (!TQbeTexto::TextoAdmitido(cond, columnas))
            FiltroRechazar(pStArchivo, entrada);
        // AND binds tighter than OR, so "COD_EMPR = 1 AND A = 1 OR B = 2" would also return rows
        // of other companies. "A = 1 OR B = 2" therefore gets parentheses, while "(A = 1 OR B =
        // 2)" has its OR at a greater depth and stays as it is.
        for (const ClausulasSQL::TPalabraSQL& w : ClausulasSQL::Escanear(cond).Palabras)
            if (w.Upper == u"OR" && w.Depth == 0) {
                cond = QLatin1Char('(') + cond + QLatin1Char(')');
                break;
            }
        // Sin empresa: the first condition goes upper-cased, the others as
        // they are after " and ".
        if (m_sinEmpresa)
            condiciones += condiciones.isEmpty() ? cond.toUpper() : QStringLiteral(" and ") + cond;
        else
            condiciones += (condiciones.isEmpty() ? QString() : QStringLiteral(" AND ")) + cond;
    }
    // The saved order: column and direction split at the last " - ".
    TStringList orden;
    ini.ReadSectionValues(QStringLiteral("ORDER"), orden);
    QString order;
    for (int i = 0; i < orden.Count(); ++i) {
        const QString valor = orden.ValueFromIndex(i);
        // "NOMBRE - desc" splits into NOMBRE and DESC, the 3 being the length of the separator.
        // Without a separator the column is left empty, which the pattern does not match, so the
        // entry is rejected.
        const int corte = int(valor.lastIndexOf(QStringLiteral(" - ")));
        const QString columna = corte < 0 ? QString() : Trim(valor.left(corte));
        const QString direccion = corte < 0 ? QString() : Trim(valor.mid(corte + 3)).toUpper();
        if (!clave.match(columna).hasMatch() || !campoDe(columna) ||
            (direccion != QLatin1String("ASC") && direccion != QLatin1String("DESC")))
            FiltroRechazar(pStArchivo, orden.Strings(i));
        // The first column opens the clause and the others follow after commas, for example "ORDER
        // BY NOMBRE DESC,CODIGO ASC".
        order += (order.isEmpty() ? QStringLiteral("ORDER BY ") : QStringLiteral(",")) + columna + QLatin1Char(' ') +
                 direccion;
    }
    // The company goes in here as a literal number; SpFecFiltrClick passes a parameter name in the
    // same place.
    return SentenciaSobreBase(alias, tag, condiciones, order);
}

// Builds "C.COD_EMPR = 5" from alias C and value 5. A Tag of 0 on the application stands for all
// companies and gives no condition. The value is written as it comes, so it may be a number or a
// parameter name.
QString TfrmFormaMaestro::CondicionEmpresaFiltro(const QString& pStAlias, const QString& pStValor) const
{
    if (Application->Tag() == 0)
        return QString();
    return (pStAlias.isEmpty() ? QString() : pStAlias + QLatin1Char('.')) + QStringLiteral("COD_EMPR = ") + pStValor;
}

// Joins conditions and order to the base query without repeating the company condition. pStOrden
// is taken by value because the order of the base may fill it in.
QString TfrmFormaMaestro::SentenciaSobreBase(const QString& pStAlias, const QString& pStValorEmpresa,
                                             const QString& pStCondiciones, QString pStOrden) const
{
    // The head: the base up to its WHERE when that WHERE starts with the
    // company condition; up to the company condition when it stands later;
    // else the remembered base query with the company condition (none for
    // all companies) joined with AND.
    const QString tag = QString::number(Application->Tag());
    // Two forms of the same condition: company carries the number and is what gets searched for in
    // the base, emitida carries the caller's value and is what gets written.
    const QString company = CondicionEmpresaFiltro(pStAlias, tag);
    const QString emitida = CondicionEmpresaFiltro(pStAlias, pStValorEmpresa);
    const QString base = Ugnnorma::gStSqlOrig;
    const ClausulasSQL::TClausulasSQL cb = ClausulasSQL::UbicarClausulas(base);
    const QString resto = pStCondiciones.isEmpty() ? QString() : QStringLiteral(" AND ") + pStCondiciones;
    QString sentencia;
    if (cb.Where >= 0 && !company.isEmpty()) {
        // The 5 is the length of the word WHERE.
        QString tail = base.mid(cb.Where + 5);
        // Evens out the spacing before the comparison: with company 5, "COD_EMPR =5" becomes
        // "COD_EMPR = 5", the form that CondicionEmpresaFiltro builds.
        tail.replace(QStringLiteral("=") + tag, QStringLiteral("= ") + tag);
        const int posCompany = int(base.toUpper().indexOf(company.toUpper()));
        // Here the base is kept just up to its WHERE; what followed the company condition gives
        // way to the new conditions and order. In the other branch the conditions standing before
        // the company condition stay as well.
        if (Trim(tail).toUpper().startsWith(company.toUpper()))
            sentencia = base.left(cb.Where) + QStringLiteral(" WHERE ") + emitida + resto;
        else if (posCompany > cb.Where)
            // The company condition continues the base's own WHERE.
            sentencia = base.left(posCompany) + QStringLiteral("  ") + emitida + resto;
    }
    // Reached when the base has no WHERE, when all companies are wanted or when the company
    // condition was not found after the WHERE.
    if (sentencia.isEmpty()) {
        QString raiz = Trim(DBQbe1->SQLOrig());
        if (raiz.isEmpty())
            raiz = Trim(base);
        // Its own order goes after the conditions unless the filter gives one.
        const ClausulasSQL::TClausulasSQL cr = ClausulasSQL::UbicarClausulas(raiz);
        // The order is cut off because conditions cannot follow an ORDER BY. "SELECT * FROM T
        // ORDER BY A" with company 5 and "B=1" becomes "SELECT * FROM T WHERE COD_EMPR = 5 AND B=1
        // ORDER BY A".
        if (cr.Order >= 0) {
            if (pStOrden.isEmpty())
                pStOrden = Trim(raiz.mid(cr.Order));
            raiz = Trim(raiz.left(cr.Order));
        }
        // Collecting the parts in a list puts an AND only between parts that exist; with none, the
        // root query stays without a new condition.
        QStringList todas;
        if (!emitida.isEmpty())
            todas << emitida;
        if (!pStCondiciones.isEmpty())
            todas << pStCondiciones;
        const bool tieneWhere = ClausulasSQL::UbicarClausulas(raiz).Where >= 0;
        sentencia = raiz;
        if (!todas.isEmpty())
            sentencia += (tieneWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) +
                         todas.join(QStringLiteral(" AND "));
    }
    return sentencia + QLatin1Char(' ') + pStOrden;
}

// Applies the saved filter whose menu item was clicked, the caption being the file name without
// its extension.
void TfrmFormaMaestro::MyPopupHandler(TComponent* Sender)
{
    auto* item = qobject_cast<TMenuItem*>(Sender);
    TDataSet* ds = DatasetFrm();
    if (!item || !ds)
        return;
    QString caption = item->Caption();
    // The first accelerator mark is taken out so that the caption matches the file name again;
    // without a mark the length is 0 and nothing is removed.
    caption.remove(caption.indexOf(QLatin1Char('&')), caption.contains(QLatin1Char('&')) ? 1 : 0);
    const QString archivo = Ugnnorma::gStName + QStringLiteral("\\") + caption + QStringLiteral(".zqb");
    // The statement is built before the dataset is closed, so a rejected filter raises its error
    // before the Close below.
    const QString sentencia = SentenciaFiltroGuardado(archivo);
    ds->Close();
    if (auto* cds = qobject_cast<SClientDataSet*>(ds)) {
        cds->SetCommandText(QString());
        cds->SetCommandText(sentencia);
    }
    ds->Open();
    // The handler is called explicitly so that what hangs on it runs for the newly opened rows.
    if (ds->AfterScroll)
        ds->AfterScroll(ds);
    if (DBGFrm->Widget()->isVisible())
        DBGFrm->Widget()->setFocus();
}

// ---- audit-date filter ----

namespace {

// The package's pictures of the audit-date filter, drawn once.
QImage FechaFiltroDibujo(const QColor& color, const QString& letra)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(QColor(255, 0, 255));
    QPainter p(&img);
    p.setPen(color.darker(150));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letra);
    // Painting is ended by hand because the painter would otherwise be destroyed only after the
    // return value has been formed.
    p.end();
    return img;
}

// Has to run before the LoadBitmap calls that use these two names. A name already registered is
// left alone, so repeated calls do no harm and an earlier picture stays in use.
void FechaFiltroRegistrarBitmaps()
{
    if (!BitmapRegistered(QStringLiteral("EJECFILTRO")))
        RegisterBitmap(QStringLiteral("EJECFILTRO"),
                       [] { return FechaFiltroDibujo(QColor(40, 130, 60), QStringLiteral("F")); });
    if (!BitmapRegistered(QStringLiteral("FECHA1")))
        RegisterBitmap(QStringLiteral("FECHA1"),
                       [] { return FechaFiltroDibujo(QColor(180, 60, 60), QStringLiteral("D")); });
}

// Hands the mouse entering and leaving the apply button to the form's hint
// handlers.
class TFechaFiltroHints : public QObject {
public:
    // The control is the parent of this object, so Qt deletes it together with the button and the
    // creator keeps no pointer. A control without a widget gets no filter and hence no hints.
    TFechaFiltroHints(TfrmFormaMaestro* forma, TControl* control) : QObject(control), m_forma(forma), m_control(control)
    {
        if (control->Widget())
            control->Widget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Enter)
            SafeCall([this] { m_forma->ObjectMouseEnter(m_control); }, m_forma);
        else if (event->type() == QEvent::Leave)
            SafeCall([this] { m_forma->ObjectMouseLeave(m_control); }, m_forma);
        // False lets the event travel on to the button, which still needs it for its own handling.
        return false;
    }

private:
    TfrmFormaMaestro* m_forma;
    TControl* m_control;
};

// Returns the component of that name if the form has one, otherwise creates it with the form as
// owner, so that the next call finds it. nuevo tells the caller whether the first-time setup is
// still to be done.
template <class T>
T* FechaFiltroControl(TfrmFormaMaestro* forma, const char* nombre, bool& nuevo)
{
    if (auto* c = qobject_cast<T*>(forma->FindComponent(QString::fromLatin1(nombre)))) {
        nuevo = false;
        return c;
    }
    nuevo = true;
    auto* c = new T(forma);
    c->SetName(QString::fromLatin1(nombre));
    return c;
}

}  // namespace

// Creates the controls of the audit-date filter on first use. Position and handlers are set just
// for new controls, while the member pointers are assigned on each call, so it can run again
// without duplicating anything.
void TfrmFormaMaestro::AdicionarFiltros()
{
    FechaFiltroRegistrarBitmaps();
    bool nuevo = false;
    ImageList1 = FechaFiltroControl<TImageList>(this, "ImageList1", nuevo);
    if (nuevo) {
        ImageList1->SetHeight(16);
        ImageList1->Add(LoadBitmap(QStringLiteral("EJECFILTRO")));
    }
    ToolBar1->SetFlat(true);
    ToolBar1->SetShowHint(false);
    ToolBar1->SetImages(ImageList1);
    SpFecFiltr = FechaFiltroControl<TBitBtn>(this, "SpFecFiltr", nuevo);
    if (nuevo) {
        SpFecFiltr->SetParent(PnlFecFilt);
        SpFecFiltr->SetBounds(182, 2, 23, 22);
        SpFecFiltr->SetCaption(QString());
        new TFechaFiltroHints(this, SpFecFiltr);
    }
    // Each pair ties a member pointer to its component name, so one loop serves both edits. They
    // are 87 wide at a step of 90, which puts them at 2 and 92 and leaves the button its place at
    // 182.
    const std::pair<TEdit**, const char*> edits[] = {{&EdtFecIfil, "EdtFecIfil"}, {&EdtFecFfil, "EdtFecFfil"}};
    int left = 2;
    for (const auto& [campo, nombre] : edits) {
        TEdit* e = FechaFiltroControl<TEdit>(this, nombre, nuevo);
        if (nuevo) {
            e->SetParent(PnlFecFilt);
            e->SetBounds(left, 2, 87, 22);
            e->SetMaxLength(10);
            e->OnKeyPress = [this](TComponent* s, QChar& k) { EdtFecFiltKeyPress(s, k); };
            e->OnExit = [this](TComponent* s) { EdtFecFiltExit(s); };
        }
        *campo = e;
        left += 90;
    }
}

// Shows the date panel, with its controls created at the first click. Both edits start at today's
// date, so applying at once asks for the records of today.
void TfrmFormaMaestro::SpFiltroFechaClick(TComponent*)
{
    ValidarDtsState(DatasetFrm());
    if (!SpFecFiltr)
        AdicionarFiltros();
    const QString hoy = DateToStr(Date());
    for (TEdit* e : {EdtFecIfil, EdtFecFfil}) {
        e->SetParent(PnlFecFilt);
        e->SetEnabled(true);
        e->SetText(hoy);
    }
    SpFecFiltr->SetParent(PnlFecFilt);
    SpFecFiltr->SetEnabled(true);
    TBitmap glifo;
    glifo.SetImage(LoadBitmap(QStringLiteral("FECHA1")));
    SpFecFiltr->Glyph()->Assign(glifo);
    SpFecFiltr->OnClick = [this](TComponent* s) { SpFecFiltrClick(s); };
    // The panel moves onto Panel2 while it is in use; SpFecFiltrClick hides it and returns it to
    // PnlMenu.
    PnlFecFilt->SetParent(Panel2);
    PnlFecFilt->SetTop(0);
    PnlFecFilt->SetLeft(456);
    PnlFecFilt->SetVisible(true);
}

// Lets through digits, the date separator and the control codes 7, 8, 9 and 13; any other key is
// replaced by the null character. Whether the text is a date is checked when the edit is left.
void TfrmFormaMaestro::EdtFecFiltKeyPress(TComponent*, QChar& Key)
{
    const ushort codigo = Key.unicode();
    if (codigo == 7 || codigo == 8 || codigo == 9 || codigo == 13 || (Key >= QLatin1Char('0') && Key <= QLatin1Char('9')) ||
        Key == FormatSettings.DateSeparator)
        return;
    Key = QChar();
}

void TfrmFormaMaestro::EdtFecFiltExit(TComponent* Sender)
{
    auto* edit = qobject_cast<TEdit*>(Sender);
    if (!edit)
        return;
    TDateTime fecha = 0;
    if (!TryStrToDate(edit->Text(), fecha)) {
        // The focus goes back to the edit before the exception, because nothing after the throw
        // would run.
        if (edit->Widget())
            edit->Widget()->setFocus();
        throw Exception(QStringLiteral("Formato de Fecha no Válido"));
    }
}

// Limits the dataset to records whose ACT_HORA falls within the two dates, both included, and
// sorts them by it. Dates and company travel as parameters, so their values must be set between
// the new command text and the open.
void TfrmFormaMaestro::SpFecFiltrClick(TComponent*)
{
    TDataSet* ds = DatasetFrm();
    if (!ds || !EdtFecIfil || !EdtFecFfil)
        return;
    const QString alias = GetTableAlias();
    TDateTime desde = 0;
    TDateTime hasta = 0;
    if (!TryStrToDate(EdtFecIfil->Text(), desde)) {
        if (EdtFecIfil->Widget())
            EdtFecIfil->Widget()->setFocus();
        throw Exception(QStringLiteral("Formato de Fecha no válido"));
    }
    if (!TryStrToDate(EdtFecFfil->Text(), hasta)) {
        if (PnlFecFilt->Widget())
            PnlFecFilt->Widget()->setFocus();
        throw Exception(QStringLiteral("Formato de Fecha no válido"));
    }
    // Compared before the end is moved on by a day, so two equal dates are a valid range of one
    // day.
    if (desde > hasta)
        throw Exception(
            QStringLiteral("Fechas de Auditoria inconsistentes: La fecha inicial no puede ser mayor a la final"));
    // TDateTime counts in days, so this is midnight after the last day. With the strict < below, a
    // range from the 5th to the 5th covers the whole 5th, whatever the time of day.
    hasta = hasta + 1;
    const QString prefijo = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    const QString rango = prefijo + QStringLiteral("ACT_HORA >= :PDT_ACT_HORA_INIC AND ") + prefijo +
                          QStringLiteral("ACT_HORA < :PDT_ACT_HORA_FINA");
    const QString sentencia = SentenciaSobreBase(alias, QStringLiteral(":P_COD_EMPR"), rango,
                                                 QStringLiteral("ORDER BY ") + prefijo + QStringLiteral("ACT_HORA"));
    auto* cds = qobject_cast<SClientDataSet*>(ds);
    if (!cds)
        return;
    // The base's own parameters keep their values across the new text.
    std::optional<TZDiccParams> dicc;
    // The values have to be read before the command text changes. dicc stays empty when the base
    // has no WHERE or the dataset has no parameters, and the restoring loop is then skipped.
    if (ClausulasSQL::UbicarClausulas(Ugnnorma::gStSqlOrig).Where >= 0 && cds->Params().Count() > 0)
        ObtenerDiccParams(cds, dicc);
    cds->Close();
    cds->SetCommandText(QString());
    cds->SetCommandText(sentencia);
    if (dicc)
        for (int i = 0; i < cds->Params().Count(); ++i) {
            TParam* p = cds->Params().Items(i);
            // Matched by name, since the new text may have other parameters or another order; one
            // without a saved value is left as it is.
            const auto it = dicc->constFind(p->Name());
            if (it != dicc->constEnd())
                p->SetValue(VarAsType(it->VAL_PARA, TVarType(it->TIP_DATO)));
        }
    // Set after the saved values on purpose: at a second use of the filter, the old dates could be
    // among them and would otherwise win.
    if (TParam* p = cds->Params().FindParam(QStringLiteral("PDT_ACT_HORA_INIC")))
        p->SetAsDateTime(desde);
    if (TParam* p = cds->Params().FindParam(QStringLiteral("PDT_ACT_HORA_FINA")))
        p->SetAsDateTime(hasta);
    // The parameter is missing when the application's Tag is 0, as no company condition was
    // written then, hence the null check.
    if (TParam* p = cds->Params().FindParam(QStringLiteral("P_COD_EMPR")))
        p->SetAsSmallInt(qint16(Application->Tag()));
    cds->Open();
    if (cds->AfterScroll)
        cds->AfterScroll(cds);
    PnlFecFilt->SetParent(PnlMenu);
    PnlFecFilt->SetVisible(false);
}

// ---- the grid's keys and the data source ----

void TfrmFormaMaestro::DBGFrmKeyDown(TComponent*, TWordKey& Key, TShiftState)
{
    // When gpStPerIns is "N", keeps Down (40), and Tab (9) in the last column, from leaving the
    // last row. The key is set to 0 there, so the grid has nothing left to act on.
    TDataSet* ds = DatasetFrm();
    if (!ds || Ugnnorma::gpStPerIns != QLatin1String("N"))
        return;
    const bool abajo = Key == 40;
    const bool tab = Key == 9 && DBGFrm->SelectedIndex() == DBGFrm->Columns()->Count() - 1;
    if (!abajo && !tab)
        return;
    // The probe below moves the cursor, and with the controls disabled this does not show on the
    // screen.
    ds->DisableControls();
    try {
        // Eof turns true when Next finds no further row. On row 3 of 3 the key is dropped; on row
        // 2 Next reaches row 3, Prior goes back to 2 and the grid then makes the move itself.
        ds->Next();
        if (ds->Eof())
            Key = 0;
        else
            ds->Prior();
    } catch (...) {
        // DisableControls has to be matched on the error path too, or the controls would stay
        // frozen.
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

void TfrmFormaMaestro::DBGFrmKeyPress(TComponent*, QChar& Key)
{
    TField* f = DBGFrm->SelectedField();
    // Fields with Tag 1 are typed in capitals. Only a to z are converted, so accented letters and
    // ñ stay as typed.
    if (f && f->Tag() == 1 && Key >= QLatin1Char('a') && Key <= QLatin1Char('z'))
        Key = Key.toUpper();
}

void TfrmFormaMaestro::dtsFrmDataChange(TComponent*, TField*)
{
    // AutoEdit is turned on again first, so that it recovers once the dataset has rows. On an
    // open, empty dataset it is turned off along with the edit button, as there is no record to
    // edit; the button is not enabled again here.
    dtsFrm->SetAutoEdit(true);
    TDataSet* ds = dtsFrm->DataSet();
    if (ds && ds->Active() && ds->RecordCount() == 0) {
        ZNvgdrFrm->Buttons(nbEdit)->SetEnabled(false);
        dtsFrm->SetAutoEdit(false);
    }
}

// ---- copy and paste ----

void TfrmFormaMaestro::SpeedButton2Click(TComponent*)
{
    TDataSet* ds = DatasetFrm();
    if (!ds)
        return;
    ValidarDtsState(ds);
    gBoCopyPaste = true;
    QVariantList copia;
    // The values are stored by field position without names, so a paste puts them right only where
    // the fields stand in the same order.
    for (int i = 0; i < ds->FieldCount(); ++i)
        copia << ds->Fields()[i]->Value();
    Ugnnorma::ArrCopia = copia;
}

// Inserts a record and fills it from the values that SpeedButton2Click stored. An edit or insert
// still pending is cancelled first and its changes are lost.
void TfrmFormaMaestro::SpeedButton4Click(TComponent*)
{
    TDataSet* ds = DatasetFrm();
    if (!ds)
        return;
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Cancel();
    ds->Insert();
    const QVariantList copia = Ugnnorma::ArrCopia.toList();
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields()[i];
        const QString nombre = f->FieldName().toUpper();
        // A field that cannot take its value stays empty.
        try {
            // The audit fields are not copied: the new record gets the current user, the time of
            // the server and the state "A". These tests come first, so a copied value cannot take
            // their place.
            if (nombre == QLatin1String("ACT_USUA"))
                f->SetAsString(Ugnnorma::gStCodiUsua);
            else if (nombre == QLatin1String("ACT_HORA"))
                f->SetAsDateTime(VarToDateTime(DCOMCnction->AppServer()->Call(QStringLiteral("BuscarFechaServidor"))));
            else if (nombre == QLatin1String("ACT_ESTA"))
                f->SetAsString(QStringLiteral("A"));
            else if (i < copia.size())
                f->SetValue(copia[i]);
        } catch (const Exception&) {
            // Sin empresa: the paste stops at the field and the error shows.
            if (m_sinEmpresa)
                throw;
        }
    }
}

// Connects the form's controls to their handlers. The controls are used without a null check, so
// they must exist before this is called. The filter menu's items and the date edits are not among
// them, as they are created later and connected then.
void TfrmFormaMaestro::ConectarFiltrosYGrupo()
{
    SpeedButton2->OnClick = [this](TComponent* s) { SpeedButton2Click(s); };
    SpeedButton4->OnClick = [this](TComponent* s) { SpeedButton4Click(s); };
    Copiar1->OnClick = [this](TComponent* s) { spCopiarClick(s); };
    Pegar1->OnClick = [this](TComponent* s) { SpbPegarClick(s); };
    DBGFrm->OnKeyDown = [this](TComponent* s, TWordKey& k, TShiftState sh) { DBGFrmKeyDown(s, k, sh); };
    DBGFrm->OnKeyPress = [this](TComponent* s, QChar& k) { DBGFrmKeyPress(s, k); };
    dtsFrm->OnDataChange = [this](TComponent* s, TField* f) { dtsFrmDataChange(s, f); };
    TBtnFiltro->OnClick = [this](TComponent* s) { TBtnFiltroClick(s); };
    PpFiltro->OnPopup = [this](TComponent* s) { PpFiltroPopup(s); };
    LogRegistro1->OnClick = [this](TComponent* s) { LogRegistro1Click(s); };
    LogGeneral1->OnClick = [this](TComponent* s) { LogGeneral1Click(s); };
    LogRegistro2->OnClick = [this](TComponent* s) { LogRegistro2Click(s); };
    LogGeneral2->OnClick = [this](TComponent* s) { LogGeneral2Click(s); };
    Texto1->OnClick = [this](TComponent* s) { Texto1Click(s); };
    MnuIExportXML->OnClick = [this](TComponent* s) { MnuIExportXMLClick(s); };
    SpFiltroFecha->OnClick = [this](TComponent* s) { SpFiltroFechaClick(s); };
    SpeedButton1->OnClick = [this](TComponent* s) { SpeedButton1Click(s); };
    DBGFrm->OnDblClick = [this](TComponent* s) { DBGFrmDblClick(s); };
    Tabla1->OnClick = [this](TComponent* s) { Tabla1Click(s); };
    Cortar1->OnClick = [this](TComponent* s) { SpbCortarClick(s); };
    QBE1->OnClick = [this](TComponent* s) { QBE1Click(s); };
    DBQbe1->OnClick = [this](TComponent* s) { DBQbe1Click(s); };
    NotasOstrak->OnClick = [this](TComponent* s) { NotasOstrakClick(s); };
}
