#pragma once
// SDataSource: the suite's data source, a TDataSource that also remembers
// the navigator control of its screen (SNavigator). The reference is stored
// only: the data source neither owns the navigator nor hears of its
// destruction, so whoever frees the navigator clears the reference.
//
// UpdateComponentRequiredColor walks the owner's components (outside design
// mode) and calls TriggerRequiredColorChange for each one whose
// GetDataSource is this data source. Both hooks do nothing here
// (GetDataSource yields none), so the walk changes nothing; they are virtual
// for a descendant that colours required fields.

#include "platform/db/DataSource.h"
#include "platform/ui/Controls.h"

class SDataSource : public TDataSource {
    Q_OBJECT
    Q_PROPERTY(TControl* SNavigator READ SNavigator WRITE SetSNavigator)
public:
    using TDataSource::TDataSource;

    TControl* SNavigator() const { return m_navigator; }
    void SetSNavigator(TControl* navigator) { m_navigator = navigator; }

    void UpdateComponentRequiredColor();
    virtual TDataSource* GetDataSource(TComponent* component);
    virtual void TriggerRequiredColorChange(TComponent* component);

private:
    TControl* m_navigator = nullptr;
};
