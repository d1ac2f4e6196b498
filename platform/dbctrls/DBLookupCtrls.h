#pragma once
// TDBLookupComboBox: a drop-down list of the records of a list dataset
// (ListSource), each shown by its ListField and known by its KeyField.
// ListField may name several fields separated by ";": an entry shows their
// texts in that order, two blanks apart.
//
// What a caller relies on:
// - The entries are the records of the list dataset in its view order; they
//   are read again whenever the dataset opens, closes or changes (not when
//   it only scrolls), without moving its cursor.
// - KeyValue is the chosen key (Null for none). Setting it, or choosing an
//   entry (the user, or SelectItem as the user would), locates that key in
//   the list dataset, whose record becomes the current one; choosing an entry
//   then fires OnClick. A key that no record has leaves the dataset where it
//   is and shows no entry. A disabled combo takes no choice.
// - Setting ListSource, KeyField or ListField while the list dataset is open
//   checks that the fields exist: a missing one raises the dataset's
//   field-not-found error and changes nothing.
// - Freeing the list source clears ListSource.

#include <QStringList>
#include <QVariant>

#include <memory>

#include "platform/db/DataSource.h"
#include "platform/ui/Controls.h"

class QComboBox;

class TDBLookupComboBox : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(TDataSource* ListSource READ ListSource WRITE SetListSource)
    Q_PROPERTY(QString KeyField READ KeyField WRITE SetKeyField)
    Q_PROPERTY(QString ListField READ ListField WRITE SetListField)
    Q_PROPERTY(QVariant KeyValue READ KeyValue WRITE SetKeyValue)
    Q_PROPERTY(QString Text READ Text)
public:
    explicit TDBLookupComboBox(TComponent* AOwner);
    ~TDBLookupComboBox() override;

    TDataSource* ListSource() const;
    void SetListSource(TDataSource* source);
    QString KeyField() const { return m_keyField; }
    void SetKeyField(const QString& name);
    QString ListField() const { return m_listField; }
    void SetListField(const QString& name);
    QVariant KeyValue() const { return m_keyValue; }
    void SetKeyValue(const QVariant& value);
    // The chosen entry's text, empty for none.
    QString Text() const;

    // The entries as shown, and the chosen one (-1 for none).
    QStringList ListItems() const { return m_texts; }
    int ItemIndex() const;
    // Chooses entry index as the user does (ignored while disabled or for an
    // index outside the entries).
    void SelectItem(int index);

    QComboBox* Combo() const;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    class TListLink;
    friend class TListLink;
    void FillList();
    void ShowKey();
    void CheckFields(TDataSource* source, const QString& keyField, const QString& listField) const;
    int IndexOfKey(const QVariant& key) const;
    void LocateKey();

    std::unique_ptr<TListLink> m_link;
    QString m_keyField;
    QString m_listField;
    QVariant m_keyValue;
    QVariantList m_keys;
    QStringList m_texts;
    bool m_filling = false;
};
