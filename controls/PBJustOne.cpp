/*
 * Counts the live windows sharing this application's class and title, and from three matches on
 * asks another copy to come forward and halts this one. The results are process-wide and
 * overwritten by each new component.
 */
#include "controls/PBJustOne.h"

#include "platform/ui/Forms.h"

namespace {

int WCount = 0;
TWindowEntry WFound;

}  // namespace

int PBJustOneCount()
{
    return WCount;
}

TWindowEntry PBJustOneFound()
{
    return WFound;
}

TPBJustOne::TPBJustOne(TComponent* AOwner) : TComponent(AOwner)
{
    WCount = 0;
    WFound = TWindowEntry();
    TApplication* app = Application;
    app->RegisterWindow();
    const QString ownId = app->WindowId();
    const QString className = TApplication::WindowClassName().left(255);
    const QString title = app->Title().left(255);
    for (const TWindowEntry& entry : LiveWindows()) {
        if (entry.ClassName.left(255) != className || entry.Title.left(255) != title)
            continue;
        ++WCount;
        // Each later match replaces the earlier one, so the last other copy listed is kept.
        if (entry.Id != ownId)
            WFound = entry;
    }
    if (WCount < 3)
        return;
    if (!WFound.Id.isEmpty())
        RequestRaise(WFound);
    app->Halt(0);
}

TPBJustOne::~TPBJustOne() = default;
