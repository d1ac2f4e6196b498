// The export of MasterComp that creates the master form on the host's window.

#include <cstdint>

#include "ancestors/Ugnnorma.h"
#include "platform/ui/AppEvnts.h"
#include "platform/ui/Forms.h"

extern "C" void PFormCreate(std::uint32_t Handle)
{
    try {
        SetApplicationHandle(Handle);
        auto* forma = new TfrmFormaMaestro(Application);
        forma->AfterConstruction();
        // Created visible: showing it runs the start-up; what the start-up
        // raises goes where a show event's exception goes.
        SafeCall([forma] { forma->Show(); }, forma);
        Ugnnorma::frmFormaMaestro = forma;
    } catch (...) {
        Application->HandleException(nullptr, std::current_exception());
    }
}

extern "C" void Ugnnorma_PFormCreate(std::uint32_t Handle)
{
    PFormCreate(Handle);
}
