// The parser of dialog templates (RT_DIALOG resources), for the dialog
// manager and the tools that show layouts.
//
// Plain DLGTEMPLATE: DWORD style, DWORD extended style, WORD item count,
// short x, y, cx, cy; menu and window class (each 0x0000 for none, 0xFFFF and
// an ordinal, or a string); the title string; with DS_SETFONT a WORD point
// size and the face name. Each DLGITEMTEMPLATE starts on a DWORD boundary:
// DWORD style, DWORD extended style, short x, y, cx, cy, WORD id; the class
// (0xFFFF and a predefined atom 0x0080-0x0085, or a string), the text (0xFFFF
// and an ordinal, or a string) and a WORD count of creation data that
// includes the count itself (0: none).
//
// The extended form (DLGTEMPLATEEX: WORD 1, WORD 0xFFFF first) is recognised
// and parsed too: help ids, DWORD item ids, font weight, italic and charset,
// and a creation data count that excludes itself.
//
// The parser never reads past the bytes it is given: a truncated or corrupt
// template is refused with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/resfile.h"

namespace wince {

constexpr uint32_t kDsSetFont = 0x40;
constexpr uint32_t kDsFixedSys = 0x08;

// Predefined window class atoms of dialog items.
constexpr uint16_t kAtomButton = 0x0080;
constexpr uint16_t kAtomEdit = 0x0081;
constexpr uint16_t kAtomStatic = 0x0082;
constexpr uint16_t kAtomListBox = 0x0083;
constexpr uint16_t kAtomScrollBar = 0x0084;
constexpr uint16_t kAtomComboBox = 0x0085;

// The class name of a predefined atom ("BUTTON", ...), null for another value.
WINCE_PLATFORM_API const char16_t *PredefinedClassName(uint16_t atom);

// A menu, class or text field: absent, an ordinal, or a string.
struct DlgField {
    bool present = false;
    ResName value;
};

struct DlgItem {
    uint32_t help_id = 0;  // extended form only
    uint32_t style = 0;
    uint32_t ex_style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;      // a WORD in the plain form
    ResName window_class;  // ordinal: a predefined atom
    DlgField text;
    std::vector<uint8_t> creation_data;
};

struct DlgTemplate {
    bool extended = false;
    uint32_t help_id = 0;
    uint32_t style = 0;
    uint32_t ex_style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    DlgField menu;
    DlgField window_class;
    std::u16string title;
    bool has_font = false;
    uint16_t point_size = 0;
    uint16_t weight = 0;  // extended form only
    uint8_t italic = 0;
    uint8_t charset = 0;
    std::u16string face;
    std::vector<DlgItem> items;
};

// True when the bytes begin like a DLGTEMPLATEEX.
WINCE_PLATFORM_API bool IsExtendedDialogTemplate(const uint8_t *data, size_t size);

// Parses a template of either form. False with *error (what and where) when
// the bytes are not a whole template.
WINCE_PLATFORM_API bool ParseDialogTemplate(const uint8_t *data, size_t size, DlgTemplate *out, std::string *error);

}  // namespace wince
