/*
 * Turns one posted edit or delete of the hooked dataset into audit rows and alert notes.
 * VerifyDatabase and VerifyTableName prepare the state that CreateLog relies on: the servers, the
 * open rule and recipient lists, and FTableName. CreateLog then finds what changed, asks
 * RuleMatches whether it matters, and hands the work to WriteLogRow and, on a match, to SendAlert.
 * Both of these finish in PostChecked, which turns a row the server did not take into an
 * exception. CreateLog lets that exception through on an edit and absorbs it on a delete.
 */
#include "content/ZLogCampo.h"

#include "content/UNotas.h"
#include "data/USClientDataSet.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DBClient.h"
#include "platform/ui/Dialogs.h"

namespace {

// The impossible condition brings back the columns and no rows, so the writer opens empty and
// serves only for appending.
const QString kLogCampoEscritor = QStringLiteral("SELECT * FROM GN_LOGCA WHERE 1 = 0");
const QString kLogCampoReglas = QStringLiteral("SELECT COD_USUA,COD_PROG,COD_CAMP FROM GN_PRONC ");
// SendAlert fills these columns by position, from 0 (FOR_NOTA) to 22 (ACT_ESTA). Adding, removing
// or moving a column here means renumbering there.
const QString kLogCampoNotas = QStringLiteral(
    "SELECT FOR_NOTA,RMT_NOTA,CON_CAMP,ALE_NOTA,TIP_ALER,FEC_ALER,CUM_ALER,TEM_NOTA,PRI_ALER,COR_ALER, "
    "USU_NOTA,USU_ALTE,FEC_NOTA,DES_NOT1,DES_NOT2,DES_NOT3,DES_NOT4,DES_NOT5,MOS_NOTA,LIT_NOTA, "
    "ACT_USUA,ACT_HORA,ACT_ESTA FROM GN_NOTAS WHERE 1 = 0");
const QString kLogCampoDestinatarios =
    QStringLiteral("SELECT COD_USUA FROM GN_USUAR WHERE TIP_USUA = 'D' AND EST_USUA = 'A'");
const QString kLogCampoTemporal = QStringLiteral("DtsPTemporal");

// Calculated and lookup fields derive their value from other data, so a change in them is not an
// edit of the logged table.
bool LogCampoEsDato(const TField* field)
{
    return field->FieldKind() != fkCalculated && field->FieldKind() != fkLookup;
}

// Compares without regard to case, unlike RuleMatches, so the columns are recognised however the
// dataset spells them.
bool LogCampoEsAuditoria(const QString& name)
{
    const QString upper = name.toUpper();
    return upper == QLatin1String("ACT_USUA") || upper == QLatin1String("ACT_HORA") ||
           upper == QLatin1String("ACT_ESTA");
}

}  // namespace

TZLogCampo::TZLogCampo(TComponent* AOwner) : TZDatasetLog(AOwner)
{
    // Each dataset is owned by the logger and freed with it. Its name also ends up in the error
    // text of PostChecked, so it tells which writer failed.
    auto escritor = [this](const char* name, const QString& sql, bool autoApply) {
        auto* ds = new SClientDataSet(this);
        ds->SetName(QString::fromLatin1(name));
        ds->SetCommandText(sql);
        ds->SetAutoApply(autoApply);
        return ds;
    };
    FLogWriter = escritor("CdsLogCampo", kLogCampoEscritor, true);
    FRules = escritor("CdsReglas", kLogCampoReglas, false);
    FNoteWriter = escritor("CdsNotas", kLogCampoNotas, true);
    FRecipients = escritor("CdsDestinatarios", kLogCampoDestinatarios, false);
    // The rows this logger writes are invisible to the user, who could not
    // correct them in the reconcile dialog: a refused row is noted and fails
    // the operation as the failure rules say.
    for (SClientDataSet* writer : {FLogWriter, FNoteWriter}) {
        // Runs while Post is applying the row and has no way to answer the caller directly, so it
        // leaves the refusal in FRefused and FRefusedText for PostChecked to read afterwards.
        writer->OnReconcileError = [this](TClientDataSet*, EReconcileError& E, TUpdateKind,
                                          TReconcileAction& Action) {
            FRefused = true;
            FRefusedText = E.Message();
            Action = raCancel;
        };
    }
}

TZLogCampo::~TZLogCampo() = default;

void TZLogCampo::SetDataSet(TDataSet* dataSet)
{
    // Compared before hooking, because DataSet() is the new one afterwards. Setting the same
    // dataset again keeps the cached name.
    if (dataSet != DataSet())
        FTableName.clear();
    HookDataSet(dataSet);
}

