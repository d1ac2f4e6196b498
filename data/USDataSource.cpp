#include "data/USDataSource.h"

void SDataSource::UpdateComponentRequiredColor()
{
    if (ComponentState().Contains(csDesigning) || !Owner())
        return;
    // A copy: a hook may add or free components of the owner.
    const QList<TComponent*> components = Owner()->ComponentList();
    for (TComponent* component : components)
        if (GetDataSource(component) == this)
            TriggerRequiredColorChange(component);
}

TDataSource* SDataSource::GetDataSource(TComponent*)
{
    return nullptr;
}

void SDataSource::TriggerRequiredColorChange(TComponent*) {}
