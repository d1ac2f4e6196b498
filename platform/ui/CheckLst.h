#pragma once
// TCheckListBox: a list box whose items carry a check box each. Checked[i]
// reads and sets the mark of item i; an item added through Items (or any
// other way) starts unchecked. A click on an item's box toggles it and fires
// OnClickCheck; setting Checked from code fires nothing. An index outside
// the items raises EListError "List index out of bounds (<index>)".

#include "platform/ui/StdControls.h"

class TCheckListBox : public TListBox {
    Q_OBJECT
public:
    explicit TCheckListBox(TComponent* AOwner);
    ~TCheckListBox() override;

    bool Checked(int index) const;
    void SetChecked(int index, bool value);
    // Every item checked (true) or unchecked (false).
    void CheckAll(bool value);
    int CheckedCount() const;

    TNotifyEvent OnClickCheck;

private:
    void CheckIndex(int index) const;
    bool m_settingFromCode = false;
};
