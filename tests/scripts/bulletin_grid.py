#!/usr/bin/python3
"""The screen a caller is shown of a bulletin file, as a grid of cells.

Usage: bulletin_grid.py KIND FILE, KIND one of ansi, utf8-ansi, ctrl-a, pipe,
pcboard. Prints one JSON document: a list of rows, each a list of cells
[byte, foreground, background, blink], the byte the CP437 byte of the glyph
shown, the colours PC colour numbers (foreground 0 to 15, background 0 to 7),
the caller's screen grey on black before the file. Cells at the end of a row
that show a blank in grey on black, and rows at the end with none, are left
out, as a screen shows them the same whether written or not.

ansi and utf8-ansi are read by a real terminal emulator, pyte (Debian's
python3-pyte), fed the file's characters (CP437 bytes, or UTF-8); pyte 0.8
keeps no blink, so it is told to keep SGR 5 and 25 in a flag of its own. The codes of
the BBS packages are decoded from their published tables alone:

- ctrl-a, Synchronet's Ctrl-A codes, from its wiki's "Attribute (Ctrl-A)
  Codes" (https://wiki.synchro.net/custom:ctrl-a_codes): Ctrl-A and one
  character, case-insensitive: K R G Y B M C W the foreground (black, red,
  green, yellow/brown, blue, magenta, cyan, white/grey; the high intensity
  stays), 0 to 7 the background in the same order, H high intensity, I
  blink, N normal (no special attributes: grey on black), A an actual Ctrl-A
  character.
- pipe, Mystic's colour codes, from its wiki's "Display Codes"
  (http://wiki.mysticbbs.com/doku.php?id=displaycodes, Text Color MCI
  Codes): |00 to |15 the foreground in DOS order (0 black, 1 blue, 2 green,
  3 cyan, 4 red, 5 magenta, 6 brown, 7 grey, 8 to 15 the bright ones), |16 to
  |23 the background (no blink), |24 to |31 the background with blink.
- pcboard, PCBoard's @X codes, from the PCBoard 15.3 manual's "@X Color
  Codes" table (copied at https://defacto2.net/f/af240c4): @X, then the
  background digit (0 to 7 the DOS colours without blink, 8 to F the same
  with blink) and the foreground digit (0 to F, DOS order), in hexadecimal.

A code these tables do not hold, or a | or @ that starts none, fails: the
files qmrank writes hold none. So does, in a pipe or @X file, a Ctrl-A or
Ctrl-C, which Synchronet reads as its own and WWIV's codes beside @X, and in
a pipe file a % before a letter, a digit or #, which starts the MCI codes
Renegade and ENiGMA½ read beside pipe codes (Renegade's MCI table,
http://renegadebbs.info/docs/mci.html: %CL clears the screen, %PA pauses,
%PW shows the caller's password, %D1 and %F# show others).
"""

import json
import os
import sys

ANSI_TO_PC = {"black": 0, "red": 4, "green": 2, "brown": 6, "blue": 1,
              "magenta": 5, "cyan": 3, "white": 7}
CTRL_A_FOREGROUND = {"K": 0, "R": 4, "G": 2, "Y": 6, "B": 1, "M": 5, "C": 3, "W": 7}
CTRL_A_BACKGROUND = [0, 4, 2, 6, 1, 5, 3, 7]  # digits 0 to 7


def glyph_bytes():
    """Unicode character to CP437 byte, from the tests' own glyph table; a
    blank is the space (32), never the NUL the table also shows as one."""
    table = {}
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "report",
                        "cp437_glyphs.txt")
    with open(path, encoding="ascii") as lines:
        for line in lines:
            if line.strip() and not line.startswith("#") and not line.startswith("00 "):
                fields = line.split()
                for point in fields[1:]:
                    table.setdefault(chr(int(point, 16)), int(fields[0], 16))
    return table


class Grid:
    def __init__(self):
        self.rows = [[]]
        self.column = 0
        self.foreground, self.background, self.blink = 7, 0, False

    def put(self, byte):
        if byte == 0x0D:
            self.column = 0
        elif byte == 0x0A:
            self.rows.append([])
        else:
            row = self.rows[-1]
            while len(row) <= self.column:
                row.append([0x20, 7, 0, False])
            row[self.column] = [byte, self.foreground, self.background, self.blink]
            self.column += 1


