/*
 * Turns the text of a scenario into a list of steps whose arguments have been checked, without
 * playing any of them. Each line is cut into words that remember whether a part was quoted, and
 * the first word picks the branch that reads the rest. A Reader moves through the words of one
 * line and is handed on to the parsers for conditions and network changes, so each goes on where
 * the last one stopped. It also keeps the first failure message, which becomes the error of that
 * line. A bad line does not stop the reading, so one pass reports the errors of the whole text.
 */
#include "scenario.h"

#include <windows.h>

#include <cstring>

#include "cli.h"
#include "device/settingnames.h"
#include "device/text.h"
#include "device/uirequests.h"
#include "network.h"

namespace handset {
namespace {

// Several names may share one code, as star and * do. ParseKey compares them exactly, so "Star" is
// not a key.
struct KeyName {
    const char *name;
    uint32_t vk;
};

// The hardware keys by name; digits are their own virtual keys ('0'-'9').
const KeyName kKeyNames[] = {
    {"star", VK_TSTAR},   {"*", VK_TSTAR},      {"pound", VK_TPOUND}, {"#", VK_TPOUND},
    {"talk", VK_TTALK},   {"end", VK_TEND},     {"soft1", VK_TSOFT1}, {"soft2", VK_TSOFT2},
    {"vt", VK_APP1},  // the video-call key
    {"up", VK_UP},        {"down", VK_DOWN},    {"left", VK_LEFT},    {"right", VK_RIGHT},
    {"action", VK_RETURN}, {"back", VK_BACK},   {"esc", VK_ESCAPE},   {"home", VK_THOME},
};

// The words of a line after the step's own, and where the reading is.
struct Reader {
    // Only a reference: the words must outlive the Reader and stay unchanged while it reads.
    const std::vector<Word> &words;
    // Index of the next unread word. ParseStep starts it at 1, behind the step's own word.
    size_t at;
    std::string why;

