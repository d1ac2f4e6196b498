/*
 * Replaces the texts of a form's or data module's components with translations read from JSON. The
 * first translation parses the text and fills three dictionaries keyed by the normalised original;
 * later calls reuse them. Each dictionary that has entries then drives one walk over the
 * components the root owns: first by current text, then by field name, last by the label
 * configured for a control. A later walk overwrites what an earlier one set. Captions, hints and
 * lists are found by property name through Qt's meta-object, so a component takes part by
 * publishing such a property.
 */
#include "controls/UZLngDefi.h"

#include <QMetaProperty>

#include <nlohmann/json.hpp>

#include "platform/core/DataModule.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace {

// The class's own name, without a namespace: exactly that class, not a
// descendant.
bool IsExactly(const QObject* object, const char* className)
{
    // Only a class with its own Q_OBJECT has its own name here; a descendant without it reports
    // its base's name and would match.
    QByteArrayView name(object->metaObject()->className());
    const qsizetype colon = name.lastIndexOf("::");
    if (colon >= 0)
        name = name.sliced(colon + 2);
    return name == QByteArrayView(className);
}

// The published property of that name (without case), or an invalid one.
QMetaProperty FindPublished(const QObject* object, const char* name)
{
    const QMetaObject* mo = object->metaObject();
    // Inherited properties have the lower indexes, so going down from the last one finds a derived
    // class's redeclaration before the base's.
    for (int i = mo->propertyCount() - 1; i >= 0; --i) {
        const QMetaProperty p = mo->property(i);
        if (qstricmp(p.name(), name) == 0)
            return p;
    }
    return QMetaProperty();
}

// Applied both when a dictionary is filled and when it is searched, so " Aceptar " and "ACEPTAR"
// meet in one key. A change here must keep serving both sides.
QString Key(const QString& text)
{
    return Trim(text).toUpper();
}

// The result points into the dictionary, which keeps ownership; null means there is no
// translation, and the callers then leave the text alone.
const TZLanguage* Lookup(const TZLngDefi::TDictionary& dictionary, const QString& key)
{
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : it->second.get();
}

// The child's list: "Items", else "Titulos", when declared exactly TStrings.
TStrings* ChildList(TComponent* child)
{
    for (const char* name : {"Items", "Titulos"}) {
        const QMetaProperty p = FindPublished(child, name);
        if (p.isValid() && qstrcmp(p.typeName(), "TStrings*") == 0)
            return p.read(child).value<TStrings*>();
    }
    return nullptr;
}

TDataSet* ChildDataSet(TComponent* child)
{
    const QMetaProperty ds = FindPublished(child, "DataSet");
    // A published DataSet settles the answer even when it is null: DataSource is then not
    // consulted.
    if (ds.isValid())
        return qobject_cast<TDataSet*>(ds.read(child).value<QObject*>());
    const QMetaProperty src = FindPublished(child, "DataSource");
    if (src.isValid())
        if (auto* source = qobject_cast<TDataSource*>(src.read(child).value<QObject*>()))
            return source->DataSet();
    return nullptr;
}

