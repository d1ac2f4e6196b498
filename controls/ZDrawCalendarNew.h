#pragma once
// TZDrawCalendarNew: the calendar grid of DrawCale.h under its second class
// name. It differs only in its date font ("Arial") and in having no
// GetCoordsRect; it measures a day text as a zero-terminated copy of at most
// nine characters, which matches the same day numbers.

#include "controls/DrawCale.h"

class TZDrawCalendarNew : public TDrawCalendar {
    Q_OBJECT
public:
    explicit TZDrawCalendarNew(TComponent* AOwner);
    ~TZDrawCalendarNew() override;

    TRect GetCoordsRect(TDateTime ADate) const = delete;

protected:
    int DayTextLength(const QString& text) const override;
};