    bool done() const { return at >= words.size(); }
    // The next word when it is the plain keyword `k`.
    bool Keyword(const char *k)
    {
        // A miss leaves the position alone, so callers can try one keyword after another. A quoted
        // word never matches, which lets a text be spelled like a keyword.
        if (done() || !words[at].plain || words[at].text != k)
            return false;
        ++at;
        return true;
    }
    // Returns false in every case, so that it can end a chain such as "check || r.Fail(...)". The
    // first message wins, because it was given closest to the cause; a more general one added on
    // the way out is dropped.
    bool Fail(const std::string &w)
    {
        if (why.empty())
            why = w;
        return false;
    }
    // Takes plain and quoted words alike; what names the missing thing in the message.
    bool Any(std::string *out, const char *what)
    {
        if (done())
            return Fail("missing " + std::string(what));
        *out = words[at++].text;
        return true;
    }
    // Both bounds are allowed values. The word counts as read even when it is refused, and *out
    // may then hold a number out of range, so it is to be used only after true.
    bool Number(int64_t lo, int64_t hi, int64_t *out, const char *what)
    {
        std::string w;
        if (!Any(&w, what))
            return false;
        if (!ParseInt64(w, out) || *out < lo || *out > hi)
            return Fail(std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " +
                        std::to_string(hi) + ", not '" + Listed(w) + "'");
        return true;
    }
    bool Id(int *id)
    {
        int64_t v;
        if (!Keyword("id"))
            return Fail("expected id and a control's id");
        if (!Number(0, 65535, &v, "a control's id"))
            return false;
        *id = (int)v;
        return true;
    }
    // Every form that has a fixed number of words ends with this check; without it, surplus words
    // would be ignored silently.
    bool End()
    {
        if (!done())
            return Fail("unexpected '" + Listed(words[at].text) + "'");
        return true;
    }
    // "within DURATION" when it is there.
    bool Within(int *ms)
    {
        *ms = kDefaultWithinMs;
        // A missing bound is no failure: the default of 5000 ms set above stays in force.
        if (!Keyword("within"))
            return true;
        std::string w;
        if (!Any(&w, "the duration after within"))
            return false;
        if (!ParseDuration(w, ms))
            return Fail(BadDuration(w));
        return true;
    }
    static std::string BadDuration(const std::string &w)
    {
        return "'" + Listed(w) + "' is not a duration (a whole number with ms or s, at most " +
               std::to_string(kMostWaitMs / 1000) + " s)";
    }
};

// Tries a single digit, then the names, then a hexadecimal code from 1 to 254. "5" gives the
// character code 0x35 and "0x72" gives 114, but "114" is refused, since a number needs the 0x in
// front.
bool ParseKey(const std::string &w, uint32_t *vk)
{
    if (w.size() == 1 && w[0] >= '0' && w[0] <= '9') {
        *vk = (uint32_t)w[0];
        return true;
    }
    for (const KeyName &k : kKeyNames)
        if (w == k.name) {
            *vk = k.vk;
            return true;
        }
    uint32_t v;
    if (w.size() > 2 && w.compare(0, 2, "0x") == 0 && ParseUint32(w, &v) && v >= 1 && v <= 254) {
        *vk = v;
        return true;
    }
    return false;
}

bool EventKind(const std::string &k)
{
    // The test for empty has to come first, because front and back are undefined on an empty
    // string. "call.dialled" passes; ".dialled" and "Call" do not.
    if (k.empty() || k.front() == '.' || k.back() == '.')
        return false;
    for (char c : k)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'))
            return false;
    return true;
}

// Stops at the first word that does not belong to the condition, so the caller can go on with
// Within and End. Fields that the kind does not use keep their defaults.
bool ParseCondition(Reader &r, Condition *c)
{
    std::string w;
    if (r.done())
        return r.Fail("missing the condition (text, no text, event, led, reg, checked, unchecked)");
    const bool negated = r.Keyword("no");
    if (negated && !r.Keyword("text"))
        return r.Fail("no is followed by text and the text");
    // After "no" the word text has already been taken, so negated is tested first and the keyword
    // is not asked for a second time.
    if (negated || r.Keyword("text")) {
        c->kind = negated ? ConditionKind::NoText : ConditionKind::Text;
        if (!r.Any(&c->text, "the text"))
            return false;
        // An empty text is contained in any text, so the condition would say nothing about the
        // screen.
        if (c->text.empty())
            return r.Fail("the text to look for is empty");
        return true;
    }
    if (r.Keyword("event")) {
        c->kind = ConditionKind::Event;
        if (!r.Any(&c->text, "the event's kind"))
            return false;
        if (!EventKind(c->text))
            return r.Fail("'" + Listed(c->text) + "' is not an event kind (dotted words: call.dialled)");
        // Details up to "within".
        while (!r.done() && !(r.words[r.at].plain && r.words[r.at].text == "within")) {
            const std::string &d = r.words[r.at].text;
            // Split at the first equals sign, so the value may hold more of them: "dest=a=b" gives
            // the key dest and the value a=b. An empty value is allowed, an empty key is not.
            size_t eq = d.find('=');
            if (eq == std::string::npos || eq == 0)
                return r.Fail("'" + Listed(d) + "' is not a detail (KEY=VALUE)");
            c->details.push_back({d.substr(0, eq), d.substr(eq + 1)});
            ++r.at;
        }
        return true;
    }
    if (r.Keyword("led")) {
        c->kind = ConditionKind::Led;
        if (!r.Any(&c->text, "the LED's state"))
            return false;
        if (c->text != "off" && c->text != "blink1" && c->text != "blink2")
            return r.Fail("the LED is off, blink1 or blink2, not '" + Listed(c->text) + "'");
        return true;
    }
    if (r.Keyword("reg")) {
        c->kind = ConditionKind::Reg;
        std::string key, why;
        if (!r.Any(&key, "the key") || !r.Any(&c->value, "the value's name") || !r.Any(&c->text, "the data"))
            return false;
        if (!regfile::ParseKeyPath(device::ToUtf16(key), &c->root, &c->key, &why))
            return r.Fail(why);
        return true;
    }
    if (r.Keyword("checked") || r.Keyword("unchecked")) {
        // Keyword has already moved on, so the word that matched is the one before the current
        // position.
        c->kind = r.words[r.at - 1].text == "checked" ? ConditionKind::Checked : ConditionKind::Unchecked;
        return r.Id(&c->id);
    }
    // There is still a word to name here: the line was not at its end on entry, and keywords that
    // miss do not advance.
    return r.Fail("unknown condition '" + Listed(r.words[r.at].text) +
                  "' (text, no text, event, led, reg, checked, unchecked)");
}

// An incoming call becomes a step kind of its own. For the other changes the words are stored as
// written, and the numbers and names parsed here are thrown away; parsing them only makes a
// mistake show up before the play starts.
bool ParseNetwork(Reader &r, Step *s)
{
    std::string sub;
    if (!r.Any(&sub, "what to change in the network (call-in, set, fail-next, delay, silent, fault)"))
        return false;
    if (sub == "call-in") {
        s->kind = StepKind::CallIn;
        std::string why;
        if (!r.Any(&s->text, "the caller's number"))
            return false;
        if (!CheckDialString(s->text, &why))
            return r.Fail(why);
        return r.End();
    }
    s->kind = StepKind::Network;
    s->words.push_back(sub);
    while (!r.done())
        s->words.push_back(r.words[r.at++].text);
    const std::vector<std::string> &a = s->words;
    // The change's name is at index 0, so n counts its arguments and a[n] is the last one.
    // "network set busy on 123" has four words in a and n is 3. The conditions below test n before
    // they touch an index.
    const size_t n = a.size() - 1;
    uint32_t v;
    int c;
    vtnet::Fault fault;
    if (sub == "set") {
        if (n == 2 && (a[1] == "noans-time" || a[1] == "version"))
            return ParseUint32(a[2], &v) || r.Fail("network set " + a[1] + " takes a whole number");
        if (n < 2 || !vtnet::ParseCondition(a[1], &c))
            return r.Fail("network set takes allcall, busy, noans or unavailable and on [NUMBER] or off, "
                          "or noans-time or version and a number");
        if (a[2] == "off")
            return n == 2 || r.Fail("network set CONDITION off takes nothing more");
        if (a[2] != "on" || n > 3)
            return r.Fail("a condition is set on [NUMBER] or off");
        std::string why;
        // "on" without a number is complete. CheckDialString has to run before Fail, since it
        // fills in the reason.
        return n == 2 || CheckDialString(a[3], &why) || r.Fail(why);
    }
    if (sub == "fail-next")
        return ((n == 1 || n == 2) && (a[1] == "query" || a[1] == "set") && (n == 1 || ParseUint32(a[2], &v))) ||
               r.Fail("network fail-next takes query or set and, optionally, how many");
    if (sub == "delay")
        return (n == 1 && ParseUint32(a[1], &v)) || r.Fail("network delay takes the milliseconds");
    if (sub == "silent")
        return (n == 0 || (n == 1 && (a[1] == "on" || a[1] == "off"))) ||
               r.Fail("network silent takes on or off");
    if (sub == "fault")
        return (n == 1 && vtnet::ParseFault(a[1], &fault)) || r.Fail("network fault takes none, twice, cross or late");
    return r.Fail("unknown network change '" + Listed(sub) + "' (call-in, set, fail-next, delay, silent, fault)");
}

// A picture's file: a plain name in the pictures folder, never a path.
bool PictureName(const std::string &name)
{
    // The shortest name that passes is one like "a.png". The length is tested first, since the
    // subtraction would wrap around for a name under four characters. No slash, backslash or colon
    // gets through the loop below, so the name cannot lead to another folder.
    if (name.size() < 5 || name.size() > 128 || name.compare(name.size() - 4, 4, ".png") != 0 || name[0] == '.')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("._-", c)))
            return false;
    return true;
}

