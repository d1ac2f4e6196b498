/*
 * Turns labels into links that start a program or open a web page, filtered by the record behind
 * the label's edit. AsignarEventosMouseDown and its DLL form build an owned entry for each label
 * they bind and hook its mouse events; a click finds the label's entries and Seguir follows them.
 * The condition comes from the pairs CrearLlavesInformacion registered for the label or, without
 * pairs, from the field of the edit the label points to. Freeing the entries unhooks their labels
 * but keeps the pairs.
 */
#include "controls/ZInfoAyuda.h"

#include "controls/UVinculos.h"
#include "platform/core/ShellApi.h"
#include "platform/core/Variants.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/Forms.h"

namespace {

bool EsTLabel(const TLabel* label)
{
    // Only TLabel itself passes: a descendant with its own meta-object is refused, where a
    // qobject_cast would accept it.
    return label && label->metaObject() == &TLabel::staticMetaObject;
}

TDBEdit* EditDe(TLabel* label)
{
    return label ? qobject_cast<TDBEdit*>(label->FocusControl()) : nullptr;
}

// Null unless the whole chain of label, edit, data source and dataset is there and the dataset is
// open, so callers need no further test before reading fields.
TDataSet* DatosDe(TLabel* label)
{
    TDBEdit* edit = EditDe(label);
    TDataSet* ds = edit && edit->DataSource() ? edit->DataSource()->DataSet() : nullptr;
    return ds && ds->Active() ? ds : nullptr;
}

}  // namespace

TInfoAyudaControls::TInfoAyudaControls(TLabel* pOBjectoLabel, const QString& pPath,
                                       const QString& pParametros, std::uintptr_t pHandleTareas)
    : ObjetoLabel(pOBjectoLabel), Path(pPath), Parametros(pParametros), HandleTareas(pHandleTareas)
{
}

TZInfoAyuda::TZInfoAyuda(TComponent* AOwner) : TComponent(AOwner) {}

TZInfoAyuda::~TZInfoAyuda()
{
    LiberarObjetosControl();
}

TInfoAyudaControls* TZInfoAyuda::GenerarInfoLabels(TLabel* pLabel, const QString& pPath,
                                                   const QString& pParametros, std::uintptr_t pHandleTareas)
{
    return new TInfoAyudaControls(pLabel, pPath, pParametros, pHandleTareas);
}

void TZInfoAyuda::AsignarEventosMouseDown(const QList<TLabel*>& labels, const QVariant& paths)
{
    LiberarObjetosControl();
    const QVariantList elementos = VarIsArray(paths) ? VarArrayElements(paths) : QVariantList();
    // Labels and paths are matched by position, and different lengths bind nothing: three labels
    // with two paths leave all three plain. A label refused by EsTLabel still uses up its path.
    if (VarIsArray(paths) && elementos.size() == labels.size())
        for (int i = 0; i < labels.size(); ++i)
            if (EsTLabel(labels[i]))
                FListaObjetosControls << GenerarInfoLabels(labels[i], VarToStr(elementos[i]), QString(), 0);
    AsignarEventosMouseControls();
}

void TZInfoAyuda::AsignarEventosMouseDownDLL(const QList<TLabel*>& labels, const QVariant& elementos,
                                             std::uintptr_t handle)
{
    const QVariantList lista = VarIsArray(elementos) ? VarArrayElements(elementos) : QVariantList();
    // Unlike AsignarEventosMouseDown, this adds to the entries already held; a label bound by both
    // has two, and a click follows both. An element must itself be an array with the target first
    // and its parameters second.
    if (VarIsArray(elementos) && lista.size() == labels.size()) {
        for (int i = 0; i < labels.size(); ++i) {
            try {
                const QVariant& e = lista[i];
                if (!VarIsArray(e))
                    continue;
                const QVariantList items = VarArrayElements(e);
                if (items.size() < 2 || VarIsNull(items[0]))
                    continue;
                FListaObjetosControls
                    << GenerarInfoLabels(labels[i], VarToStr(items[0]), VarToStr(items[1]), handle);
            } catch (const Exception&) {
                // an element that cannot be read is left out
            }
        }
    }
    AsignarEventosMouseControls();
}

