/*
 * Keeps one shared record of the live TApplicationEvents components and of the application's
 * handle, hint and help file. Components enter the list in their constructor and leave it in their
 * destructor. The hint setter and the two modal calls walk that list and run the handlers that are
 * assigned.
 */
#include "platform/ui/AppEvnts.h"

#include <QList>
#include <QPointer>

#include "platform/ui/Forms.h"

namespace {

struct TAppEventState {
    QList<QPointer<TApplicationEvents>> Components;
    std::uintptr_t Handle = 0;
    QString Hint;
    QString HelpFile;
};

TAppEventState& AppEventState()
{
    static TAppEventState state;
    return state;
}

template <class F>
void ForEachAppEvents(F&& f)
{
    // A handler may free components or make new ones: walk a copy.
    const QList<QPointer<TApplicationEvents>> copy = AppEventState().Components;
    // An entry turns null when an earlier handler frees its component, so each is tested just
    // before its turn.
    for (const QPointer<TApplicationEvents>& c : copy)
        if (c)
            f(c.data());
}

}  // namespace

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner)
{
    AppEventState().Components.append(this);
}

TApplicationEvents::~TApplicationEvents()
{
    AppEventState().Components.removeAll(this);
}

std::uintptr_t ApplicationHandle()
{
    return AppEventState().Handle;
}

void SetApplicationHandle(std::uintptr_t handle)
{
    AppEventState().Handle = handle;
}

QString ApplicationHint()
{
    return AppEventState().Hint;
}

void SetApplicationHint(const QString& hint)
{
    // Stored first, so a handler that reads ApplicationHint sees the new text.
    AppEventState().Hint = hint;
    ForEachAppEvents([](TApplicationEvents* c) {
        if (c->OnHint)
            c->OnHint(c);
    });
}

QString ApplicationHelpFile()
{
    return AppEventState().HelpFile;
}

void SetApplicationHelpFile(const QString& file)
{
    AppEventState().HelpFile = file;
}

void ApplicationModalBegin()
{
    ForEachAppEvents([](TApplicationEvents* c) {
        if (c->OnModalBegin)
            c->OnModalBegin(c);
    });
}

void ApplicationModalEnd()
{
    ForEachAppEvents([](TApplicationEvents* c) {
        // SafeCall keeps one failing handler from stopping those after it.
        if (c->OnModalEnd)
            SafeCall([c] { c->OnModalEnd(c); }, c);
    });
}