void TZLogCampo::VerifyDatabase()
{
    if (!FRemoteServer)
        throw Exception(QStringLiteral("La propiedad RemoteServer no ha sido asignada."));
    auto* cds = dynamic_cast<SClientDataSet*>(DataSet());
    if (!cds)
        throw Exception(QStringLiteral("El componente ") + DataSet()->ClassName() +
                        QStringLiteral(" no tiene programación"));
    if (!cds->RemoteServer())
        throw Exception(QStringLiteral("El DataSet no tiene asignada la propiedad RemoteServer"));
    // The server is handed on here and not in the constructor, since RemoteServer is a property
    // assigned after construction.
    for (SClientDataSet* ds : {FLogWriter, FRules, FNoteWriter, FRecipients}) {
        if (ds->RemoteServer() != FRemoteServer)
            ds->SetRemoteServer(FRemoteServer);
        ds->SetProviderName(kLogCampoTemporal);
    }
    // Read once: open datasets stay as they are for the logger's life.
    FRules->Open();
    FRecipients->Open();
}

void TZLogCampo::VerifyTableName()
{
    if (!FTableName.isEmpty())
        return;
    // The unchecked cast relies on VerifyDatabase having already proved that the dataset is an
    // SClientDataSet, so that check must run first.
    auto* cds = static_cast<SClientDataSet*>(DataSet());
    if (cds->ReadOnly())
        throw Exception(
            QStringLiteral("La consulta para las pistas de Auditoría debe ser modificable y de una sola tabla"));
    const QString name = TableNameFromCommandText(cds->CommandText());
    if (name.isEmpty())
        throw Exception(QStringLiteral("No se encontró el nombre de la tabla"));
    FTableName = name;
}

QString TZLogCampo::TableNameFromCommandText(const QString& commandText)
{
    const QString upper = commandText.toUpper();
    const int from = upper.indexOf(QLatin1String("FROM"));
    if (from < 0)
        return QString();
    // Skips the four letters of FROM and one separator. "select * from gn_items where x = 1"
    // leaves "GN_ITEMS WHERE X = 1", and the loop stops at the blank with "GN_ITEMS". With two
    // blanks after FROM the result is empty and VerifyTableName raises.
    const QString rest = upper.mid(from).mid(5);
    int end = 0;
    while (end < rest.size() && rest[end].unicode() > 32 && rest[end] != u',')
        ++end;
    return rest.left(end);
}

// Walks the rules from the start and stops at the first match. A null field name, as CreateLog
// passes for a delete, leaves COD_CAMP out of the comparison; an empty but non-null name would
// still be compared.
bool TZLogCampo::RuleMatches(const QString& field) const
{
    if (!FRules->Active())
        return false;
    for (FRules->First(); !FRules->Eof(); FRules->Next()) {
        if (FRules->FieldByName(QStringLiteral("COD_USUA"))->AsString() == Usuario() &&
            FRules->FieldByName(QStringLiteral("COD_PROG"))->AsString() == FPrograma &&
            (field.isNull() || FRules->FieldByName(QStringLiteral("COD_CAMP"))->AsString() == field))
            return true;
    }
    return false;
}

// Posts the pending row and returns only if the server took it. The refusal flags are cleared
// first, so that an earlier row's refusal is not blamed on this one.
void TZLogCampo::PostChecked(SClientDataSet* writer)
{
    FRefused = false;
    FRefusedText.clear();
    try {
        writer->Post();
    } catch (...) {
        // A post that raised can leave the row still being edited; it is cancelled before the
        // change log is emptied.
        if (writer->State() == dsInsert || writer->State() == dsEdit)
            writer->Cancel();
        // Nothing of a failed row may wait to go out with the next one.
        if (writer->Active())
            writer->CancelUpdates();
        throw;
    }
    // The writers apply on post, so a row that arrived leaves no pending change. A count above 0
    // means it is still local, even if no refusal was reported.
    if (FRefused || writer->ChangeCount() > 0) {
        const QString reason = FRefused ? FRefusedText : QStringLiteral("el servidor no recibió el registro");
        if (writer->Active())
            writer->CancelUpdates();
        throw Exception(QStringLiteral("No se pudo grabar el registro en ") + writer->Name() +
                        QStringLiteral(": ") + reason);
    }
}

void TZLogCampo::WriteLogRow(const QString& operation, const QString& recordText, bool important,
                             const QString& field, const QString& before, const QString& now)
{
    // Reopening starts from an empty dataset and also clears up after an earlier call that raised
    // before reaching its final Close.
    FLogWriter->Close();
    FLogWriter->Open();
    FLogWriter->Append();
    auto poner = [this](const char* name, const QString& value) {
        FLogWriter->FieldByName(QString::fromLatin1(name))->SetAsString(value);
    };
    poner("LOG_TIPO", operation);
    poner("LOG_USUA", Usuario());
    FLogWriter->FieldByName(QStringLiteral("LOG_FECH"))->SetAsDateTime(Now());
    poner("LOG_TABL", FTableName);
    poner("LOG_REGI", recordText);
    poner("LOG_IPDI", IPAddress());
    poner("LOG_TERM", MachineName());
    FLogWriter->FieldByName(QStringLiteral("LOG_EMPL"))->SetAsFloat(EmployeeNumber());
    poner("TIP_IMPA", important ? QStringLiteral("S") : QStringLiteral("N"));
    poner("LOG_CAMP", field);
    poner("VAL_INIC", before);
    poner("VAL_FINA", now);
    PostChecked(FLogWriter);
    FLogWriter->Close();
}

