#pragma once
// The standard reconcile-error dialog of the client dataset layer, and
// HandleReconcileError, which an OnReconcileError handler calls to let the
// user decide about a record the server refused.
//
// TReconcileErrorForm shows the server's text, the update kind ("Modified",
// "Inserted", "Deleted") and a grid of the record's fields with the value
// the client sent and the original one ("<Unchanged>" where they are equal,
// "<Null>" for Null), and offers the actions Skip, Cancel, Correct, Refresh,
// Merge (Abort is the Cancel button). It is shown modally through the dialog
// service, so a test drives it (its class name is the dialog's text).
//
// HandleReconcileError returns the action the user picked with OK, raAbort
// when the dialog is cancelled.

#include "platform/db/DBClient.h"
#include "platform/ui/Forms.h"

#include <QString>

class QLabel;
class QRadioButton;
class QTableWidget;

class TReconcileErrorForm : public TForm {
    Q_OBJECT
public:
    TReconcileErrorForm(TComponent* AOwner, TDataSet* DataSet, TUpdateKind UpdateKind,
                        const EReconcileError& E);
    ~TReconcileErrorForm() override;

    QString ErrorMessage() const;
    QString UpdateTypeText() const;
    // The grid: one row per field (name, client value, original value).
    QTableWidget* Grid() const { return m_grid; }
    TReconcileAction Action() const;
    void SetAction(TReconcileAction action);
    // Presses OK / Cancel.
    void PressOK() { SetModalResult(mrOk); }
    void PressCancel() { SetModalResult(mrCancel); }

private:
    QLabel* m_message = nullptr;
    QLabel* m_kind = nullptr;
    QTableWidget* m_grid = nullptr;
    QList<QPair<TReconcileAction, QRadioButton*>> m_actions;
};

TReconcileAction HandleReconcileError(TDataSet* DataSet, TUpdateKind UpdateKind,
                                      EReconcileError& ReconcileError);
