#pragma once
// TPBJustOne: placed on a form, it keeps a third copy of the application
// from running. All its work happens when it is created: the application's
// window is registered (Application->RegisterWindow) and the live windows of
// the per-user registry with the same class name and title are counted, its
// own among them. With three or more, the newest other copy is asked to
// come to the front and this process ends with exit code 0 through
// Application->Halt. With two (this one and one other) the program carries
// on: the guard stops only a third copy, as it always has.
//
// PBJustOneFound and PBJustOneCount give what the last creation saw, for the
// caller (and tests, whose exit hook returns).

#include "platform/core/Component.h"
#include "platform/core/WindowRegistry.h"

class TPBJustOne : public TComponent {
    Q_OBJECT
public:
    explicit TPBJustOne(TComponent* AOwner);
    ~TPBJustOne() override;
};

// What the last TPBJustOne saw: the number of matching windows and the
// remembered other copy (empty Id when none).
int PBJustOneCount();
TWindowEntry PBJustOneFound();
