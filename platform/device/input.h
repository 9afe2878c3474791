// The image's input queue: the keys that programs pressed (keybd_event), a
// record for the tools and tests that look at the image, bounded by
// retention (retention.h: taken keys are removed, the newest waiting ones
// kept). Nothing on the
// device takes keys from it yet; TakeKeys is the consumer's side. This file
// is the table's only owner: every reader and writer goes through it.
//
// A store that fails is never mistaken for an empty queue: every function
// answers Status::Ok or Status::Io.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store.h"

namespace device {

struct KeyRow {
    int64_t id = 0;
    int64_t time = 0;  // device UTC time of the press (a FILETIME)
    int64_t pid = 0;
    std::string process;
    uint32_t vk = 0, scan = 0, flags = 0, extra = 0;
    bool taken = false;  // a consumer took it (TakeKeys)
};

// Adds a key (vk, scan, flags and extra from the row; the time, pid and
// process are set here) and logs key.event with the row's id; without a store,
// or when it cannot be written, the event is logged without an id and the
// answer is Io. *id gets the new row's id (0 on failure).
Status RecordKey(Store *store, const KeyRow &key, int64_t *id);

// Removes the keys a consumer took, and keeps the newest `keep_waiting` of
// those nobody took once more than keep_waiting + keep_waiting / 10 wait
// (retention.h). *dropped gets the keys deleted. Ok or Io.
Status PruneInput(Store *store, int64_t keep_waiting, int64_t *dropped = nullptr);

// Every key still in the queue, oldest first (taken keys until retention
// removes them). Ok or Io (*out is then empty).
Status ListKeys(Store *store, std::vector<KeyRow> *out);

// The keys not taken yet, oldest first, marked taken in the same write
// transaction, so two consumers never get one key both. Ok or Io (nothing is
// marked then, and *out is empty).
Status TakeKeys(Store *store, std::vector<KeyRow> *out);

}  // namespace device
