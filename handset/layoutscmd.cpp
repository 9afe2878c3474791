// handset layouts: lists talkres's screen templates and draws each as SVG
// (boxes of the template's rectangles) or as PNG (the template created as a
// real dialog of the platform, each control painting itself into a memory
// DC), so a person can look at the phone screens without a device.
#include <windows.h>

#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "cli.h"
#include "coredll/dialogs/moduledialogs.h"
#include "device/text.h"
#include "fileio.h"
#include "layoutpictures.h"

namespace {

// The style bit that Draw tests; a control without it is drawn faint and dashed.
constexpr uint32_t kWsVisible = 0x10000000;
constexpr int kMargin = 16;
constexpr int kTitle = 22;
constexpr int kParkedWidth = 290;
constexpr int kParkedLine = 15;

// One control as the drawing needs it, in the template's coordinates. The text is empty when the
// template gives none or gives only an ordinal.
struct Box {
    uint32_t id;
    std::string cls;
    int x, y, w, h;
    uint32_t style;
    std::string text;
};

// One template reduced to what the table and the SVG show. Items keep the template's order, which
// is also the order they are painted in.
struct Layout {
    std::string name;
    std::string family;
    int w = 0, h = 0;
    std::vector<Box> items;
};

bool Has(const Layout &l, uint32_t id)
{
    return std::any_of(l.items.begin(), l.items.end(), [&](const Box &b) { return b.id == id; });
}

// The family as the controls tell it.
std::string FamilyOf(const Layout &l, bool named)
{
    // The first match wins, so the order matters: 23026 together with 23033 is a call, and 23026
    // without it falls through to the caller list unless 23025 is there too. A template with a
    // name is never judged by its controls.
    if (named)
        return "named";
    if (l.items.empty())
        return "frame";
    if (Has(l, 23041))
        return "dial pad";
    if (Has(l, 23026) && Has(l, 23033))
        return "call";
    if (Has(l, 23025))
        return "call alert";
    if (Has(l, 23026))
        return "caller list";
    if (Has(l, 23034))
        return "list view";
    return "other";
}

Layout ToLayout(const wince::ModuleDialog &d)
{
    Layout l;
    l.name = wince::ResNameText(d.name);
    l.w = d.dialog.cx;
    l.h = d.dialog.cy;
    for (const wince::DlgItem &it : d.dialog.items) {
        Box b;
        b.id = it.id;
        if (it.window_class.is_ordinal) {
            // An ordinal without a known class name is shown as its number, such as #200.
            const char16_t *n = wince::PredefinedClassName(it.window_class.ordinal);
            b.cls = n ? device::ToUtf8(n) : "#" + std::to_string(it.window_class.ordinal);
        } else {
            b.cls = device::ToUtf8(it.window_class.name);
        }
        b.x = it.x, b.y = it.y, b.w = it.cx, b.h = it.cy;
        b.style = it.style;
        if (it.text.present && !it.text.value.is_ordinal)
            b.text = device::ToUtf8(it.text.value.name);
        l.items.push_back(b);
    }
    // Comes last, because FamilyOf looks through the items gathered above.
    l.family = FamilyOf(l, !d.name.is_ordinal);
    return l;
}

// Goes character by character, so the & of an entity it has just written is not escaped again.
// UTF-8 sequences pass through unchanged, since their bytes never equal one of the four ASCII
// characters.
std::string Esc(const std::string &s)
{
    std::string o;
    for (char c : s) {
        switch (c) {
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '&': o += "&amp;"; break;
        case '"': o += "&quot;"; break;
        default: o += c;
        }
    }
    return o;
}

// MS_PHONE_BUTTON is shown as PHONE_BUTTON; the predefined classes (atoms)
// keep their names.
std::string ShortClass(const std::string &cls) { return cls.compare(0, 3, "MS_") == 0 ? cls.substr(3) : cls; }

// The id is tested before the class, so a control from 23041 to 23052 gets the keys' colour even
// when its class is MS_PHONE_BUTTON.
const char *Colour(const Box &b)
{
    if (b.id >= 23041 && b.id <= 23052)
        return "#4e79a7";  // keys
    if (b.cls == "MS_PHONE_BUTTON")
        return "#59a14f";
    if (b.cls == "BUTTON")
        return "#f28e2b";
    if (b.cls == "STATIC" || b.cls == "MS_PHONE_TEXT")
        return "#9c755f";
    return "#b07aa1";
}

// True when at least part of the control shows. On a 240 wide layout a box at x 240 is off, while
// one at x -5 with width 10 is on. A box without width or height counts as off, so Draw lists it
// as parked.
bool OnScreen(const Box &b, const Layout &l)
{
    return b.w > 0 && b.h > 0 && b.x < l.w && b.y < l.h && b.x + b.w > 0 && b.y + b.h > 0;
}

std::string Rect(const Box &b)
{
    return "(" + std::to_string(b.x) + "," + std::to_string(b.y) + ") " + std::to_string(b.w) + "x" +
           std::to_string(b.h);
}

// Draws one layout at the origin: the title, the screen with its controls,
// and the parked controls listed beside it. *w and *h receive the size.
std::string Draw(const Layout &l, int *w, int *h)
{
    // The pointers refer to l.items, which stays unchanged for the whole call.
    std::vector<const Box *> parked;
    for (const Box &b : l.items)
        if (!OnScreen(b, l))
            parked.push_back(&b);
    // A layout of size zero still gets a rectangle to draw. A 240x320 layout without parked
    // controls comes to 272x374; with some, the list adds 306 to the width.
    const int screen_w = std::max(l.w, 1), screen_h = std::max(l.h, 1);
    // One line more than there are controls, for the heading: three parked controls need 60.
    const int parked_h = parked.empty() ? 0 : kParkedLine * ((int)parked.size() + 1);
    *w = kMargin * 2 + screen_w + (parked.empty() ? 0 : kMargin + kParkedWidth);
    *h = kMargin * 2 + kTitle + std::max(screen_h, parked_h);
    std::ostringstream o;
    o << "<text x=\"" << kMargin << "\" y=\"" << kMargin + 14 << "\" class=\"title\">" << Esc(l.name) << " — "
      << Esc(l.family) << ", " << l.w << "x" << l.h << ", " << l.items.size() << " controls</text>\n";
    const int ox = kMargin, oy = kMargin + kTitle;
    o << "<rect x=\"" << ox << "\" y=\"" << oy << "\" width=\"" << screen_w << "\" height=\"" << screen_h
      << "\" class=\"screen\"/>\n";
    // Moves the origin to the screen's corner, so the controls below can use their template
    // coordinates as they are.
    o << "<g transform=\"translate(" << ox << "," << oy << ")\">\n";
    for (const Box &b : l.items) {
        if (!OnScreen(b, l))
            continue;
        const bool hidden = !(b.style & kWsVisible);
        // A viewer that supports it shows the title as a tooltip, which keeps the full details at
        // hand when the label is cut or left out. std::hex stays in force on the stream, so
        // std::dec has to follow or the coordinates after it would come out in hex.
        o << "<g><title>" << b.id << " " << Esc(b.cls) << " " << Rect(b) << " style 0x" << std::hex << b.style
          << std::dec << (b.text.empty() ? "" : " text \"" + Esc(b.text) + "\"") << "</title>";
        o << "<rect x=\"" << b.x << "\" y=\"" << b.y << "\" width=\"" << b.w << "\" height=\"" << b.h
          << "\" fill=\"" << Colour(b) << "\" class=\"" << (hidden ? "hidden" : "ctl") << "\"/>";
        // The label is cut to what fits in the box (about 0.6 em a character).
        const int font = std::max(6, std::min(10, b.h - 2));
        std::string label = std::to_string(b.id) + " " + ShortClass(b.cls);
        if (!b.text.empty())
            label += " \"" + b.text + "\"";
        // A box 63 wide with font 10 fits 60 * 10 / 60 = 10 characters. The max with 0 comes
        // before the cast, as a box narrower than 3 would otherwise turn into a huge count.
        const size_t fits = (size_t)std::max(0, (b.w - 3) * 10 / (font * 6));
        // The label is cut first and escaped afterwards, so no entity is split. With room for
        // fewer than three characters the box stays without a label.
        if (b.h >= 6 && fits >= 3)
            o << "<text x=\"" << b.x + 2 << "\" y=\"" << b.y + std::min(b.h - 2, font + 1) << "\" font-size=\""
              << font << "\">" << Esc(label.substr(0, fits)) << "</text>";
        o << "</g>\n";
    }
    o << "</g>\n";
    if (!parked.empty()) {
        // The list stands to the right of the screen, in the width added to *w above.
        const int px = ox + screen_w + kMargin;
        o << "<text x=\"" << px << "\" y=\"" << oy + 11 << "\" class=\"head\">parked</text>\n";
        int py = oy + kParkedLine;
        for (const Box *b : parked) {
            const bool hidden = !(b->style & kWsVisible);
            // A small swatch in the control's own colour and class ties the entry to the boxes on
            // the screen.
            o << "<rect x=\"" << px << "\" y=\"" << py + 2 << "\" width=\"10\" height=\"10\" fill=\"" << Colour(*b)
              << "\" class=\"" << (hidden ? "hidden" : "ctl") << "\"/>";
            o << "<text x=\"" << px + 14 << "\" y=\"" << py + 11 << "\" font-size=\"10\">" << b->id << " "
              << Esc(ShortClass(b->cls)) << " " << Rect(*b) << "</text>\n";
            py += kParkedLine;
        }
    }
    return o.str();
}

// The class names are those Draw writes. ctl and hidden set no fill, because a style rule would
// override the fill attribute that carries Colour's choice. The low opacity lets overlapping
// controls show through each other.
const char kStyle[] =
    "<style>text{font-family:sans-serif;fill:#222}.title{font-size:13px;font-weight:bold}"
    ".head{font-size:11px;font-style:italic}.screen{fill:#fafafa;stroke:#000;stroke-width:1}"
    ".ctl{fill-opacity:0.35;stroke:#333;stroke-width:0.6}"
    ".hidden{fill-opacity:0.1;stroke:#333;stroke-width:0.6;stroke-dasharray:3,2}</style>\n";

// The viewBox equals the size, so one unit of the drawing is one pixel at natural size.
std::string Svg(int w, int h, const std::string &body)
{
    std::ostringstream o;
    o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\" viewBox=\"0 0 "
      << w << " " << h << "\">\n"
      << kStyle << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n"
      << body << "</svg>\n";
    return o.str();
}

// All layouts on one page, each scaled into a cell of the grid.
std::string ContactSheet(const std::vector<Layout> &layouts)
{
    // Draw returns bare elements without an svg root, which is what lets them be nested in a
    // scaled group here.
    const int cell = 340, columns = 6;
    std::ostringstream body;
    for (size_t i = 0; i < layouts.size(); ++i) {
        int w = 0, h = 0;
        std::string drawing = Draw(layouts[i], &w, &h);
        // Scaled down only: a drawing of 272x374 gets 340 / 374, about 0.91, and one that fits its
        // cell keeps its size.
        const double scale = std::min(1.0, std::min((double)cell / w, (double)cell / h));
        body << "<g transform=\"translate(" << (int)(i % columns) * cell << "," << (int)(i / columns) * cell
             << ") scale(" << scale << ")\">\n"
             << drawing << "</g>\n";
    }
    // Rounded up, so 7 layouts take two rows and the page is 2040x680. Without layouts one empty
    // row remains, as a page of height 0 would show nothing.
    const int rows = (int)((layouts.size() + columns - 1) / columns);
    return Svg(cell * columns, cell * std::max(rows, 1), body.str());
}

// Makes the output folder when it is not there; false, having said why,
// when it cannot be made or is not a folder.
bool MakeFolder(const std::string &dir)
{
    struct stat st;
    // mkdir makes only the last folder of the path, so its parent must exist. EEXIST is let
    // through because it is also the answer for a plain file; the stat below tells the two apart.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "handset layouts: cannot make the folder %s: %s\n", dir.c_str(),
                handset::SystemCause(errno).c_str());
        return false;
    }
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "handset layouts: %s is not a folder\n", dir.c_str());
        return false;
    }
    return true;
}

