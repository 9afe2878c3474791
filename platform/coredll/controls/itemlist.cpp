#include "controls/itemlist.h"

#include <windows.h>

#include "../device/text.h"

namespace wince {

const ListMessages kListBoxMessages = {LB_ADDSTRING,    LB_INSERTSTRING,   LB_DELETESTRING,   LB_GETCOUNT,
                                       LB_GETTEXT,      LB_GETTEXTLEN,     LB_SETITEMDATA,    LB_GETITEMDATA,
                                       LB_FINDSTRING,   LB_FINDSTRINGEXACT, LB_GETTOPINDEX,   LB_SETTOPINDEX,
                                       LB_ERR};
const ListMessages kComboBoxMessages = {CB_ADDSTRING,    CB_INSERTSTRING,    CB_DELETESTRING, CB_GETCOUNT,
                                        CB_GETLBTEXT,    CB_GETLBTEXTLEN,    CB_SETITEMDATA,  CB_GETITEMDATA,
                                        CB_FINDSTRING,   CB_FINDSTRINGEXACT, CB_GETTOPINDEX,  CB_SETTOPINDEX,
                                        CB_ERR};

bool HandleListMessage(ItemList &list, const ListMessages &m, bool sorted, UINT msg, WPARAM wParam, LPARAM lParam,
                       LRESULT *result)
{
    LRESULT &r = *result;
    if (msg == m.add) {
        r = list.Add(StringArg(lParam), sorted);
    } else if (msg == m.insert) {
        r = list.Insert(wParam, StringArg(lParam));
    } else if (msg == m.remove) {
        r = list.Delete(wParam);
    } else if (msg == m.count) {
        r = list.count();
    } else if (msg == m.get_text) {
        r = list.Valid(wParam) ? CopyItemText(list.at(wParam), lParam) : m.error;
    } else if (msg == m.get_text_len) {
        r = list.Valid(wParam) ? (LRESULT)list.at(wParam).text.size() : m.error;
    } else if (msg == m.set_data) {
        if (list.Valid(wParam))
            list.at(wParam).data = lParam;
        r = list.Valid(wParam) ? TRUE : m.error;
    } else if (msg == m.get_data) {
        r = list.Valid(wParam) ? list.at(wParam).data : m.error;
    } else if (msg == m.find || msg == m.find_exact) {
        int i = list.Find(wParam, StringArg(lParam), msg == m.find_exact);
        r = i >= 0 ? i : m.error;
    } else if (msg == m.get_top) {
        r = list.top;
    } else if (msg == m.set_top) {
        // An empty list shows its first (absent) item.
        if (list.count() == 0 ? wParam != 0 : !list.Valid(wParam)) {
            r = m.error;
        } else {
            list.top = (int)wParam;
            r = 0;
        }
    } else {
        return false;
    }
    return true;
}

int ItemList::Add(const std::u16string &text, bool sorted)
{
    size_t at = items_.size();
    if (sorted) {
        const std::string key = device::Fold(text);
        at = 0;
        while (at < items_.size() && device::Fold(items_[at].text) <= key)
            ++at;
    }
    ListItem item;
    item.text = text;
    items_.insert(items_.begin() + (ptrdiff_t)at, item);
    Inserted((int)at);
    return (int)at;
}

int ItemList::Insert(WPARAM index, const std::u16string &text)
{
    LONG_PTR i = (LONG_PTR)index;
    if (i == -1)
        i = (LONG_PTR)items_.size();
    if (i < 0 || (size_t)i > items_.size())
        return -1;
    ListItem item;
    item.text = text;
    items_.insert(items_.begin() + i, item);
    Inserted((int)i);
    return (int)i;
}

void ItemList::Inserted(int index)
{
    if (selection >= index)
        selection++;
}

int ItemList::Delete(WPARAM index)
{
    if (!Valid(index))
        return -1;
    int i = (int)index;
    items_.erase(items_.begin() + i);
    if (selection == i)
        selection = -1;
    else if (selection > i)
        selection--;
    if (top >= count())
        top = count() > 0 ? count() - 1 : 0;
    return count();
}

void ItemList::Reset()
{
    items_.clear();
    selection = -1;
    top = 0;
}

int ItemList::Find(WPARAM start, const std::u16string &text, bool exact) const
{
    if (items_.empty())
        return -1;
    const std::string key = device::Fold(text);
    LONG_PTR s = (LONG_PTR)start;
    size_t first = (s < 0 || (size_t)s >= items_.size()) ? 0 : (size_t)s + 1;
    for (size_t n = 0; n < items_.size(); ++n) {
        size_t i = (first + n) % items_.size();
        std::string folded = device::Fold(items_[i].text);
        if (exact ? folded == key : folded.compare(0, key.size(), key) == 0)
            return (int)i;
    }
    return -1;
}

std::u16string StringArg(LPARAM lParam)
{
    LPCWSTR s = (LPCWSTR)lParam;
    return s ? std::u16string(s, wcslen(s)) : std::u16string();
}

LRESULT CopyItemText(const ListItem &item, LPARAM buffer)
{
    LPWSTR out = (LPWSTR)buffer;
    if (!out)
        return -1;
    memcpy(out, item.text.data(), item.text.size() * sizeof(WCHAR));
    out[item.text.size()] = 0;
    return (LRESULT)item.text.size();
}

}  // namespace wince
