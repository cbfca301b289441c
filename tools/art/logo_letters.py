#!/usr/bin/env python3
"""Draws the game's name for the logo's signboard: Assets/Resources/Art/UI/logo_letters.svg.

The letters are our own: each is a few strokes on a grid (cap height 100, x-height 56, baseline at 100, a
descender to 132), drawn as round-ended paths in four passes: a soft shadow, a dark brown rim, the cream body
and a thin gloss. They hop a little (a tilt and a lift each) so that the name reads as hand-painted. The file
has the signboard's size (600 x 260), so that it lies over logo.svg exactly.

    tools/art/logo_letters.py            writes the file
    tools/art/logo_letters.py --check    fails when the file is not what this script draws
"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "Assets/Resources/Art/UI/logo_letters.svg"

X = 44  # top of the small letters


def arch(x0, x1):
    """An arch from the stem at x0 over to a leg at x1, as the tops of n, m and h."""
    return f"M{x0},{X + 22} C{x0},{X - 4} {x1},{X - 4} {x1},{X + 22} L{x1},100"


# Each letter: its advance width and its strokes (SVG path data in the letter's own grid).
LETTERS = {
    "H": (62, ["M0,0 L0,100", "M62,0 L62,100", "M0,50 L62,50"]),
    "a": (56, [f"M56,{X} L56,100", f"M56,72 C56,{X - 6} 0,{X - 6} 0,72 C0,106 56,106 56,72"]),
    "y": (56, [f"M0,{X} L28,98", f"M56,{X} L24,118 C20,130 10,134 0,130"]),
    "m": (84, [f"M0,{X} L0,100", arch(0, 42), arch(42, 84)]),
    "w": (80, [f"M0,{X} L18,100 L40,{X + 16} L62,100 L80,{X}"]),
}
WORD = "Haymaw"
GAP = 34
TILT = [-5, 3, -3, 4, -2, 5]  # degrees, letter by letter
LIFT = [0, 4, -2, 3, -3, 1]  # grid units

RIM, BODY, GLOSS = 42, 27, 6


def letters():
    """(x offset, tilt, lift, width, strokes) for each letter of the word, and the word's whole width."""
    placed, x = [], 0
    for i, ch in enumerate(WORD):
        width, strokes = LETTERS[ch]
        placed.append((x, TILT[i], LIFT[i], width, strokes))
        x += width + GAP
    return placed, x - GAP


def svg():
    placed, width = letters()
    # The sign's cream face is x 52..548, y 60..200: the word is centred on it, the descender allowed to hang.
    scale = min(430 / width, 112 / 132)
    left = 300 - width * scale / 2
    top = 62 + (132 - 124) * scale / 2

    def group(dx, dy, colour, stroke, extra=""):
        out = [f'  <g fill="none" stroke="{colour}" stroke-width="{stroke}" stroke-linecap="round" '
               f'stroke-linejoin="round"{extra}>']
        for x, tilt, lift, w, strokes in placed:
            cy = 50
            transform = f"translate({x + dx},{-lift + dy}) rotate({tilt} {w / 2} {cy})"
            out.append(f'    <g transform="{transform}">')
            out.extend(f'      <path d="{d}"/>' for d in strokes)
            out.append("    </g>")
        out.append("  </g>")
        return out

    lines = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="600" height="260" viewBox="0 0 600 260">',
        "  <!-- Drawn by tools/art/logo_letters.py: the game's name, lettered for the logo's signboard"
        " (logo.svg), which it overlays. -->",
        f'  <g transform="translate({left:.2f},{top:.2f}) scale({scale:.4f})">',
    ]
    body = []
    body += group(0, 8, "#2e3b12", RIM, ' opacity="0.28"')
    body += group(0, 0, "#4a2c17", RIM)
    body += group(0, 0, "#fff1c9", BODY)
    body += group(0, 2.5, "#e9b96a", BODY * 0.45, ' opacity="0.55"')
    body += group(-1.5, -4, "#ffffff", GLOSS, ' opacity="0.85"')
    lines += ["  " + line for line in body]
    lines += ["  </g>", "</svg>", ""]
    return "\n".join(lines)


def main():
    text = svg()
    if "--check" in sys.argv[1:]:
        if OUT.read_text() != text:
            sys.exit(f"{OUT} is not what {pathlib.Path(__file__).name} draws: run it again")
        return
    OUT.write_text(text)


if __name__ == "__main__":
    main()
