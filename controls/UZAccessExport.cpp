/*
 * Turns the rows of a dataset into one table of a new file database. ExportarDataSet maps the
 * requested field names to a column list, builds the table and a descriptive statement from that
 * list, then walks the dataset's own cursor and writes a row per record. The order of the list
 * ties each row's values to the table's columns. Local guards put the dataset's state back when
 * the method ends, so the order of their declarations matters, and the commit comes only after the
 * last row.
 */
#include "controls/UZAccessExport.h"

#include <QList>

#include <optional>

#include "controls/ExportGuards.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/office/DesktopDatabase.h"

namespace {

// Ties a source field to its column in the new table and to the same column as statement text.
// Field belongs to the dataset, so an entry is usable only while the export runs.
struct TAccessColumn {
    TField* Field = nullptr;
    TDbColumn Column;
    QString Definition;
};

// The column of a field, by its type; none for the other types.
std::optional<TAccessColumn> ColumnFor(TField* field)
{
    TAccessColumn c;
    c.Field = field;
    c.Column.Name = field->FieldName();
    const QString name = field->FieldName();
    switch (field->DataType()) {
        case ftString:
            c.Column.Kind = TDbColumnKind::Varchar;
            c.Column.Size = field->Size();
            c.Definition =
                name + QStringLiteral(" VARCHAR (") + QString::number(field->Size()) + QLatin1Char(')');
            break;
        case ftSmallint:
            c.Column.Kind = TDbColumnKind::Smallint;
            c.Definition = name + QStringLiteral(" SMALLINT");
            break;
        case ftInteger:
            c.Column.Kind = TDbColumnKind::Integer;
            c.Definition = name + QStringLiteral(" INTEGER");
            break;
        case ftFloat:
            c.Column.Kind = TDbColumnKind::Double;
            c.Definition = name + QStringLiteral(" DOUBLE");
            break;
        case ftDate:
        case ftDateTime:
            c.Column.Kind = TDbColumnKind::DateTime;
            c.Definition = name + QStringLiteral(" DATETIME");
            break;
        case ftBlob:
            c.Column.Kind = TDbColumnKind::LongBinary;
            c.Definition = name + QStringLiteral(" LONGBINARY");
            break;
        case ftMemo:
            c.Column.Kind = TDbColumnKind::Memo;
            c.Definition = name + QStringLiteral(" MEMO");
            break;
        default:
            return std::nullopt;
    }
    return c;
}

}  // namespace

TZAccessExport::TZAccessExport(TComponent* AOwner)
    : TComponent(AOwner), FCampos(std::make_unique<TStringList>())
{
    FSaveDialog = new TSaveDialog(this);
    FSaveDialog->SetFilter(
        QStringLiteral("Base de Datos Microsoft Access 2007 - 2013 (*.accdb)|*.accdb|Base de Datos Microsoft "
                       "Access 2002-2003 (*.mdb)|*.mdb"));
    FSaveDialog->SetDefaultExt(QStringLiteral("accdb"));
}

TZAccessExport::~TZAccessExport() = default;

void TZAccessExport::SetCampos(const TStrings* campos)
{
    if (campos)
        FCampos->Assign(*campos);
    else
        FCampos->Clear();
}

