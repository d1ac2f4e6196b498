/*
 * Shows a row of buttons that act on the dataset behind a data source. The link reports dataset
 * events to EnableButtons, which works out from the dataset's state which buttons can be used. A
 * press goes through BtnClick: BeforeAction, the dataset call, a refresh of the buttons, then
 * OnClick. The value of TNavigateBtn serves as the index into the button list, the hints and the
 * enabled flags, so their orders must agree.
 */
#include "platform/dbctrls/DBNavigator.h"

#include <QEvent>
#include <QToolButton>

#include "platform/db/DBClient.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

// Every event leads to the same full recalculation, so no event needs to know which buttons it
// affects. Scrolling counts here because the first and last positions switch buttons off.
class TDBNavigator::Link : public TDataLink {
public:
    explicit Link(TDBNavigator* nav) : m_nav(nav) {}

protected:
    void ActiveChanged() override { m_nav->EnableButtons(); }
    void DataSetChanged() override { m_nav->EnableButtons(); }
    void DataSetScrolled(int) override { m_nav->EnableButtons(); }
    void EditingChanged() override { m_nav->EnableButtons(); }
    void RecordChanged(TField*) override { m_nav->EnableButtons(); }

private:
    TDBNavigator* m_nav;
};

TNavButton::TNavButton(TDBNavigator* navigator, TNavigateBtn index) : TSpeedButton(navigator), m_index(index)
{
    // The enter and leave events belong to the Qt widget, so the button watches it through an
    // event filter.
    if (Widget())
        Widget()->installEventFilter(this);
}

bool TNavButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Widget()) {
        if (event->type() == QEvent::Enter && OnMouseEnter)
            SafeCall([this] { OnMouseEnter(this); }, this);
        else if (event->type() == QEvent::Leave && OnMouseLeave)
            SafeCall([this] { OnMouseLeave(this); }, this);
    }
    // Passing the event on leaves the base class to decide whether it is consumed; the mouse
    // handlers never swallow it.
    return TSpeedButton::eventFilter(watched, event);
}

QString TDBNavigator::DefaultHint(TNavigateBtn button)
{
    // Indexed by the enum value, so a new button needs its text at the same position.
    static const char* const hints[kNavButtonCount] = {
        "First record", "Prior record", "Next record", "Last record",  "Insert record", "Delete record",
        "Edit record",  "Post edit",    "Cancel edit", "Refresh data", "Apply updates", "Cancel updates"};
    return QString::fromLatin1(hints[int(button)]);
}

TDBNavigator::TDBNavigator(TComponent* AOwner)
    : TWinControl(AOwner, new QWidget), m_link(std::make_unique<Link>(this))
{
    // The two update buttons are created below like the others but stay hidden until
    // SetVisibleButtons includes them.
    m_visibleButtons = {nbFirst,  nbPrior, nbNext, nbLast,   nbInsert,
                        nbDelete, nbEdit,  nbPost, nbCancel, nbRefresh};
    for (int i = 0; i < kNavButtonCount; ++i) {
        auto* b = new TNavButton(this, TNavigateBtn(i));
        b->SetParent(this);
        b->SetHint(DefaultHint(TNavigateBtn(i)));
        // Captures i by value, so each button keeps its own number after the loop ends.
        b->OnClick = [this, i](TComponent*) { BtnClick(TNavigateBtn(i)); };
        m_buttons << b;
    }
    // Sets the size first, because AdjustButtons divides the width among the visible buttons.
    SetBounds(0, 0, 241, 25);
    AdjustButtons();
    EnableButtons();
}

TDBNavigator::~TDBNavigator()
{
    m_link->SetDataSource(nullptr);
}

TDataSource* TDBNavigator::DataSource() const
{
    return m_link->DataSource();
}

void TDBNavigator::SetDataSource(TDataSource* source)
{
    // The old source is released before the new one is registered, so setting the same source
    // again ends with it registered.
    if (TDataSource* old = m_link->DataSource())
        old->RemoveFreeNotification(this);
    m_link->SetDataSource(source);
    if (source)
        source->FreeNotification(this);
    EnableButtons();
}

void TDBNavigator::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    // The source is going away: unlinking it here keeps the navigator from using it later, and the
    // buttons are then disabled.
    if (operation == opRemove && component && component == m_link->DataSource()) {
        m_link->SetDataSource(nullptr);
        EnableButtons();
    }
}

