/*
 * Turns a screen's controls into a list of layout findings in text form. CheckLayout first tests
 * visible controls against the screen's edges, then lets CheckGrid examine the dial-pad keys, and
 * last compares controls in pairs; the findings keep that order. OverlappingPairs, run on a
 * reference screen, yields the pairs that a later CheckLayout call accepts. Nothing is stored
 * between calls, and rectangles exclude their right and bottom edges, so controls that merely
 * touch do not overlap.
 */
#include "layoutcheck.h"

#include <algorithm>

namespace layouts {
namespace {

// The bottom row starts with 23051, so ids cannot be computed from row and column: 23041 + 3 * 3 +
// 0 would give 23050, the middle key.
const uint32_t kKeyRows[4][3] = {
    {23041, 23042, 23043}, {23044, 23045, 23046}, {23047, 23048, 23049}, {23051, 23050, 23052}};

std::string Where(const Screen &s, const Control &c)
{
    return s.name + " " + std::to_string(c.id) + " (" + std::to_string(c.x) + "," + std::to_string(c.y) + " " +
           std::to_string(c.w) + "x" + std::to_string(c.h) + ")";
}

bool Outside(const Control &c, const Screen &s)
{
    return c.x >= s.w || c.y >= s.h || c.x + c.w <= 0 || c.y + c.h <= 0;
}

bool ParkedPosition(const Control &c, const Screen &s)
{
    auto far = [](int v) { return v == 999 || v == 1015 || v == 1020; };
    const bool qvga = (s.w == 240 && s.h == 320) || (s.w == 320 && s.h == 240);
    const bool vga = (s.w == 480 && s.h == 640) || (s.w == 640 && s.h == 480);
    // One far coordinate is enough, while the 320 and 640 places need both: on 240x320, (999, 10)
    // is parked and (320, 10) is not.
    return far(c.x) || far(c.y) || (qvga && c.x == 320 && c.y == 320) || (vga && c.x == 640 && c.y == 640) ||
           c.x == s.w + 1 || c.y == s.h + 1 || (c.id == 3002 && c.x == -100 && c.y == -100);
}

// The drop-down list's rectangle is its drop-down area.
bool DropDown(const Control &c) { return c.atom && c.cls == "COMBOBOX"; }

void CheckGrid(const Screen &s, std::vector<std::string> *findings)
{
    const Control *k[4][3];
    int present = 0, parked = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if ((k[r][c] = s.Find(kKeyRows[r][c]))) {
                ++present;
                parked += KeyParked(*k[r][c], s);
            }
    if (present == 0)
        return;  // not a dial pad
    if (present == 12 && parked == 12)
        return;  // a screen that shows no pad parks all its keys
    // A pad with a key missing, or with some keys parked and the others shown.
    bool whole = true;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            if (!k[r][c]) {
                findings->push_back(s.name + " " + std::to_string(kKeyRows[r][c]) + ": a key of the dial pad is missing");
                whole = false;
            } else if (parked > 0 && parked < present && KeyParked(*k[r][c], s)) {
                findings->push_back(Where(s, *k[r][c]) + ": parked while the other keys are shown");
                whole = false;
            }
        }
    // Past this point all twelve keys exist and none is parked, so the pointers below can be
    // dereferenced.
    if (!whole)
        return;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            const Control &key = *k[r][c];
            // The first key of a row is the reference: if 23050 slips, it alone is reported, but
            // if 23051 slips, 23050 and 23052 are.
            if (key.y != k[r][0]->y || key.h != k[r][0]->h)
                findings->push_back(Where(s, key) + ": not in line with its row");
            if (key.x != k[0][c]->x || key.w != k[0][c]->w)
                findings->push_back(Where(s, key) + ": not in line with its column");
            // A key of zero width must still be followed at least one pixel further on, so that
            // twelve keys on one point do not pass as a grid.
            if (c > 0 && key.x < k[r][c - 1]->x + k[r][c - 1]->w + (k[r][c - 1]->w == 0 ? 1 : 0))
                findings->push_back(Where(s, key) + ": not right of the key before it");
            if (r > 0 && key.y < k[r - 1][c]->y + k[r - 1][c]->h + (k[r - 1][c]->h == 0 ? 1 : 0))
                findings->push_back(Where(s, key) + ": not below the key above it");
        }
    }
}

}  // namespace

const Control *Screen::Find(uint32_t id) const
{
    for (const Control &c : items)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool KeyParked(const Control &key, const Screen &s)
{
    // Size plays no part: a shown 0 x 0 key inside the screen is not parked, and a key that starts
    // left of x 0 is, even when part of it shows.
    return !(key.style & kWsVisible) || key.x < 0 || key.y < 0 || key.x >= s.w || key.y >= s.h;
}

bool Visible(const Control &c) { return (c.style & kWsVisible) && c.w > 0 && c.h > 0; }

bool Inside(const Control &c, const Screen &s) { return c.x >= 0 && c.y >= 0 && c.x + c.w <= s.w && c.y + c.h <= s.h; }

bool Overlap(const Control &a, const Control &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool SameRect(const Control &a, const Control &b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

PairSet OverlappingPairs(const Screen &s)
{
    PairSet pairs;
    for (size_t i = 0; i < s.items.size(); ++i)
        for (size_t j = i + 1; j < s.items.size(); ++j) {
            const Control &a = s.items[i], &b = s.items[j];
            // The smaller id goes first, the form in which CheckLayout looks pairs up.
            if (Visible(a) && Visible(b) && Overlap(a, b))
                pairs.insert({std::min(a.id, b.id), std::max(a.id, b.id)});
        }
    return pairs;
}

std::vector<std::string> CheckLayout(const Screen &s, const PairSet &allowed)
{
    std::vector<std::string> findings;
    for (const Control &c : s.items) {
        if (!Visible(c) || Inside(c, s))
            continue;
        if (!Outside(c, s))
            findings.push_back(Where(s, c) + ": visible and partly off the screen");
        else if (!ParkedPosition(c, s))
            findings.push_back(Where(s, c) + ": off the screen, but not parked where the host parks controls");
    }
    CheckGrid(s, &findings);
    for (size_t i = 0; i < s.items.size(); ++i) {
        for (size_t j = i + 1; j < s.items.size(); ++j) {
            const Control &a = s.items[i], &b = s.items[j];
            // A control that is not fully inside was dealt with by the edge test, so it is not
            // reported a second time for what it overlaps.
            if (!Visible(a) || !Visible(b) || !Inside(a, s) || !Inside(b, s) || !Overlap(a, b))
                continue;
            if (DropDown(a) || DropDown(b))
                continue;
            const std::pair<uint32_t, uint32_t> key{std::min(a.id, b.id), std::max(a.id, b.id)};
            // Once the two rectangles differ, this pair needs an entry in allowed like any other.
            if (key == std::make_pair(3018u, 23061u) && SameRect(a, b))
                continue;
            if (!allowed.count(key))
                findings.push_back(Where(s, a) + " overlaps " + std::to_string(b.id));
        }
    }
    return findings;
}

}  // namespace layouts
