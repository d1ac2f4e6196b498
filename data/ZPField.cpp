/*
 * Checks typed field values against the server by taking over the validate event of a destination
 * field. Instalar_Validacion scans the forms and lets Conectar_Eventos number the validating
 * components, save the field's handlers and write the number into the field's Tag. When the field
 * changes, Validar_Campo uses that Tag to find the component again, runs its statement and then
 * calls the saved handlers. The checks share one dataset and one registry, so the Tag of an
 * installed field must not be used for anything else.
 */
#include "data/ZPField.h"

#include <QToolButton>

#include <array>

#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/ZGlifos.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

namespace {

constexpr int kMaximo = 30;
// Slot 0 stays empty because numbers start at 1, hence the extra element. A QPointer turns null
// when its component is destroyed, so a stale number finds nothing instead of a dangling pointer.
std::array<QPointer<TZPField>, kMaximo + 1> gRegistro;
std::int16_t gContador = 0;
QPointer<SClientDataSet> gConsulta;

void Error(const QString& texto)
{
    MessageDlg(texto, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// Closes the shared dataset and points it at the server of c before handing it out. A result from
// an earlier call is gone after this, so callers must copy what they need before anything can
// start another check.
SClientDataSet* Consulta(TZPField* c)
{
    if (!gConsulta)
        gConsulta = new SClientDataSet(Application);
    gConsulta->Close();
    gConsulta->SetRemoteServer(c->Servidor());
    gConsulta->SetProviderName(QStringLiteral("DtsPTemporal"));
    return gConsulta;
}

}  // namespace

TZPField::TZPField(TComponent* AOwner) : TControl(AOwner, new QToolButton)
{
    Titulo = QStringLiteral(" Lista de Valores ");
    auto* boton = static_cast<QToolButton*>(Widget());
    boton->setIcon(GlifoBoton(QStringLiteral("ZPFIELD")));
    boton->setIconSize(QSize(16, 16));
    SetHeight(21);
    SetWidth(24);
}

TZPField::~TZPField() = default;

void TZPField::SetServidor(TDCOMConnection* value)
{
    if (FServidor != value)
        FServidor = value;
}

void TZPField::SetDataSet(SClientDataSet* value)
{
    if (FDataSet != value)
        FDataSet = value;
}

// Clears only the lists. Titulo, AliasField, LookUpField, AssignSQL and the saved handlers keep
// their values.
void TZPField::Inicializar()
{
    SQL.clear();
    Valores.clear();
    Variables.clear();
    Destino.clear();
    Titulos.clear();
}

// Stops at the first problem, shows it and returns false. The order matters: the dataset is tested
// before FindField is called on it, and passing means that Destino has at least one entry and that
// its fields exist, which Conectar_Eventos relies on.
bool TZPField::Validar_Parametros()
{
    const QString n = Name();
    QString e;
    if (DataBaseName.trimmed().isEmpty())
        e = QStringLiteral(" Error pendiente definir nombre de base de datos en [") + n + QLatin1Char(']');
    else if (!FDataSet)
        e = QStringLiteral(" Error pendiente definir query destino en [") + n + QLatin1Char(']');
    else if (Variables.size() != Destino.size())
        e = QStringLiteral(" Error en parametrización de componente [") + n +
            QStringLiteral("] número de campos en variables y destino deben ser iguales ");
    else if (Variables.isEmpty())
        e = QStringLiteral(" Error en parametrización de componente [") + n +
            QStringLiteral("] campos en variables y destino no definidos ");
    else {
        for (const QString& d : Destino)
            if (!FDataSet->FindField(d.trimmed())) {
                e = QStringLiteral(" Error en parametrización de componente [") + n + QStringLiteral("] ") +
                    QChar(13) + QStringLiteral(" el campo [") + d +
                    QStringLiteral("] no fue encontrado en query [") + FDataSet->Name() + QLatin1Char(']');
                break;
            }
        // SentenciaConsulta puts the dot between alias and column itself, so the alias must come
        // without one.
        if (e.isEmpty() && AliasField.trimmed().contains(QLatin1Char('.')))
            e = QStringLiteral(" Error en parametrización de componente [") + n + QStringLiteral("] ") +
                QChar(13) + QStringLiteral(" caracter [.] no valido en propiedad [AliasName] ");
    }
    if (e.isEmpty())
        return true;
    Error(e);
    return false;
}

// Puts the condition straight after the first WHERE found, ahead of the existing conditions. With
// AliasField "A", first variable "COD" and the line "WHERE ACTIVO = 1", the line becomes "WHERE
// A.COD = :PZP_VALOR AND  ACTIVO = 1". The search ignores case, but the text keeps its own.
QString TZPField::SentenciaConsulta() const
{
    QString columna = Variables.value(0).trimmed();
    if (!AliasField.trimmed().isEmpty())
        columna = AliasField.trimmed() + QLatin1Char('.') + columna;
    const QString condicion = columna + QStringLiteral(" = :PZP_VALOR");
    QStringList lineas = SQL;  // the component's own SQL stays as written
    for (int i = 0; i < lineas.size(); ++i) {
        const int p = lineas[i].toUpper().indexOf(QStringLiteral("WHERE"));
        if (p >= 0) {
            lineas[i] = lineas[i].left(p + 5) + QLatin1Char(' ') + condicion + QStringLiteral(" AND ") +
                        lineas[i].mid(p + 5);
            return lineas.join(QLatin1Char('\n'));
        }
    }
    lineas << QStringLiteral("WHERE ") + condicion;
    return lineas.join(QLatin1Char('\n'));
}

void TZPField::Conectar_Eventos()
{
    // Numbering restarts on each run, so a component can get another number; registry and field
    // Tag are rewritten together below.
    gContador = 0;
    for (int f = 0; f < Application->FormCount(); ++f) {
        TForm* form = Application->Forms(f);
        for (int i = 0; i < form->ComponentCount(); ++i) {
            auto* c = dynamic_cast<TZPField*>(form->Components(i));
            if (!c || !c->Validate)
                continue;
            if (!c->Validar_Parametros()) {
                // The scan goes on after the request to terminate, so further badly configured
                // components are reported too.
                Application->Terminate();
                continue;
            }
            ++gContador;
            // The 31st component is refused before the registry is written, as 30 is its last
            // valid index.
            if (gContador > kMaximo) {
                Error(QStringLiteral(" Error se ha superado el máximo número ") + QChar(13) +
                      QStringLiteral(" de componentes lupa por aplicación [") + QString::number(kMaximo) +
                      QLatin1Char(']'));
                Application->Terminate();
                continue;
            }
            // Neither the dataset, the first entry nor the field can be missing here, since
            // Validar_Parametros has just passed.
            TField* campo = c->FDataSet->FindField(c->Destino.first().trimmed());
            // A second installation must not save the check as the field's own handler.
            if (c->FCampoInstalado != campo) {
                c->FValidateOriginal = campo->OnValidate;
                c->FChangeOriginal = campo->OnChange;
                c->FCampoInstalado = campo;
            }
            campo->SetTag(gContador);
            // The change handler is taken off the field and run by Ejecutar_Eventos once the value
            // is accepted, so it does not run for a rejected value.
            campo->OnChange = nullptr;
            campo->OnValidate = Validar_Campo;
            gRegistro[gContador] = c;
        }
    }
}

TZPField* ComponenteRegistrado(int numero)
{
    return numero >= 1 && numero <= kMaximo ? gRegistro[numero].data() : nullptr;
}

void Instalar_Validacion()
{
    for (int f = 0; f < Application->FormCount(); ++f) {
        TForm* form = Application->Forms(f);
        for (int i = 0; i < form->ComponentCount(); ++i) {
            auto* c = dynamic_cast<TZPField*>(form->Components(i));
            if (c && c->Validate && c->Tag() == 0) {
                // One call covers the validating components of all forms, so the scan ends at the
                // first one that qualifies.
                TZPField::Conectar_Eventos();
                if (!gConsulta)
                    gConsulta = new SClientDataSet(Application);
                return;
            }
        }
    }
}

void Ejecutar_Eventos(TZPField* Componente, TField* Campo)
{
    if (!Componente)
        return;
    if (Componente->FValidateOriginal)
        Componente->FValidateOriginal(Campo);
    if (Componente->FChangeOriginal)
        Componente->FChangeOriginal(Campo);
}

void Validar_Campo(TField* Sender)
{
    const qint64 tag = Sender->Tag();
    // A Tag raised by 1000 skips the lookup and runs just the saved handlers: 1005 runs those of
    // component 5.
    if (tag >= 1000) {
        Ejecutar_Eventos(ComponenteRegistrado(int(tag - 1000)), Sender);
        return;
    }
    TZPField* c = ComponenteRegistrado(int(tag));
    if (!c)
        throw EDatabaseError(QStringLiteral(" Error campo [") + Sender->DisplayLabel() +
                             QStringLiteral("] sin componente lupa registrado [") + QString::number(tag) +
                             QLatin1Char(']'));
    // A null value is accepted without a query; the old lookup result is dropped and the handlers
    // still run.
    if (Sender->IsNull()) {
        c->LookUpValue.clear();
        Ejecutar_Eventos(c, Sender);
        return;
    }
    // Runs before the statement is built, so the handler can still change SQL, Variables or
    // AliasField for this check.
    if (c->AssignSQL)
        c->AssignSQL(c);
    SClientDataSet* q = Consulta(c);
    // Closes the dataset on every way out, including the exception raised by Abort and errors
    // while opening.
    struct Cierre {
        SClientDataSet* q;
        ~Cierre() { q->Close(); }
    } cierre{q};
    q->SetCommandText(c->SentenciaConsulta());
    TParam* p = q->Params().ParamByName(QStringLiteral("PZP_VALOR"));
    // Text and date types are bound as the field's text, the remaining types as a floating point
    // number.
    switch (Sender->DataType()) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftWideString:
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
            p->SetAsString(Sender->AsString());
            break;
        default:
            p->SetAsFloat(Sender->AsFloat());
    }
    q->Open();
    q->First();
    if (q->Eof()) {
        Error(QStringLiteral(" Valor para campo [") + Sender->DisplayLabel() +
              QStringLiteral("] no valido "));
        if (!c->AbortOnError)
            Sender->Clear();
        Abort();
    }
    if (!c->LookUpField.isEmpty()) {
        if (TField* r = q->FindField(c->LookUpField.trimmed()))
            c->LookUpValue = r->AsString();
        else
            Error(QStringLiteral(" Error de parametrización de componente [") + c->Name() +
                  QStringLiteral("] campo LookUpField [") + c->LookUpField +
                  QStringLiteral("] no encontrado en query de consulta "));
    } else {
        c->LookUpValue.clear();
    }
    // Comes last so that the handlers can read LookUpValue. If one sets another validated field,
    // the nested check reuses the shared dataset, which is harmless because nothing reads q after
    // this.
    Ejecutar_Eventos(c, Sender);
}
