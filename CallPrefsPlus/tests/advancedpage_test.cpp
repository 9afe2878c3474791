// The Advanced page in the control panel on the screen, used as a user uses
// it: what it shows of the stored settings, what OK and Cancel store, the
// options the device's switches hide, the large-button layout and its
// scrolling, and stored messages the page cannot show.

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "panel_test.h"

namespace {

using AdvancedPageTest = PanelTest;

// The page compares the stored text with its own default by wcscmp, so this copy must match it
// character for character. A single changed letter would make the page show the stored English
// instead of string 4002, as the lower-case row of the first test shows.
const char16_t kDefaultMessage[] = u"I am busy right now. I'll call you back later.";

// The state expected of one check box, by resource number. The message edit is not described this
// way: its text and enabled state are checked apart from these.
struct Shown {
    int id;
    bool checked;
    bool enabled;
};

// The ASSERT leaves only this helper, so after a control that cannot be read the rest of the list
// is skipped but the calling test goes on. The trace puts the control's number in the failure
// text.
void ExpectShown(HWND page, const std::vector<Shown> &want)
{
    for (const Shown &w : want) {
        SCOPED_TRACE(w.id);
        wince::ControlState s;
        ASSERT_TRUE(wince::ReadControl(GetDlgItem(page, w.id), &s)) << wince::LastAutomationError();
        EXPECT_EQ(w.checked ? BST_CHECKED : BST_UNCHECKED, s.check);
        EXPECT_EQ(w.enabled, s.enabled);
    }
}

// EXPECT stands here because the ASSERT macros return without a value and so cannot be used in a
// function that returns one.
std::u16string EditText(HWND page)
{
    wince::ControlState s;
    EXPECT_TRUE(wince::ReadControl(GetDlgItem(page, 2400), &s));
    return s.text;
}

std::u16string StoredString(const std::u16string &name)
{
    StoredValue v;
    if (!reg::Get(reg::kHKLM, kExtendKey, name, &v) || v.type != REG_SZ || v.bytes.size() < 2)
        return u"<none>";
    // The stored bytes include the terminator, which is taken off: "Busy" is 10 bytes, so 10 / 2 -
    // 1 = 4 characters, and an empty string is 2 bytes, so 0.
    return std::u16string((const char16_t *)v.bytes.data(), v.bytes.size() / 2 - 1);
}

// The names of the page's values written, in order (the panel's own page
// writes elsewhere).
std::vector<std::string> Writes(const std::vector<RegCall> &calls)
{
    // Matching on part of the key name accepts both the Software spelling that the page reads with
    // and the SoftWare spelling that it writes with. Repeated names are kept, so a second save
    // shows up in the result.
    std::vector<std::string> out;
    for (const RegCall &c : calls)
        if (c.op == "set" && c.key.find("PhoneExtendSetting") != std::string::npos)
            out.push_back(c.value);
    return out;
}

// Runs the load path alone: store values, open the page, compare, cancel. A row names only the
// boxes it is about. In the row with rejecting off, EditThenSendMsg is stored as 1 yet 2701 is
// expected clear, because UpdateRejectControls unchecks it while the page is being filled.
TEST_F(AdvancedPageTest, ShowsTheStoredSettings)
{
    // Taken from the library's own resources, so the test holds in whatever language they are. The
    // text is copied into a string because the loop below unloads the library it came from.
    const std::u16string string4002 = [&] {
        WCHAR buf[260] = {};
        LoadStringW(plugin_, 4002, buf, 260);
        return std::u16string((const char16_t *)buf);
    }();
    struct Case {
        const char *name;
        bool large;
        std::map<std::u16string, DWORD> dwords;
        const char16_t *message;  // null: no Message value
        std::vector<Shown> shown;
        std::u16string edit;
        bool editEnabled;
    } cases[] = {
        {"every option on",
         false,
         {{u"RejectEnable", 1}, {u"EditThenSendMsg", 1}, {u"AddNumber", 1}, {u"EnableSpkWithFaceDown", 1},
          {u"ConnectingVibration", 1}, {u"StylusOpenNote", 1}},
         u"Call me back",
         // Outside large-button mode 2703 and 2704 are neither loaded nor saved.
         {{2700, true, true}, {2701, true, true}, {2702, true, true}, {2703, false, false}, {2704, false, false},
          {2705, true, true}},
         u"Call me back",
         true},
        {"every option on, large buttons",
         true,
         {{u"RejectEnable", 1}, {u"EditThenSendMsg", 1}, {u"AddNumber", 1}, {u"EnableSpkWithFaceDown", 1},
          {u"ConnectingVibration", 1}, {u"StylusOpenNote", 1}},
         u"Call me back",
         {{2700, true, true}, {2701, true, true}, {2702, true, true}, {2703, true, true}, {2704, true, true},
          {2705, true, true}},
         u"Call me back",
         true},
        {"rejecting off disables the message options",
         false,
         {{u"RejectEnable", 0}, {u"EditThenSendMsg", 1}},
         u"Later",
         {{2700, false, true}, {2701, false, false}},
         u"Later",
         false},
        {"nothing stored", true, {}, nullptr,
         {{2700, false, true}, {2701, false, false}, {2702, false, true}, {2703, false, true}, {2704, false, true}},
         u"", false},
        {"the default message in the page's language", false, {{u"RejectEnable", 1}}, kDefaultMessage,
         {{2700, true, true}}, string4002, true},
        {"another spelling of it stays", false, {{u"RejectEnable", 1}},
         u"i am busy right now. I'll call you back later.", {{2700, true, true}},
         u"i am busy right now. I'll call you back later.", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The key is made first and then emptied of the values the rows use, since the rows share
        // one store and a value left by the row before would pass for this row's.
        reg::CreateKey(reg::kHKLM, kExtendKey);
        for (const char16_t *name : {u"RejectEnable", u"EditThenSendMsg", u"AddNumber", u"EnableSpkWithFaceDown",
                                     u"ConnectingVibration", u"StylusOpenNote", u"Message"})
            reg::Delete(reg::kHKLM, kExtendKey, name);
        for (const auto &kv : c.dwords)
            reg::SetDword(reg::kHKLM, kExtendKey, kv.first, kv.second);
        // Without a Message value the load keeps its zeroed buffer, so the row with nothing stored
        // expects an empty edit.
        if (c.message)
            reg::SetString(reg::kHKLM, kExtendKey, u"Message", c.message);
        // The mode has to be set before the page opens: WM_INITDIALOG asks for it to decide
        // whether 2703 and 2704 are loaded or disabled, and RecordLayout keeps the answer for the
        // page's life.
        SetLargeButtonMode(c.large);
        // Each case in a library loaded afresh: the record keeps what an
        // earlier opening loaded where a value is missing.
        FreeLibrary(plugin_);
        plugin_ = LoadLibraryW(u"CallPrefsPlus.dll");
        PanelRun run;
        HWND page = run.OpenAdvanced();
        ASSERT_NE(nullptr, page);
        ExpectShown(page, c.shown);
        EXPECT_EQ(c.edit, EditText(page));
        EXPECT_EQ(c.editEnabled, (bool)IsWindowEnabled(GetDlgItem(page, 2400)));
        // Soft key 1 cancels, so a row leaves the store as it set it up; key 0 would save twice.
        ASSERT_TRUE(run.SoftKey(1)) << wince::LastAutomationError();
        ASSERT_TRUE(run.Wait());
    }
}

// ReadDword writes its field only after a successful read, and the module record lives as long as
// the library. Both openings therefore have to use the same loaded library, which is why this test
// does not reload it between them.
TEST_F(AdvancedPageTest, AValueThatCannotBeReadKeepsWhatTheLastOpeningLoaded)
{
    reg::SetDword(reg::kHKLM, kExtendKey, u"AddNumber", 1);
    {
        // The inner block ends the first run before the value is deleted and the second panel is
        // opened.
        PanelRun run;
        ASSERT_TRUE(IsChecked(run.OpenAdvanced(), 2702));
        ASSERT_TRUE(run.SoftKey(1));
        ASSERT_TRUE(run.Wait());
    }
    // The record still holds the 1 from the first opening. The failed read leaves it there, so
    // 2702 comes up checked with nothing stored.
    reg::Delete(reg::kHKLM, kExtendKey, u"AddNumber");
    PanelRun run;
    EXPECT_TRUE(IsChecked(run.OpenAdvanced(), 2702));
    ASSERT_TRUE(run.SoftKey(1));
    ASSERT_TRUE(run.Wait());
}

// OK (2201) saves, presses the sheet's OK, and the apply saves once more:
// every value through a key of its own, in the page's order.
TEST_F(AdvancedPageTest, OkStoresEveryControlInOrderTwice)
{
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large buttons" : "standard");
        // Both values are removed first, so that their absence at the end of the standard round
        // proves that the save did not write them.
        reg::Delete(reg::kHKLM, kExtendKey, u"ConnectingVibration");
        reg::Delete(reg::kHKLM, kExtendKey, u"StylusOpenNote");
        // These three start at 0 so that one click on each box turns it to 1; a save that missed a
        // box would leave a 0 behind. EnableSpkWithFaceDown starts at 1 instead, because its box
        // is hidden and not clicked.
        reg::SetDword(reg::kHKLM, kExtendKey, u"RejectEnable", 0);
        reg::SetDword(reg::kHKLM, kExtendKey, u"EditThenSendMsg", 0);
        reg::SetDword(reg::kHKLM, kExtendKey, u"AddNumber", 0);
        reg::SetDword(reg::kHKLM, kExtendKey, u"EnableSpkWithFaceDown", 1);
        // No noise reduction choice in the page: the loaded value goes back.
        reg::SetDword(reg::kHKLM, kExtendKey, u"ReduceNoiseInCall", 2);
        reg::SetString(reg::kHKLM, kExtendKey, u"Message", u"Busy");
        SetLargeButtonMode(large);
        PanelRun run;
        HWND page = run.OpenAdvanced();
        ASSERT_NE(nullptr, page);
        // The order matters: with RejectEnable 0 the page disables 2701 and the edit, and the
        // click on 2700 is what enables them for the next click and for the typing below.
        for (int id : {2700, 2701, 2702})
            ASSERT_TRUE(wince::Click(GetDlgItem(page, id))) << id << wince::LastAutomationError();
        // Outside large-button mode these two are disabled and could not take a click.
        if (large) {
            for (int id : {2703, 2704})
                ASSERT_TRUE(wince::Click(GetDlgItem(page, id))) << id << wince::LastAutomationError();
        }
        ASSERT_TRUE(wince::TypeText(GetDlgItem(page, 2400), u"In a meeting")) << wince::LastAutomationError();
        // The trace starts after the page has loaded and includes the wait for the panel to close,
        // since the second save comes only when the sheet applies. A trace that ended at the key
        // press could miss it.
        std::vector<RegCall> calls = Trace([&] {
            ASSERT_TRUE(run.SoftKey(0)) << wince::LastAutomationError();
            ASSERT_TRUE(run.Wait());
        });
        EXPECT_EQ(1, run.result());
        std::vector<std::string> once = {"RejectEnable", "EditThenSendMsg", "AddNumber", "Message",
                                         "EnableSpkWithFaceDown", "ReduceNoiseInCall"};
        // SavePhoneExtendSettings writes these two before the others, so they go to the front of
        // the list: 8 names in a large-button save against 6 in a standard one.
        if (large)
            once.insert(once.begin(), {"ConnectingVibration", "StylusOpenNote"});
        std::vector<std::string> twice = once;
        twice.insert(twice.end(), once.begin(), once.end());
        EXPECT_EQ(twice, Writes(calls));
        // create, set, close for each.
        std::vector<std::string> ops;
        // Queries and opens are left out, as they belong to reading. A set is reduced to its bare
        // name because the value names and their order were compared just above.
        for (const RegCall &c : calls)
            if (c.key.find("PhoneExtendSetting") != std::string::npos && c.op != "query" && c.op != "open")
                ops.push_back(c.op == "set" ? "set" : Describe(c));
        // Three calls for each value written: 3 * 12 = 36 in standard mode and 3 * 16 = 48 with
        // large buttons. This has to be an ASSERT, since the loop below reads three entries at a
        // time and would run past the end of an uneven list.
        ASSERT_EQ(3 * twice.size(), ops.size()) << testing::PrintToString(Describe(calls));
        for (size_t i = 0; i < ops.size(); i += 3) {
            EXPECT_EQ("create HKLM\\SoftWare\\Velmor\\Phone\\PhoneExtendSetting", ops[i]);
            EXPECT_EQ("set", ops[i + 1]);
            EXPECT_EQ("close HKLM\\SoftWare\\Velmor\\Phone\\PhoneExtendSetting", ops[i + 2]);
        }
        EXPECT_EQ(1u, reg::Dword(reg::kHKLM, kExtendKey, u"RejectEnable"));
        EXPECT_EQ(1u, reg::Dword(reg::kHKLM, kExtendKey, u"EditThenSendMsg"));
        EXPECT_EQ(1u, reg::Dword(reg::kHKLM, kExtendKey, u"AddNumber"));
        EXPECT_EQ(1u, reg::Dword(reg::kHKLM, kExtendKey, u"EnableSpkWithFaceDown"));  // hidden, kept
        // With no choice control in the template, the save falls back on its copy of the module
        // record, which holds the 2 that was loaded.
        EXPECT_EQ(2u, reg::Dword(reg::kHKLM, kExtendKey, u"ReduceNoiseInCall"));
        EXPECT_EQ(u"In a meeting", StoredString(u"Message"));
        // One check for both rounds: the value must exist after the large-button round and must
        // still be missing after the standard one.
        EXPECT_EQ(large, reg::HasValue(reg::kHKLM, kExtendKey, u"ConnectingVibration"));
        if (large) {
            EXPECT_EQ(1u, reg::Dword(reg::kHKLM, kExtendKey, u"ConnectingVibration"));
            EXPECT_EQ(1u, reg::Dword(reg::kHKLM, kExtendKey, u"StylusOpenNote"));
        }
    }
}

// Only the OK command and the sheet's apply notification lead to a save; the cancel command just
// presses the sheet's Cancel. The page is changed first, so a stray save would show in the store.
TEST_F(AdvancedPageTest, CancelStoresNothing)
{
    // Rejecting must be on for the edit to be enabled and take the typed text.
    reg::SetDword(reg::kHKLM, kExtendKey, u"RejectEnable", 1);
    reg::SetDword(reg::kHKLM, kExtendKey, u"AddNumber", 1);
    PanelRun run;
    HWND page = run.OpenAdvanced();
    ASSERT_NE(nullptr, page);
    ASSERT_TRUE(wince::Click(GetDlgItem(page, 2702)));
    ASSERT_TRUE(wince::TypeText(GetDlgItem(page, 2400), u"Gone"));
    std::vector<RegCall> calls = Trace([&] {
        ASSERT_TRUE(run.SoftKey(1)) << wince::LastAutomationError();
        ASSERT_TRUE(run.Wait());
    });
    EXPECT_EQ(0, run.result());
    // The trace catches a write even if it stored the value that was there already, which the
    // checks of the store below could not show.
    EXPECT_TRUE(Writes(calls).empty()) << testing::PrintToString(Writes(calls));
    EXPECT_EQ(1u, reg::Dword(reg::kHKLM, kExtendKey, u"AddNumber"));
    EXPECT_FALSE(reg::HasValue(reg::kHKLM, kExtendKey, u"Message"));
}

TEST_F(AdvancedPageTest, UncheckingRejectionDisablesAndUnchecksEditingTheMessage)
{
    reg::SetDword(reg::kHKLM, kExtendKey, u"RejectEnable", 1);
    reg::SetDword(reg::kHKLM, kExtendKey, u"EditThenSendMsg", 1);
    PanelRun run;
    HWND page = run.OpenAdvanced();
    ASSERT_NE(nullptr, page);
    // The click reaches the page as a WM_COMMAND for 2700, and UpdateRejectControls then reads the
    // box's new state. Clearing 2701 there drops its earlier state for good, so enabling it again
    // does not bring the check back.
    ASSERT_TRUE(wince::Click(GetDlgItem(page, 2700)));
    ExpectShown(page, {{2700, false, true}, {2701, false, false}});
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 2400)));
    ASSERT_TRUE(wince::Click(GetDlgItem(page, 2700)));
    ExpectShown(page, {{2700, true, true}, {2701, false, true}});  // enabled again, still unchecked
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 2400)));
    // The third click leaves rejecting off for the save. EditThenSendMsg was stored as 1 and must
    // come back as 0, since the save reads the box that the page cleared.
    ASSERT_TRUE(wince::Click(GetDlgItem(page, 2700)));
    ASSERT_TRUE(run.SoftKey(0));
    ASSERT_TRUE(run.Wait());
    EXPECT_EQ(0u, reg::Dword(reg::kHKLM, kExtendKey, u"RejectEnable"));
    EXPECT_EQ(0u, reg::Dword(reg::kHKLM, kExtendKey, u"EditThenSendMsg"));
}