QString JsonString(const nlohmann::ordered_json& pair, const char* member)
{
    const auto it = pair.find(member);
    if (it == pair.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

nlohmann::ordered_json TZLanguage::ToJson() const
{
    return nlohmann::ordered_json{{"TRA_DUCC", TRA_DUCC.toStdString()}};
}

// ---- collection items ----

TZLngCollectionItem::TZLngCollectionItem(TCollection* collection) : TCollectionItem(collection) {}

TZLngCollectionItem::~TZLngCollectionItem() = default;

int TZLngOwnedCollection::CountActivos() const
{
    int count = 0;
    for (int i = 0; i < Count(); ++i)
        if (auto* item = dynamic_cast<TZLngCollectionItem*>(TCollection::Items(i)); item && item->Activo())
            ++count;
    return count;
}

TZLngGdControlItem::TZLngGdControlItem(TCollection* collection)
    : TZLngCollectionItem(collection), FStrings(std::make_unique<TStringList>())
{
}

TZLngGdControlItem::~TZLngGdControlItem() = default;

void TZLngGdControlItem::SetControl(TControl* value)
{
    FControl = value;
    // A label already given is kept when the control changes later; only a blank one takes the
    // component's name.
    if (Trim(FEtiqueta).isEmpty() && value)
        FEtiqueta = value->Name();
    Owner();
}

// Refreshes the remembered owner while a control is set, which is why SetControl calls it without
// using the result. With no control it returns the owner remembered last.
TComponent* TZLngGdControlItem::Owner()
{
    if (FControl)
        FOwner = FControl->Owner();
    return FOwner;
}

void TZLngGdControlItem::Assign(const TCollectionItem& source)
{
    if (auto* item = dynamic_cast<const TZLngGdControlItem*>(&source)) {
        FControl = item->FControl;
        return;
    }
    TZLngCollectionItem::Assign(source);
}

QString TZLngGdControlItem::GetDisplayName() const
{
    if (!FControl)
        return QStringLiteral("Control %1").arg(Index());
    if (Trim(FEtiqueta).isEmpty())
        return FControl->Name();
    // The two-argument arg() fills both places in one pass, so a "%2" inside the label stays as
    // plain text.
    return QStringLiteral("%1 (%2)").arg(FEtiqueta, FControl->Name());
}

// The factory makes the collection's items TZLngGdControlItem objects, which is what permits the
// static_casts in Add, Insert and Items.
TZLngGdControlList::TZLngGdControlList(TComponent* owner)
    : TZLngOwnedCollection(owner, [](TCollection* c) { return new TZLngGdControlItem(c); })
{
}

TZLngGdControlItem* TZLngGdControlList::Add()
{
    return static_cast<TZLngGdControlItem*>(TCollection::Add());
}

TZLngGdControlItem* TZLngGdControlList::Insert(int index)
{
    return static_cast<TZLngGdControlItem*>(TCollection::Insert(index));
}

TZLngGdControlItem* TZLngGdControlList::Items(int index) const
{
    return static_cast<TZLngGdControlItem*>(TCollection::Items(index));
}

// ---- the translator ----

TZLngDefi::TZLngDefi(TComponent* AOwner)
    : TComponent(AOwner),
      FControles(std::make_unique<TZLngGdControlList>(this)),
      FJsOLanguage(std::make_unique<nlohmann::ordered_json>())
{
}

TZLngDefi::~TZLngDefi() = default;

void TZLngDefi::SetControles(const TZLngGdControlList* value)
{
    if (value && value != FControles.get())
        FControles->Assign(*value);
}

void TZLngDefi::Translate(TForm* form)
{
    InternalTranslate(form);
}

void TZLngDefi::Translate(TDataModule* module)
{
    InternalTranslate(module);
}

void TZLngDefi::InternalTranslate(TComponent* root)
{
    if (Trim(FStJsonText).isEmpty() || !root)
        return;
    if (!FBoDiccionarios) {
        // Without exceptions: a text that does not parse gives a discarded
        // value, which has no members and so no translations.
        *FJsOLanguage = nlohmann::ordered_json::parse(FStJsonText.toStdString(), nullptr, false);
        LlenarDiccionarios(FDcTextoPlano, QStringLiteral("T"));
        LlenarDiccionarios(FDcEtiquetas, QStringLiteral("E"));
        LlenarDiccionarios(FDcCampos, QStringLiteral("C"));
        FBoDiccionarios = true;
    }
    if (!FDcTextoPlano.empty())
        Traduccion(root, FDcTextoPlano, QStringLiteral("T"));
    if (!FDcCampos.empty())
        Traduccion(root, FDcCampos, QStringLiteral("C"));
    if (!FDcEtiquetas.empty())
        Traduccion(root, FDcEtiquetas, QStringLiteral("E"));
}

// For kind T the expected shape is {"texto": {"traducciones": [{"original": "Aceptar",
// "traducido": "Accept"}]}}, which stores Accept under the key ACEPTAR. The first letter of kind,
// in either case, picks the outer member. A part that is absent or has another shape adds nothing
// and raises no error.
void TZLngDefi::LlenarDiccionarios(TDictionary& dictionary, const QString& kind)
{
    const char* member = nullptr;
    const char16_t letter = kind.isEmpty() ? u'\0' : kind.at(0).toUpper().unicode();
    if (letter == u'C')
        member = "campo";
    else if (letter == u'E')
        member = "etiqueta";
    else if (letter == u'T')
        member = "texto";
    else
        return;
    if (!FJsOLanguage->is_object())
        return;
    const auto part = FJsOLanguage->find(member);
    if (part == FJsOLanguage->end() || !part->is_object())
        return;
    const auto pairs = part->find("traducciones");
    if (pairs == part->end() || !pairs->is_array())
        return;
    for (const auto& pair : *pairs) {
        if (!pair.is_object())
            continue;
        auto entry = std::make_unique<TZLanguage>();
        entry->TRA_DUCC = Trim(JsonString(pair, "traducido"));
        // A repeated original replaces the earlier entry, so the last pair wins; originals that
        // differ only in case or outer spaces count as repeated.
        dictionary[Key(JsonString(pair, "original"))] = std::move(entry);
    }
}

// Makes one pass over the components that root owns directly; what those own in turn is not
// visited, apart from the objects of a report. The key depends on the pass: the text now shown for
// T, the configured label or key list for E, the field name for C.
void TZLngDefi::Traduccion(TComponent* root, const TDictionary& dictionary, const QString& kind)
{
    const bool texts = kind == QLatin1String("T");
    const bool labels = kind == QLatin1String("E");
    const bool fields = kind == QLatin1String("C");

    const QList<TComponent*> children = root->ComponentList();
    for (TComponent* child : children) {
        QString labelKey;
        TStrings* keyList = nullptr;
        if (labels) {
            // Several active items may name the same control: the last one's label is used,
            // together with the last key list that is not blank.
            for (int i = 0; i < FControles->Count(); ++i) {
                TZLngGdControlItem* item = FControles->Items(i);
                if (!item->Activo() || item->Control() != child)
                    continue;
                labelKey = Trim(item->Etiqueta());
                if (!Trim(item->Strings()->Text()).isEmpty())
                    keyList = item->Strings();
            }
        }

        if (texts || labels) {
            // Caption, then Hint; in the labels pass the key serves once.
            for (const char* name : {"Caption", "Hint"}) {
                if (!FindPublished(child, name).isValid())
                    continue;
                const QString keyText = texts ? Trim(VarToStr(child->GetPropValue(name))) : labelKey;
                if (Trim(keyText).isEmpty())
                    continue;
                if (const TZLanguage* hit = Lookup(dictionary, Key(keyText))) {
                    child->SetPropValue(name, hit->TRA_DUCC);
                    // Once Caption has taken the translation, the empty key makes Hint be skipped;
                    // a control that publishes no Caption can still receive it as its Hint.
                    if (labels)
                        labelKey.clear();
                }
            }

            if (TStrings* list = ChildList(child)) {
                // In the text pass the list serves as its own keys, each line being read before it
                // is overwritten. In the labels pass key line i translates item i, whatever that
                // item says now; with 5 items and 3 keys only the first 3 are looked up.
                TStrings* keys = texts ? list : keyList;
                if (keys) {
                    try {
                        const bool hasIndex = FindPublished(child, "ItemIndex").isValid();
                        qint16 itemIndex = 0;
                        if (hasIndex)
                            itemIndex = qint16(child->GetPropValue("ItemIndex").toInt());
                        const int count = std::min(list->Count(), keys->Count());
                        for (int i = 0; i < count; ++i)
                            if (const TZLanguage* hit = Lookup(dictionary, Key(keys->Get(i))))
                                list->Put(i, hit->TRA_DUCC);
                        // Replacing items can move a list control's selection, so the index read
                        // beforehand is put back if it changed.
                        if (hasIndex && child->GetPropValue("ItemIndex").toInt() != itemIndex)
                            child->SetPropValue("ItemIndex", int(itemIndex));
                    } catch (...) {
                        // A list that refuses its items keeps them; the
                        // rest of the form is still translated.
                    }
                }
            }

            if (texts && IsExactly(child, "TfrxReport")) {
                const QList<TComponent*> objects = child->ComponentList();
                for (TComponent* object : objects) {
                    if (!IsExactly(object, "TfrxMemoView"))
                        continue;
                    const QString text = Trim(VarToStr(object->GetPropValue(QStringLiteral("Text"))));
                    if (text.isEmpty())
                        continue;
                    if (const TZLanguage* hit = Lookup(dictionary, Key(text)))
                        object->SetPropValue(QStringLiteral("Text"), hit->TRA_DUCC);
                }
            }
        }

        if ((texts || fields) && !IsExactly(child, "TDataSetProvider")) {
            TDataSet* dataSet = ChildDataSet(child);
            if (!dataSet)
                continue;
            for (int i = 0; i < dataSet->FieldCount(); ++i) {
                TField* field = dataSet->Fields().Fields(i);
                // One dataset can be reached through several components. In the field pass that is
                // harmless to the result, because the field name used as key does not change with
                // the translation.
                const QString key = Key(texts ? field->DisplayLabel() : field->FieldName());
                const TZLanguage* hit = Lookup(dictionary, key);
                if (!hit)
                    continue;
                field->SetDisplayLabel(hit->TRA_DUCC);
                if (!fields)
                    continue;
                // An entry from cod_empl to Code also captions the labels whose FocusControl has
                // the DataField COD_EMPL. Only the field name is compared, so a control bound to a
                // field of that name in another dataset matches too.
                for (TComponent* other : root->ComponentList()) {
                    auto* label = qobject_cast<TLabel*>(other);
                    if (!label || !label->FocusControl())
                        continue;
                    TWinControl* focus = label->FocusControl();
                    if (!FindPublished(focus, "DataField").isValid())
                        continue;
                    if (Key(VarToStr(focus->GetPropValue("DataField"))) == key)
                        label->SetCaption(hit->TRA_DUCC);
                }
            }
        }
    }
}
