// TfrmFormaMaestro: group delete and update of the selection (record by
// record, or one statement on the server with its general-log row), the
// text and XML exports and the column sum. Clause positions come from the
// shared clause scanner (data/UClausulasSQL.h).
#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <malloc.h>

#include <memory>
#include <optional>

#include "ancestors/Ugnnorma.h"
#include "content/ZNotas.h"
#include "controls/UOstrakDBgrid.h"
#include "data/UClausulasSQL.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/ZDBQBE.h"
#include "formsvc/UGnUpdate.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysExceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/core/WinPaths.h"
#include "platform/core/Classes.h"
#include "platform/db/DB.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Screen.h"

namespace {

// Line break used inside the statements built here; the text export writes its own CR LF bytes.
const QString kGrupoCrLf = QStringLiteral("\r\n");

// The values EjecutarSQL binds, in the order the statement names its
// parameters: named values first, then the master dataset's parameters
// converted to the type they are sent as.
QVariantList GrupoValoresEnOrden(const QString& sentencia, const QHash<QString, QVariant>& propios,
                                 const std::optional<TZDiccParams>& dicc)
{
    QVariantList valores;
    // The order comes from the statement's text, not from the dictionary: a statement whose names
    // come back as B, A gives the list [value of B, value of A], whatever order the master dataset
    // keeps them in.
    for (const QString& nombre : TFrmGnUpdate::ParametrosEnOrden(sentencia)) {
        // The keys of propios must be in upper case, as LogGeneral2Click writes them, because this
        // lookup is exact. A name found there wins over a dictionary entry of the same name.
        const QString clave = nombre.toUpper();
        if (propios.contains(clave)) {
            valores << propios.value(clave);
            continue;
        }
        bool hallado = false;
        // An absent dictionary is skipped. Its keys keep their own case, hence the walk with a
        // case-insensitive comparison instead of a direct lookup.
        if (dicc)
            for (auto it = dicc->cbegin(); it != dicc->cend(); ++it)
                if (it.key().compare(nombre, Qt::CaseInsensitive) == 0) {
                    valores << VarAsType(it->VAL_PARA, TVarType(it->TIP_DATO));
                    hallado = true;
                    break;
                }
        // A name found in neither place still takes its slot, with an invalid QVariant. Leaving it
        // out would move each later value onto the parameter before it.
        if (!hallado)
            valores << QVariant();
    }
    return valores;
}

// Runs a statement with EjecutarSQL on a server: the server's message when
// it answers 1, else an empty text.
QString GrupoEjecutarSQL(TCustomRemoteServer* servidor, const QVariantList& arreglo, bool& fallo)
{
    // The third element comes back as the server's message, so args has to be a variable that
    // outlives the call and is read again below.
    QVariantList args{QVariant(arreglo), QVariant(QVariantList()), QString()};
    const QVariant rc = servidor->AppServer()->Call(QStringLiteral("EjecutarSQL"), args);
    // Only the answer 1 sets fallo. What the call itself raises passes straight through, so a
    // caller that must undo something has to handle both an exception and fallo.
    fallo = VarToInt(rc) == 1;
    return VarToStr(args[2]);
}

}  // namespace

// ---- the delete statement ----

void TfrmFormaMaestro::GenerarSqlBorrado(TStringList* pStSql)
{
    // The cast gives null for a missing dataset as well as for one of another class; pStSql then
    // stays as it was.
    auto* cds = qobject_cast<SClientDataSet*>(DatasetFrm());
    if (!cds)
        return;
    // In upper case because it is compared with table names cut from the upper-cased command text.
    const QString principal = Trim(cds->SMainTable()).toUpper();
    // Sin empresa: no main-table check; one table only.
    if (principal.isEmpty() && !m_sinEmpresa)
        throw Exception(QStringLiteral("No se ha asignado la tabla principal en la consulta del programa."));
    // The word comparisons below are in upper case, while values must keep theirs: "select * from
    // cli where nom = 'Ana'" becomes "SELECT * FROM CLI WHERE NOM = 'Ana'".
    const QString texto = ClausulasSQL::MayusculasFueraDeLiterales(cds->CommandText());
    const ClausulasSQL::TPartesSQL partes = ClausulasSQL::Partes(texto);
    // A join shows in one of two ways: several items in the table list ("FACT F, CLIE C"), or the
    // word JOIN inside its text ("FACT F INNER JOIN CLIE C"). Both have to be tested.
    bool une = partes.Items.size() > 1;
    for (const ClausulasSQL::TPalabraSQL& w : ClausulasSQL::Escanear(partes.Tablas).Palabras)
        une = une || w.Upper == u"JOIN";
    // Sin empresa: one table only.
    if (une && m_sinEmpresa)
        throw Exception(QStringLiteral("La consulta principal debe ser de una única tabla."));
    // The form without company only reaches the first branch, since a join has already raised for
    // it.
    if (!une)
        GenerarSqlBorradoTabla(partes, pStSql);
    else
        GenerarSqlBorradoUnion(cds, principal, partes, pStSql);
}

