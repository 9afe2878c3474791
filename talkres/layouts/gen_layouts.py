#!/usr/bin/env python3
"""Writes talkres's resource script of screen layout templates from the
layout tables (*.layout beside this script).

A table file holds dialogs, each an item list in template order (the creation
order, z-order and tab order of the host's screen):

    dialog 22509 240x320 style 0x00008000 [exstyle 0x80000000] [font 11 "Tahoma"]
      23057  MS_PHONE_LAYOUTHELPER   -1    0    0    0  0x40000000
      23035  BUTTON                 236  158   80   20  0x50010000  "Private"
      keys   6 119  43 28  53 38
    end

An item row is: id, class, x, y, width, height, style and an optional quoted
text. BUTTON, EDIT, STATIC and COMBOBOX become the predefined class atoms;
every other class is written as its name. `keys X Y W H DX DY` places the
twelve dial-pad keys as a 4 x 3 grid (row r, column c at X + c*DX,
Y + r*DY) in the host's row order 23041 23042 23043 / 23044 23045 23046 /
23047 23048 23049 / 23051 23050 23052, with style 0x50000000.

A dialog can also be made from another one, named earlier:

    dialog 8111 320x240 like 22507 without 23012 6512
    end
    dialog 8171 480x640 double 22506
      set 23009 x 188 w 260
    end

`like` copies the other dialog's styles, font and items (same size);
`double` copies them with every position and size doubled, except that x
positions of 999 and -1 (parked controls and layout helpers) stay. `without`
drops items; `set ID x|y|w|h|style VALUE ...` changes fields of an item.
Every dialog ends with `end`.

The script is written for llvm-rc: each item is the statement of its class
(CONTROL, PUSHBUTTON, LTEXT, EDITTEXT, COMBOBOX) with its style given as
`NOT 0xFFFFFFFF | style`, which clears whatever default the statement would
add, so the compiled style is exactly the table's. FONT is written only for
dialogs with DS_SETFONT, which llvm-rc otherwise drops or adds on its own.
Every dialog is language 0409 (LANGUAGE 9, 1).
"""
import argparse
import os
import re
import shlex
import sys

DS_SETFONT = 0x40
KEY_ROWS = [[23041, 23042, 23043], [23044, 23045, 23046], [23047, 23048, 23049], [23051, 23050, 23052]]
PREDEFINED = {"BUTTON": "PUSHBUTTON", "STATIC": "LTEXT", "EDIT": "EDITTEXT", "COMBOBOX": "COMBOBOX"}
CLASS_RE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
NAME_RE = re.compile(r"^[A-Z_][A-Z0-9_]*$")


class LayoutError(Exception):
    pass


class Item:
    def __init__(self, ident, cls, x, y, w, h, style, text=""):
        self.id, self.cls, self.x, self.y, self.w, self.h = ident, cls, x, y, w, h
        self.style, self.text = style, text

    def copy(self):
        return Item(self.id, self.cls, self.x, self.y, self.w, self.h, self.style, self.text)


class Dialog:
    def __init__(self, name, width, height, where):
        self.name, self.width, self.height, self.where = name, width, height, where
        self.style, self.exstyle, self.font = None, 0, None
        self.items = []

    def item(self, ident):
        for it in self.items:
            if it.id == ident:
                return it
        raise LayoutError("%s: dialog %s has no item %d" % (self.where, self.name, ident))


def number(text, where):
    try:
        return int(text, 0)
    except ValueError:
        raise LayoutError("%s: not a number: %r" % (where, text))


def parse_header(words, where, dialogs):
    if len(words) < 3 or not re.match(r"^\d+x\d+$", words[2]):
        raise LayoutError("%s: expected 'dialog NAME WxH ...'" % where)
    name = words[1]
    if not name.isdigit() and not NAME_RE.match(name):
        raise LayoutError("%s: a dialog is named by a number or an upper-case name: %r" % (where, name))
    if name in dialogs:
        raise LayoutError("%s: dialog %s defined twice" % (where, name))
    w, h = (int(v) for v in words[2].split("x"))
    d = Dialog(name, w, h, where)
    rest = words[3:]
    i = 0
    while i < len(rest):
        key = rest[i]
        if key == "style":
            d.style = number(rest[i + 1], where)
            i += 2
        elif key == "exstyle":
            d.exstyle = number(rest[i + 1], where)
            i += 2
        elif key == "font":
            d.font = (number(rest[i + 1], where), rest[i + 2])
            i += 3
        elif key in ("like", "double"):
            src = dialogs.get(rest[i + 1])
            if src is None:
                raise LayoutError("%s: %s of an unknown dialog %s" % (where, key, rest[i + 1]))
            d.style, d.exstyle, d.font = src.style, src.exstyle, src.font
            factor = 2 if key == "double" else 1
            if (src.width * factor, src.height * factor) != (w, h):
                raise LayoutError("%s: %s %s does not give %s" % (where, key, src.name, words[2]))
            for it in src.items:
                c = it.copy()
                if factor == 2:
                    c.x = c.x if c.x in (999, -1) else c.x * 2
                    c.y, c.w, c.h = c.y * 2, c.w * 2, c.h * 2
                d.items.append(c)
            i += 2
        elif key == "without":
            ids = []
            i += 1
            while i < len(rest) and rest[i].isdigit():
                ids.append(int(rest[i]))
                i += 1
            for ident in ids:
                d.item(ident)
            d.items = [it for it in d.items if it.id not in ids]
        else:
            raise LayoutError("%s: unknown word %r" % (where, key))
    if d.style is None:
        raise LayoutError("%s: dialog %s has no style" % (where, name))
    return d


