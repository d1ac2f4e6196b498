/*
 * Shows one failed update to the user and turns the choice into a reconcile action.
 * HandleReconcileError builds the form, runs it modally and reads the answer; the constructor does
 * the rest of the work, filling the labels and a grid that sets each field's current value beside
 * its original one. The radio buttons are kept in a list paired with their actions, and both
 * Action and SetAction go through that list. The form only displays the record: it writes nothing
 * back to the dataset.
 */
#include "platform/db/ReconcileDialog.h"

#include "platform/core/Variants.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString kindText(TUpdateKind kind)
{
    switch (kind) {
        case ukInsert:
            return QStringLiteral("Inserted");
        case ukDelete:
            return QStringLiteral("Deleted");
        case ukModify:
            break;
    }
    return QStringLiteral("Modified");
}

// Null gets its own text so that it can be told from an empty string, which shows as a blank cell.
QString valueText(const QVariant& v)
{
    return VarIsEmptyOrNull(v) ? QStringLiteral("<Null>") : VarToStr(v);
}

}  // namespace

TReconcileErrorForm::TReconcileErrorForm(TComponent* AOwner, TDataSet* DataSet, TUpdateKind UpdateKind,
                                         const EReconcileError& E)
    : TForm(AOwner)
{
    SetCaption(QStringLiteral("Update Error"));
    QWidget* w = Widget();
    auto* layout = new QVBoxLayout(w);
    m_kind = new QLabel(kindText(UpdateKind), w);
    m_message = new QLabel(E.Message(), w);
    m_message->setWordWrap(true);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(QStringLiteral("Update Type:"), w));
    kindRow->addWidget(m_kind, 1);
    layout->addLayout(kindRow);
    layout->addWidget(new QLabel(QStringLiteral("Error Message:"), w));
    layout->addWidget(m_message);

    m_grid = new QTableWidget(w);
    m_grid->setColumnCount(3);
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("Field Name"), QStringLiteral("Modified Value"), QStringLiteral("Original Value")});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without a dataset the grid keeps its headers and has no rows. Otherwise the values come from
    // the record the dataset stands on, so it must already be on the failed one.
    if (DataSet) {
        const int count = DataSet->FieldCount();
        m_grid->setRowCount(count);
        for (int i = 0; i < count; ++i) {
            TField* f = DataSet->Fields()[i];
            const QVariant now = f->Value();
            // An inserted row has no earlier values, so none are asked for, and its third column
            // stays blank rather than showing <Null>.
            const QVariant old = UpdateKind == ukInsert ? QVariant() : f->OldValue();
            // Nullness is compared as well as text, because Null converts to an empty string: a
            // field changed from Null to "" would otherwise pass as unchanged. A modified row with
            // 5 in both places shows <Unchanged>, while inserted and deleted rows show the value
            // itself.
            const bool same =
                VarIsEmptyOrNull(now) == VarIsEmptyOrNull(old) && VarToStr(now) == VarToStr(old);
            m_grid->setItem(i, 0, new QTableWidgetItem(f->FieldName()));
            m_grid->setItem(
                i, 1,
                new QTableWidgetItem(UpdateKind == ukModify && same ? QStringLiteral("<Unchanged>")
                                                                    : valueText(now)));
            m_grid->setItem(i, 2, new QTableWidgetItem(UpdateKind == ukInsert ? QString() : valueText(old)));
        }
    }
    layout->addWidget(m_grid, 1);

    auto* actions = new QHBoxLayout;
    actions->addWidget(new QLabel(QStringLiteral("Reconcile Action:"), w));
    const QList<QPair<TReconcileAction, QString>> names = {{raSkip, QStringLiteral("Skip")},
                                                           {raCancel, QStringLiteral("Cancel")},
                                                           {raCorrect, QStringLiteral("Correct")},
                                                           {raRefresh, QStringLiteral("Refresh")},
                                                           {raMerge, QStringLiteral("Merge")}};
    for (const auto& [action, text] : names) {
        // All the buttons share one parent, which makes Qt treat them as a single exclusive group:
        // checking one unchecks the others.
        auto* b = new QRadioButton(text, w);
        actions->addWidget(b);
        m_actions.append({action, b});
    }
    // The first entry of the list is the preselected answer, so reordering the names changes the
    // default from Skip.
    m_actions.first().second->setChecked(true);
    layout->addLayout(actions);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), w);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), w);
    QObject::connect(ok, &QPushButton::clicked, w, [this] { PressOK(); });
    QObject::connect(cancel, &QPushButton::clicked, w, [this] { PressCancel(); });
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

TReconcileErrorForm::~TReconcileErrorForm() = default;

QString TReconcileErrorForm::ErrorMessage() const
{
    return m_message->text();
}

QString TReconcileErrorForm::UpdateTypeText() const
{
    return m_kind->text();
}

TReconcileAction TReconcileErrorForm::Action() const
{
    for (const auto& [action, button] : m_actions)
        if (button->isChecked())
            return action;
    // Reached only if no button is checked; the fallback matches the preselected choice.
    return raSkip;
}

// An action without a button, such as raAbort, leaves the current selection as it was.
void TReconcileErrorForm::SetAction(TReconcileAction action)
{
    for (const auto& [a, button] : m_actions)
        if (a == action)
            button->setChecked(true);
}

TReconcileAction HandleReconcileError(TDataSet* DataSet, TUpdateKind UpdateKind,
                                      EReconcileError& ReconcileError)
{
    // The form has no owner component, so the smart pointer is what frees it, after Action has
    // been read.
    std::unique_ptr<TReconcileErrorForm> form(
        TForm::Create<TReconcileErrorForm>(nullptr, DataSet, UpdateKind, ReconcileError));
    // The selected button counts only when the dialog ends with OK. Any other ending gives
    // raAbort, even if an action such as Merge was selected.
    return form->ShowModal() == mrOk ? form->Action() : raAbort;
}
