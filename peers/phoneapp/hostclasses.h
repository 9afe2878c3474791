// The host phone application's window classes that talkres's templates
// name: the phone buttons, the accumulator, the branding line, the status
// icons (signal, battery, the device clock), the call-state and caller
// lines and the rest of the MS_PHONE_* family. They are registered
// process-wide (the dialog manager makes the templates' controls from
// talkres's module) and draw themselves plainly: flat frames and text in
// Tahoma sized to the control, so a template drawn at twice its size draws
// twice as large.
//
// Each control shows its window text (the host sets it with
// SetWindowTextW); a phone button without text shows its role by its id
// (the keys their digits, 23012 "Talk", ...). The caller list and the
// smart-dial list show one line for each line of their text. A phone
// button answers a tap with WM_COMMAND (its id, BN_CLICKED) to its parent,
// as a push button does. The status icons read the battery
// (GetSystemPowerStatusEx) and the device clock (GetLocalTime) when they
// paint, and look again every few seconds.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace phoneapp {

// Registers every host class that is not registered yet; true when all of
// them are registered afterwards.
bool RegisterHostClasses();

// The host's class names.
const std::vector<std::u16string> &HostClassNames();

// What a phone button shows when the host gave it no text: the keys their
// digit ("1" ... "9", "*", "0", "#"), the phone buttons their role; "" for
// an id without one.
std::u16string PhoneButtonLabel(int id);

// The digit of a dial-pad key (23041-23052), or 0 for another id.
char16_t KeyDigit(int id);

// The ids of the phone's controls (the templates' vocabulary).
enum PhoneControl : int {
    kIdAccumulator = 23002,      // dial pad
    kIdCallAccumulator = 23033,  // call screens
    kIdCallerIdInfo = 23003,
    kIdElapsedTime = 23007,
    kIdContactPicture = 23008,
    kIdStatusIcons = 23009,
    kIdBranding = 23010,
    kIdCallState = 23022,
    kIdCallAlertContact = 23025,
    kIdCallerList = 23026,
    kIdListView = 23034,
    kIdPopupButton = 23035,
    kIdPopupTitle = 23036,       // caller-list pop-ups
    kIdPopupSubtitle = 23037,
    kIdListTitle = 23054,        // list-view pop-ups
    kIdListSubtitle = 23055,
    kIdInvalidPhone = 23056,
    kIdAlertText = 23059,
    kIdAlertPicture = 23040,
    // Phone buttons of the dial pad.
    kIdDelete = 23001,  // beside the accumulator: deletes the last digit
    kIdVideo = 23011,   // places a video call (as the video-call key)
    kIdTalk = 23012,    // dials the accumulator
    kIdEnd = 23014,     // ends the call; on the dial pad clears the accumulator
    kIdMenuButton = 3001,  // the dial pad's owner-drawn button: the menu
    // Phone buttons of the call screens: row A, then row B (with 23014).
    kIdHold = 23016,
    kIdMute = 23031,
    kIdSpeaker = 23013,
    kIdCallMenu = 23015,
    kIdCallers = 23027,  // the caller-list pop-up
};

}  // namespace phoneapp
