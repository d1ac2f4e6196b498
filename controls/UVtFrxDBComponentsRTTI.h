#pragma once
// The script module that makes TVtFrxDataSet known to report scripts as a
// kind of TfrxCustomQuery. Registered with the script engine's modules once
// when the library is loaded; removed when it is unloaded.

#include "platform/office/frxDBComponents.h"

class TFunctions : public TfsRTTIModule {
public:
    explicit TFunctions(TfsScript* AScript);
};

void RegisterVtFrxDBComponentsRTTI();
void UnregisterVtFrxDBComponentsRTTI();