def parse_item(words, where):
    if len(words) not in (7, 8):
        raise LayoutError("%s: expected 'ID CLASS X Y W H STYLE [\"text\"]'" % where)
    ident = number(words[0], where)
    cls = words[1]
    if not CLASS_RE.match(cls):
        raise LayoutError("%s: bad class name %r" % (where, cls))
    x, y, w, h = (number(v, where) for v in words[2:6])
    return Item(ident, cls, x, y, w, h, number(words[6], where), words[7] if len(words) == 8 else "")


def parse_set(d, words, where):
    it = d.item(number(words[1], where))
    fields = {"x": "x", "y": "y", "w": "w", "h": "h", "style": "style"}
    pairs = words[2:]
    if not pairs or len(pairs) % 2:
        raise LayoutError("%s: expected 'set ID FIELD VALUE ...'" % where)
    for k, v in zip(pairs[::2], pairs[1::2]):
        if k not in fields:
            raise LayoutError("%s: unknown field %r" % (where, k))
        setattr(it, fields[k], number(v, where))


def parse(paths):
    dialogs = {}
    order = []
    for path in paths:
        current = None
        with open(path, encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                where = "%s:%d" % (os.path.basename(path), n)
                line = line.split("#", 1)[0].strip()
                if not line:
                    continue
                words = shlex.split(line)
                if words[0] == "dialog":
                    if current:
                        raise LayoutError("%s: dialog %s lacks its 'end'" % (where, current.name))
                    d = parse_header(words, where, dialogs)
                    dialogs[d.name] = d
                    order.append(d)
                    current = d
                elif current is None:
                    raise LayoutError("%s: row outside a dialog" % where)
                elif words[0] == "end":
                    current = None
                elif words[0] == "keys":
                    x, y, w, h, dx, dy = (number(v, where) for v in words[1:7])
                    for r, row in enumerate(KEY_ROWS):
                        for c, ident in enumerate(row):
                            current.items.append(Item(ident, "MS_PHONE_BUTTON", x + c * dx, y + r * dy, w, h, 0x50000000))
                elif words[0] == "set":
                    parse_set(current, words, where)
                else:
                    current.items.append(parse_item(words, where))
        if current:
            raise LayoutError("%s: dialog %s lacks its 'end'" % (path, current.name))
    for d in order:
        check(d)
    return order


def check(d):
    seen = set()
    for it in d.items:
        if it.id in seen:
            raise LayoutError("%s: dialog %s holds id %d twice" % (d.where, d.name, it.id))
        seen.add(it.id)
        for v in (it.x, it.y, it.w, it.h):
            if not -32768 <= v <= 32767:
                raise LayoutError("%s: dialog %s item %d: coordinate out of range" % (d.where, d.name, it.id))
        if it.text and it.cls != "BUTTON" and it.cls != "STATIC":
            raise LayoutError("%s: dialog %s item %d: only buttons and statics have texts" % (d.where, d.name, it.id))
    if bool(d.style & DS_SETFONT) != (d.font is not None):
        raise LayoutError("%s: dialog %s: a font goes with DS_SETFONT and only with it" % (d.where, d.name))


def rc_string(s):
    return '"' + s.replace('"', '""') + '"'


def emit(dialogs, sources):
    out = []
    out.append("// Generated by gen_layouts.py from %s. Do not edit." % ", ".join(sources))
    out.append("// Styles are written as NOT 0xFFFFFFFF | style so that no statement adds")
    out.append("// its own default bits.")
    out.append("")
    out.append("LANGUAGE 9, 1")
    for d in dialogs:
        out.append("")
        out.append("%s DIALOG 0, 0, %d, %d" % (d.name, d.width, d.height))
        out.append("STYLE NOT 0xFFFFFFFF | 0x%08X" % d.style)
        if d.exstyle:
            out.append("EXSTYLE 0x%08X" % d.exstyle)
        if d.font:
            out.append("FONT %d, %s" % (d.font[0], rc_string(d.font[1])))
        out.append("BEGIN")
        for it in d.items:
            style = "NOT 0xFFFFFFFF | 0x%08X" % it.style
            rect = "%d, %d, %d, %d" % (it.x, it.y, it.w, it.h)
            stmt = PREDEFINED.get(it.cls)
            if stmt in ("PUSHBUTTON", "LTEXT"):
                out.append("    %s %s, %d, %s, %s" % (stmt, rc_string(it.text), it.id, rect, style))
            elif stmt:
                out.append("    %s %d, %s, %s" % (stmt, it.id, rect, style))
            else:
                out.append("    CONTROL %s, %d, %s, %s, %s" % (rc_string(it.text), it.id, rc_string(it.cls), style, rect))
        out.append("END")
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", required=True, help="the resource script to write")
    ap.add_argument("tables", nargs="+", help="layout tables, in order")
    args = ap.parse_args()
    try:
        dialogs = parse(args.tables)
    except LayoutError as e:
        sys.stderr.write("gen_layouts: %s\n" % e)
        return 1
    text = emit(dialogs, [os.path.basename(p) for p in args.tables])
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
