// The list of strings that a list box and a combo box keep: adding
// (in order, or sorted), inserting, deleting, finding, item data, and the
// current selection, which follows its item when others come and go.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wince {

struct ListItem {
    std::u16string text;
    LPARAM data = 0;
    bool selected = false;  // multiple-selection list boxes
};

class ItemList {
public:
    int count() const { return (int)items_.size(); }
    bool Valid(WPARAM index) const { return (LONG_PTR)index >= 0 && (size_t)index < items_.size(); }
    const ListItem &at(size_t i) const { return items_[i]; }
    ListItem &at(size_t i) { return items_[i]; }

    // The index the item got: at the end, or in order when `sorted` (by
    // text without regard to case, after equal ones).
    int Add(const std::u16string &text, bool sorted);
    // At `index` (-1: the end); -1 when the index is past the end.
    int Insert(WPARAM index, const std::u16string &text);
    // The count left, or -1 when there is no such item.
    int Delete(WPARAM index);
    void Reset();
    // The first item after `start` (-1: from the beginning) whose text
    // begins with `prefix` (or is it, `exact`), without regard to case, the
    // search wrapping round; -1 when there is none.
    int Find(WPARAM start, const std::u16string &text, bool exact) const;

    // The current selection (-1: none).
    int selection = -1;
    // The first item shown.
    int top = 0;

private:
    void Inserted(int index);
    std::vector<ListItem> items_;
};

// The messages of one kind of list (LB_ or CB_), and their error answer.
struct ListMessages {
    UINT add, insert, remove, count, get_text, get_text_len, set_data, get_data, find, find_exact, get_top,
        set_top;
    LRESULT error;
};
extern const ListMessages kListBoxMessages;
extern const ListMessages kComboBoxMessages;

// Answers the messages that only touch the list (adding, inserting,
// deleting, counting, reading, item data, finding, the first item shown);
// false for any other message. A list without strings (owner-drawn without
// LBS_HASSTRINGS / CBS_HASSTRINGS) keeps the added value as the item's data:
// its text is empty, reading an item's text copies that value
// (sizeof(LPARAM) bytes) and finding compares it; such a list is not
// sorted (items stay in the order they came).
bool HandleListMessage(ItemList &list, const ListMessages &m, bool sorted, bool strings, UINT msg, WPARAM wParam,
                       LPARAM lParam, LRESULT *result);

// How a list's rows are drawn: by the list (the text, the selection on
// COLOR_HIGHLIGHT) or, owner-drawn, by its owner's parent through
// WM_DRAWITEM. The list box and the combo box's dropped list draw through
// this.
struct ItemView {
    HWND control = nullptr;   // the list box or combo box the items belong to
    UINT ctl_type = ODT_LISTBOX;
    bool owner_drawn = false;
    bool multiple = false;    // selection from each item's flag, else the list's selection
    bool enabled = true;
    int item_height = 1;
    bool focused = false;     // the control has the focus
    int focus_item = -1;      // the row with the caret (-1: none), which shows the focus
    int inset = 2;            // the text's inset at each side, in pixels
};
// The rows from list.top down, as many as fit in `area`, in the DC's text
// colour (the selected ones in COLOR_HIGHLIGHTTEXT on COLOR_HIGHLIGHT).
// An owner-drawn list gets ODA_DRAWENTIRE for each row, and an empty one
// that shows the focus one ODA_FOCUS with item -1.
void PaintItems(HDC dc, const RECT &area, const ItemList &list, const ItemView &v);
// One owner-drawn row through WM_DRAWITEM to the control's parent: item
// `index` (-1: none) in `row` with `action` (ODA_); its state from the view.
void DrawOwnerItem(HDC dc, const ItemList &list, const ItemView &v, int index, const RECT &row, UINT action);
// Asks the parent of an owner-drawn control for an item height through
// WM_MEASUREITEM (item -1: a combo box's field); `height` when it answers
// none.
int MeasureItem(HWND control, UINT ctl_type, int item, int height);

// A string argument of a list message (null: empty).
std::u16string StringArg(LPARAM lParam);
// Copies an item's text into a caller's buffer (terminated) and returns
// its length.
LRESULT CopyItemText(const ListItem &item, LPARAM buffer);

}  // namespace wince
