#pragma once
// The application's events as a component of a form (TApplicationEvents),
// and the application's window handle, hint and help file.
//
// Every live TApplicationEvents gets the events, in creation order:
// OnModalBegin and OnModalEnd around every modal window and message box
// (the dialog service fires them, answered from a test's queue too; an
// exception of OnModalEnd goes to the application's handler), and OnHint
// whenever SetApplicationHint changes the hint. A component that is freed
// gets nothing more, so its owner's handlers are never called after it is
// gone.
//
// ApplicationHandle is the host's window handle (0 until the host gives
// one): PFormCreate stores it.

#include <QString>

#include <cstdint>

#include "platform/core/Component.h"

class TApplicationEvents : public TComponent {
    Q_OBJECT
public:
    explicit TApplicationEvents(TComponent* AOwner = nullptr);
    ~TApplicationEvents() override;

    TNotifyEvent OnModalBegin;
    TNotifyEvent OnModalEnd;
    TNotifyEvent OnHint;
};

std::uintptr_t ApplicationHandle();
void SetApplicationHandle(std::uintptr_t handle);
QString ApplicationHint();
// Stores the hint and fires OnHint of every TApplicationEvents.
void SetApplicationHint(const QString& hint);
QString ApplicationHelpFile();
void SetApplicationHelpFile(const QString& file);

// The dialog service calls these around every modal window.
void ApplicationModalBegin();
void ApplicationModalEnd();