// Adds two lines to pStSql. For "FROM CLIE C WHERE C.COD = 5" they are "DELETE" and "CLIE WHERE
// COD = 5", or "FROM CLIE WHERE COD = 5" when gStDriver is "PG".
void TfrmFormaMaestro::GenerarSqlBorradoTabla(const ClausulasSQL::TPartesSQL& partes, TStringList* pStSql)
{
    // The condition brings its own WHERE word, so none is added below. When it is empty the
    // statement has no condition and covers the whole table.
    QString where = partes.Condicion;
    {
        // One table: DELETE <table> <condition>, the alias taken off its
        // qualifiers (not inside a sub-select, which may name it).
        const QString item = partes.Items.value(0);
        const QString tabla = ClausulasSQL::PrimeraPalabra(item);
        const QString alias = ClausulasSQL::AliasDe(item);
        bool subSelect = false;
        for (const ClausulasSQL::TPalabraSQL& w : ClausulasSQL::Escanear(where).Palabras)
            subSelect = subSelect || w.Upper == u"SELECT";
        if (!alias.isEmpty() && !subSelect)
            where = ClausulasSQL::QuitarAlias(where, alias);
        // PostgreSQL wants FROM after DELETE; the other engines take the
        // statement as it always was.
        pStSql->Add(QStringLiteral("DELETE"));
        pStSql->Add((Ugnnorma::gStDriver == QLatin1String("PG") ? QStringLiteral("FROM ") : QString()) + tabla +
                    QLatin1Char(' ') + where);
    }
}

void TfrmFormaMaestro::GenerarSqlBorradoUnion(TClientDataSet* cds, const QString& principal,
                                              const ClausulasSQL::TPartesSQL& partes, TStringList* pStSql)
{
    // A join: the rows of the main table that the selection holds, tied by
    // its key fields.
    QString where = partes.Condicion;
    QString alias;
    // Finds the alias the selection uses for the main table, since the ties to MNTB must name that
    // occurrence. principal has to be in upper case to match.
    for (const QString& item : partes.Items)
        if (ClausulasSQL::PrimeraPalabra(item) == principal) {
            alias = ClausulasSQL::PrimeraPalabra(ClausulasSQL::AliasDe(item));
            break;
        }
    // In "FACT INNER JOIN CLIE C" the word after the table is a join word and no alias, so the
    // table's own name qualifies the key fields. The same holds when no item starts with the main
    // table.
    if (alias.isEmpty() || alias == u"INNER" || alias == u"LEFT" || alias == u"JOIN" || alias == u"RIGHT")
        alias = principal;
    QStringList llaves;
    QString ligas;
    for (int i = 0; i < cds->FieldCount(); ++i) {
        TField* f = cds->Fields()[i];
        // Only fields flagged as key tie a record of the selection to its row; other fields could
        // match several rows.
        if (!f->ProviderFlags().Contains(pfInKey))
            continue;
        const QString campo = f->FieldName().toUpper();
        // The list fills the inner SELECT and also tells below whether there was a key field at
        // all.
        llaves << alias + QLatin1Char('.') + campo;
        const QString liga = QStringLiteral("MNTB.") + campo + QStringLiteral(" = ") + alias + QLatin1Char('.') + campo;
        // Only the first tie of a query without a condition opens with WHERE. Keys A and B give
        // "WHERE MNTB.A = F.A" and "AND MNTB.B = F.B"; when a condition exists, both start with
        // AND and continue it.
        if (where.isEmpty() && ligas.isEmpty())
            ligas = QStringLiteral("WHERE ") + liga;
        else
            ligas += QStringLiteral("\r\rAND ") + liga;
    }
    // Without a tie the EXISTS would not depend on the MNTB row: one record in the selection would
    // make it true for the entire main table.
    if (llaves.isEmpty())
        throw Exception(QStringLiteral("No se puede borrar en grupo: la consulta une varias tablas y no tiene "
                                       "campos llave que liguen cada registro de %1 con ella.")
                            .arg(principal));
    where += ligas;
    // SQL Server wants the alias of the target named between DELETE and FROM when the table
    // carries one.
    pStSql->Add(Ugnnorma::gStDriver == QLatin1String("MSSQL") ? QStringLiteral("DELETE MNTB") : QStringLiteral("DELETE"));
    pStSql->Add(QStringLiteral("FROM ") + principal + QStringLiteral(" MNTB") + kGrupoCrLf +
                QStringLiteral("WHERE EXISTS(SELECT ") + llaves.join(QLatin1Char(',')) + kGrupoCrLf +
                QStringLiteral("             FROM ") + partes.Tablas + kGrupoCrLf + QStringLiteral("            ") +
                QLatin1Char(' ') + where + QLatin1Char(')'));
}