void TZInfoAyuda::AsignarEventosMouseControls()
{
    for (TInfoAyudaControls* e : FListaObjetosControls) {
        TLabel* l = e->ObjetoLabel;
        if (!l)
            continue;
        l->SetCursor(crHandPoint);
        l->OnMouseEnter = [this](TComponent* s) { LblMouseEnter(s); };
        l->OnMouseLeave = [this](TComponent* s) { LblMouseLeave(s); };
        l->OnClick = [this](TComponent* s) { ClickLabels(s); };
    }
    FByIntervalo = 0;
    gByPunteroCola = 0;
}

void TZInfoAyuda::LiberarObjetosControl()
{
    for (TInfoAyudaControls* e : FListaObjetosControls) {
        // The handlers capture this object, so they must come off here, or a label that outlives
        // it would call into freed memory.
        if (TLabel* l = e->ObjetoLabel) {
            l->OnMouseEnter = nullptr;
            l->OnMouseLeave = nullptr;
            l->OnClick = nullptr;
        }
        delete e;
    }
    FListaObjetosControls.clear();
}

void TZInfoAyuda::CrearLlavesInformacion(const QString& pStringCampos, const QString& pStringLlaves,
                                         TLabel* PLblInfo)
{
    if (!EsTLabel(PLblInfo))
        return;
    // The first text holds the columns of the condition, the second the dataset fields that supply
    // their values. "A;B" with "X;Y" gives "A,X;B,Y;", and a surplus on either side is dropped.
    const QStringList columnas = pStringCampos.split(u';', Qt::SkipEmptyParts);
    const QStringList campos = pStringLlaves.split(u';', Qt::SkipEmptyParts);
    QString pares;
    for (int i = 0; i < qMin(columnas.size(), campos.size()); ++i)
        pares += columnas[i] + u',' + campos[i] + u';';
    if (!pares.isEmpty())
        ListaObjetosLLaves.append({pares, QPointer<TLabel>(PLblInfo)});
}

QString TZInfoAyuda::Llaves(TLabel* label) const
{
    // The first registration for a label wins; a later one for the same label is not reached.
    for (const auto& p : ListaObjetosLLaves)
        if (p.second == label)
            return p.first;
    return QString();
}

void TZInfoAyuda::LblMouseEnter(TComponent* Sender)
{
    if (auto* l = qobject_cast<TLabel*>(Sender))
        l->Font()->SetColor(clBlue);
}

void TZInfoAyuda::LblMouseLeave(TComponent* Sender)
{
    if (auto* l = qobject_cast<TLabel*>(Sender))
        l->Font()->SetColor(clWindowText);
}

// False means only that the label has no pairs, which sends Seguir to the edit's own field. With
// pairs but no open dataset the answer is true with an empty condition. valido turns false when
// ValorValidoEtiqueta refuses a text value, and Seguir then opens nothing.
bool TZInfoAyuda::BuscarLlave(TLabel* label, QString& condicion, bool& valido) const
{
    condicion.clear();
    valido = true;
    const QString llaves = Llaves(label);
    if (llaves.isEmpty())
        return false;
    TDataSet* ds = DatosDe(label);
    if (!ds)
        return true;
    for (const QString& par : llaves.split(u';', Qt::SkipEmptyParts)) {
        // The first comma parts the column from the field, and FieldByName raises if the dataset
        // lacks that field. A column COD over a numeric field holding 12 adds AND COD = 12.
        const int coma = int(par.indexOf(u','));
        const QString columna = par.left(coma);
        TField* f = ds->FieldByName(par.mid(coma + 1));
        condicion += QStringLiteral(" AND ");
        if (!f->IsNull()) {
            if (f->DataType() == ftString) {
                if (!ValorValidoEtiqueta(f->AsString()))
                    valido = false;
                // Both sides are upper-cased and the value is trimmed, so the record's case and
                // outer blanks do not affect the match.
                condicion += QStringLiteral(" UPPER(") + columna + QStringLiteral(") = ") +
                             QStringLiteral("UPPER (") + ComillasSql(f->AsString().trimmed()) + u')';
            } else {
                condicion += columna + QStringLiteral(" = ") + u' ' + f->AsString();
            }
        } else if (f->DataType() == ftString) {
            condicion += columna + QStringLiteral(" = ") + ComillasSql(QStringLiteral("0"));
        } else if (f->DataType() == ftSmallint) {
            condicion.clear();
        } else {
            condicion += columna + QStringLiteral(" = ") + QStringLiteral("0");
        }
    }
    return true;
}