// The device's switches hide options; a hidden option's state is saved as
// loaded. Absent switches count as 0.
TEST_F(AdvancedPageTest, SwitchesHideOptionsWhoseStateIsStillSaved)
{
    struct Case {
        const char *name;
        // The two switches work in opposite directions: 0 or absent hides the speaker option,
        // while a DelayToDialer other than 0 hides the number option. The row with 7 shows that
        // any such value counts, not just 1.
        int support;  // SupportOpenSPKInFaceDown; -1 absent
        int delay;    // DelayToDialer; -1 absent
        bool showSpeaker, showAddNumber;
    } cases[] = {
        {"as shipped", 0, 0, false, true},
        {"no switches stored", -1, -1, false, true},
        {"speaker offered, dialer delayed", 1, 1, true, false},
        {"dialer delayed", 0, 7, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh library: DelayToDialer is read once per load.
        FreeLibrary(plugin_);
        plugin_ = LoadLibraryW(u"CallPrefsPlus.dll");
        // A negative number stands for a missing value and deletes it, so that a row does not
        // inherit the switch of the row before.
        auto set = [](const std::u16string &key, const char16_t *name, int v) {
            if (v < 0)
                reg::Delete(reg::kHKLM, key, name);
            else
                reg::SetDword(reg::kHKLM, key, name, (DWORD)v);
        };
        set(kExtendKey, u"SupportOpenSPKInFaceDown", c.support);
        set(kPhoneKey, u"DelayToDialer", c.delay);
        // Both options are stored as 1 because 0 would prove nothing: a save that took a hidden
        // box for an unchecked one would also write 0.
        reg::SetDword(reg::kHKLM, kExtendKey, u"EnableSpkWithFaceDown", 1);
        reg::SetDword(reg::kHKLM, kExtendKey, u"AddNumber", 1);
        PanelRun run;
        HWND page = run.OpenAdvanced();
        ASSERT_NE(nullptr, page);
        EXPECT_EQ(c.showSpeaker, (bool)IsWindowVisible(GetDlgItem(page, 2705)));
        EXPECT_EQ(c.showAddNumber, (bool)IsWindowVisible(GetDlgItem(page, 2702)));
        ASSERT_TRUE(run.SoftKey(0));
        ASSERT_TRUE(run.Wait());
        // Hiding a control neither destroys it nor clears its check, so the save reads the loaded
        // state from the hidden box as from any other.
        EXPECT_EQ(1u, reg::Dword(reg::kHKLM, kExtendKey, u"EnableSpkWithFaceDown"));
        EXPECT_EQ(1u, reg::Dword(reg::kHKLM, kExtendKey, u"AddNumber"));
    }
}

// Counts the attempts, whether or not they succeed, and each comparison adds 0 or 1. A page asks
// for the switch once while it is being filled, so an opening can add one read at most.
int DelayToDialerReads(const std::vector<RegCall> &calls)
{
    int n = 0;
    for (const RegCall &c : calls)
        n += c.op == "query" && c.value == "DelayToDialer";
    return n;
}

// A missing DelayToDialer is tried at each of the first five openings;
// from the sixth on it counts as 0 without a read, for the library's life.
TEST_F(AdvancedPageTest, AMissingDelayToDialerIsReadAtTheFirstFiveOpeningsOnly)
{
    // The failure count is kept in the library, so it must run through all the openings below
    // without a reload. Openings one to five each fail once and raise it to 5; the sixth finds the
    // limit reached and leaves 0 cached.
    reg::Delete(reg::kHKLM, kPhoneKey, u"DelayToDialer");
    for (int opening = 1; opening <= 7; ++opening) {
        SCOPED_TRACE(opening);
        // By now the cached 0 answers before the store is looked at, so the new 1 has no effect
        // and 2702 stays visible.
        if (opening == 7)
            reg::SetDword(reg::kHKLM, kPhoneKey, u"DelayToDialer", 1);  // too late
        PanelRun run;
        HWND page = nullptr;
        std::vector<RegCall> calls = Trace([&] { page = run.OpenAdvanced(); });
        ASSERT_NE(nullptr, page);
        EXPECT_EQ(opening <= 5 ? 1 : 0, DelayToDialerReads(calls));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 2702)));
        ASSERT_TRUE(run.SoftKey(1));
        ASSERT_TRUE(run.Wait());
    }
}

