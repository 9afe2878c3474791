// The forwarding dialogs' resources, found through talkres.dll's handle in
// its localized resource module: the two templates, each with a control
// that sends IDCANCEL, and the three warning strings, each fitting the
// 260-unit buffers they are loaded into.

#include <windows.h>

#include <algorithm>
#include <vector>

#include "forwarding_test.h"

namespace {

using CFResourcesTest = ForwardingTest;

// The ids of a DIALOG template's items (the classic, non-extended form).
std::vector<WORD> ItemIds(const BYTE *p, DWORD size)
{
    std::vector<WORD> ids;
    const BYTE *end = p + size;
    auto word = [&](const BYTE *q) { return (WORD)(q[0] | q[1] << 8); };
    // Skips a menu, class or title field: 0x0000, 0xFFFF + ordinal, or a string.
    auto skip = [&](const BYTE *q) {
        if (word(q) == 0xFFFF)
            return q + 4;
        while (q + 2 <= end && word(q) != 0)
            q += 2;
        return q + 2;
    };
    DWORD style = word(p) | (DWORD)word(p + 2) << 16;
    WORD count = word(p + 8);
    const BYTE *q = skip(skip(skip(p + 18)));
    if (style & 0x40) {  // DS_SETFONT: point size and face
        q += 2;
        while (q + 2 <= end && word(q) != 0)
            q += 2;
        q += 2;
    }
    for (WORD i = 0; i < count && q < end; ++i) {
        q = p + (((q - p) + 3) & ~3);
        ids.push_back(word(q + 16));
        q = skip(skip(q + 18));
        q += 2 + word(q);  // creation data
    }
    return ids;
}

TEST_F(CFResourcesTest, TemplatesHaveACancelControl)
{
    for (UINT id : {7310u, 7311u}) {
        SCOPED_TRACE(id);
        HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(id), RT_DIALOG);
        ASSERT_NE(nullptr, r);
        const BYTE *data = (const BYTE *)LockResource(LoadResource(module_, r));
        ASSERT_NE(nullptr, data);
        std::vector<WORD> ids = ItemIds(data, SizeofResource(module_, r));
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), (WORD)IDCANCEL));
    }
}

TEST_F(CFResourcesTest, WarningStringsFitTheirBuffers)
{
    for (UINT id : {7439u, 7440u, 7441u}) {
        SCOPED_TRACE(id);
        const WCHAR *text = nullptr;
        int length = LoadStringW(module_, id, (LPWSTR)&text, 0);
        EXPECT_GT(length, 0);
        EXPECT_LE(length, 259);
    }
}

}  // namespace
