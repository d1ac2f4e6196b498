#pragma once
// TZLngDefi: translates the texts a form or data module shows from a language
// text in JSON. The text holds up to three members, each an object with the
// array "traducciones" of {"original", "traducido"} pairs:
//   "texto"    captions, hints, list items, report memo texts and field
//              display labels as they stand;
//   "etiqueta" label keys that the Controles items bind to controls (their
//              Etiqueta, or the keys of their Strings, one per list item);
//   "campo"    dataset field names.
// Keys are matched on the text trimmed and upper-cased (accents and an "&"
// are part of the key); the last pair with a given key wins.
//
// Translate walks the components the root owns (not the root itself) and
// changes published properties by name, so it needs no knowledge of their
// classes. It runs the texts pass, then the fields pass, then the labels
// pass, each only when its dictionary has entries; a later pass overwrites
// what an earlier one set.
//
// The dictionaries are filled once per translator, at the first Translate
// with a non-blank text: a later SetJsonText is stored but not applied.
// A text that is not JSON, a member that is not an object or lacks
// "traducciones", and pairs that are not objects give no translations and
// raise nothing. Errors while replacing list items are swallowed per
// component; any other error (a property refusing its value) reaches the
// caller, the components translated so far staying changed.

#include <QPointer>
#include <QString>

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <unordered_map>

#include "platform/core/Classes.h"
#include "platform/core/Collection.h"
#include "platform/core/Component.h"

class TControl;
class TForm;
class TDataModule;

// One translated text.
class TZLanguage {
public:
    QString TRA_DUCC;
    nlohmann::ordered_json ToJson() const;
};

// An entry that can be switched off.
class TZLngCollectionItem : public TCollectionItem {
public:
    explicit TZLngCollectionItem(TCollection* collection);
    ~TZLngCollectionItem() override;

    bool Activo() const { return m_activo; }
    void SetActivo(bool value) { m_activo = value; }

private:
    bool m_activo = true;
};

class TZLngOwnedCollection : public TOwnedCollection {
public:
    TZLngOwnedCollection(TComponent* owner, TCollectionItemFactory itemClass)
        : TOwnedCollection(owner, std::move(itemClass))
    {
    }
    TComponent* CollectionOwner() const { return Owner(); }
    // Items that are TZLngCollectionItem (or descend from it) with Activo on.
    int CountActivos() const;
};

// Binds a control to a label key and, optionally, to a key list for its items.
class TZLngGdControlItem : public TZLngCollectionItem {
public:
    explicit TZLngGdControlItem(TCollection* collection);
    ~TZLngGdControlItem() override;

    TControl* Control() const { return FControl; }
    // Stores the control; a blank label key becomes the control's Name.
    void SetControl(TControl* value);
    QString Etiqueta() const { return FEtiqueta; }
    void SetEtiqueta(const QString& value) { FEtiqueta = value; }
    TStrings* Strings() const { return FStrings.get(); }
    void SetStrings(const TStrings* value) { FStrings->Assign(*value); }
    // The control's owner when a control is set, else the stored owner.
    TComponent* Owner();

    // From another control item: only its control, without the setter's
    // side effects.
    void Assign(const TCollectionItem& source) override;

protected:
    QString GetDisplayName() const override;

private:
    QPointer<TControl> FControl;
    QString FEtiqueta;
    std::unique_ptr<TStringList> FStrings;
    QPointer<TComponent> FOwner;
};

class TZLngGdControlList : public TZLngOwnedCollection {
public:
    explicit TZLngGdControlList(TComponent* owner);

    TZLngGdControlItem* Add();
    TZLngGdControlItem* Insert(int index);
    TZLngGdControlItem* Items(int index) const;
    void SetItems(int index, const TZLngGdControlItem& value) { SetItem(index, value); }
};

class TZLngDefi : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString JsonText READ JsonText WRITE SetJsonText)
public:
    using TDictionary = std::unordered_map<QString, std::unique_ptr<TZLanguage>>;

    explicit TZLngDefi(TComponent* AOwner = nullptr);
    ~TZLngDefi() override;

    TZLngGdControlList* Controles() const { return FControles.get(); }
    // Copies the items of the given list into the held one.
    void SetControles(const TZLngGdControlList* value);
    QString JsonText() const { return FStJsonText; }
    // Stores the text only; see the class comment.
    void SetJsonText(const QString& value) { FStJsonText = value; }

    void Translate(TForm* form);
    void Translate(TDataModule* module);

    bool DiccionariosLlenos() const { return FBoDiccionarios; }
    const TDictionary& TextoPlano() const { return FDcTextoPlano; }
    const TDictionary& Campos() const { return FDcCampos; }
    const TDictionary& Etiquetas() const { return FDcEtiquetas; }

protected:
    void InternalTranslate(TComponent* root);
    void LlenarDiccionarios(TDictionary& dictionary, const QString& kind);
    void Traduccion(TComponent* root, const TDictionary& dictionary, const QString& kind);

private:
    std::unique_ptr<TZLngGdControlList> FControles;
    QString FStJsonText;
    // The parsed text, held apart so that the JSON library stays out of
    // every unit that includes this header.
    std::unique_ptr<nlohmann::ordered_json> FJsOLanguage;
    TDictionary FDcTextoPlano;
    TDictionary FDcCampos;
    TDictionary FDcEtiquetas;
    bool FBoDiccionarios = false;
};