// Needs at least one word; ParseScenario skips blank lines before it calls this. On failure *s may
// be partly filled and must be dropped.
bool ParseStep(const std::vector<Word> &words, Step *s, std::string *why)
{
    Reader r{words, 1, std::string()};
    const std::string &verb = words[0].text;
    bool ok = false;
    if (!words[0].plain) {
        r.Fail("a step starts with a plain word, not a quoted one");
    } else if (verb == "press") {
        s->kind = StepKind::Press;
        std::string k;
        s->action = device::kUiKeyPress;
        // The key's name is read before the direction, so "press up" presses and releases the
        // arrow key, while "press up up" only releases it.
        if (r.Any(&k, "the key") && (ParseKey(k, &s->vk) || r.Fail("unknown key '" + Listed(k) + "'"))) {
            if (r.Keyword("down"))
                s->action = device::kUiKeyDown;
            else if (r.Keyword("up"))
                s->action = device::kUiKeyUp;
            ok = r.End();
        }
    } else if (verb == "tap") {
        int64_t x, y;
        if (r.done()) {
            r.Fail("tap takes id N, a control's text or a point X Y");
        } else if (words.size() == 3 && words[1].plain && words[2].plain && words[1].text != "id") {
            s->kind = StepKind::TapPoint;
            ok = r.Number(0, 32767, &x, "X") && r.Number(0, 32767, &y, "Y");
            s->x = (int)x;
            s->y = (int)y;
        } else if (words[1].plain && words[1].text == "id") {
            s->kind = StepKind::TapId;
            ok = r.Id(&s->id) && r.End();
        } else {
            s->kind = StepKind::TapText;
            ok = r.Any(&s->text, "the control's text") && r.End();
        }
    } else if (verb == "type") {
        s->kind = StepKind::Type;
        if (r.Any(&s->text, "the text to type")) {
            // An empty text is accepted with into, where it replaces what the edit control holds
            // and so clears it. Without a control it would type nothing and is refused.
            if (r.Keyword("into")) {
                s->kind = StepKind::TypeInto;
                ok = r.Id(&s->id) && r.End();
            } else {
                ok = (!s->text.empty() || r.Fail("the text to type is empty")) && r.End();
            }
        }
    } else if (verb == "choose" || verb == "tab") {
        s->kind = verb == "choose" ? StepKind::Choose : StepKind::Tab;
        int64_t i;
        // Quoted, "index" is the text of an entry. When the choice is by text, s->index keeps its
        // default of -1, which marks that case.
        if (r.Keyword("index")) {
            ok = r.Number(0, 65535, &i, "the index");
            s->index = (int)i;
        } else {
            ok = r.Any(&s->text, verb == "choose" ? "the entry's text" : "the tab's text");
        }
        // Only choose can name a control. After a tab the word in is left unread, and End refuses
        // it.
        if (ok && s->kind == StepKind::Choose && r.Keyword("in")) {
            s->in_control = true;
            ok = r.Id(&s->id);
        }
        ok = ok && r.End();
    } else if (verb == "rotate") {
        s->kind = StepKind::Rotate;
        std::string size;
        // No size means the other orientation, stored as 0 and 0. For the same reason a width of 0
        // written out is refused below, as it could not be told from that.
        ok = r.done();
        if (!ok && r.Any(&size, "the size")) {
            size_t x = size.find('x');
            int64_t w = 0, h = 0;
            device::UiRequest q;
            std::string bad;
            if (x == std::string::npos || !ParseInt64(size.substr(0, x), &w) || !ParseInt64(size.substr(x + 1), &h) ||
                !device::CheckUiRequest(device::UiRotateRequest((int)w, (int)h), &bad) || w == 0)
                r.Fail("'" + Listed(size) + "' is not a screen size of the device (240x320, 320x240, 240x240, "
                       "480x640, 640x480, 480x800, 800x480)");
            else
                ok = r.End();
            s->x = (int)w;
            s->y = (int)h;
        }
    } else if (verb == "sip") {
        s->kind = StepKind::Sip;
        s->on = r.Keyword("up");
        ok = (s->on || r.Keyword("down") || r.Fail("sip takes up or down")) && r.End();
    } else if (verb == "battery") {
        s->kind = StepKind::Battery;
        Args a;
        // The verb is left out, because ParseBatteryArgs takes the arguments alone. It gets all of
        // them, so this branch does without End.
        for (size_t i = 1; i < words.size(); ++i)
            a.push_back(words[i].text);
        std::string bad;
        ok = ParseBatteryArgs(a, &s->battery, &bad) || r.Fail(bad);
    } else if (verb == "network") {
        ok = ParseNetwork(r, s);
    } else if (verb == "setting") {
        s->kind = StepKind::Setting;
        std::string value, bad;
        // The words are counted out before the name is looked up, so a surplus word is reported
        // ahead of an unknown setting. A setting without a check function cannot be set; for the
        // others check also writes the form to be stored into s->text.
        if (r.Any(&s->name, "the setting's name") && r.Any(&value, "the value") && r.End()) {
            const device::SettingInfo *info = device::FindSetting(s->name);
            if (!info)
                r.Fail("unknown setting '" + Listed(s->name) + "' (handset help settings lists them)");
            else if (!info->check)
                r.Fail(s->name + " is kept by " + info->kept_by + " and cannot be set");
            else if (!info->check(value, &s->text, &bad))
                r.Fail("bad value '" + Listed(value) + "' for " + s->name + ": " + bad);
            else
                ok = true;
        }
    } else if (verb == "reg") {
        s->kind = StepKind::RegSet;
        std::string key, type, bad;
        // The target goes into the fields of s->condition that a reg condition uses as well. A
        // number for REG_DWORD is only checked here and stays text in s->text.
        if ((r.Keyword("set") || r.Fail("reg takes set")) && r.Any(&key, "the key") &&
            r.Any(&s->condition.value, "the value's name") && r.Any(&type, "the type (REG_DWORD or REG_SZ)") &&
            r.Any(&s->text, "the data") && r.End()) {
            uint32_t n;
            if (!regfile::ParseKeyPath(device::ToUtf16(key), &s->condition.root, &s->condition.key, &bad))
                r.Fail(bad);
            else if (type == "REG_DWORD" && !ParseUint32(s->text, &n))
                r.Fail("a REG_DWORD is a whole number from 0 to 4294967295, not '" + Listed(s->text) + "'");
            else if (type != "REG_DWORD" && type != "REG_SZ")
                r.Fail("the type is REG_DWORD or REG_SZ, not '" + Listed(type) + "'");
            else
                ok = true;
            s->vk = type == "REG_DWORD" ? REG_DWORD : REG_SZ;
        }
    } else if (verb == "open") {
        s->kind = StepKind::OpenOptions;
        ok = (r.Keyword("options") || r.Fail("open takes options")) && r.End();
    } else if (verb == "wait") {
        if (r.Keyword("until")) {
            s->kind = StepKind::WaitUntil;
            // The order matters: the condition reads up to within, Within takes the bound, and End
            // refuses the rest. An event's details stop at a plain within for this reason.
            ok = ParseCondition(r, &s->condition) && r.Within(&s->ms) && r.End();
        } else {
            s->kind = StepKind::Wait;
            std::string d;
            ok = r.Any(&d, "the duration (or until and a condition)") &&
                 (ParseDuration(d, &s->ms) || r.Fail(Reader::BadDuration(d))) && r.End();
        }
    } else if (verb == "expect") {
        s->kind = StepKind::Expect;
        ok = ParseCondition(r, &s->condition) && r.Within(&s->ms) && r.End();
    } else if (verb == "shot") {
        s->kind = StepKind::Shot;
        ok = r.Any(&s->text, "the picture's file name") &&
             (PictureName(s->text) ||
              r.Fail("'" + Listed(s->text) + "' is not a picture's name (letters, digits, . _ -, ending in .png; "
                                            "no folders: pictures go to the pictures folder)")) &&
             r.End();
    } else {
        r.Fail("unknown step '" + Listed(verb) + "'");
    }
    // The fallback text covers a branch that fails without having left a message.
    if (!ok)
        *why = r.why.empty() ? "cannot read the step" : r.why;
    return ok;
}

}  // namespace

