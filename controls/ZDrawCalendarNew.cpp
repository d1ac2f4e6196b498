#include "controls/ZDrawCalendarNew.h"

TZDrawCalendarNew::TZDrawCalendarNew(TComponent* AOwner) : TDrawCalendar(AOwner)
{
    DateFont()->SetName(QStringLiteral("Arial"));
}

TZDrawCalendarNew::~TZDrawCalendarNew() = default;

int TZDrawCalendarNew::DayTextLength(const QString& text) const
{
    // The length of the text as a zero-terminated copy of at most nine
    // characters.
    const QString copy = text.left(9);
    const int zero = int(copy.indexOf(QChar(0)));
    return zero < 0 ? int(copy.size()) : zero;
}
