// The LED1: driver: the notification LED of the handset.
//
// One I/O control code, 0x80020004 (device type 0x8002, function 1, buffered,
// any access), takes a 20-byte input record of five 32-bit little-endian
// words; the first word is the command, the other four carry nothing for
// the commands there are and are to be zero:
//   0x10000000  off
//   0x10000002  first blink state
//   0x10000004  second blink state
// A command sets the LED's state (the device setting led.state: off, blink1,
// blink2, which the handset shows) and is in the event log with its time
// (led.command). Another code, another size or an unknown command fails and
// leaves the LED as it was. The driver does not read the other four words,
// so a command with something in them is carried out all the same; its
// event then has them as `extra` (word 2 to 5, in hex), which is how a
// caller that leaves them unset is found.

#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <mutex>

#include "../device/devicestate.h"
#include "../device/eventlog.h"
#include "../device/store.h"
#include "kernel/devices.h"

namespace {

constexpr DWORD kIoctlLedCommand = CTL_CODE(0x8002, 1, METHOD_BUFFERED, FILE_ANY_ACCESS);
static_assert(kIoctlLedCommand == 0x80020004, "the LED command code");
constexpr DWORD kInputBytes = 5 * sizeof(DWORD);

const char *StateOf(DWORD command)
{
    switch (command) {
    case 0x10000000: return "off";
    case 0x10000002: return "blink1";
    case 0x10000004: return "blink2";
    default: return nullptr;
    }
}

class Led : public wince::StreamDriver {
public:
    const char16_t *Name() const override { return u"LED1:"; }
    const char *Tag() const override { return "led"; }

    DWORD IoControl(DWORD code, const void *in, DWORD in_size, void *out, DWORD out_size, DWORD *returned) override
    {
        if (code != kIoctlLedCommand)
            return ERROR_NOT_SUPPORTED;
        if (!in || in_size != kInputBytes)
            return ERROR_INVALID_PARAMETER;
        const BYTE *b = static_cast<const BYTE *>(in);
        DWORD words[5];
        for (int i = 0; i < 5; ++i, b += 4)
            words[i] = (DWORD)b[0] | (DWORD)b[1] << 8 | (DWORD)b[2] << 16 | (DWORD)b[3] << 24;
        const DWORD command = words[0];
        const char *state = StateOf(command);
        if (!state)
            return ERROR_INVALID_PARAMETER;
        // Commands of this process reach the LED in the order they came.
        std::lock_guard<std::mutex> lock(mu_);
        if (!device::SetLedState(device::Store::Get(), state))
            return ERROR_GEN_FAILURE;
        device::EventBuilder e("led.command");
        e.Hex("command", command).Utf8("state", state);
        if (words[1] | words[2] | words[3] | words[4]) {
            char extra[48];
            snprintf(extra, sizeof extra, "0x%x,0x%x,0x%x,0x%x", words[1], words[2], words[3], words[4]);
            e.Raw("extra", extra);
        }
        *returned = 0;
        return ERROR_SUCCESS;
    }

private:
    std::mutex mu_;
};

}  // namespace

namespace wince {

StreamDriver &LedDriver()
{
    static auto *led = new Led();  // never destroyed: threads may outlive statics
    return *led;
}

}  // namespace wince
