// The requests of the forwarding dialogs: how the query and set dialogs fill
// the module-wide requests and take a query's results into the caller's
// record. Copies between the request and VideoCFInfo go by condition name.
#pragma once

#include "forwarding.h"

// Prepares a query of all four conditions, answered to hDlg. Nothing else in
// the request changes: its result fields keep what the last query left.
void PrepareCFQuery(VideoCFRequest *pRequest, HWND hDlg);

// Takes a successful query into *pInfo: the states value for value, each
// number from the network or, when the network gave none, the stored one;
// bDone 1, bCancelled 0 and the no-answer delay as an index. The changed
// flags are not touched.
void TakeCFQueryResult(const VideoCFRequest *pRequest, VideoCFInfo *pInfo);

// Prepares the update of the changed conditions of *pInfo, answered to hDlg.
void PrepareCFSet(VideoCFRequest *pRequest, HWND hDlg, const VideoCFInfo *pInfo);
