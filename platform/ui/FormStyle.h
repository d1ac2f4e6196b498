#pragma once
// A form's place on screen (Position), its window frame (BorderStyle) and
// key preview (KeyPreview with OnKeyPress), and whether a control's hint
// shows (ShowHint, ParentShowHint). They are kept on the form or control
// object itself (dynamic properties and a child holder), so they live and die
// with it; the accessors take the form or control as their first argument.
//
// Position is applied every time the form's window is shown: poDesigned
// keeps Left and Top; the centred positions put the window in the middle of
// the primary screen (poScreenCenter, poDesktopCenter), of the main form
// (poMainFormCenter) or of the form that owns it (poOwnerFormCenter), each
// falling back to the screen when that form is missing, hidden or the form
// itself; the default positions leave the place to the window system. A form
// inside a parent control is not moved.
//
// BorderStyle: bsNone no frame or caption, bsSingle a frame that cannot be
// resized, bsSizeable the normal one (the default), bsDialog a dialog frame of
// fixed size, bsToolWindow and bsSizeToolWin a tool window (fixed or
// sizeable). A form inside a parent control keeps no frame whatever the value.
//
// KeyPreview: the form's OnKeyPress sees each character typed in it (Tab is
// 9, Enter 13, Escape 27) before the focused control; a handler that sets the
// key to a null character consumes it. FormPreviewModifiers() gives the
// keyboard modifiers of the key being previewed (Shift for Shift+Tab).
//
// ShowHint: with ParentShowHint (the default) a control follows its
// parent's setting, and a control without parent its own (true unless set);
// setting ShowHint turns ParentShowHint off. When it is off the control's
// tooltip is held back; its Hint text stays.

#include <QChar>
#include <QtCore/qnamespace.h>

#include <functional>

class TComponent;
class TControl;
class TForm;

enum class TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
inline constexpr TPosition poDesigned = TPosition::poDesigned;
inline constexpr TPosition poDefault = TPosition::poDefault;
inline constexpr TPosition poDefaultPosOnly = TPosition::poDefaultPosOnly;
inline constexpr TPosition poDefaultSizeOnly = TPosition::poDefaultSizeOnly;
inline constexpr TPosition poScreenCenter = TPosition::poScreenCenter;
inline constexpr TPosition poDesktopCenter = TPosition::poDesktopCenter;
inline constexpr TPosition poMainFormCenter = TPosition::poMainFormCenter;
inline constexpr TPosition poOwnerFormCenter = TPosition::poOwnerFormCenter;

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
inline constexpr TFormBorderStyle bsNone = TFormBorderStyle::bsNone;
inline constexpr TFormBorderStyle bsSingle = TFormBorderStyle::bsSingle;
inline constexpr TFormBorderStyle bsSizeable = TFormBorderStyle::bsSizeable;
inline constexpr TFormBorderStyle bsDialog = TFormBorderStyle::bsDialog;
inline constexpr TFormBorderStyle bsToolWindow = TFormBorderStyle::bsToolWindow;
inline constexpr TFormBorderStyle bsSizeToolWin = TFormBorderStyle::bsSizeToolWin;

using TKeyPressEvent = std::function<void(TComponent* Sender, QChar& Key)>;

TPosition FormPosition(const TForm* form);
void SetFormPosition(TForm* form, TPosition position);
// Places a shown or about-to-be-shown window by its Position (the form's
// Show calls it).
void ApplyFormPosition(TForm* form);

TFormBorderStyle FormBorderStyle(const TForm* form);
void SetFormBorderStyle(TForm* form, TFormBorderStyle style);

bool FormKeyPreview(const TForm* form);
void SetFormKeyPreview(TForm* form, bool preview);
void SetFormOnKeyPress(TForm* form, TKeyPressEvent handler);
// Offers a character to the form's OnKeyPress (with KeyPreview on); true
// when the handler consumed it.
bool PreviewFormKeyPress(TForm* form, QChar key, Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers FormPreviewModifiers();

bool ControlShowHint(const TControl* control);
void SetControlShowHint(TControl* control, bool show);
bool ControlParentShowHint(const TControl* control);
void SetControlParentShowHint(TControl* control, bool parent);
