#pragma once
// TZDatasetLogList: one change logger (TZDatasetLog) per dataset of a screen,
// all writing under one user code.
//
// The list does not own its loggers: each one is a component of the list's
// owner (the application object when the list was made without one) and
// lives, hooked to its dataset, as long as that owner. Taking a dataset out
// of the list leaves its logger alive and hooked. A logger freed elsewhere
// drops out of the list.
//
// Add of a dataset already in the list gives its logger the list's user code
// and enables it again (no second logger) and returns its index.

#include <QList>
#include <QPointer>
#include <QString>

#include "data/ZDatasetLog.h"

class TZDatasetLogList {
public:
    TZDatasetLogList(TComponent* AOwner, const QString& AUsua);
    TZDatasetLogList(const TZDatasetLogList&) = delete;
    TZDatasetLogList& operator=(const TZDatasetLogList&) = delete;

    int Add(TDataSet* Dataset);
    int IndexOf(TDataSet* Dataset) const;
    bool Contains(TDataSet* Dataset) const { return IndexOf(Dataset) >= 0; }
    // The former index, or -1.
    int Remove(TDataSet* Dataset);
    // Sets the user of every logger in the list; later adds still use the
    // list's own user code.
    void SetUsua(const QString& pStCodUsua);

    int Count() const;
    TZDatasetLog* Items(int index) const;
    TComponent* Owner() const { return m_owner; }
    QString CodUsua() const { return m_codUsua; }

private:
    void Prune() const;

    QPointer<TComponent> m_owner;
    QString m_codUsua;
    mutable QList<QPointer<TZDatasetLog>> m_items;
};
