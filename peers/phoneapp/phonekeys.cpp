/*
 * Turns key names into virtual key codes and prints the same table as one JSON object. Both
 * functions walk the one table in order, so a new row reaches the name lookup and the web page
 * together.
 */
#include "phonekeys.h"

namespace phoneapp {

const PhoneKey kPhoneKeys[] = {
    {"0", '0'},          {"1", '1'},          {"2", '2'},          {"3", '3'},      {"4", '4'},
    {"5", '5'},          {"6", '6'},          {"7", '7'},          {"8", '8'},      {"9", '9'},
    {"*", VK_TSTAR},     {"star", VK_TSTAR},  {"#", VK_TPOUND},    {"pound", VK_TPOUND},
    {"talk", VK_TTALK},  {"end", VK_TEND},    {"vt", kVideoCallKey},
    {"soft1", VK_TSOFT1}, {"soft2", VK_TSOFT2},
    {"up", VK_UP},       {"down", VK_DOWN},   {"left", VK_LEFT},   {"right", VK_RIGHT},
    {"action", VK_RETURN},
    {"back", VK_BACK},   {"esc", VK_ESCAPE},  {"home", VK_THOME},
};
const size_t kPhoneKeyCount = sizeof kPhoneKeys / sizeof kPhoneKeys[0];

UINT PhoneKeyByName(const std::string &name)
{
    // The match is exact and case-sensitive: "up" gives VK_UP, "Up" gives 0.
    for (const PhoneKey &k : kPhoneKeys)
        if (name == k.name)
            return k.vk;
    return 0;
}

std::string PhoneKeysJson()
{
    // The names are plain ASCII without quotes or backslashes.
    std::string j = "{";
    // The comma goes before each entry but the first: {"0":48,"1":49 and so on.
    for (size_t i = 0; i < kPhoneKeyCount; ++i)
        j += (i ? ",\"" : "\"") + std::string(kPhoneKeys[i].name) + "\":" + std::to_string(kPhoneKeys[i].vk);
    return j + "}";
}

}  // namespace phoneapp