// Returns 2 so that the caller can pass it on as the exit code, apart from the 1 for work that
// failed.
int Usage()
{
    fprintf(stderr, "usage: handset layouts [--module NAME] [--out DIR] [--png DIR] [TEMPLATE...]\n");
    return 2;
}

}  // namespace

namespace handset {

// The table of templates is printed even when neither --out nor --png is given. Returns 2 for
// wrong usage and 1 when the module, a template or an output failed; a template that does not
// parse or is not found does not stop the others from being listed and drawn.
int RunLayouts(const Context &, Args args)
{
    std::string module = "talkres.dll", out, png;
    std::vector<std::string> wanted;
    for (size_t i = 0; i < args.size(); ++i) {
        // An option that comes last, without its value, matches none of the first three tests and
        // ends at the usage message through its leading dash.
        if (args[i] == "--module" && i + 1 < args.size())
            module = args[++i];
        else if (args[i] == "--out" && i + 1 < args.size())
            out = args[++i];
        else if (args[i] == "--png" && i + 1 < args.size())
            png = args[++i];
        else if (!args[i].empty() && args[i][0] == '-')
            return Usage();
        else
            wanted.push_back(args[i]);
    }
    HMODULE h = LoadLibraryW((LPCWSTR)device::ToUtf16(module).c_str());
    if (!h) {
        if (GetLastError() == ERROR_BAD_EXE_FORMAT)
            fprintf(stderr, "handset layouts: %s is in the image's \\Windows but is not a module that can be loaded\n",
                    module.c_str());
        else
            fprintf(stderr, "handset layouts: %s is not in the image's \\Windows\n", module.c_str());
        return 1;
    }
    std::vector<wince::ModuleDialog> dialogs;
    const bool any = wince::ReadModuleDialogs(h, &dialogs);
    std::vector<Layout> layouts;
    int status = 0;
    // Names are filtered before the parse check, so a broken template that was not asked for
    // neither prints a message nor changes the exit code.
    for (const wince::ModuleDialog &d : dialogs) {
        std::string name = wince::ResNameText(d.name);
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end())
            continue;
        if (!d.parsed) {
            fprintf(stderr, "handset layouts: %s does not parse: %s\n", name.c_str(), d.error.c_str());
            status = 1;
            continue;
        }
        layouts.push_back(ToLayout(d));
    }
    for (const std::string &w : wanted)
        if (std::none_of(layouts.begin(), layouts.end(), [&](const Layout &l) { return l.name == w; })) {
            fprintf(stderr, "handset layouts: no template %s in %s\n", w.c_str(), module.c_str());
            status = 1;
        }
    if (!any)
        fprintf(stderr, "handset layouts: %s holds no dialog templates\n", module.c_str());
    printf("%-24s %-12s %-8s %s\n", "TEMPLATE", "FAMILY", "SIZE", "ITEMS");
    for (const Layout &l : layouts)
        printf("%-24s %-12s %-8s %zu\n", l.name.c_str(), l.family.c_str(),
               (std::to_string(l.w) + "x" + std::to_string(l.h)).c_str(), l.items.size());
    if (!out.empty()) {
        if (!MakeFolder(out)) {
            FreeLibrary(h);
            return 1;
        }
        // Every drawing is built before the first is written. A write that fails ends the run, and
        // the files written before it stay.
        std::vector<std::pair<std::string, std::string>> files;
        for (const Layout &l : layouts) {
            int w = 0, hgt = 0;
            std::string body = Draw(l, &w, &hgt);
            files.push_back({out + "/" + l.name + ".svg", Svg(w, hgt, body)});
        }
        files.push_back({out + "/contact-sheet.svg", ContactSheet(layouts)});
        for (const auto &f : files)
            if (std::string why; !WriteFileReplacing(f.first, f.second, &why)) {
                fprintf(stderr, "handset layouts: %s\n", why.c_str());
                FreeLibrary(h);
                return 1;
            }
        printf("wrote %zu pictures and contact-sheet.svg to %s\n", layouts.size(), out.c_str());
    }
    if (!png.empty()) {
        // The same choice as for layouts above, so the PNG set matches the table. The pointers
        // lead into dialogs, which must not change until the pictures are written.
        std::vector<const wince::ModuleDialog *> drawn;
        for (const wince::ModuleDialog &d : dialogs)
            if (d.parsed && (wanted.empty() || std::find(wanted.begin(), wanted.end(), wince::ResNameText(d.name)) !=
                                                   wanted.end()))
                drawn.push_back(&d);
        std::string why;
        // MakeFolder prints its own message and leaves why empty, so the test below keeps a bare
        // second line from appearing.
        if (!MakeFolder(png) || !WriteTemplatePictures(h, dialogs, drawn, png, &why)) {
            if (!why.empty())
                fprintf(stderr, "handset layouts: %s\n", why.c_str());
            FreeLibrary(h);
            return 1;
        }
        printf("wrote %zu pictures and contact-sheet.png to %s\n", drawn.size(), png.c_str());
    }
    // Released only here or on an early return, since the PNG pictures load their templates from
    // the module while they are drawn.
    FreeLibrary(h);
    // A module without dialog templates counts as a failure, whatever status says.
    return any ? status : 1;
}

}  // namespace handset
