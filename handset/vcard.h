// vCard 3.0 files as `handset contacts import` reads them: the name (FN, or
// N when there is no FN) and the phone numbers (TEL) of each card, with the
// number's field taken from its TYPE.
//
// TYPE to field: CELL is "mobile", WORK "work", HOME "home" (in that order
// when a number has several); a TEL without any of them is "mobile". Other
// properties are skipped. Folded lines, groups ("item1.TEL"), quoted
// parameter values and the text escapes (\\ \, \; \n) are understood.
//
// Malformed input is refused whole, with the number of the line at fault:
// invalid UTF-8, a line without ':', content outside BEGIN:VCARD /
// END:VCARD, a nested card, a card without END, a VERSION other than 3.0 or
// none, a card without a name, a TEL without digits, an encoded name or
// number.
#pragma once

#include <string>
#include <vector>

#include "pimstore/contacts.h"

namespace handset {

struct VCardError {
    int line = 0;  // 1-based
    std::string why;
};

// Parses a whole file. On failure *out is left empty.
bool ParseVCards(const std::string &text, std::vector<pim::Contact> *out, VCardError *error);

}  // namespace handset
