#pragma once
// Types the grids and the keyboard handlers of the controls share: the draw
// state of a grid cell, the key events (a virtual-key code by reference,
// which a handler sets to 0 to swallow the key; a typed character by
// reference, which a handler sets to a null character to swallow it), and
// the translation of Qt's keys into the platform's virtual-key codes.

#include <QChar>

#include <functional>

#include "platform/core/Component.h"
#include "platform/core/FlagSet.h"
#include "platform/ui/MouseEvents.h"

class QKeyEvent;

enum class TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TFlagSet<TGridDrawStateItem>;
inline constexpr TGridDrawStateItem gdSelected = TGridDrawStateItem::gdSelected;
inline constexpr TGridDrawStateItem gdFocused = TGridDrawStateItem::gdFocused;
inline constexpr TGridDrawStateItem gdFixed = TGridDrawStateItem::gdFixed;

using TWordKey = unsigned short;
using TKeyEvent = std::function<void(TComponent* Sender, TWordKey& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TComponent* Sender, QChar& Key)>;

inline constexpr TWordKey VK_BACK = 8;
inline constexpr TWordKey VK_TAB = 9;
inline constexpr TWordKey VK_RETURN = 13;
inline constexpr TWordKey VK_ESCAPE = 27;
inline constexpr TWordKey VK_SPACE = 32;
inline constexpr TWordKey VK_LEFT = 37;
inline constexpr TWordKey VK_UP = 38;
inline constexpr TWordKey VK_RIGHT = 39;
inline constexpr TWordKey VK_DOWN = 40;

// The platform's virtual-key code of a Qt key (letters upper-case, digits,
// VK_RETURN 13, VK_ESCAPE 27, VK_DELETE 46, VK_F1 112 ...), 0 for none.
TWordKey VirtualKeyOf(int qtKey);
// Shift, Alt and Ctrl of a key event.
TShiftState ShiftStateOfKey(const QKeyEvent* event);
