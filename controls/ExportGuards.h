#pragma once
// Scoped guards the dataset exports use around their reading loop.
//
// TDataSetEventsAside sets aside the handlers it is asked for (only those
// that are assigned), clears them on the dataset, and puts back exactly what
// it took when Restore runs or the guard goes away, whichever comes first.
// A guard that took nothing puts nothing back, so an export that fails
// before reaching the dataset leaves the handlers untouched, and two exports
// in a row each restore their own.
//
// TControlsDisabled disables the dataset's data-aware controls and enables
// them again once, on Enable or destruction.

#include <QList>
#include <QPointer>

#include <utility>

#include "platform/db/DB.h"

enum class TDataSetEventSlot { AfterScroll, BeforeScroll, OnCalcFields };

class TDataSetEventsAside {
public:
    TDataSetEventsAside(TDataSet* dataSet, std::initializer_list<TDataSetEventSlot> events)
        : m_dataSet(dataSet)
    {
        for (TDataSetEventSlot slot : events) {
            TDataSetNotifyEvent& handler = Slot(slot);
            if (handler) {
                m_saved.append({slot, std::move(handler)});
                handler = nullptr;
            }
        }
    }
    ~TDataSetEventsAside() { Restore(); }
    TDataSetEventsAside(const TDataSetEventsAside&) = delete;
    TDataSetEventsAside& operator=(const TDataSetEventsAside&) = delete;

    void Restore()
    {
        if (m_dataSet)
            for (auto& [slot, handler] : m_saved)
                Slot(slot) = std::move(handler);
        m_saved.clear();
    }
    int SetAsideCount() const { return int(m_saved.size()); }

private:
    TDataSetNotifyEvent& Slot(TDataSetEventSlot slot)
    {
        switch (slot) {
            case TDataSetEventSlot::AfterScroll:
                return m_dataSet->AfterScroll;
            case TDataSetEventSlot::BeforeScroll:
                return m_dataSet->BeforeScroll;
            case TDataSetEventSlot::OnCalcFields:
                break;
        }
        return m_dataSet->OnCalcFields;
    }

    QPointer<TDataSet> m_dataSet;
    QList<std::pair<TDataSetEventSlot, TDataSetNotifyEvent>> m_saved;
};

class TControlsDisabled {
public:
    explicit TControlsDisabled(TDataSet* dataSet) : m_dataSet(dataSet) { m_dataSet->DisableControls(); }
    ~TControlsDisabled() { Enable(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

    void Enable()
    {
        if (m_dataSet && !m_enabled)
            m_dataSet->EnableControls();
        m_enabled = true;
    }

private:
    QPointer<TDataSet> m_dataSet;
    bool m_enabled = false;
};

// Trims the process's working set (freed heap back to the system); failures
// do not matter.
void TrimWorkingSet();
