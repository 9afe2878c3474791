/*
 * Holds one WorkerRelay object and forwards three relay calls to it, logging their results. Open
 * has to succeed before Pair, Buffer or Signal can reach the object; without it they log and
 * return E_POINTER. Close, which the destructor also runs, undoes as much as Open achieved.
 */
#include "smartdial.h"

#include "device/eventlog.h"

namespace smartdial {
namespace {

HRESULT Logged(const char *method, HRESULT hr, device::EventBuilder &ev)
{
    ev.Utf8("method", method).Hex("hr", (uint32_t)hr);
    return hr;
}

}  // namespace

HRESULT RelayClient::Open()
{
    if (relay_)
        return S_OK;
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) {
        device::EventBuilder ev("smartdial.call");
        return Logged("CoInitializeEx", hr, ev);
    }
    // S_FALSE, for a thread already initialised, is a success too and needs its own
    // CoUninitialize; a failed call must not be balanced.
    initialised_ = true;
    hr = CoCreateInstance(CLSID_WorkerRelay, nullptr, CLSCTX_INPROC_SERVER, IID_IWorkerRelay, (void **)&relay_);
    device::EventBuilder ev("smartdial.call");
    Logged("CoCreateInstance", hr, ev);
    if (FAILED(hr))
        Close();
    return hr;
}

void RelayClient::Close()
{
    // The object is released first, since CoUninitialize may unload the library holding its code.
    // Close belongs on Open's thread, because initialisation counts per thread.
    if (relay_) {
        relay_->Release();
        relay_ = nullptr;
    }
    if (initialised_) {
        CoUninitialize();
        initialised_ = false;
    }
}

HRESULT RelayClient::Pair(DWORD first, DWORD second)
{
    HRESULT hr = relay_ ? relay_->RelayPair(first, second) : E_POINTER;
    device::EventBuilder ev("smartdial.call");
    ev.Num("first", first).Num("second", second);
    return Logged("RelayPair", hr, ev);
}

HRESULT RelayClient::Buffer(DWORD data, DWORD value)
{
    // The second argument is not used by the object; the interface passes 0.
    HRESULT hr = relay_ ? relay_->RelayBuffer(data, 0, value) : E_POINTER;
    device::EventBuilder ev("smartdial.call");
    ev.Num("data", data).Num("value", value);
    return Logged("RelayBuffer", hr, ev);
}

HRESULT RelayClient::Signal()
{
    HRESULT hr = relay_ ? relay_->RelaySignal() : E_POINTER;
    device::EventBuilder ev("smartdial.call");
    return Logged("RelaySignal", hr, ev);
}

}  // namespace smartdial