// ---- the general log ----

qint64 TfrmFormaMaestro::GenerarLog(const QString& pStSentencia, const QString& pStTipo)
{
    // The upper-cased copy only serves to find the table name; the log row keeps the statement
    // exactly as given.
    const QString mayus = pStSentencia.toUpper();
    QString tabla;
    if (pStTipo == QLatin1String("D")) {
        // What stands before the first WHERE, less the keywords, names the table: "DELETE", "FROM
        // CLIE WHERE COD = 5" leaves "CLIE". Without a WHERE the whole text is used.
        tabla = mayus.left(mayus.indexOf(QStringLiteral("WHERE")) < 0 ? mayus.size() : mayus.indexOf(QStringLiteral("WHERE")));
        tabla.remove(QStringLiteral("DELETE"));
        tabla.remove(QStringLiteral("FROM"));
    } else {
        // Any type other than "D" is read as an update: "UPDATE CLIE SET NOM = :X" leaves "CLIE".
        const int set = int(mayus.indexOf(QStringLiteral("SET")));
        tabla = set < 0 ? mayus : mayus.left(set);
        tabla.remove(QStringLiteral("UPDATE"));
        tabla.remove(QStringLiteral("FROM"));
    }
    tabla = Trim(tabla);
    const QString usuario = Ugnnorma::gStCodiUsua;
    bool rechazado = false;
    QString motivo;
    // CdsTemporal is shared with other commands, such as the column sum, so its handler is put
    // aside. It must be put back before returning, because the one set here refers to local
    // variables of this call.
    auto reconciliar = CdsTemporal->OnReconcileError;
    // The handler does not raise: it notes the refusal and its reason, and the check after
    // ApplyUpdates turns them into an exception.
    CdsTemporal->OnReconcileError = [&](TClientDataSet*, EReconcileError& E, TUpdateKind, TReconcileAction& Action) {
        rechazado = true;
        motivo = E.Message();
        Action = raCancel;
    };
    qint64 llave = 0;
    try {
        CdsTemporal->Close();
        CdsTemporal->SetCommandText(QString());
        // The false condition opens the table's structure without reading rows, so the appended
        // record is the only one there.
        CdsTemporal->SetCommandText(QStringLiteral("SELECT LOG_TIPO,LOG_USUA,LOG_FECH,LOG_TABL,") + kGrupoCrLf +
                                    QStringLiteral("LOG_REGI,LOG_IPDI,LOG_TERM") + kGrupoCrLf +
                                    QStringLiteral("FROM GN_LOGBO") + kGrupoCrLf + QStringLiteral("WHERE 1 = 0"));
        CdsTemporal->Open();
        CdsTemporal->Append();
        CdsTemporal->FieldByName(QStringLiteral("LOG_TIPO"))->SetAsString(pStTipo);
        CdsTemporal->FieldByName(QStringLiteral("LOG_USUA"))->SetAsString(usuario);
        CdsTemporal->FieldByName(QStringLiteral("LOG_FECH"))
            ->SetAsDateTime(VarToDateTime(DCOMCnction->AppServer()->Call(QStringLiteral("BuscarFechaServidor"))));
        CdsTemporal->FieldByName(QStringLiteral("LOG_TABL"))->SetAsString(tabla);
        // Stored with the parameter names, not their values. The key is looked up by this same
        // text further down.
        CdsTemporal->FieldByName(QStringLiteral("LOG_REGI"))->SetAsString(pStSentencia);
        CdsTemporal->FieldByName(QStringLiteral("LOG_IPDI"))->SetAsString(Ugnnorma::gStDirIP);
        CdsTemporal->FieldByName(QStringLiteral("LOG_TERM"))->SetAsString(gStMaquina);
        CdsTemporal->Post();
        // Post leaves the row in the dataset's change log; ApplyUpdates is what sends it. The
        // argument -1 sets no limit on errors, so a refused row does not show as an exception
        // here.
        if (CdsTemporal->ChangeCount() > 0)
            CdsTemporal->ApplyUpdates(-1);
        // A row still waiting in the change log counts as a failure even if the handler never ran;
        // the fixed text then stands in for the missing reason.
        if (rechazado || CdsTemporal->ChangeCount() > 0)
            throw Exception(motivo.isEmpty() ? QStringLiteral("el servidor no recibió el registro") : motivo);
        // Its key, to take the row back should the statement fail.
        CdsTemporal->Close();
        // LOG_CONT is not among the fields filled above, so it has to be read back. The same
        // statement may have been logged on earlier runs, hence the highest key among equal type
        // and text.
        CdsTemporal->SetCommandText(QStringLiteral(
            "SELECT MAX(LOG_CONT) FROM GN_LOGBO WHERE LOG_TIPO = :PST_LOG_TIPO AND LOG_REGI = :PST_LOG_REGI"));
        CdsTemporal->Params().ParamByName(QStringLiteral("PST_LOG_TIPO"))->SetValue(pStTipo);
        CdsTemporal->Params().ParamByName(QStringLiteral("PST_LOG_REGI"))->SetValue(pStSentencia);
        CdsTemporal->Open();
        // 0 stands for "no key found", and QuitarLog does nothing with it.
        llave = CdsTemporal->IsEmpty() ? 0 : qint64(VarToInt64(CdsTemporal->Fields()[0]->Value()));
        CdsTemporal->Close();
    } catch (const Exception& e) {
        // Undone from the inside out: first a record still being inserted, then a posted one that
        // was not sent, and only then is the dataset closed.
        if (CdsTemporal->State() == dsInsert)
            CdsTemporal->Cancel();
        if (CdsTemporal->Active())
            CdsTemporal->CancelUpdates();
        CdsTemporal->Close();
        CdsTemporal->OnReconcileError = reconciliar;
        // The message can say that nothing was executed because both general commands call this
        // before EjecutarSQL, and the exception stops them there.
        throw Exception(QStringLiteral("No fue posible grabar el log general de la operación; no se ejecutó nada: ") +
                        e.Message());
    }
    CdsTemporal->OnReconcileError = reconciliar;
    return llave;
}