TEST_F(AdvancedPageTest, AStoredDelayToDialerIsReadOnce)
{
    // A successful read is cached at once, unlike a failed one, so a single opening settles the
    // answer for as long as the library stays loaded.
    reg::SetDword(reg::kHKLM, kPhoneKey, u"DelayToDialer", 1);
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        if (opening == 2)
            reg::SetDword(reg::kHKLM, kPhoneKey, u"DelayToDialer", 0);  // cached already
        PanelRun run;
        HWND page = nullptr;
        std::vector<RegCall> calls = Trace([&] { page = run.OpenAdvanced(); });
        ASSERT_NE(nullptr, page);
        EXPECT_EQ(opening == 1 ? 1 : 0, DelayToDialerReads(calls));
        // 2702 stays hidden at the second opening although the store now says 0, which shows that
        // the cached 1 decided it.
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 2702)));
        ASSERT_TRUE(run.SoftKey(1));
        ASSERT_TRUE(run.Wait());
    }
}

// The places of 2702 to 2705 when every option shows: the slots.
std::vector<RECT> Slots(AdvancedPageTest *t)
{
    // With these values neither switch hides an option, so no control has been moved out of its
    // own slot when the places are read.
    reg::SetDword(reg::kHKLM, kExtendKey, u"SupportOpenSPKInFaceDown", 1);
    reg::SetDword(reg::kHKLM, kPhoneKey, u"DelayToDialer", 0);
    PanelRun run;
    HWND page = run.OpenAdvanced();
    std::vector<RECT> slots;
    // An empty result tells the caller that the page did not open; its check for four slots then
    // stops the test before any of them is used.
    if (!page)
        return slots;
    for (int id : {2702, 2703, 2704, 2705})
        slots.push_back(PlaceInPage(page, id));
    EXPECT_TRUE(run.SoftKey(1));
    EXPECT_TRUE(run.Wait());
    return slots;
}

