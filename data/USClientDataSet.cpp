/*
 * Sends local posts and deletes on to the server and mirrors the query text in a string list and
 * the base command text. A change of the list reaches SetCommandText through OnChange, and
 * SetCommandText writes the list back when the two differ. Reconcile errors arrive while an apply
 * runs, so two flags carry the wish to edit past its end.
 */
#include "data/USClientDataSet.h"

SClientDataSet::SClientDataSet(TComponent* AOwner)
    : TClientDataSet(AOwner), m_sql(std::make_unique<TStringList>())
{
    m_autoApply = true;
    OnReconcileError = [this](TClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
                              TReconcileAction& Action) {
        TarnelReconcileError(DataSet, E, UpdateKind, Action);
    };
    m_sql->OnChange = [this](TComponent* Sender) { QueryChanged(Sender); };
}

SClientDataSet::~SClientDataSet()
{
    // The list goes first: closing in the base destructor must not reach it.
    m_sql->OnChange = nullptr;
    m_sql.reset();
}

void SClientDataSet::Loaded()
{
    TClientDataSet::Loaded();
    // Setting the list fires OnChange and so closes the dataset; an empty command text leaves the
    // SQL lines as loaded.
    if (!CommandText().isEmpty() && CommandText() != m_sql->Text())
        m_sql->SetText(CommandText());
}

void SClientDataSet::Post()
{
    TClientDataSet::Post();
    ExecuteApplyUpdates();
}

void SClientDataSet::InternalDelete()
{
    TClientDataSet::InternalDelete();
    ExecuteApplyUpdates();
}

void SClientDataSet::ExecuteApplyUpdates()
{
    if (!m_autoApply)
        return;
    if (ChangeCount() <= 0)
        return;
    m_editAfterApply = false;
    m_applying = true;
    try {
        ApplyUpdates(-1);
    } catch (const Exception& e) {
        // Cleared on failure too, or a later reconcile outside an apply would postpone its edit
        // instead of starting it.
        m_applying = false;
        m_editAfterApply = false;
        throw Exception(Name() + QStringLiteral(": ") + e.Message());
    } catch (...) {
        m_applying = false;
        m_editAfterApply = false;
        throw;
    }
    m_applying = false;
    if (m_editAfterApply) {
        m_editAfterApply = false;
        // Edit on an empty dataset would insert a record, so nothing starts when no row is left.
        if (Active() && !IsEmpty())
            Edit();
    }
}

void SClientDataSet::SetCommandText(const QString& text)
{
    TClientDataSet::SetCommandText(text);
    Close();
    // The list ends its lines with CR LF: after "select 1" the texts differ, so the list is set
    // and its OnChange calls back here with the line end added. Now both match and the recursion
    // stops.
    if (m_sql && m_sql->Text() != CommandText())
        m_sql->SetText(CommandText());
}

void SClientDataSet::SetSQLQuery(const TStrings* lines)
{
    const QString text = lines ? lines->Text() : QString();
    if (m_sql->Text() == text)
        return;
    Close();
    // OnChange is held back until the matching EndUpdate, so the failure path must release it too,
    // or later list edits would not reach the command text.
    m_sql->BeginUpdate();
    try {
        m_sql->SetText(text);
        if (CommandText() != m_sql->Text())
            SetCommandText(m_sql->Text());
    } catch (...) {
        m_sql->EndUpdate();
        throw;
    }
    m_sql->EndUpdate();
}

void SClientDataSet::QueryChanged(TComponent*)
{
    SetCommandText(m_sql->Text());
}

void SClientDataSet::SetCompany(int)
{
    // Screens stream a company here; the company filter lives in the query
    // text, so the value is dropped on purpose.
}

void SClientDataSet::SetCriteria(const QString&) {}

void SClientDataSet::SetSortCriteria(const QString&) {}

void SClientDataSet::TarnelReconcileError(TClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
                                          TReconcileAction& Action)
{
    Action = HandleReconcileError(DataSet, UpdateKind, E);
    if (Action == raCancel)
        return;
    // The layer cancels an edit begun inside its reconcile loop; start it once
    // the apply is over.
    if (m_applying)
        m_editAfterApply = true;
    else
        Edit();
}

void SClientDataSet::OstrakReconcileError(TClientDataSet*, EReconcileError& E, TUpdateKind, TReconcileAction&)
{
    throw EDatabaseError(E.Message());
}
