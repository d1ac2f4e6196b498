#pragma once
// TDBNavigator: a row of twelve TNavButton children (first, prior, next,
// last, insert, delete, edit, post, cancel, refresh, apply updates, cancel
// updates), reached by index. The buttons follow the dataset of DataSource:
// moving back is enabled while not at the beginning, moving on while not at
// the end, insert/delete/edit while the dataset can change (delete on a
// non-empty one, edit while browsing), post/cancel while editing, refresh
// while open, and the two update buttons while a client dataset has changes
// in its log. Without an open dataset every button is disabled.
//
// A click runs BeforeAction (raising EAbort there stops it), the action, then
// OnClick. Delete asks "Delete record?" through the dialog service first
// when ConfirmDelete is on (the default).
//
// Hints holds a text per button; an empty or missing one leaves the
// button's own English hint. Only VisibleButtons are shown, laid out side by
// side over the width whenever VisibleButtons changes or AdjustButtons runs.

#include <QStringList>

#include <functional>
#include <memory>

#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Controls.h"

enum class TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh,
    nbApplyUpdates,
    nbCancelUpdates
};
inline constexpr int kNavButtonCount = 12;
using TNavButtonSet = TFlagSet<TNavigateBtn>;
inline constexpr TNavigateBtn nbFirst = TNavigateBtn::nbFirst;
inline constexpr TNavigateBtn nbPrior = TNavigateBtn::nbPrior;
inline constexpr TNavigateBtn nbNext = TNavigateBtn::nbNext;
inline constexpr TNavigateBtn nbLast = TNavigateBtn::nbLast;
inline constexpr TNavigateBtn nbInsert = TNavigateBtn::nbInsert;
inline constexpr TNavigateBtn nbDelete = TNavigateBtn::nbDelete;
inline constexpr TNavigateBtn nbEdit = TNavigateBtn::nbEdit;
inline constexpr TNavigateBtn nbPost = TNavigateBtn::nbPost;
inline constexpr TNavigateBtn nbCancel = TNavigateBtn::nbCancel;
inline constexpr TNavigateBtn nbRefresh = TNavigateBtn::nbRefresh;
inline constexpr TNavigateBtn nbApplyUpdates = TNavigateBtn::nbApplyUpdates;
inline constexpr TNavigateBtn nbCancelUpdates = TNavigateBtn::nbCancelUpdates;

class TDBNavigator;

class TNavButton : public TSpeedButton {
    Q_OBJECT
public:
    TNavButton(TDBNavigator* navigator, TNavigateBtn index);
    TNavigateBtn Index() const { return m_index; }

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TNavigateBtn m_index;
};

using TNavClickEvent = std::function<void(TComponent* Sender, TNavigateBtn Button)>;

class TDBNavigator : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(bool ConfirmDelete READ ConfirmDelete WRITE SetConfirmDelete)
public:
    explicit TDBNavigator(TComponent* AOwner);
    ~TDBNavigator() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TNavButton* Buttons(int index) const;
    TNavButton* Buttons(TNavigateBtn index) const { return Buttons(int(index)); }
    TNavButtonSet VisibleButtons() const { return m_visibleButtons; }
    void SetVisibleButtons(TNavButtonSet buttons);
    QStringList Hints() const { return m_hints; }
    void SetHints(const QStringList& hints);
    bool ConfirmDelete() const { return m_confirmDelete; }
    void SetConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    // The English hint a button has without Hints.
    static QString DefaultHint(TNavigateBtn button);

    // Runs a button's action as its click does.
    void BtnClick(TNavigateBtn button);
    // Enables the buttons by the dataset's state (runs on every change).
    void EnableButtons();
    // Lays the visible buttons side by side over the width.
    void AdjustButtons();

    TNavClickEvent BeforeAction;
    TNavClickEvent OnClick;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    class Link;
    std::unique_ptr<Link> m_link;
    QList<TNavButton*> m_buttons;
    TNavButtonSet m_visibleButtons;
    QStringList m_hints;
    bool m_confirmDelete = true;
};