// Compares only the top left corner. A control that moves into another's slot takes the slot's
// position but keeps its own size, so the right and bottom edges may rightly differ.
bool SamePlace(const RECT &a, const RECT &b) { return a.left == b.left && a.top == b.top; }

// In large-button mode the page places its options where the template has
// them (their places measured from the page's own position on the screen),
// and the options below a hidden one move up a slot each; outside that mode
// the gaps stay.
TEST_F(AdvancedPageTest, LargeButtonModeClosesTheGapsOfHiddenOptions)
{
    std::vector<RECT> templateSlots;
    // Standard mode has to come first: its places are those of the template, and the large-button
    // round is measured against them.
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large buttons" : "standard");
        SetLargeButtonMode(large);
        FreeLibrary(plugin_);
        plugin_ = LoadLibraryW(u"CallPrefsPlus.dll");
        std::vector<RECT> slot = Slots(this);
        ASSERT_EQ(4u, slot.size());
        // Makes sure that the slots are apart from top to bottom; if they lay on one another, a
        // control that had not moved could still pass.
        ASSERT_LT(slot[0].bottom, slot[1].top);
        if (!large)
            templateSlots = slot;
        for (size_t i = 0; i < slot.size(); ++i)
            EXPECT_TRUE(SamePlace(templateSlots[i], slot[i])) << i << ": " << slot[i].top << " " << templateSlots[i].top;
        // A fresh library again: the first one cached DelayToDialer 0.
        FreeLibrary(plugin_);
        plugin_ = LoadLibraryW(u"CallPrefsPlus.dll");
        // Hides the last option, 2705, and the first of the four, 2702. Hiding 2702 lets 2703 take
        // slot 0 and 2704 take slot 1; the hidden 2705 then gets slot 2, and 2702 ends in slot 3.
        reg::SetDword(reg::kHKLM, kExtendKey, u"SupportOpenSPKInFaceDown", 0);
        reg::SetDword(reg::kHKLM, kPhoneKey, u"DelayToDialer", 1);
        PanelRun run;
        HWND page = run.OpenAdvanced();
        ASSERT_NE(nullptr, page);
        const RECT vibrate = PlaceInPage(page, 2703), notes = PlaceInPage(page, 2704);
        if (large) {
            EXPECT_TRUE(SamePlace(slot[0], vibrate)) << vibrate.top << " " << slot[0].top;
            EXPECT_TRUE(SamePlace(slot[1], notes)) << notes.top << " " << slot[1].top;
        } else {
            // Here hiding stops at ShowWindow and no place is exchanged, so both options stay in
            // the slots they had with everything shown.
            EXPECT_TRUE(SamePlace(slot[1], vibrate));
            EXPECT_TRUE(SamePlace(slot[2], notes));
        }
        ASSERT_TRUE(run.SoftKey(1));
        ASSERT_TRUE(run.Wait());
    }
}

