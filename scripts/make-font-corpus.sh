#!/usr/bin/env bash
# Makes the seed corpus of the font target: tiny TrueType fonts of the face
# "Fuzz Face" (three glyphs: the missing glyph, "A" and "あ"), written table by
# table: one with every table, one fixed-pitch and bold, one without an OS/2
# table (its cell then comes from the horizontal header); and damaged faces
# the fuzzer found: one whose glyph box is far larger than the cache cell,
# one whose glyph reaches far past its em, one whose cell is a small part of
# its em.
# Usage: scripts/make-font-corpus.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus/font
rm -rf "$out"
mkdir -p "$out"
python3 - "$out" <<'PY'
import struct, sys

def glyph(points):
    # One closed contour of on-curve points, coordinates as 16-bit deltas.
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    data = struct.pack(">hhhhh", 1, min(xs), min(ys), max(xs), max(ys))
    data += struct.pack(">HH", len(points) - 1, 0) + bytes([1] * len(points))
    x = y = 0
    for px, _ in points:
        data += struct.pack(">h", px - x); x = px
    for _, py in points:
        data += struct.pack(">h", py - y); y = py
    return data + b"\0" * (len(data) % 2)

def name_table(names):
    records = b""
    strings = b""
    for name_id, text in names:
        encoded = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(encoded), len(strings))
        strings += encoded
    return struct.pack(">HHH", 0, len(names), 6 + len(records)) + records + strings

def cmap_table():
    segments = [(0x41, 1), (0x3042, 2), (0xFFFF, 0)]
    count = len(segments)
    ends = b"".join(struct.pack(">H", code) for code, _ in segments)
    starts = ends
    deltas = b"".join(struct.pack(">h", ((g - code) + 0x8000) % 0x10000 - 0x8000 if code != 0xFFFF else 1)
                      for code, g in segments)
    offsets = b"\0\0" * count
    body = struct.pack(">HHHH", count * 2, 4, 1, count * 2 - 4) + ends + b"\0\0" + starts + deltas + offsets
    sub = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub

