// CallPrefsPlus's own resources as compiled: dialog 2300 item by item, and
// the page's strings.

#include <windows.h>

#include <string>

#include "coredll/dialogs/dlgtemplate.h"
#include "panel_test.h"

namespace {

using ResourcesTest = PanelTest;

// The fixture has already loaded the DLL into plugin_, so the template is read straight from its
// resources and no sheet is opened. The parser gets the resource's size along with its bytes, and
// a template it rejects ends the test with the parser's reason.
TEST_F(ResourcesTest, TheAdvancedPageTemplateIsAsShipped)
{
    HRSRC res = FindResourceW(plugin_, MAKEINTRESOURCEW(2300), RT_DIALOG);
    ASSERT_NE(nullptr, res);
    // The pointer leads into the loaded module, so it holds while plugin_ stays loaded and needs
    // no freeing.
    const uint8_t *data = (const uint8_t *)LockResource(LoadResource(plugin_, res));
    wince::DlgTemplate t;
    std::string why;
    ASSERT_TRUE(wince::ParseDialogTemplate(data, SizeofResource(plugin_, res), &t, &why)) << why;
    EXPECT_FALSE(t.extended);
    EXPECT_EQ(0x80E80048u, t.style);
    EXPECT_EQ(0u, t.ex_style);
    EXPECT_EQ(146, t.cx);
    EXPECT_EQ(177, t.cy);
    EXPECT_EQ(u"Advanced", t.title);
    EXPECT_TRUE(t.has_font);
    EXPECT_EQ(8, t.point_size);
    EXPECT_EQ(u"System", t.face);
    // Kept in template order, since the loop pairs entries by index: items[2] has to be 2400, the
    // one control with a named class. Places and sizes are in dialog units, not pixels.
    struct Item {
        int id;
        const char16_t *cls;  // null: the button atom
        const char16_t *text;
        int x, y, cx, cy;
        uint32_t style;
    } items[] = {
        {2700, nullptr, u"Reject call with text message:", 8, 0, 130, 16, 0x50012003},
        {2701, nullptr, u"Edit text message before sending", 18, 14, 120, 16, 0x50012003},
        {2400, u"capedit", u"", 8, 34, 120, 30, 0x50811044},
        {2702, nullptr, u"Add new phone number to Contacts at end of call", 8, 70, 130, 16, 0x50012003},
        {2703, nullptr, u"Vibrate device when call is connected", 8, 90, 130, 16, 0x50012003},
        {2704, nullptr, u"Open Notes when stylus is pulled out during a call", 8, 110, 130, 16, 0x50012003},
        {2705, nullptr, u"Turn on speaker if the device is face down while in call", 8, 130, 130, 16, 0x50012003},
    };
    // Fatal on a mismatch, because the loop runs to t.items.size() and an eighth item in the
    // template would index past the seven entries here.
    ASSERT_EQ(sizeof(items) / sizeof(items[0]), t.items.size());
    for (size_t i = 0; i < t.items.size(); ++i) {
        const wince::DlgItem &got = t.items[i];
        const Item &want = items[i];
        SCOPED_TRACE(want.id);
        EXPECT_EQ((uint32_t)want.id, got.id);
        // A template gives a class either as an ordinal or as a string, so the form is checked
        // along with the value.
        if (want.cls) {
            EXPECT_FALSE(got.window_class.is_ordinal);
            EXPECT_EQ(std::u16string(want.cls), got.window_class.name);
        } else {
            EXPECT_TRUE(got.window_class.is_ordinal);
            EXPECT_EQ(wince::kAtomButton, got.window_class.ordinal);
        }
        // The text may be absent, but if present it has to be a string, not a resource ordinal.
        EXPECT_FALSE(got.text.present && got.text.value.is_ordinal);
        EXPECT_EQ(std::u16string(want.text), got.text.value.name);
        EXPECT_EQ(want.x, got.x);
        EXPECT_EQ(want.y, got.y);
        EXPECT_EQ(want.cx, got.cx);
        EXPECT_EQ(want.cy, got.cy);
        EXPECT_EQ(want.style, got.style);
        EXPECT_EQ(0u, got.ex_style);
        EXPECT_TRUE(got.creation_data.empty());
    }
}

TEST_F(ResourcesTest, ThePageStrings)
{
    struct Case {
        UINT id;
        const char16_t *text;
    } cases[] = {
        {3000, u"Advanced"},
        {4000, u"Reject call with text message:"},
        {4001, u"Edit text message before sending"},
        {4002, u"I am busy right now. I'll call you back later."},
        {4003, u"Add new phone number to Contacts at end of call"},
        {4004, u"Vibrate device when call is connected"},
        {4005, u"Open Notes when stylus is pulled out during a call"},
        {4006, u"Turn on speaker if the device is face down while in call"},
        {4008, u""},  // the noise reduction choices are not shipped
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // Zeroed anew for each id, so a load that writes nothing compares as empty, not as the
        // previous string. The 260 passed below counts characters, not bytes.
        WCHAR buf[260] = {};
        LoadStringW(plugin_, c.id, buf, 260);
        EXPECT_EQ(std::u16string(c.text), std::u16string((const char16_t *)buf));
    }
}

}  // namespace