TNavButton* TDBNavigator::Buttons(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

void TDBNavigator::SetVisibleButtons(TNavButtonSet buttons)
{
    m_visibleButtons = buttons;
    AdjustButtons();
}

void TDBNavigator::SetHints(const QStringList& hints)
{
    m_hints = hints;
    for (int i = 0; i < m_buttons.size(); ++i) {
        // A list that is too short yields an empty text, which falls back to the default. With
        // {"", "Back"} the first button keeps "First record", the second shows "Back" and the rest
        // keep their defaults.
        const QString h = m_hints.value(i);
        m_buttons[i]->SetHint(h.isEmpty() ? DefaultHint(TNavigateBtn(i)) : h);
    }
}

void TDBNavigator::AdjustButtons()
{
    QList<TNavButton*> shown;
    for (TNavButton* b : m_buttons) {
        const bool visible = m_visibleButtons.Contains(b->Index());
        b->SetVisible(visible);
        if (visible)
            shown << b;
    }
    // Also guards the division below against zero buttons.
    if (shown.isEmpty())
        return;
    // Whole pixels only: a width of 241 with ten buttons gives 24 each and leaves one pixel free
    // at the right.
    const int w = Width() / int(shown.size());
    int x = 0;
    for (TNavButton* b : shown) {
        b->SetBounds(x, 0, w, Height());
        x += w;
    }
}

void TDBNavigator::EnableButtons()
{
    TDataSet* ds = m_link->Active() ? m_link->DataSet() : nullptr;
    const bool active = ds != nullptr;
    const bool editing = active && (ds->State() == dsEdit || ds->State() == dsInsert);
    const bool canModify = active && ds->CanModify();
    // Moving is off during an edit or insert, so the user has to post or cancel first.
    const bool up = active && !ds->Bof() && !editing;
    const bool down = active && !ds->Eof() && !editing;
    bool pending = false;
    // The cast gives null for a null dataset or another kind, which leaves both update buttons
    // off. An open edit counts as pending even when ChangeCount is still 0.
    if (auto* cds = dynamic_cast<TClientDataSet*>(ds))
        pending = cds->ChangeCount() > 0 || editing;
    // Listed in enum order. An empty dataset that can change and is not being edited gets insert,
    // edit and refresh, but not delete, post or cancel.
    const bool enabled[kNavButtonCount] = {up,
                                           up,
                                           down,
                                           down,
                                           canModify,
                                           canModify && !ds->IsEmpty(),
                                           canModify && !editing,
                                           canModify && editing,
                                           canModify && editing,
                                           active,
                                           pending,
                                           pending};
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->SetEnabled(enabled[i]);
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    TDataSet* ds = m_link->Active() ? m_link->DataSet() : nullptr;
    if (!ds)
        return;
    // Runs before the delete question, so it is called even if the user then refuses. An exception
    // thrown here stops the action.
    if (BeforeAction)
        BeforeAction(this, button);
    switch (button) {
        case nbFirst:
            ds->First();
            break;
        case nbPrior:
            ds->Prior();
            break;
        case nbNext:
            ds->Next();
            break;
        case nbLast:
            ds->Last();
            break;
        case nbInsert:
            ds->Insert();
            break;
        case nbDelete:
            // Refusing leaves the method at once, so OnClick does not fire for a delete that did
            // not happen.
            if (m_confirmDelete &&
                MessageDlg(QStringLiteral("Delete record?"), mtConfirmation, {mbOK, mbCancel}) != mrOk)
                return;
            ds->Delete();
            break;
        case nbEdit:
            ds->Edit();
            break;
        case nbPost:
            ds->Post();
            break;
        case nbCancel:
            ds->Cancel();
            break;
        case nbRefresh:
            ds->Refresh();
            break;
        case nbApplyUpdates:
            if (auto* cds = dynamic_cast<TClientDataSet*>(ds)) {
                // Deals with an edit still open before the updates are applied.
                cds->CheckBrowseMode();
                cds->ApplyUpdates(0);
            }
            break;
        case nbCancelUpdates:
            if (auto* cds = dynamic_cast<TClientDataSet*>(ds)) {
                // An open edit is dropped first, then the changes already recorded.
                if (cds->State() == dsEdit || cds->State() == dsInsert)
                    cds->Cancel();
                cds->CancelUpdates();
            }
            break;
    }
    // Refreshed before OnClick, so a handler sees buttons that match the result. If the dataset
    // call throws, neither step runs.
    EnableButtons();
    if (OnClick)
        OnClick(this, button);
}