void TZAccessExport::ExportarDataSet()
{
    // The dialog comes before the dataset check, so cancelling returns quietly even with no
    // dataset assigned, and the texts of the previous export stay.
    if (!FSaveDialog->Execute())
        return;
    if (!FDataSet)
        throw Exception(QStringLiteral("Propiedad Dataset no ha sido asignada."));
    QString fileName = FSaveDialog->FileName();
    // Kept only as text for ConnectionText(); the database below is opened from fileName alone.
    FConnectionText =
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + fileName + QLatin1Char(';');
    // Emptied early so that a failure before the columns are known does not leave the previous
    // export's statement.
    FCreateTableSQL.clear();

    // Frees the form on return and on exception; the null start covers a creation that fails.
    struct TWaitFormHolder {
        TFrmEspera* form = nullptr;
        ~TWaitFormHolder()
        {
            if (form)
                form->Free();
        }
    } wait;
    wait.form = TForm::Create<TFrmEspera>(this);
    wait.form->Label1->SetCaption(QStringLiteral("Exportando MS Access, espere por favor."));
    wait.form->Show();
    FPump.RunNow();

    // Back on the first record with the controls enabled, on every path;
    // the handlers go back before the move, as they were.
    struct TBackToFirst {
        explicit TBackToFirst(TDataSet* d) : dataSet(d) {}
        TBackToFirst(const TBackToFirst&) = delete;
        TBackToFirst& operator=(const TBackToFirst&) = delete;
        TDataSet* dataSet;
        // A destructor is noexcept by default, so an exception escaping from First() would end the
        // program.
        ~TBackToFirst()
        {
            try {
                if (dataSet->Active())
                    dataSet->First();
            } catch (...) {
                // The export's own error is the one the caller needs.
            }
        }
    };
    // These are destroyed in reverse order: the handlers return first, then the move to the first
    // record, then the controls are enabled, so they do not follow that move. They are filled only
    // once the database object exists, so a constructor that throws leaves the dataset untouched.
    std::optional<TControlsDisabled> controls;
    std::optional<TBackToFirst> backToFirst;
    std::optional<TDataSetEventsAside> aside;

    TDesktopDatabase database(fileName);
    controls.emplace(FDataSet);
    backToFirst.emplace(FDataSet);
    aside.emplace(FDataSet, std::initializer_list<TDataSetEventSlot>{TDataSetEventSlot::OnCalcFields,
                                                                     TDataSetEventSlot::AfterScroll,
                                                                     TDataSetEventSlot::BeforeScroll});

    QList<TAccessColumn> columns;
    QStringList definitions;
    for (int i = 0; i < FCampos->Count(); ++i) {
        TField* field = FDataSet->FindField(FCampos->Strings(i));
        if (!field || field->FieldKind() != fkData)
            continue;
        if (auto c = ColumnFor(field)) {
            definitions << c->Definition;
            columns << *c;
        }
        FPump.Pump();
    }
    FCreateTableSQL = QStringLiteral("CREATE TABLE ") + FDataSet->Name() + QStringLiteral(" (") +
                      definitions.join(QLatin1Char(',')) + QLatin1Char(')');
    // Strips quotes from the statement text only; CreateTable below receives the names unchanged.
    FCreateTableSQL.remove(QLatin1Char('"'));

    QList<TDbColumn> dbColumns;
    for (const TAccessColumn& c : columns)
        dbColumns << c.Column;
    database.CreateTable(FDataSet->Name(), dbColumns);

    QVariantList values;
    FDataSet->First();
    // An empty dataset is at its end at once; the table is then committed without rows.
    while (!FDataSet->Eof()) {
        values.clear();
        for (const TAccessColumn& c : columns) {
            TField* f = c.Field;
            if (f->IsNull()) {
                // A Null still takes its place: columns holding 7, Null and 9 give three values,
                // and leaving one out would put 9 under the second column.
                values.append(QVariant::fromValue(nullptr));
            } else if (c.Column.Kind == TDbColumnKind::DateTime) {
                // The zero date is the platform's "no date".
                const TDateTime dt = f->AsDateTime();
                // The whole value is compared: 0 becomes NULL, but 0.25 (06:00 on the zero date)
                // and -1 (the day before) are written.
                if (dt == 0)
                    values.append(QVariant::fromValue(nullptr));
                else if (f->DataType() == ftDate)
                    values.append(DateTimeToQDate(dt));
                else
                    values.append(f->Value());
            } else if (c.Column.Kind == TDbColumnKind::Double) {
                values.append(f->AsFloat());
            } else {
                values.append(f->Value());
            }
        }
        database.InsertRow(values);
        FDataSet->Next();
        FPump.Pump();
    }
    database.Commit();

    aside->Restore();
}