// Blanks separate words only outside quotes. On failure *words holds those finished before the
// fault, so the result is to be used only after true.
bool SplitWords(const std::string &line, std::vector<Word> *words, std::string *why)
{
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        Word w;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            if (line[i] != '"') {
                w.text += line[i++];
                continue;
            }
            // One quoted part makes the whole word count as quoted: dest="030 1234" gives the text
            // dest=030 1234 with plain false.
            w.plain = false;
            for (++i;; ++i) {
                if (i >= line.size()) {
                    *why = "a quote is not closed";
                    return false;
                }
                char c = line[i];
                // Tested before escapes are resolved, so an escaped quote becomes part of the text
                // and does not end it.
                if (c == '"')
                    break;
                if (c == '\\') {
                    if (++i >= line.size()) {
                        *why = "a quote is not closed";
                        return false;
                    }
                    switch (line[i]) {
                    case '"': c = '"'; break;
                    case '\\': c = '\\'; break;
                    case 'n': c = '\n'; break;
                    case 't': c = '\t'; break;
                    default:
                        *why = std::string("unknown escape \\") + Listed(line.substr(i, 1)) +
                               " (a backslash in quotes is written \\\\)";
                        return false;
                    }
                }
                w.text += c;
            }
            ++i;
        }
        // A pair of quotes with nothing between them still gives a word, an empty one; this is how
        // a step can be handed an empty text.
        words->push_back(w);
    }
    return true;
}

