/*
 * Reduces a phone number to a key, so that different spellings of one number compare equal.
 * Formatting is dropped, then the prefixes of the home network decide the form: "+" marks an
 * international number, "=" one that is taken literally. Keys compare only if they were built with
 * the same HomeNetwork.
 */
#include "numbermatch.h"

#include "device/store.h"

namespace pim {
namespace {

bool IsFormatting(char16_t c)
{
    return c == u' ' || c == u'-' || c == u'(' || c == u')' || c == u'.' || c == u'/' || c == u'\t' ||
           c == 0x00A0 || c == 0x2010 || c == 0x2011 || c == 0x2012 || c == 0x2013;
}

bool StartsWith(const std::string &s, const std::string &prefix)
{
    // The number must be longer than the prefix, so a lone "0" stays literal, and an empty prefix
    // matches nothing.
    return !prefix.empty() && s.size() > prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

HomeNetwork CurrentHomeNetwork()
{
    HomeNetwork net;
    if (device::Store *s = device::Store::Get()) {
        net.country_code = s->Setting("network.country_code", net.country_code);
        net.trunk_prefix = s->Setting("network.trunk_prefix", net.trunk_prefix);
        net.international_prefix = s->Setting("network.international_prefix", net.international_prefix);
    }
    return net;
}

std::string MatchKey(const std::u16string &number, const HomeNetwork &net)
{
    std::string kept;  // digits, and a leading plus
    bool service = false, digits = false;
    for (char16_t c : number) {
        if (IsFormatting(c))
            continue;
        if (c >= u'0' && c <= u'9') {
            kept += (char)c;
            digits = true;
        } else if (c == u'+' && kept.empty()) {
            // Only a leading plus counts; a later one, as in "12+3", makes the number literal:
            // "=12+3".
            kept += '+';
        } else {
            // Service characters and letters: the number is taken literally.
            service = true;
            if (c < 0x80)
                kept += (char)c;
            else
                kept += "?";
        }
    }
    if (!digits)
        return "";
    if (service)
        return "=" + kept;
    if (kept[0] == '+')
        return kept.size() > 1 ? kept : "";
    // Must come before the trunk test: with prefixes "00" and "0" and country code "49", "004930"
    // gives "+4930", but the trunk rule would make it "+4904930".
    if (StartsWith(kept, net.international_prefix))
        return "+" + kept.substr(net.international_prefix.size());
    if (StartsWith(kept, net.trunk_prefix))
        return "+" + net.country_code + kept.substr(net.trunk_prefix.size());
    return "=" + kept;
}

}  // namespace pim