// In large-button mode the page scrolls over the options that show, from
// where it is.
TEST_F(AdvancedPageTest, TheLargeButtonPageScrollsOverTheOptionsThatShow)
{
    // The size is set before the page opens, because the page works out its scroll range and page
    // height when it is sized.
    ASSERT_TRUE(wince::SetScreenSize(320, 240));
    reg::SetDword(reg::kHKLM, kExtendKey, u"SupportOpenSPKInFaceDown", 1);
    SetLargeButtonMode(true);
    {
        PanelRun run;
        HWND page = run.OpenAdvanced();
        ASSERT_NE(nullptr, page);
        SCROLLINFO si = {};
        ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si)) << wince::LastAutomationError();
        RECT rp = {};
        GetWindowRect(page, &rp);
        EXPECT_EQ(PlaceInPage(page, 2705).bottom, si.nMax);
        EXPECT_EQ(rp.bottom - rp.top, (int)si.nPage);
        ASSERT_GT(si.nMax, (int)si.nPage) << "the landscape page is shorter than its options";
        // The furthest position a scroll bar allows is its maximum less the page size plus one.
        // With a maximum of 250 and a page of 180 that is 250 - 179 = 71.
        const int maxPos = si.nMax - ((int)si.nPage - 1);
        const RECT first = PlaceInPage(page, 2700);
        // The steps build on one another, so a position depends on the rows above it. A pos of -1
        // asks only that the bar end within 2 of the place the thumb was dragged to.
        struct Step {
            wince::BarGesture gesture;
            int to;
            int pos;
        } steps[] = {
            {wince::BarGesture::LineDown, 0, 10},
            {wince::BarGesture::LineDown, 0, 20},  // from where the page is
            {wince::BarGesture::LineUp, 0, 10},
            {wince::BarGesture::PageDown, 0, std::min(10 + (int)si.nPage, maxPos)},
            {wince::BarGesture::Thumb, si.nMax, maxPos},  // clamped
            {wince::BarGesture::Thumb, maxPos / 2, -1},  // where the pen can take the thumb
            {wince::BarGesture::PageUp, 0, 0},
        };
        for (const Step &s : steps) {
            SCOPED_TRACE(s.pos);
            ASSERT_TRUE(wince::ScrollWindowBar(page, SB_VERT, s.gesture, s.to)) << wince::LastAutomationError();
            // This overwrites si, but the expected positions and maxPos were worked out from the
            // first reading and do not change with it.
            ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si));
            if (s.pos >= 0)
                EXPECT_EQ(s.pos, si.nPos);
            else
                EXPECT_NEAR(s.to, si.nPos, 2);
            ASSERT_GE(si.nPos, 0);
            const int pos = si.nPos;
            // The page places controls from their recorded rectangles less the position, not from
            // where they were last, so the distance holds exactly after any sequence of steps.
            EXPECT_EQ(first.top - pos, PlaceInPage(page, 2700).top);
            EXPECT_EQ(first.left, PlaceInPage(page, 2700).left);
        }
        ASSERT_TRUE(run.SoftKey(1));
        ASSERT_TRUE(run.Wait());
    }
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
}