bool ParseDuration(const std::string &word, int *ms)
{
    size_t digits = 0;
    while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9')
        ++digits;
    const std::string unit = word.substr(digits);
    // At least one digit is needed because stol throws on an empty string. Six at most keep the
    // product within a 32-bit long: 999999 s make 999999000. "1.5s" fails here, since its unit
    // would be ".5s".
    if (digits == 0 || digits > 6 || (unit != "ms" && unit != "s"))
        return false;
    long v = std::stol(word.substr(0, digits)) * (unit == "s" ? 1000 : 1);
    // The bound applies to the milliseconds, so "60s" and "60000ms" pass while "61s" does not.
    if (v > kMostWaitMs)
        return false;
    *ms = (int)v;
    return true;
}

bool ParseScenario(const std::string &text, std::vector<Step> *steps, std::vector<ScenarioError> *errors)
{
    steps->clear();
    errors->clear();
    size_t start = 0;
    int line = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string raw = text.substr(start, end - start);
        // Steps over the line break. A break at the very end of the text therefore gives no
        // further empty line, and a last line without one is still read.
        start = end + 1;
        // Counted before anything is skipped, so comments and blank lines keep the numbers in step
        // with the text.
        ++line;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // Bytes that are not valid UTF-8 do not come back the same from the way through UTF-16 and
        // back, so comparing the two finds them. Comments are tested too, since this comes before
        // they are skipped.
        if (raw.find('\0') != std::string::npos || device::ToUtf8(device::ToUtf16(raw)) != raw) {
            errors->push_back({line, "the line is not UTF-8 text"});
            continue;
        }
        size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos || raw[first] == '#')
            continue;
        size_t last = raw.find_last_not_of(" \t");
        // Made anew for each line, so nothing carries over from the step before.
        Step s;
        s.line = line;
        s.source = raw.substr(first, last + 1 - first);
        std::vector<Word> words;
        std::string why;
        if (!SplitWords(raw, &words, &why) || !ParseStep(words, &s, &why)) {
            errors->push_back({line, why});
            continue;
        }
        steps->push_back(s);
    }
    // Steps that could be read are in *steps even when this is false, but the lines with errors
    // are missing from them.
    return errors->empty();
}

}  // namespace handset
