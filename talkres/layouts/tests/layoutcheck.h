// The layout check of screen templates: what a person would look for on the
// screen, as findings (an empty list is a clean layout).
//   - every visible control lies inside the template's size;
//   - a control outside it is parked the way the host expects: x or y of
//     999, 1015 or 1020, (320, 320) on 240x320/320x240, (640, 640) on
//     480x640/640x480, one pixel beyond the right or bottom edge, the smart-
//     dial placeholder at (-100, -100), or it is hidden or 0 x 0;
//   - a dial pad has all twelve keys, and either parks them all (a screen
//     that shows no pad) or none; the keys it shows form a 4 x 3 grid in
//     the host's row order;
//   - no two visible controls overlap unless the family's template that is
//     given row by row has the same pair overlapping (the stacked top-line
//     buttons, the invalid-phone indicator over the branding line, shared
//     rectangles), or they share one rectangle where sharing is intended
//     (23061 and 3018). The drop-down list 3008's rectangle is its
//     drop-down area and overlaps what lies under it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace layouts {

constexpr uint32_t kWsVisible = 0x10000000;

struct Control {
    uint32_t id = 0;
    std::string cls;     // "BUTTON" etc. for predefined atoms
    bool atom = false;   // the class is a predefined atom
    int x = 0, y = 0, w = 0, h = 0;
    uint32_t style = 0;
    uint32_t ex_style = 0;
    std::string text;
    bool creation_data = false;
};

struct Screen {
    std::string name;
    uint16_t language = 0;
    bool extended = false;
    uint32_t style = 0, ex_style = 0;
    int x = 0, y = 0, w = 0, h = 0;
    bool menu = false, window_class = false;
    std::string title;
    bool font = false;
    int point_size = 0;
    std::string face;
    std::vector<Control> items;

    const Control *Find(uint32_t id) const;
};

bool Visible(const Control &c);
bool Inside(const Control &c, const Screen &s);
bool Overlap(const Control &a, const Control &b);
bool SameRect(const Control &a, const Control &b);
// A dial-pad key that its screen does not show in the grid: hidden, or
// placed outside the screen.
bool KeyParked(const Control &key, const Screen &s);

typedef std::set<std::pair<uint32_t, uint32_t>> PairSet;

// The pairs of visible controls that overlap in a screen.
PairSet OverlappingPairs(const Screen &s);

// The findings of the check; `allowed` are the family's permitted pairs.
std::vector<std::string> CheckLayout(const Screen &s, const PairSet &allowed);

}  // namespace layouts