void TZInfoAyuda::ClickLabels(TComponent* Sender)
{
    auto* label = qobject_cast<TLabel*>(Sender);
    if (!label)
        return;
    const QList<TInfoAyudaControls*> entradas = FListaObjetosControls;
    for (TInfoAyudaControls* e : entradas)
        if (e->ObjetoLabel == label)
            Seguir(e);
}

void TZInfoAyuda::Seguir(TInfoAyudaControls* entrada)
{
    TLabel* label = entrada->ObjetoLabel;
    QString condicion;
    bool valido = true;
    if (!BuscarLlave(label, condicion, valido)) {
        TDBEdit* edit = EditDe(label);
        TDataSet* ds = DatosDe(label);
        // FindField gives null for an unknown name, so the link is then followed without a
        // condition instead of raising.
        TField* f = ds && edit ? ds->FindField(edit->DataField()) : nullptr;
        if (f && !f->IsNull()) {
            const QString campo = edit->DataField();
            if (f->DataType() == ftString) {
                valido = ValorValidoEtiqueta(f->AsString());
                condicion = QStringLiteral("AND UPPER(") + campo + QStringLiteral(") = ") +
                            QStringLiteral("UPPER(") + ComillasSql(f->AsString().trimmed()) + u')';
            } else {
                condicion = QStringLiteral("AND ") + campo + QStringLiteral(" = ") + f->AsString();
            }
        }
    }
    if (!valido)
        return;

    const QString& path = entrada->Path;
    if (!EsVinculoWeb(path)) {
        // A library target is never loaded: what it would run is unknown.
        if (!entrada->Parametros.isEmpty())
            return;
        AvisarProgUpdate(path);
        WinExec(LineaComandoVinculo(path, condicion), SW_SHOWNORMAL);
        return;
    }

    int empresa = 0;
    TDataSet* ds = DatosDe(label);
    if (TField* f = ds ? ds->FindField(QStringLiteral("COD_EMPR")) : nullptr)
        empresa = f->AsInteger();
    else
        empresa = int(Application->Tag());
    const QString vinculo = ArmarVinculoWeb(path, empresa, condicion);
    AvisarParamStore();
    // The quotes keep a link with blanks together as one argument.
    const QString parametros = u'"' + vinculo + u'"';
    // The second browser is tried only when the first is not found; another failure ends here
    // without a message.
    if (ShellExecute(QStringLiteral("open"), QStringLiteral("msedge.exe"), parametros, QString(),
                     SW_SHOWNORMAL) == ERROR_FILE_NOT_FOUND)
        ShellExecute(QStringLiteral("open"), QStringLiteral("iexplore.exe"), parametros, QString(),
                     SW_SHOWNORMAL);
}

void TZInfoAyuda::AvisarProgUpdate(const QString& path)
{
    try {
        // For C:\Apps\Run.exe Uno Dos the library gets Uno, Dos and C:\Apps\Run.exe. With Run.exe
        // alone, all three arguments are Run.exe.
        const QString archivo = path.mid(path.lastIndexOf(u'\\') + 1);
        const QStringList palabras = archivo.split(u' ', Qt::SkipEmptyParts);
        const QString palabra2 = palabras.size() > 1 ? palabras[1] : archivo;
        const QString palabra3 = palabras.size() > 2 ? palabras[2] : palabra2;
        const int blanco = int(path.indexOf(u' '));
        const QString ejecutable = blanco < 0 ? path : path.left(blanco);
        // The handle is kept for later calls, and a failed load is tried again at the next one.
        // The exported function takes QString references, so the library must be built against a
        // compatible Qt.
        if (!FProgUpdate)
            FProgUpdate = LoadLibrary(QStringLiteral("ProgUpdate.dll"));
        if (!FProgUpdate)
            return;
        auto actprogserv = GetProcAddressAs<void (*)(const QString&, const QString&, const QString&)>(
            FProgUpdate, "actprogserv");
        if (actprogserv)
            actprogserv(palabra2, palabra3, ejecutable);
    } catch (...) {
        // the update library is a courtesy; the program starts anyway
    }
}
