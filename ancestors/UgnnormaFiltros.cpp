// TfrmFormaMaestro: the start on the host's hyperlink conditions and the
// clause positions of the master query (its main table's alias, one table
// or several), read with the shared clause scanner.
#include <QString>

#include <QRegularExpression>
#include <QWidget>

#include "ancestors/UHiperCondiciones.h"
#include "ancestors/Ugnnorma.h"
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
    if (auto* cds = qobject_cast<SClientDataSet*>(ds))
        return cds->CommandText();
    return QString();
}

}  // namespace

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
        if (ClausulasSQL::PrimeraPalabra(item) != principal)
            continue;
        const QString alias = ClausulasSQL::PrimeraPalabra(ClausulasSQL::AliasDe(item));
        if (alias.isEmpty() || kFiltrosNoAlias.contains(alias))
            return QString();
        return alias;
    }
    return QString();
}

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
    for (const ClausulasSQL::TPalabraSQL& w : e.Palabras)
        if (w.Upper == u"JOIN")
            return false;
    return true;
}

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
    pStValo = c.EsTexto ? c.Valor : Trim(c.Valor);
    if (piezas.isEmpty()) {
        pBoCade = false;
        pCadena.clear();
    } else {
        pCadena = QStringLiteral("AND ") + piezas.join(QStringLiteral(" AND "));
    }
}

void TfrmFormaMaestro::SetupQBEHipervinculo()
{
    TDataSet* ds = DatasetQbe();
    auto* cds = qobject_cast<SClientDataSet*>(ds);
    if (!ds)
        return;
    ds->Close();
    const QString alias = GetTableAlias();
    const QString prefijo = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    const QString base = FiltrosComandoMaestro(ds);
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
        cds->SetCommandText(comando + QStringLiteral(" AND 1=0"));
        try {
            cds->Open();
            condiciones = UHiperCondiciones::ValidarCondiciones(Ugnnorma::gStParHpv, ds);
        } catch (...) {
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
    if (cds)
        cds->SetCommandText(comando + QLatin1Char(' ') + UHiperCondiciones::ReemitirCondiciones(condiciones, prefijo));
    ds->Open();
    // Sin empresa: no record is appended when nothing matches.
    if (!ds->IsEmpty() || m_sinEmpresa)
        return;
    // No row matches: a new record filled from the conditions, one per call.
    ds->Append();
    QString cadena = QStringLiteral("AND ") + Ugnnorma::gStParHpv.trimmed();
    bool sigue = true;
    while (sigue) {
        QString campo, valor;
        HallarVariyValor(cadena, sigue, campo, valor);
        TField* f = ds->FieldByName(campo);
        if (f->DataType() == ftString)
            f->SetAsString(valor);
        else
            f->SetAsFloat(StrToFloat(valor));
    }
}

// ---- saved filters ----

namespace {

[[noreturn]] void FiltroRechazar(const QString& archivo, const QString& entrada)
{
    throw Exception(QStringLiteral("El filtro guardado ") + ExtractFileName(archivo) +
                    QStringLiteral(" tiene una entrada no válida y no se aplicó: ") + entrada);
}

bool FiltroEsTexto8(TField* f)
{
    return f->DataType() == ftString;
}

bool FiltroEsFecha(TField* f)
{
    return f->DataType() == ftDateTime || f->DataType() == ftDate;
}

}  // namespace

void TfrmFormaMaestro::TBtnFiltroClick(TComponent*)
{
    ValidarDtsState(DatasetFrm());
    Ugnnorma::gStName = QStringLiteral("c:\\Ostrak\\Consultas\\") + QStringLiteral("T") + Name();
    PpFiltro->Items()->Clear();
    TSearchRec sr;
    if (FindFirst(Ugnnorma::gStName + QStringLiteral("\\*.zqb"), faAnyFile, sr) == 0) {
        do {
            if (!MatchesMask(sr.Name, QStringLiteral("*.zqb")))
                continue;
            auto* item = new TMenuItem(PpFiltro);
            item->SetCaption(sr.Name.left(sr.Name.size() - 4));
            PpFiltro->Items()->Add(item);
        } while (FindNext(sr) == 0);
        FindClose(sr);
    }
}

void TfrmFormaMaestro::PpFiltroPopup(TComponent*)
{
    for (int i = 0; i < PpFiltro->Items()->Count(); ++i)
        PpFiltro->Items()->Items(i)->OnClick = [this](TComponent* Sender) { MyPopupHandler(Sender); };
}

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
            cds->GetFieldNames(columnas);
        }
    TStringList entradas;
    ini.ReadSectionValues(QStringLiteral("SQL"), entradas);
    QString condiciones;
    for (int i = 0; i < entradas.Count(); ++i) {
        const QString nombre = entradas.Names(i);
        const QString valor = entradas.ValueFromIndex(i);
        if (valor == QLatin1String("yyyy/mm/dd") || valor.contains(QLatin1String("yyyy")) ||
            valor.contains(QLatin1String("/yy")) || valor.contains(QLatin1String("yy/")))
            continue;
        const QString entrada = nombre + QLatin1Char('=') + valor;
        const QRegularExpressionMatch m = clave.match(Trim(nombre));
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
        const int corte = int(valor.lastIndexOf(QStringLiteral(" - ")));
        const QString columna = corte < 0 ? QString() : Trim(valor.left(corte));
        const QString direccion = corte < 0 ? QString() : Trim(valor.mid(corte + 3)).toUpper();
        if (!clave.match(columna).hasMatch() || !campoDe(columna) ||
            (direccion != QLatin1String("ASC") && direccion != QLatin1String("DESC")))
            FiltroRechazar(pStArchivo, orden.Strings(i));
        order += (order.isEmpty() ? QStringLiteral("ORDER BY ") : QStringLiteral(",")) + columna + QLatin1Char(' ') +
                 direccion;
    }
    // The head: the base up to its WHERE when that WHERE starts with the
    // company condition; up to the company condition when it stands later;
    // else the remembered base query with the company condition (none for
    // all companies) joined with AND.
    const QString company =
        (aliasU.isEmpty() ? QString() : alias + QLatin1Char('.')) + QStringLiteral("COD_EMPR = ") + tag;
    const QString base = Ugnnorma::gStSqlOrig;
    // Sin empresa: the designed text is the head; with a WHERE of its own
    // the conditions continue it with AND; its own order goes last unless
    // the file gives one.
    if (m_sinEmpresa) {
        QString raiz = Trim(base);
        const ClausulasSQL::TClausulasSQL cr = ClausulasSQL::UbicarClausulas(raiz);
        if (cr.Order >= 0) {
            if (order.isEmpty())
                order = Trim(raiz.mid(cr.Order));
            raiz = Trim(raiz.left(cr.Order));
        }
        QString sentencia = raiz;
        if (!condiciones.isEmpty())
            sentencia += (ClausulasSQL::UbicarClausulas(raiz).Where >= 0 ? QStringLiteral(" AND ")
                                                                         : QStringLiteral(" WHERE ")) +
                         condiciones;
        return sentencia + QLatin1Char(' ') + order;
    }
    const ClausulasSQL::TClausulasSQL cb = ClausulasSQL::UbicarClausulas(base);
    const QString resto = condiciones.isEmpty() ? QString() : QStringLiteral(" AND ") + condiciones;
    QString sentencia;
    if (cb.Where >= 0 && tag != QLatin1String("0")) {
        QString tail = base.mid(cb.Where + 5);
        tail.replace(QStringLiteral("=") + tag, QStringLiteral("= ") + tag);
        const int posCompany = int(base.toUpper().indexOf(company.toUpper()));
        if (Trim(tail).toUpper().startsWith(company.toUpper()))
            sentencia = base.left(cb.Where) + QStringLiteral(" WHERE ") + company + resto;
        else if (posCompany > cb.Where)
            // The company condition continues the base's own WHERE.
            sentencia = base.left(posCompany) + QStringLiteral("  ") + company + resto;
    }
    if (sentencia.isEmpty()) {
        QString raiz = Trim(DBQbe1->SQLOrig());
        if (raiz.isEmpty())
            raiz = Trim(base);
        // Its own order goes after the conditions unless the file gives one.
        const ClausulasSQL::TClausulasSQL cr = ClausulasSQL::UbicarClausulas(raiz);
        if (cr.Order >= 0) {
            if (order.isEmpty())
                order = Trim(raiz.mid(cr.Order));
            raiz = Trim(raiz.left(cr.Order));
        }
        QStringList todas;
        if (tag != QLatin1String("0"))
            todas << company;
        if (!condiciones.isEmpty())
            todas << condiciones;
        const bool tieneWhere = ClausulasSQL::UbicarClausulas(raiz).Where >= 0;
        sentencia = raiz;
        if (!todas.isEmpty())
            sentencia += (tieneWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) +
                         todas.join(QStringLiteral(" AND "));
    }
    return sentencia + QLatin1Char(' ') + order;
}

