/*
 * Adds TVtFrxDataSet to the classes of a script when the engine builds this module for it, using a
 * factory that is added and removed under the same registry name.
 */
#include "controls/UVtFrxDBComponentsRTTI.h"

TFunctions::TFunctions(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    AScript->AddClass(QStringLiteral("TVtFrxDataSet"), QStringLiteral("TfrxCustomQuery"));
}

void RegisterVtFrxDBComponentsRTTI()
{
    fsRTTIModules().Add(QStringLiteral("TFunctions"),
                        [](TfsScript* script) { return new TFunctions(script); });
}

void UnregisterVtFrxDBComponentsRTTI()
{
    fsRTTIModules().Remove(QStringLiteral("TFunctions"));
}

namespace {
struct RttiRegistration {
    RttiRegistration() { RegisterVtFrxDBComponentsRTTI(); }
    ~RttiRegistration() { UnregisterVtFrxDBComponentsRTTI(); }
} rttiRegistration;
}  // namespace