void TfrmFormaMaestro::QuitarLog(qint64 pInLlave)
{
    if (pInLlave <= 0)
        return;
    bool fallo = false;
    // Same array layout as the group commands: the statement first, then its one value.
    GrupoEjecutarSQL(DCOMCnction, {QStringLiteral("DELETE FROM GN_LOGBO WHERE LOG_CONT = :PIN_LOG_CONT"), pInLlave},
                     fallo);
}

// ---- group delete ----

void TfrmFormaMaestro::LogRegistro1Click(TComponent*)
{
    if (Ugnnorma::gpStPerBor == QLatin1String("N")) {
        Application->MessageBox(QStringLiteral("Usuario No Tiene Permiso De Borrado"), NotasOstrak->TituloForma(),
                                MB_ICONWARNING | MB_OK);
        return;
    }
    TDataSet* ds = DatasetFrm();
    if (!ds)
        return;
    ValidarDtsState(ds);
    if (Application->MessageBox(QStringLiteral("Realmente Desea Borrar Toda La Selección ?"),
                                NotasOstrak->TituloForma(), MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    // Keeps the bound controls from following each deletion. Both ways out enable them again,
    // after the dataset is closed.
    ds->DisableControls();
    // Neither the form's question nor the change logger runs for these
    // deletes: only the descendant's own handler.
    const TDataSetNotifyEvent apartado = ds->BeforeDelete;
    ds->BeforeDelete = Ugnnorma::pBeforeDele;
    try {
        // There is no Next in the loop: Delete leaves the cursor on a neighbouring record, and the
        // loop ends when none is left. A handler that refuses a record raises, which leaves
        // through the catch.
        ds->First();
        while (!ds->IsEmpty())
            ds->Delete();
    } catch (...) {
        // The form's handler goes back before anything else, so that later single deletes ask
        // their question again even after a failure.
        ds->BeforeDelete = apartado;
        ds->Close();
        ds->EnableControls();
        TrimAppMemorySize();
        throw;
    }
    ds->BeforeDelete = apartado;
    ds->Close();
    ds->EnableControls();
    TrimAppMemorySize();
}

// Deletes the selection with one statement: build it, collect its values in order, write the log
// row, run it on the server. The order matters, since a log row that cannot be stored must stop
// the command while no record has been touched.
void TfrmFormaMaestro::LogGeneral1Click(TComponent*)
{
    if (Ugnnorma::gpStPerBor == QLatin1String("N")) {
        Application->MessageBox(QStringLiteral("Usuario No Tiene Permiso De Borrado"), NotasOstrak->TituloForma(),
                                MB_ICONWARNING | MB_OK);
        return;
    }
    auto* cds = qobject_cast<SClientDataSet*>(DatasetFrm());
    if (!cds)
        return;
    ValidarDtsState(cds);
    TStringList lista;
    // Sin empresa: the statement is built (and a join refused) before the question.
    if (m_sinEmpresa)
        GenerarSqlBorrado(&lista);
    if (Application->MessageBox(QStringLiteral("Realmente Desea Borrar Toda La Selección?"),
                                NotasOstrak->TituloForma(), MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    if (!m_sinEmpresa)
        GenerarSqlBorrado(&lista);
    // Text() ends with a line break. The trimmed text is used for the parameter scan, the log and
    // the server alike, so that all three hold the same statement.
    const QString sentencia = Trim(lista.Text());
    std::optional<TZDiccParams> dicc;
    ObtenerDiccParams(cds, dicc);
    // The server call takes one array: element 0 is the statement, followed by a value for each
    // parameter. A condition on :P1 and :P2 gives [statement, value 1, value 2].
    QVariantList arreglo{sentencia};
    // No values of its own here: the condition comes from the master query, so its parameters are
    // looked up in the master dataset's dictionary.
    arreglo.append(GrupoValoresEnOrden(sentencia, {}, dicc));
    // No statement without its general-log row.
    const qint64 llave = GenerarLog(sentencia, QStringLiteral("D"));
    bool fallo = false;
    QString mensaje;
    // A call that raises and a call that answers 1 are separate failures; both ask for the log row
    // to be taken back, so that the log does not show a deletion that was not done.
    try {
        // Runs on the master dataset's own server, whereas QuitarLog goes through DCOMCnction.
        mensaje = GrupoEjecutarSQL(cds->RemoteServer(), arreglo, fallo);
    } catch (...) {
        QuitarLog(llave);
        throw;
    }
    if (fallo) {
        QuitarLog(llave);
        throw Exception(QStringLiteral("Error al borrar los Registros seleccionados: ") + QLatin1Char('\r') + mensaje);
    }
    // The rows were deleted on the server behind the dataset's back, so the records it still holds
    // are out of date.
    cds->Close();
    TrimAppMemorySize();
}

// ---- group update ----

void TfrmFormaMaestro::LogRegistro2Click(TComponent*)
{
    if (Ugnnorma::gpStPerMod == QLatin1String("N")) {
        Application->MessageBox(QStringLiteral("Usuario No Tiene Permiso De Actualización en Grupo"),
                                NotasOstrak->TituloForma(), MB_ICONWARNING | MB_OK);
        return;
    }
    TDataSet* ds = DatasetFrm();
    if (!ds)
        return;
    ValidarDtsState(ds);
    // Freed by hand on every way out: cancelled, failed and finished. A new return in between has
    // to do the same and reset the cursor.
    auto* update = TForm::Create<TFrmGnUpdate>(this);
    // Sin empresa: the group-update form is not told the engine.
    update->SetDriverDB(m_sinEmpresa ? QString() : Ugnnorma::gStDriver);
    try {
        TCambiosCampos cambios;
        // Lista is dereferenced and must exist by now. The confirmation is asked only when the
        // dialog gave changes; a false answer from it skips the question.
        if (!update->FboGn_EstructurarCambios(*Lista, cambios, false) ||
            Application->MessageBox(QStringLiteral("Realmente Desea Actualizar Toda La Selección?"),
                                    NotasOstrak->TituloForma(), MB_ICONQUESTION | MB_YESNO) != IDYES) {
            update->Free();
            Screen->SetCursor(crDefault);
            return;
        }
        // The pairs as the dialog gives them: a value holding a comma stays whole.
        ds->DisableControls();
        // Two levels of handling: the inner one settles the dataset, the outer one frees the
        // dialog and resets the cursor. The inner throw passes through both.
        try {
            ds->First();
            while (!ds->Eof()) {
                // The dataset's edit and post handlers stay installed here and run for each
                // record, unlike the record-by-record delete, which swaps its handler.
                ds->Edit();
                // The field name is trimmed, the value is not: blanks typed in it are kept.
                for (const auto& [campo, valor] : cambios)
                    ds->FieldByName(Trim(campo))->SetAsString(valor);
                ds->Post();
                ds->Next();
            }
        } catch (...) {
            // A failure in Post or in setting a value leaves the record in edit; it is cancelled
            // before the dataset is closed.
            if (ds->State() == dsEdit)
                ds->Cancel();
            ds->EnableControls();
            ds->Close();
            throw;
        }
        ds->EnableControls();
        ds->Close();
    } catch (...) {
        update->Free();
        Screen->SetCursor(crDefault);
        TrimAppMemorySize();
        throw;
    }
    update->Free();
    Screen->SetCursor(crDefault);
    TrimAppMemorySize();
}

void TfrmFormaMaestro::LogGeneral2Click(TComponent*)
{
    if (Ugnnorma::gpStPerMod == QLatin1String("N")) {
        Application->MessageBox(QStringLiteral("Usuario No Tiene Permiso De Actualización en Grupo"),
                                NotasOstrak->TituloForma(), MB_ICONWARNING | MB_OK);
        return;
    }
    auto* cds = qobject_cast<SClientDataSet*>(DatasetFrm());
    if (!cds)
        return;
    ValidarDtsState(cds);
    // Sin empresa: a master query over several tables is refused first.
    if (m_sinEmpresa && !ValidarTabla())
        throw Exception(QStringLiteral("La consulta principal debe ser de una única tabla."));
    auto* update = TForm::Create<TFrmGnUpdate>(this);
    update->SetDriverDB(m_sinEmpresa ? QString() : Ugnnorma::gStDriver);
    try {
        QString sentencia;
        TParametrosUpdate parametros;
        // The dialog fills sentencia and parametros; both are used only when it returns true and
        // the user confirms.
        if (!update->FboGn_EstructurarUpdate(*Lista, {}, cds, sentencia, parametros, Ugnnorma::gStCodiUsua, false) ||
            Application->MessageBox(QStringLiteral("Realmente Desea Actualizar Toda La Selección?"),
                                    NotasOstrak->TituloForma(), MB_ICONQUESTION | MB_YESNO) != IDYES) {
            update->Free();
            Screen->SetCursor(crDefault);
            return;
        }
        sentencia = Trim(sentencia);
        std::optional<TZDiccParams> dicc;
        ObtenerDiccParams(cds, dicc);
        // Declared outside the try so that the handler below can include it. It stays empty when
        // the failure comes before the server has answered.
        QString mensaje;
        try {
            const QVariant fecha = DCOMCnction->AppServer()->Call(QStringLiteral("BuscarFechaServidor"));
            // Values offered by name. They are bound only if the statement names them, because
            // GrupoValoresEnOrden walks the statement's parameters and not this table.
            QHash<QString, QVariant> propios{{QStringLiteral("PST_COD_USUA"), Trim(Ugnnorma::gStCodiUsua)},
                                             {QStringLiteral("PDT_ACT_HORA"), VarFromDateTime(VarToDateTime(fecha))},
                                             {QStringLiteral("PST_ACT_ESTA"), QStringLiteral("M")}};
            // Inserted after the three above, so a dialog parameter of the same name replaces that
            // value. The upper-casing is what the lookup relies on.
            for (const auto& [nombre, valor] : parametros)
                propios.insert(nombre.toUpper(), valor);
            QVariantList arreglo{sentencia};
            arreglo.append(GrupoValoresEnOrden(sentencia, propios, dicc));
            // Type "E" makes GenerarLog take the table name from the text before SET. As with the
            // delete, the log row comes first and is taken back if the statement fails.
            const qint64 llave = GenerarLog(sentencia, QStringLiteral("E"));
            bool fallo = false;
            try {
                mensaje = GrupoEjecutarSQL(cds->RemoteServer(), arreglo, fallo);
            } catch (...) {
                QuitarLog(llave);
                throw;
            }
            if (fallo) {
                QuitarLog(llave);
                throw Exception(QStringLiteral("Error al actualizar los Registros seleccionados: ") +
                                QLatin1Char('\r') + mensaje);
            }
        } catch (const Exception& e) {
            // Also wraps what the clock call and GenerarLog raise, so the user gets one heading
            // for all of them. The outer handler then frees the dialog.
            throw Exception(QStringLiteral("No fue posible actualizar la selección: ") + QLatin1Char('\r') + mensaje +
                            QLatin1Char('\r') + e.Message());
        }
        cds->Close();
    } catch (...) {
        update->Free();
        Screen->SetCursor(crDefault);
        TrimAppMemorySize();
        throw;
    }
    update->Free();
    Screen->SetCursor(crDefault);
    TrimAppMemorySize();
}

// ---- text and XML exports ----

bool TfrmFormaMaestro::pGFiltrarCopia(TField* pField)
{
    // Tested before the auditor's exception: these fields stay out of the text export for every
    // user.
    if (pField->FieldKind() == fkCalculated || pField->FieldKind() == fkLookup)
        return false;
    // An auditor gets the audit columns that the loop below holds back from other users.
    if (Ugnnorma::gBoUsuaAudi)
        return true;
    // The name comparison is exact, so the audit names take the case that DBQbe1 works with:
    // "ACT_USUA" when it upper-cases, else "act_usua".
    const bool mayus = DBQbe1->SQLUpperCase;
    for (const char* audit : {"act_usua", "act_hora", "act_esta"}) {
        const QString nombre = mayus ? QString::fromLatin1(audit).toUpper() : QString::fromLatin1(audit);
        if (pField->FieldName() == nombre)
            return false;
    }
    return true;
}

void TfrmFormaMaestro::ExportarCDS(int pInTipo, const QString& pStArchivo)
{
    TDataSet* ds = DatasetFrm();
    if (!ds)
        return;
    TScreenCursorGuard reloj;
    // The XML packet is the whole dataset, without the field filter of the text form. A dataset
    // that is no TClientDataSet writes nothing. Any type other than 2 goes on to the text form.
    if (pInTipo == 2) {
        if (auto* cds = qobject_cast<TClientDataSet*>(ds))
            cds->SaveToFile(pStArchivo, dfXML);
        return;
    }
    // Text: one line per record, the admitted fields' texts separated by a
    // tab, no title line; saved in UTF-8 with CR LF. The lines are kept as
    // the file's bytes and saved on every path, as far as they got.
    QByteArray lineas;
    ds->DisableControls();
    // The loop moves through the whole dataset; the bookmark brings the user back to the same
    // record.
    TBookmark marca = ds->GetBookmark();
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves an existing file as it was. Opening, a short write and the commit all end in
    // the same error.
    auto guardar = [&]() {
        QSaveFile archivo(MapWindowsPath(pStArchivo));
        if (!archivo.open(QIODevice::WriteOnly) || archivo.write(lineas) != lineas.size() || !archivo.commit())
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(pStArchivo, archivo.errorString()));
    };
    try {
        // Which fields go depends on the field, not on the record.
        QList<TField*> campos;
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (pGFiltrarCopia(ds->Fields()[i]))
                campos << ds->Fields()[i];
        QString linea;
        ds->First();
        while (!ds->Eof()) {
            linea.clear();
            // The tab goes before each field but the first, so empty fields keep their place: 12,
            // Ana and an empty text give "12", tab, "Ana", tab.
            for (int i = 0; i < campos.size(); ++i) {
                if (i > 0)
                    linea += QLatin1Char('\t');
                linea += campos[i]->AsString();
            }
            lineas += linea.toUtf8();
            lineas += "\r\n";
            ds->Next();
        }
    } catch (...) {
        // The record's failure is the one the user sees.
        try {
            guardar();
        } catch (...) {
        }
        // Back to the user's record before the controls are enabled, so that they do not show the
        // position where the loop stopped.
        ds->GotoBookmark(marca);
        ds->FreeBookmark(marca);
        ds->EnableControls();
        // The inner handler has ended by now, so this raises the record's exception again and not
        // one from saving.
        throw;
    }
    guardar();
    ds->GotoBookmark(marca);
    ds->FreeBookmark(marca);
    ds->EnableControls();
}

void TfrmFormaMaestro::Texto1Click(TComponent*)
{
    ValidarDtsState(DatasetFrm());
    Exportar->SetDefaultExt(QStringLiteral("txt"));
    Exportar->SetFilter(QStringLiteral("Texto|*.txt"));
    // A cancelled dialog writes nothing.
    if (Exportar->Execute())
        ExportarCDS(1, Exportar->FileName());
}

void TfrmFormaMaestro::MnuIExportXMLClick(TComponent*)
{
    ValidarDtsState(DatasetFrm());
    Exportar->SetDefaultExt(QStringLiteral("xml"));
    Exportar->SetFilter(QStringLiteral("Archivos XML|*.xml"));
    if (Exportar->Execute())
        ExportarCDS(2, Exportar->FileName());
}

// ---- column sum ----

void TfrmFormaMaestro::SumatoriaColumna(TComponent*)
{
    TDataSet* ds = DatasetFrm();
    if (!ds)
        return;
    // Sin empresa: no pending-edit check; the dataset is taken as an
    // SClientDataSet.
    if (!m_sinEmpresa)
        ValidarDtsState(ds);
    if (!ds->Active() || ds->IsEmpty())
        return;
    if (m_sinEmpresa && !qobject_cast<SClientDataSet*>(ds))
        throw EInvalidCast(QStringLiteral("Invalid class typecast: ") + ds->ClassName() +
                           QStringLiteral(" is no SClientDataSet"));
    QString prefijo = Trim(GetTableAlias());
    // The alias "a" becomes "A.", one that already holds a point stays as it is, and without an
    // alias the column goes unqualified.
    if (!prefijo.isEmpty() && !prefijo.contains(QLatin1Char('.')))
        prefijo = prefijo.toUpper() + QLatin1Char('.');
    TField* campo = nullptr;
    // The field is the one the user is on: that of the focused edit, else the selected column of
    // the focused grid, else that of the form's grid.
    TControl* activo = Screen->ActiveControl();
    if (auto* edit = dynamic_cast<TDBEdit*>(activo))
        campo = edit->Field();
    else if (auto* grilla = dynamic_cast<TDBGrid*>(activo))
        campo = grilla->SelectedField();
    else
        campo = DBGFrm->SelectedField();
    if (!campo)
        return;
    const TFieldType tipo = campo->DataType();
    // Checked before the kind of field, so a calculated text column raises here, while a
    // calculated integer one passes and ends silently below.
    if (tipo != ftInteger && tipo != ftSmallint && tipo != ftFloat)
        throw Exception(QStringLiteral("Funcionalidad No Aplica Para Este Tipo de Dato!!!"));
    // Their values are worked out on the client; the server has no such column to add up.
    if (campo->FieldKind() == fkCalculated || campo->FieldKind() == fkLookup)
        return;
    auto* cds = qobject_cast<SClientDataSet*>(ds);
    if (!cds)
        return;
    // The statement's own text from its FROM on, without its ORDER BY,
    // upper-cased outside its literals.
    QString cuerpo = ClausulasSQL::MayusculasFueraDeLiterales(Trim(cds->CommandText()));
    // The ORDER BY is cut first, which leaves the FROM position valid because it lies before the
    // cut. With VAL selected, "SELECT C.COD, C.VAL FROM MOV C WHERE C.TIP = 'a' ORDER BY C.COD"
    // becomes "SELECT SUM(C.VAL) FROM MOV C WHERE C.TIP = 'a'".
    const ClausulasSQL::TClausulasSQL c = ClausulasSQL::UbicarClausulas(cuerpo);
    if (c.Order >= 0)
        cuerpo = Trim(cuerpo.left(c.Order));
    cuerpo = c.From >= 0 ? cuerpo.mid(c.From) : QString();
    CdsTemporal->Close();
    CdsTemporal->SetCommandText(QStringLiteral(" SELECT SUM(") + prefijo + campo->FieldName().toUpper() +
                                QLatin1Char(')') + kGrupoCrLf + cuerpo);
    // The sum must run on the values the selection was opened with. A parameter that stood only in
    // a part cut away has no counterpart here and is skipped.
    for (int i = 0; i < cds->Params().Count(); ++i) {
        const TParam* p = cds->Params().Items(i);
        if (TParam* destino = CdsTemporal->Params().FindParam(p->Name()))
            destino->Assign(*p);
    }
    try {
        CdsTemporal->Open();
        const QVariant valor = CdsTemporal->Fields()[0]->Value();
        // SUM gives null when no row has a value in the column; no message appears then. A sum of
        // 1234.50 shows as 1,234.5, since the format's decimals are optional.
        if (!VarIsNull(valor))
            Application->MessageBox(campo->DisplayLabel() + QStringLiteral(" : ") +
                                        FormatFloat(QStringLiteral("#,###.##"), VarToDouble(valor)),
                                    Application->Title(), MB_ICONINFORMATION | MB_OK);
    } catch (...) {
        CdsTemporal->Close();
        throw;
    }
    CdsTemporal->Close();
}

void TfrmFormaMaestro::TrimAppMemorySize()
{
    // Give freed heap pages back to the system once per command.
    malloc_trim(0);
    // Pending messages are handled here, so other events may run before it returns. The commands
    // call it only after they have closed their dataset or freed their dialog.
    Application->ProcessMessages();
}