void TfrmFormaMaestro::MyPopupHandler(TComponent* Sender)
{
    auto* item = qobject_cast<TMenuItem*>(Sender);
    TDataSet* ds = DatasetFrm();
    if (!item || !ds)
        return;
    QString caption = item->Caption();
    caption.remove(caption.indexOf(QLatin1Char('&')), caption.contains(QLatin1Char('&')) ? 1 : 0);
    const QString archivo = Ugnnorma::gStName + QStringLiteral("\\") + caption + QStringLiteral(".zqb");
    const QString sentencia = SentenciaFiltroGuardado(archivo);
    ds->Close();
    if (auto* cds = qobject_cast<SClientDataSet*>(ds)) {
        cds->SetCommandText(QString());
        cds->SetCommandText(sentencia);
    }
    ds->Open();
    if (ds->AfterScroll)
        ds->AfterScroll(ds);
    if (DBGFrm->Widget()->isVisible())
        DBGFrm->Widget()->setFocus();
}

// ---- the grid's keys and the data source ----

void TfrmFormaMaestro::DBGFrmKeyDown(TComponent*, TWordKey& Key, TShiftState)
{
    TDataSet* ds = DatasetFrm();
    if (!ds || Ugnnorma::gpStPerIns != QLatin1String("N"))
        return;
    const bool abajo = Key == 40;
    const bool tab = Key == 9 && DBGFrm->SelectedIndex() == DBGFrm->Columns()->Count() - 1;
    if (!abajo && !tab)
        return;
    ds->DisableControls();
    try {
        ds->Next();
        if (ds->Eof())
            Key = 0;
        else
            ds->Prior();
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

void TfrmFormaMaestro::DBGFrmKeyPress(TComponent*, QChar& Key)
{
    TField* f = DBGFrm->SelectedField();
    if (f && f->Tag() == 1 && Key >= QLatin1Char('a') && Key <= QLatin1Char('z'))
        Key = Key.toUpper();
}

void TfrmFormaMaestro::dtsFrmDataChange(TComponent*, TField*)
{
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
    for (int i = 0; i < ds->FieldCount(); ++i)
        copia << ds->Fields()[i]->Value();
    Ugnnorma::ArrCopia = copia;
}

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
}
