// The debug output: OutputDebugStringW and NKDbgPrintfW write into the
// image's event log, one event per call, the text quoted with C escapes.

#include <gtest/gtest.h>
#include <windows.h>

#include "testing/testsupport.h"

using testing_support::Events;
using testing_support::FreshImageTest;

namespace {

class DebugOutputTest : public FreshImageTest {};

TEST_F(DebugOutputTest, OutputDebugStringWritesItsTextAsOneEvent)
{
    OutputDebugStringW(TEXT("Release() fail."));
    OutputDebugStringW(TEXT("line \"one\"\n\x00E4"));
    OutputDebugStringW(nullptr);
    auto events = Events("debug.output");
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ("text=\"Release() fail.\"", events[0].details);
    EXPECT_EQ("text=\"line \\\"one\\\"\\n\xC3\xA4\"", events[1].details);
    EXPECT_EQ("text=\"\"", events[2].details);
    EXPECT_LT(events[0].seq, events[1].seq);
}

TEST_F(DebugOutputTest, NKDbgPrintfFormatsLikeWsprintf)
{
    NKDbgPrintfW(TEXT("Fail to CoCreateInstance, error code:0x%08x"), 0x80040154);
    NKDbgPrintfW(TEXT("%s\n"), TEXT("07:41:02 VTAPP: start"));
    // Output longer than the formatter's limit is cut, not overrun.
    std::u16string big(3000, u'a');
    NKDbgPrintfW(TEXT("%s"), big.c_str());
    auto events = Events("debug.print");
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ("text=\"Fail to CoCreateInstance, error code:0x80040154\"", events[0].details);
    EXPECT_EQ("text=\"07:41:02 VTAPP: start\\n\"", events[1].details);
    EXPECT_EQ("text=\"" + std::string(1023, 'a') + "\"", events[2].details);
}

}  // namespace
