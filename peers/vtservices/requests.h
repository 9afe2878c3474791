// The outstanding requests of the video-telephony stand-in and the library's
// own thread that answers them. A request is answered after the network's
// delay: its results are written into the caller's record, then the
// completion is posted. Both happen under the requests' lock, which
// Velmor3GVT_SSCancel takes too, so nothing is written or posted for a
// query once SSCancel has returned. SSCancel withdraws queries only: an
// update, once sent, goes on (it writes nothing into the caller's record).
#pragma once

#include <velmor3gvt.h>
#include <windows.h>

namespace vtservices {

// Sets the requests up when the library is attached to a process.
void Start();

// Takes a query (query true) or an update of the selected conditions of
// *record. The selection, the notify window and message and an update's
// inputs are read now; the results are written into *record when the
// network answers. A request on a record that already has one outstanding
// replaces it. False for a null record.
bool Submit(VideoCFRequest *record, bool query);

// Drops every outstanding query without a completion; returns how many.
// Outstanding updates are left to complete.
int CancelQueries();

// Drops what is outstanding and ends the library's thread, when the library
// is detached (FreeLibrary or process exit).
void Shutdown();

}  // namespace vtservices
