// Writes dialog templates in memory, in the plain DLGTEMPLATE layout that
// resource compilers write: for dialogs the platform makes itself (the
// message box, later the property sheet's frame) and for tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#ifndef WINCE_PLATFORM_API
#define WINCE_PLATFORM_API __attribute__((visibility("default")))
#endif

namespace wince {

class WINCE_PLATFORM_API DlgTemplateBuilder {
public:
    // The dialog: styles, rectangle (dialog units, or pixels with
    // DS_USEPIXELS), title; a font when `face` is not empty (DS_SETFONT is
    // added then).
    DlgTemplateBuilder(DWORD style, DWORD ex_style, short x, short y, short cx, short cy, const std::u16string &title,
                       const std::u16string &face = std::u16string(), WORD points = 0);
    // The dialog's window class by name (default: the dialog class).
    DlgTemplateBuilder &Class(const std::u16string &name);
    // An item of a predefined class (0x0080 button ... 0x0085 combo box).
    DlgTemplateBuilder &Item(WORD atom, WORD id, DWORD style, short x, short y, short cx, short cy,
                             const std::u16string &text, DWORD ex_style = 0);
    // An item of a class named by a string.
    DlgTemplateBuilder &Item(const std::u16string &cls, WORD id, DWORD style, short x, short y, short cx, short cy,
                             const std::u16string &text, DWORD ex_style = 0);
    // An item whose title is an ordinal (an icon or bitmap resource id).
    DlgTemplateBuilder &ImageItem(WORD atom, WORD id, DWORD style, short x, short y, short cx, short cy,
                                  WORD image_id);
    // The template as built so far (DWORD aligned, valid until the next
    // change) and its size in bytes.
    const DLGTEMPLATE *Template();
    size_t size();

private:
    struct Field {
        bool ordinal = false;
        WORD id = 0;
        std::u16string text;
    };
    struct ItemRec {
        DWORD style, ex_style;
        short x, y, cx, cy;
        WORD id;
        Field cls, text;
    };
    void Build();

    DWORD style_, ex_style_;
    short x_, y_, cx_, cy_;
    std::u16string title_, face_, class_;
    WORD points_;
    std::vector<ItemRec> items_;
    std::vector<uint16_t> words_;
    std::vector<uint32_t> aligned_;
    bool built_ = false;
};

}  // namespace wince