def ctrl_a(data):
    grid = Grid()
    at = 0
    while at < len(data):
        byte = data[at]
        if byte != 0x01:
            grid.put(byte)
            at += 1
            continue
        code = chr(data[at + 1]).upper()
        at += 2
        if code in CTRL_A_FOREGROUND:
            grid.foreground = (grid.foreground & 8) | CTRL_A_FOREGROUND[code]
        elif "0" <= code <= "7":
            grid.background = CTRL_A_BACKGROUND[int(code)]
        elif code == "H":
            grid.foreground |= 8
        elif code == "I":
            grid.blink = True
        elif code == "N":
            grid.foreground, grid.background, grid.blink = 7, 0, False
        elif code == "A":
            grid.put(0x01)
        else:
            raise ValueError("Ctrl-A %r is no code of the table" % code)
    return grid.rows


def refuse_foreign(byte, foreign):
    """A byte that starts another package's code, which the file must not hold."""
    if byte in foreign:
        raise ValueError("byte %d would start another package's code" % byte)


def refuse_mci(data, at):
    """A % that starts an MCI code of Renegade or ENiGMA½."""
    following = data[at + 1:at + 2].decode("latin-1")
    if data[at] == ord("%") and following and (following.isascii() and following.isalnum()
                                               or following == "#"):
        raise ValueError("%%%s would start an MCI code" % following)


def pipe(data):
    grid = Grid()
    at = 0
    while at < len(data):
        byte = data[at]
        refuse_foreign(byte, (0x01, 0x03))
        refuse_mci(data, at)
        if byte != ord("|"):
            grid.put(byte)
            at += 1
            continue
        digits = data[at + 1:at + 3].decode("ascii")
        at += 3
        if not digits.isdigit() or int(digits) > 31:
            raise ValueError("|%s is no colour code" % digits)
        number = int(digits)
        if number < 16:
            grid.foreground = number
        else:
            grid.background, grid.blink = (number - 16) % 8, number >= 24
    return grid.rows


def pcboard(data):
    grid = Grid()
    at = 0
    while at < len(data):
        byte = data[at]
        refuse_foreign(byte, (0x01, 0x03))
        if byte != ord("@"):
            grid.put(byte)
            at += 1
            continue
        if data[at + 1:at + 2] != b"X":
            raise ValueError("an @ that starts no @X code")
        background, foreground = int(chr(data[at + 2]), 16), int(chr(data[at + 3]), 16)
        at += 4
        grid.background, grid.blink, grid.foreground = background & 7, background >= 8, foreground
    return grid.rows


def emulated(text):
    import pyte
    import pyte.graphics

    # pyte 0.8 keeps no blink: it is kept here in the strikethrough flag,
    # which no bulletin sets.
    pyte.graphics.TEXT[5], pyte.graphics.TEXT[25] = "+strikethrough", "-strikethrough"
    lines = text.count("\n") + 2
    screen = pyte.Screen(240, lines)
    pyte.Stream(screen).feed(text)
    table = glyph_bytes()
    rows = []
    for y in range(lines):
        row = []
        for x in range(screen.columns):
            cell = screen.buffer[y][x]
            foreground = 7 if cell.fg == "default" else ANSI_TO_PC[cell.fg]
            background = 0 if cell.bg == "default" else ANSI_TO_PC[cell.bg]
            row.append([table[cell.data], foreground | (8 if cell.bold else 0), background,
                        bool(cell.strikethrough)])
        rows.append(row)
    return rows


def trimmed(rows):
    blank = [0x20, 7, 0, False]
    rows = [list(row) for row in rows]
    for row in rows:
        while row and row[-1] == blank:
            row.pop()
    while rows and not rows[-1]:
        rows.pop()
    return rows


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as file:
        data = file.read()
    if kind == "ansi":
        rows = emulated(data.decode("cp437"))
    elif kind == "utf8-ansi":
        rows = emulated(data.decode("utf-8"))
    else:
        rows = {"ctrl-a": ctrl_a, "pipe": pipe, "pcboard": pcboard}[kind](data)
    json.dump(trimmed(rows), sys.stdout)


if __name__ == "__main__":
    main()
