#!/usr/bin/python3
"""Replays what a program wrote to its terminal and prints what a person would have seen.

Usage: pty_screen.py RECORDING COLS ROWS [FRAME_ROW FRAME_TEXT]

Prints, one item a line:
  state alt=A hidden=H colour_sgr=C alt_entries=N   after the replay
  main NN |text|                          the normal screen after the replay
  snap NAME NN |text|                     a picture of the screen ...
  snapattr NAME NN hh hh ...              ... and its cells as PC attribute bytes
  snapstate NAME alt=A hidden=H alt_entries=N   ... whether the alternate screen and
                                          the cursor were on, and how often it was entered
Pictures are taken whenever a window title is set (NAME is the title) and, with FRAME_ROW
and FRAME_TEXT, of the last alternate screen whose row FRAME_ROW held FRAME_TEXT (NAME
"last"). A mark ESC ] pty-resize ; COLS ; ROWS BEL, which the test put where the terminal
changed size, gives the screen that size; the picture just before the N-th is "resize-N".
COLS and ROWS are the size at the start; the normal screen is printed at the size at the end.
"""

import re
import sys

import pyte
from pyte.screens import StaticDefaultDict
from collections import defaultdict

ALT_MODES = (47, 1047, 1049)
RESIZE_MARK = re.compile(rb"\x1b\]pty-resize;(\d+);(\d+)\x07")
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


class Screen(pyte.Screen):
    """A pyte screen with the alternate screen and exact colour numbers."""

    def __init__(self, cols, rows):
        super().__init__(cols, rows)
        self.alt = False
        self.alt_entries = 0
        self.saved = None
        self.snaps = []
        self.last = None

    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private") and any(m in ALT_MODES for m in modes):
            if not self.alt:
                self.alt = True
                self.alt_entries += 1
                self.saved = (self.buffer, self.cursor.x, self.cursor.y)
                self.buffer = defaultdict(lambda: StaticDefaultDict(self.default_char))
            modes = [m for m in modes if m not in ALT_MODES]
        super().set_mode(*modes, **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private") and any(m in ALT_MODES for m in modes):
            if self.alt:
                self.alt = False
                self.buffer, self.cursor.x, self.cursor.y = self.saved
                self.dirty.update(range(self.lines))
            modes = [m for m in modes if m not in ALT_MODES]
        super().reset_mode(*modes, **kwargs)

    def select_graphic_rendition(self, *attrs):
        attrs = list(attrs) or [0]
        change = {}
        while attrs:
            a = attrs.pop(0)
            if a == 0:
                change.update(self.default_char._asdict())
                del change["data"]
            elif a == 1:
                change["bold"] = True
            elif a == 22:
                change["bold"] = False
            elif a == 4:
                change["underscore"] = True
            elif a == 24:
                change["underscore"] = False
            elif a == 7:
                change["reverse"] = True
            elif a == 27:
                change["reverse"] = False
            elif 30 <= a <= 37:
                change["fg"] = "c%d" % (a - 30)
            elif 90 <= a <= 97:
                change["fg"] = "c%d" % (a - 90 + 8)
            elif 40 <= a <= 47:
                change["bg"] = "c%d" % (a - 40)
            elif 100 <= a <= 107:
                change["bg"] = "c%d" % (a - 100 + 8)
            elif a == 39:
                change["fg"] = "default"
            elif a == 49:
                change["bg"] = "default"
            elif a in (38, 48) and len(attrs) >= 2 and attrs[0] == 5:
                change["fg" if a == 38 else "bg"] = "c%d" % attrs[1]
                attrs = attrs[2:]
        self.cursor.attrs = self.cursor.attrs._replace(**change)

    def set_title(self, param):
        self.snaps.append((param, self.picture()))

    def picture(self):
        lines = []
        attrs = []
        for y in range(self.lines):
            row = self.buffer[y]
            lines.append("".join(row[x].data for x in range(self.columns)))
            attrs.append([pc_attr(row[x]) for x in range(self.columns)])
        return lines, attrs, self.alt, self.cursor.hidden, self.alt_entries


def pc_colour(name, default):
    if name == "default" or not name.startswith("c"):
        return default
    n = int(name[1:])
    if n >= 16:
        return default
    return ANSI_TO_PC[n & 7] | (n & 8)


def pc_attr(char):
    fg = pc_colour(char.fg, 7)
    bg = pc_colour(char.bg, 0)
    if char.bold:
        fg |= 8
    if char.reverse:
        fg, bg = bg, fg
    return ((bg & 7) << 4) | ((bg & 8) << 4) | fg


def colour_sgr(data):
    for params in re.findall(rb"\x1b\[([0-9;:]*)m", data):
        for p in params.replace(b":", b";").split(b";"):
            if p and (30 <= int(p) <= 38 or 40 <= int(p) <= 48 or 90 <= int(p) <= 107):
                return True
    return False


def replay(screen, data, each_byte=None):
    """Feeds data to screen, taking the size of each resize mark; each_byte(i) after byte i."""
    stream = pyte.ByteStream(screen)
    at = 0
    marks = list(RESIZE_MARK.finditer(data))
    for n, mark in enumerate(marks + [None], 1):
        end = mark.start() if mark else len(data)
        if each_byte:
            for i in range(at, end):
                stream.feed(data[i:i + 1])
                each_byte(i)
        else:
            stream.feed(data[at:end])
        if mark:
            screen.snaps.append(("resize-%d" % n, screen.picture()))
            screen.resize(int(mark.group(2)), int(mark.group(1)))
            at = mark.end()


def main():
    path, cols, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    frame_row = int(sys.argv[4]) if len(sys.argv) > 5 else 0
    frame_text = sys.argv[5] if len(sys.argv) > 5 else ""
    data = open(path, "rb").read()
    screen = Screen(cols, rows)
    if frame_row:
        # Byte by byte while the alternate screen is up, to catch the last full frame.
        def look(i):
            if screen.alt and frame_row <= screen.lines:
                row = screen.buffer[frame_row - 1]
                text = "".join(row[x].data for x in range(screen.columns))
                if frame_text in text:
                    screen.last = i
        replay(screen, data, look)
        if screen.last is not None:
            again = Screen(cols, rows)
            replay(again, data[:screen.last + 1])
            screen.snaps.append(("last", again.picture()))
    else:
        replay(screen, data)
    cols, rows = screen.columns, screen.lines
    out = sys.stdout
    out.write("state alt=%d hidden=%d colour_sgr=%d alt_entries=%d\n" %
              (screen.alt, screen.cursor.hidden, colour_sgr(data), screen.alt_entries))
    main_buffer = screen.saved[0] if screen.alt else screen.buffer
    for y in range(rows):
        out.write("main %02d |%s|\n" % (y + 1, "".join(main_buffer[y][x].data
                                                   for x in range(cols))))
    for name, (lines, attrs, alt, hidden, entries) in screen.snaps:
        out.write("snapstate %s alt=%d hidden=%d alt_entries=%d\n" % (name, alt, hidden, entries))
        for y, line in enumerate(lines):
            out.write("snap %s %02d |%s|\n" % (name, y + 1, line))
        for y, row in enumerate(attrs):
            out.write("snapattr %s %02d %s\n" % (name, y + 1, " ".join("%02X" % a for a in row)))


main()
