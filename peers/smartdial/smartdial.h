// The platform's smart-dial user interface, as far as it meets matchpad: it
// creates the WorkerRelay object through the component model (the class
// registered under HKEY_CLASSES_ROOT\CLSID) and calls its three relay
// methods. Every call is logged (kind smartdial.call) with its result.
#pragma once

#include <objbase.h>

#include "workerrelay.h"

namespace smartdial {

class RelayClient {
public:
    RelayClient() = default;
    ~RelayClient() { Close(); }
    RelayClient(const RelayClient &) = delete;
    RelayClient &operator=(const RelayClient &) = delete;

    // Initialises the component model on the calling thread and creates the
    // object; the HRESULT of the first step that failed.
    HRESULT Open();
    // Releases the object and balances the initialisation.
    void Close();
    IWorkerRelay *relay() const { return relay_; }

    HRESULT Pair(DWORD first, DWORD second);
    HRESULT Buffer(DWORD data, DWORD value);
    HRESULT Signal();

private:
    IWorkerRelay *relay_ = nullptr;
    bool initialised_ = false;
};

}  // namespace smartdial
