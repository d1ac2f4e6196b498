#pragma once
// The designer's editor of a server-connection property: it shows the
// assigned connection's name, else the name of the default connection of the
// current TVtFrxDBComponents, else the engine's "not assigned" text.
// Registered once when the library is loaded for properties of type
// TCustomRemoteServer named "Database" on TVtFrxDBComponents.

#include "platform/office/frxDBComponents.h"

class TfrxDatabaseProperty : public TfrxComponentProperty {
public:
    using TfrxComponentProperty::TfrxComponentProperty;
    QString GetValue() const override;
};

void RegisterVtFrxDBComponentsEditor();
void UnregisterVtFrxDBComponentsEditor();