// Sends one note per recipient. If one fails, the exception ends the loop: recipients before it
// keep their notes and those after it get none.
void TZLogCampo::SendAlert(bool deleted, const QString& recordText, const QString& field)
{
    // Drops the first character of the program and keeps up to seven more: "SNmEmple" gives
    // "FrmNmEmple".
    const QString forma = QStringLiteral("Frm") + FPrograma.mid(1, 7);
    FNoteWriter->Close();
    FNoteWriter->Open();
    // Numbering uses a dataset of its own because FNoteWriter is in the middle of an insert when
    // the number is asked for.
    TClientDataSet numerador;
    numerador.SetRemoteServer(FRemoteServer);
    numerador.SetProviderName(kLogCampoTemporal);
    for (FRecipients->First(); !FRecipients->Eof(); FRecipients->Next()) {
        const QString destinatario = FRecipients->FieldByName(QStringLiteral("COD_USUA"))->AsString();
        // Taken once per note, so the alert, note and audit times of one row are identical.
        const TDateTime ahora = Now();
        FNoteWriter->Append();
        TFields& f = FNoteWriter->Fields();
        f[0]->SetAsString(forma);
        f[2]->SetAsString(deleted ? QStringLiteral("Borrado") : QStringLiteral("Actualización"));
        f[3]->SetAsString(QStringLiteral("S"));
        f[4]->SetAsString(QStringLiteral("U"));
        f[5]->SetAsDateTime(ahora);
        f[6]->SetAsString(QStringLiteral("N"));
        f[7]->SetAsString(deleted ? QStringLiteral("Borrado de Registro") : QStringLiteral("Actualización de Registro"));
        f[8]->SetAsString(QStringLiteral("1"));
        f[9]->SetAsString(QStringLiteral("N"));
        f[10]->SetAsString(destinatario);
        f[11]->SetAsString(destinatario);
        f[12]->SetAsDateTime(ahora);
        f[13]->SetAsString(deleted ? QStringLiteral("Usuario que borro ") + Usuario()
                                   : QStringLiteral("Usuario que Actualiza ") + Usuario());
        f[14]->SetAsString(deleted ? QString() : QStringLiteral("Campo Actualizado ") + field);
        for (int i = 15; i <= 17; ++i)
            f[i]->SetAsString(QString());
        f[18]->SetAsString(QStringLiteral("S"));
        f[19]->SetAsString(recordText);
        f[20]->SetAsString(Usuario());
        f[21]->SetAsDateTime(ahora);
        f[22]->SetAsString(QStringLiteral("A"));
        // Each recipient's note is a note of its own: numbered as the notes
        // window numbers a new one, before it goes to the server.
        f[1]->SetAsInteger(NotasSiguienteNumero(&numerador, forma));
        PostChecked(FNoteWriter);
    }
    FNoteWriter->Close();
}

void TZLogCampo::CreateLog(const QString& operation, const QString& recordText)
{
    TDataSet* ds = DataSet();
    if (!ds)
        return;
    // Only "D" is special; another operation code is treated as an edit and compared field by
    // field.
    if (operation == QLatin1String("D")) {
        try {
            const bool alerta = RuleMatches(QString());
            // A delete has no changed field, so its row carries the name and value of the
            // dataset's first field, with "0" as the final value. A dataset without fields gives
            // empty texts.
            TField* primero = ds->FieldCount() > 0 ? ds->Fields()[0] : nullptr;
            WriteLogRow(operation, recordText, alerta, primero ? primero->FieldName() : QString(),
                        primero ? primero->AsString() : QString(), QStringLiteral("0"));
            if (alerta)
                SendAlert(true, recordText, QString());
        } catch (const EUnexpectedDialog&) {
            // This type is caught ahead of the general handler so that it still reaches the caller
            // instead of being absorbed with the logging failures.
            throw;
        } catch (const Exception&) {
            // A record being deleted is deleted whether or not its log went out.
            FLogWriter->Close();
            FNoteWriter->Close();
        }
        return;
    }
    // The snapshot is matched to the fields by position. The index therefore counts skipped fields
    // too, and the field order must not change between the start of the edit and the post.
    const TStringList& antes = BeforeEditValues();
    const auto& fields = ds->Fields().List();
    for (int i = 0; i < int(fields.size()); ++i) {
        const TField* field = fields[size_t(i)];
        if (!LogCampoEsDato(field) || LogCampoEsAuditoria(field->FieldName()))
            continue;
        // A position the snapshot lacks counts as empty text. A field going from "10" to "12" is
        // logged with those two texts, while equal texts give no row.
        const QString before = i < antes.Count() ? antes.Strings(i) : QString();
        const QString now = field->AsString();
        if (now == before)
            continue;
        const bool alerta = RuleMatches(field->FieldName());
        // The log row goes out before its alert, so a note is sent only for a change already
        // recorded.
        WriteLogRow(operation, recordText, alerta, field->FieldName(), before, now);
        if (alerta)
            SendAlert(false, recordText, field->FieldName());
    }
}
