#pragma once
// TStrings over the items a widget shows, for the list properties of
// controls (Items, Titulos ...): reading gives what the widget holds and
// every change goes straight to the widget, so putting item i changes what
// the user sees at once. The objects of the items are kept with them in the
// widget (item data) and are never owned.
//
// A control declares the property as TStrings* (Q_PROPERTY(TStrings* Items
// ...)); its writer assigns the given list into the adapter. After each
// change the adapter runs OnChanged (not while BeginUpdate is open, and once
// at the outermost EndUpdate), so the control can show its value again.
// Changing the items never fires the control's user events.
//
// A widget that Qt deleted leaves an empty list that refuses changes with
// EInvalidOperation.

#include <QPointer>
#include <QStringList>

#include <functional>

#include "platform/core/Classes.h"

class QComboBox;
class QListWidget;

class TItemStrings : public TStrings {
public:
    std::function<void()> OnChanged;

protected:
    void Changed();
    void SetUpdateState(bool updating) override;
    void CheckIndex(int index, int count) const;
};

class TComboBoxStrings : public TItemStrings {
public:
    explicit TComboBoxStrings(QComboBox* combo);

    int Count() const override;
    QString Get(int index) const override;
    void Put(int index, const QString& s) override;
    void* GetObject(int index) const override;
    void PutObject(int index, void* object) override;
    void InsertObject(int index, const QString& s, void* object) override;
    void Delete(int index) override;
    void Clear() override;

private:
    QComboBox* Widget() const;
    QPointer<QComboBox> m_combo;
};

class TListWidgetStrings : public TItemStrings {
public:
    explicit TListWidgetStrings(QListWidget* list);

    int Count() const override;
    QString Get(int index) const override;
    void Put(int index, const QString& s) override;
    void* GetObject(int index) const override;
    void PutObject(int index, void* object) override;
    void InsertObject(int index, const QString& s, void* object) override;
    void Delete(int index) override;
    void Clear() override;

private:
    QListWidget* Widget() const;
    QPointer<QListWidget> m_list;
};

// Over a QStringList a component keeps as a plain member: the list published
// as TStrings* is that member itself. Objects are not kept.
class TStringListRef : public TItemStrings {
public:
    explicit TStringListRef(QStringList& list) : m_list(list) {}

    int Count() const override { return int(m_list.size()); }
    QString Get(int index) const override;
    void Put(int index, const QString& s) override;
    void InsertObject(int index, const QString& s, void* object) override;
    void Delete(int index) override;
    void Clear() override;

private:
    QStringList& m_list;
};

Q_DECLARE_METATYPE(TStrings*)
