/*
 * Fires a module's creation and destruction events at most once each, guarded by two flags because
 * BeforeDestruction() and the destructor both ask for the second.
 */
#include "platform/core/DataModule.h"

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner)
{
    BeginLoading();
}

TDataModule::~TDataModule()
{
    fireDestroy();
}

void TDataModule::fireDestroy()
{
    if (!m_created || m_destroyFired)
        return;
    m_destroyFired = true;
    try {
        DoDestroy();
    } catch (...) {
        // Freeing cannot stop half-way; the module goes anyway.
    }
}

void TDataModule::AfterConstruction()
{
    if (m_created)
        return;
    // Set before DoCreate(), so a module whose OnCreate throws still fires OnDestroy when Create()
    // frees it.
    m_created = true;
    if (ComponentState().Contains(csLoading))
        EndLoading();
    DoCreate();
}

void TDataModule::BeforeDestruction()
{
    TComponent::BeforeDestruction();
    fireDestroy();
}

void TDataModule::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TDataModule::DoDestroy()
{
    if (OnDestroy)
        OnDestroy(this);
}
