// The fixture of the forwarding tests: talkres's fixture with the binding of
// the video-telephony library and the module-wide requests starting empty, as
// in a freshly loaded talkres, and the real stand-in Velmor3GVT.dll in the
// image's ROM answering after a short delay.
#pragma once

#include <string>

#include "forwarding/forwarding.h"
#include "network.h"
#include "talkres_test.h"

class ForwardingTest : public TalkresTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Leaves the stand-in out of the ROM: Velmor3GVT.dll is missing.
    void ExcludeStandIn();
    // Copies a built module into the image's \Windows under another name.
    void Install(const std::string &built, const std::string &as);
    // Sets one condition of the simulated network.
    void SetNetwork(int condition, bool active, const std::u16string &number);
    void SetNoAnsTime(uint32_t seconds);
    // The events of a kind since the test began; with `detail`, only those
    // whose details hold it.
    size_t CountEvents(const std::string &kind, const std::string &detail = "");

    // A window of the test's thread that takes the library's completions,
    // and the wait for the next one (0 when none comes within ms).
    HWND NotifyWindow();
    WPARAM WaitForResult(DWORD ms = 5000);

private:
    HWND notify_ = nullptr;
};

// Sets a number field of a request or a record.
void SetField(WCHAR *field, const std::u16string &number);