// Outside large-button mode the options keep the template's places, gaps
// included, and the page scrolls only where they reach below it: every
// option can be reached at each of the device's small sizes.
TEST_F(AdvancedPageTest, OutsideLargeButtonModeThePageScrollsOnlyWhereItsOptionsReachBelowIt)
{
    struct Case {
        int cx, cy;
        bool speaker;  // SupportOpenSPKInFaceDown: 2705 shows
        int last;      // the lowest option that shows
        bool scrolls;
    } cases[] = {
        {240, 320, false, 2704, false},  // as shipped: the options fit
        {240, 320, true, 2705, true},
        {320, 240, false, 2704, true},
        {320, 240, true, 2705, true},
        {480, 800, true, 2705, false},
    };
    SetLargeButtonMode(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy) + (c.speaker ? " with 2705" : ""));
        ASSERT_TRUE(wince::SetScreenSize(c.cx, c.cy));
        // This switch is read afresh at every opening, so the rows can change it without reloading
        // the library, unlike DelayToDialer.
        reg::SetDword(reg::kHKLM, kExtendKey, u"SupportOpenSPKInFaceDown", c.speaker ? 1 : 0);
        PanelRun run;
        HWND page = run.OpenAdvanced();
        ASSERT_NE(nullptr, page);
        RECT rp = {};
        GetWindowRect(page, &rp);
        const int height = rp.bottom - rp.top;
        const RECT first = PlaceInPage(page, 2700), last = PlaceInPage(page, c.last);
        // Checks the row itself: that the option really ends above or below the page's edge at
        // this size. One that ends exactly at the edge counts as fitting, as it does in OnSize.
        EXPECT_EQ(c.scrolls, last.bottom > height) << "the lowest option ends at " << last.bottom;
        SCROLLINFO si = {};
        if (!c.scrolls) {
            // OnSize sets the range to 0 when the options fit, and Windows then takes the bar
            // away, so the style bit is what shows it.
            EXPECT_EQ(0, GetWindowLongW(page, GWL_STYLE) & WS_VSCROLL) << "a bar with nothing to scroll";
        } else {
            ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si)) << wince::LastAutomationError();
            EXPECT_EQ(last.bottom, si.nMax) << "the range ends at the lowest option that shows";
            const int maxPos = si.nMax - ((int)si.nPage - 1);
            ASSERT_TRUE(wince::ScrollWindowBar(page, SB_VERT, wince::BarGesture::LineDown))
                << wince::LastAutomationError();
            ASSERT_TRUE(wince::ScrollWindowBar(page, SB_VERT, wince::BarGesture::LineDown));
            ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si));
            // Two lines of 10 make 20, unless the page can scroll less than that: with a maxPos of
            // 12 the bar would stop at 12.
            EXPECT_EQ(std::min(20, maxPos), si.nPos);
            EXPECT_EQ(first.top - si.nPos, PlaceInPage(page, 2700).top);
            // Drags the thumb to the end of the range, where the bar stops at maxPos. With a
            // maximum of 250 and a page of 180 that is 71, which puts the last option's bottom at
            // 250 - 71 = 179, just inside the page.
            ASSERT_TRUE(wince::ScrollWindowBar(page, SB_VERT, wince::BarGesture::Thumb, si.nMax));
            RECT client = {};
            GetClientRect(page, &client);
            EXPECT_LE(PlaceInPage(page, c.last).bottom, client.bottom + 1) << "the lowest option comes into view";
            EXPECT_LE(PlaceInPage(page, c.last).right, client.right) << "beside the bar";
            // The options keep the template's places, moved by the position.
            ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si));
            EXPECT_EQ(last.top - si.nPos, PlaceInPage(page, c.last).top);
            EXPECT_EQ(last.left, PlaceInPage(page, c.last).left);
        }
        ASSERT_TRUE(run.SoftKey(1));
        ASSERT_TRUE(run.Wait());
    }
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
}

