// The image's UI-request queue: what other processes ask of the screen's
// owner (screen.h), so that a handset verb acts on a running phone. A
// request is submitted by any process, wakes the image's waiters (wake.h)
// and is taken, in order, by the owner, which acts on it as a user's input
// would. This file is the table's only owner: every reader and writer goes
// through it. Taken requests are removed by retention (retention.h, with
// the input queue's bound: retention.input).
//
// A store that fails is never mistaken for an empty queue: the functions
// answer Status::Ok or Status::Io; a request that does not make sense is
// refused before it reaches the store (CheckUiRequest).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store.h"

namespace device {

enum class UiKind {
    Key,         // x: the virtual key (1-254), y: a UiKeyAction
    Tap,         // x, y: the point on the screen (0-32767 each)
    Text,        // text: UTF-8, typed as characters (1-4,096 bytes)
    Sip,         // x: 1 the soft keyboard up, 0 down
    Rotate,      // x, y: the new screen size (a device size); 0, 0: the other
                 // orientation of the current size
    Foreground,  // text: the application that takes the screen, by name
    Call,        // text: the number of an incoming call (1-80 characters)
    Stop,        // the phone that owns the screen ends (no fields)
    Pen,         // x, y: the point on the screen (0-32767 each); text: "down",
                 // "move" or "up" (a drag is a down, moves and an up)
};

enum UiKeyAction { kUiKeyPress = 0, kUiKeyDown = 1, kUiKeyUp = 2 };

// "key", "tap", "text", "sip", "rotate", "foreground", "call", "stop", "pen".
const char *UiKindName(UiKind kind);
// The kind of a name; false for a name that is none.
bool UiKindFromName(const std::string &name, UiKind *kind);

struct UiRequest {
    int64_t id = 0;
    int64_t time = 0;  // device UTC time of the submission (a FILETIME)
    int64_t pid = 0;
    std::string process;
    UiKind kind = UiKind::Key;
    int64_t x = 0, y = 0;
    std::string text;
    bool taken = false;
};

// Requests of each kind, for the submitter.
UiRequest UiKeyRequest(uint32_t vk, UiKeyAction action);
UiRequest UiTapRequest(int x, int y);
UiRequest UiTextRequest(const std::string &utf8);
UiRequest UiSipRequest(bool up);
UiRequest UiRotateRequest(int width, int height);  // 0, 0: turn
UiRequest UiForegroundRequest(const std::string &application);
UiRequest UiCallRequest(const std::string &number);
UiRequest UiStopRequest();
// phase: "down", "move" or "up".
UiRequest UiPenRequest(int x, int y, const std::string &phase);

// Whether the request's fields make sense for its kind (see UiKind); false
// with the reason ("a tap needs a point on the screen (0-32767), not -1,4").
bool CheckUiRequest(const UiRequest &request, std::string *why);

// Adds a request (kind, x, y, text from the argument; the time, pid and
// process are set here), wakes the image's waiters and logs
// ui.request.submitted. *id gets the new row's id. False with *why for a
// request CheckUiRequest refuses (nothing is written) or a store that cannot
// be written (the store's words).
bool SubmitUiRequest(Store *store, const UiRequest &request, int64_t *id, std::string *why);

// The oldest requests not taken yet, at most `max` (0: all), marked taken in
// the same write transaction, so two owners never get one request both;
// logs ui.request.taken for each. Ok or Io (nothing is marked then, *out
// is empty).
Status TakeUiRequests(Store *store, int max, std::vector<UiRequest> *out);

// The owner's wait: takes what is waiting, else sleeps on the image's wake
// until a submission (from any process) or timeout_ms, and takes again.
// Ok (*out may be empty when the time ran out) or Io.
Status WaitForUiRequests(Store *store, int max, int timeout_ms, std::vector<UiRequest> *out);

// Every request in the queue, oldest first (taken ones until retention
// removes them). Ok or Io (*out is then empty).
Status ListUiRequests(Store *store, std::vector<UiRequest> *out);

// Removes the taken requests and keeps the newest `keep_waiting` of those
// nobody took once more than keep_waiting + keep_waiting / 10 wait. Ok or Io.
Status PruneUiRequests(Store *store, int64_t keep_waiting, int64_t *dropped = nullptr);

}  // namespace device