def font(fixed, bold, os2):
    glyphs = [glyph([(50, 0), (50, 700), (450, 700), (450, 0)]),
              glyph([(0, 0), (250, 700), (500, 0), (250, 200)]),
              glyph([(100, -150), (500, 800), (900, -150), (500, 300)])]
    advances = [500, 500, 500] if fixed else [500, 550, 1000]
    loca = [0]
    for g in glyphs:
        loca.append(loca[-1] + len(g))
    tables = {
        b"head": struct.pack(">IIIIHHQQhhhhHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 0x000B, 1000, 0, 0,
                             0, -150, 900, 800, 1 if bold else 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">IhhhHhhhhhhhhhhhH", 0x10000, 850, -200, 90, max(advances), 0, 0, 900, 1, 0, 0,
                             0, 0, 0, 0, 0, len(glyphs)),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x10000, len(glyphs), 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0),
        b"hmtx": b"".join(struct.pack(">Hh", a, 0) for a in advances),
        b"loca": b"".join(struct.pack(">H", o // 2) for o in loca),
        b"glyf": b"".join(glyphs),
        b"cmap": cmap_table(),
        b"name": name_table([(1, "Fuzz Face"), (2, "Regular"), (4, "Fuzz Face"), (6, "FuzzFace")]),
        b"post": struct.pack(">IIhhIIIII", 0x30000, 0, -100, 50, 1 if fixed else 0, 0, 0, 0, 0),
    }
    if os2:
        tables[b"OS/2"] = struct.pack(">HhHHHhhhhhhhhhhh10sIIII4sHHHhhhHHIIhhHHH",
                                      4, 520, 700 if bold else 400, 5, 0, 650, 700, 0, 140, 650, 700, 0, 480,
                                      50, 250, 0, b"\0" * 10, 1, 0, 0, 0, b"FUZZ", 0x40, 0x41, 0x3042,
                                      800, -200, 90, 900, 200, 0x20001, 0, 500, 700, 0, 0x20, 1)
    tags = sorted(tables)
    count = len(tags)
    power = 1
    while power * 2 <= count:
        power *= 2
    header = struct.pack(">IHHHH", 0x10000, count, power * 16, power.bit_length() - 1, count * 16 - power * 16)
    offset = len(header) + 16 * count
    directory = b""
    body = b""
    for tag in tags:
        data = tables[tag]
        padded = data + b"\0" * (-len(data) % 4)
        checksum = sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF
        directory += struct.pack(">4sIII", tag, checksum, offset + len(body), len(data))
        body += padded
    return header + directory + body

out = sys.argv[1]
for name, fixed, bold, os2 in [("face.ttf", False, False, True), ("mono-bold.ttf", True, True, True),
                               ("no-os2.ttf", False, False, False)]:
    with open(out + "/" + name, "wb") as f:
        f.write(font(fixed, bold, os2))

# A face the fuzzer damaged: its glyph box is far larger than the cache cell.
import base64
with open(out + "/damaged-box.ttf", "wb") as f:
    f.write(base64.b64decode(
        "AAEAAAAKAIAAAwAgT1MvMmwugt0AAACsAAAAYGNtYXBgdHQtZ2x5ZgAAADRnbHlmDfsOkAAAAUAAAABmaGVhZGKjQ28AAAGo"
        "AAAANmhoZWEHMgMkAAAB4AAAACRobXR4CAIAAAAAAgQAAAAMbG9jYQAiAEQAAAIQAAAACG1heHAABQAGAAACGAAAACBuYW1l"
        "BtsWsgAAAjgAAAB4cG9zdP+fADIAAAKwAAAAIAAEAggBkAAFAAACigK8AAAAjAKKArwAAAHgADIA+gAAAAAAAAAAAAAAAAAA"
        "AAEAAAAAAAAAAAAAAABGVQAAAAMAAQQJAAIADgASAAMAAQQJAAQAEgAgAAMAAQQJAAYAEAAyAEYAdQB6AHoAIABGAGEAYwBl"
        "AFIAZQACAEEwQv//AAAAQTBC////wM/AAAEAAAAAAAAAAQAyAAABwgK8AAMAAAEBAQEAMgAAAZAAAAAAArwAAP1EAAEAAAAA"
        "AfQCvAADAAABAQEBAAAA+gD6/wYAAAK8/UQAyAABAGT/agOEAyAAAwAAAQEBAQBkAZABkP5w/2oDtvxKAcIAAAABAAAAAQAA"
        "AAAAAF8PPPUACwPoAAAAAAAAAAAAAAAAAAAAAEAA/2oDhAMgAAAACAACAAAAAAAAAAEAAANS/zgAWgPoAAAAAAOEAAEAAAAA"
        "AAAAAAAAAAAAAAADAfQAAAImAAAD6AAAAAAAEQAiADMAAQAAAAMABAABAAAAAAACAAAAAAAAAAAAAAAAAAAAAAAAAAQANgAD"
        "AAEECQABABIAAAADAAEECQACAA4AEgADAAEECQAEABIAIAADAAEECQAGABAAMgBGAHUAegB6ACAARgBhAGMAZQBSAGUAZwB1"
        "AGwAYQByAEYAdQB6AHoAIABGAGEAYwBlAAAgAAQCCAGQAAUAAAKKArwDAAAAAAAA/5wAMgAAAAAAAAAAAAAAAAAAAAAAAAAA"))
# Faces the fuzzer damaged: one whose glyph's points reach far past its em
# (its header box still sound), one whose glyphs reach far past a cell it
# claims to be a small part of its em. Each cost seconds an input.
for name, data in [("reaching-glyph.ttf", (
        "AAEAAAAJAIAAAwAQY21hcGBU0H0AAACcAAAANGdseWYN+w6QAAAA0AAAAGZoZWFkYqNDbwAAATgAAAA2aGhlYQcyAyQAAAFw"
        "AAAAJGhtdHgIAgAAAAABlAAAAAxsb2NhACIARAAAAaAAAAAIbWF4cAAFAAYAAAGoAAAAIG5hbWUG2xayAAAByAAAAHhwb3N0"
        "/58AMgAAAkAAAAAgAAAAAQADAAEAAAAMAAQAKAAAAAYABAABAAIAQTBC//8AAABBMEL////Az8AAAQAAAAAAAAABADIAAAHC"
        "ArwAAwAAAQEBAQAyTWluZyhmb3IgSVNPMTA2NDYpAAAB9AK8AAMAAAEBAQEAAAD6APr/BgAAArz9RADIAAEAZP9qA4QDIAAD"
        "AAABAQEBAGQBkAGQ/nD/agO2/EoBwgAAAAEAAAABAAAAAAAAXw889QALA+gAAAAAAAAAAAAAAAAAAAAAAAD/agOEAyAAAAAI"
        "AAIAAAAAAAAAAQAAA1L/OABaA+gAAAAAA4QAAQAAAAAAAAAAAAAAAAAAAAMB9AAAAiYAAAPoAAAAAAARACIAMwABAAAAAwAE"
        "AAEAAAAAAAIAAAAAAAAAAAAAAAAAAAAAAAAABAA2AAMAAQQJAAEAEgAAAAMAAQQJAAIADgASAAMAAQQJAAQAEgAgAAMAAQQJ"
        "AAYAEAAyAEYAdQB6AHoAIABGAGEAYwBlAFIAZQBnAHUAbABhAHIARgB1AHoAegAgAEYAYQBjAGUARgB1AHoAegBGAGEAYwBl"
        "AAMAAAAAAAD/nAAyAAAAAAAAAAAAAAAAAAAAAAAAAAA=")), ("small-cell.ttf", (
        "AAEAAAAJAIAAAwAQY21hcGBU0H0AAACcAAAANGdseWYN+w6QAAAA0AAAAGZoZWFkYqNDbwAAATgAAAA2aGhlYQcyAyQAAAFw"
        "AAAAJGhtdHgIAgAAAAABlAAAAAxsb2NhACIARAAAAaAAAAAIbWF4cAAFAAYAAAGoAAAAIG5hbWUG2xayAAAByAAAAHhwb3N0"
        "/58AMgAAAkAAAAAgAAAAAQADAAEAAAAMAAQAKAAAAAYABAABAAIAQTBC//8AAABBMEL////Az8AAAQAAAAAAAAABADMAAAHC"
        "ArwAAwAAAQEBAQAyAAABkAAAAAACvAAA/UQAAQAAAAAB9AK8AAECAAEBAQEAAAD6APr/BgAAArz9RADIAAEAZP9qA4QDIAAD"
        "AAABAQEBAGQBkAGQ/nD/agO2/EoBwgAAAAEAAAABAAAAAAAAXw889QALA+gAAAAAAAAAAAAAAAAAAAAAAAD/agOEAyAAAAAI"
        "AAIAAAAAAAAAAQADAAkAAAAAAAAAAAAAA4QAAQAAAAAAAAAAAAAAAAAAAAMB9AAAAiYAAAPoAAAAAAARACIAMwABAAAAAwAE"
        "AAEAAAAAAAIAAAAAAAAAAAAAAAAAAAAAAAAABAA2AAMAAQQJAAEAEgAAAAMAAQQJAHoAIABGAGEAAQQJAAQAEgAgAAMAAQQJ"
        "AAYAEAAyAEYAdQB6AHoAIABGAGEAYwBlAFIAZQBnAHUAbABhAHIARgB1AHoAegAgAEYAYQBjAGUARgB1AHoAegBGAGEAYwBl"
        "AAMAAAAAAAD/nAAyAAAAAAAAAAAAAAAAAAAAAAgAAAA="))]:
    with open(out + "/" + name, "wb") as f:
        f.write(base64.b64decode(data))
PY