// The hidden options sit in the last slots, which are nothing to scroll to:
// at 240x320 the options that show fit, and there is no bar.
TEST_F(AdvancedPageTest, HiddenOptionsGiveNothingToScroll)
{
    SetLargeButtonMode(true);
    PanelRun run;
    HWND page = run.OpenAdvanced();
    ASSERT_NE(nullptr, page);
    RECT rp = {};
    GetWindowRect(page, &rp);
    ASSERT_FALSE(IsWindowVisible(GetDlgItem(page, 2705)));
    // Without this the test would show nothing: if the hidden slot fitted on the page, there would
    // be no bar even if hidden controls counted towards the range.
    ASSERT_GT(PlaceInPage(page, 2705).bottom, rp.bottom - rp.top) << "the hidden option's slot lies below the page";
    EXPECT_LE(PlaceInPage(page, 2704).bottom, rp.bottom - rp.top);
    // Large-button mode sets the range to the lowest visible bottom even when that fits, so here
    // it is the range being shorter than the page that keeps the bar away.
    EXPECT_EQ(0, GetWindowLongW(page, GWL_STYLE) & WS_VSCROLL);
    ASSERT_TRUE(run.SoftKey(1));
    ASSERT_TRUE(run.Wait());
}

// A stored message the page cannot show (too long for it, or not a string)
// is left alone by OK unless the user typed a new one; an absent one is
// created.
TEST_F(AdvancedPageTest, AStoredMessageThePageCannotShowIsKeptUnlessEdited)
{
    // Longer than the 259 characters the page reads, so the load fails and marks the message
    // unreadable; a save then passes it over.
    const std::u16string longText(300, u'x');
    const DWORD number = 5;
    // The stored value is set up and checked by functions because the rows differ in its type.
    // They hold longText and number by reference, so both must outlive the loop.
    struct Case {
        const char *name;
        std::function<void()> store;
        const char16_t *typed;  // null: the edit is left as it is
        std::function<void()> check;
    } cases[] = {
        {"300 characters", [&] { reg::SetString(reg::kHKLM, kExtendKey, u"Message", longText); }, nullptr,
         [&] { EXPECT_EQ(longText, StoredString(u"Message")); }},
        {"300 characters, then typed over", [&] { reg::SetString(reg::kHKLM, kExtendKey, u"Message", longText); },
         u"Back soon", [&] { EXPECT_EQ(u"Back soon", StoredString(u"Message")); }},
        {"a number", [&] { reg::SetDword(reg::kHKLM, kExtendKey, u"Message", number); }, nullptr,
         [&] { EXPECT_EQ(number, reg::Dword(reg::kHKLM, kExtendKey, u"Message")); }},
        {"absent", [&] { reg::Delete(reg::kHKLM, kExtendKey, u"Message"); }, nullptr,
         [&] { EXPECT_EQ(u"", StoredString(u"Message")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.store();
        reg::SetDword(reg::kHKLM, kExtendKey, u"RejectEnable", 1);  // the edit takes text
        PanelRun run;
        HWND page = run.OpenAdvanced();
        ASSERT_NE(nullptr, page);
        // All the rows look alike to the user, an empty edit, though the causes differ. Only the
        // load's error code separates a missing value, which OK creates, from one that OK must
        // keep.
        EXPECT_EQ(u"", EditText(page));
        // Typing sets the edit's modified flag, which the save asks for when the message was
        // unreadable. Text set by the program while the page is filled leaves the flag clear, so
        // an untouched edit does not overwrite the stored value.
        if (c.typed) {
            ASSERT_TRUE(wince::TypeText(GetDlgItem(page, 2400), c.typed));
        }
        ASSERT_TRUE(run.SoftKey(0));
        ASSERT_TRUE(run.Wait());
        c.check();
    }
}

// The edit's limit is MESSAGE_CCH - 1, so the last 41 of the 300 typed characters are dropped. The
// 259 left and their terminator fill the page's buffer of 260 exactly, so the save does not
// shorten them further.
TEST_F(AdvancedPageTest, TheMessageTakesAtMost259Characters)
{
    reg::SetDword(reg::kHKLM, kExtendKey, u"RejectEnable", 1);
    PanelRun run;
    HWND page = run.OpenAdvanced();
    ASSERT_NE(nullptr, page);
    ASSERT_TRUE(wince::TypeText(GetDlgItem(page, 2400), std::u16string(300, u'Y')));
    EXPECT_EQ(std::u16string(259, u'Y'), EditText(page));
    ASSERT_TRUE(run.SoftKey(0));
    ASSERT_TRUE(run.Wait());
    EXPECT_EQ(std::u16string(259, u'Y'), StoredString(u"Message"));
}

}  // namespace
