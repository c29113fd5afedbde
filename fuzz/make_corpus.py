#!/usr/bin/env python3
"""Builds the seed corpora of the fuzz targets.

usage: make_corpus.py ROOT OUT

OUT/scene_bytes gets every scene in ROOT/scenes and every scene text found
in the string literals of ROOT/tests/*.cpp (adjacent literals joined, the
usual escapes decoded), plus a few hand-written oddities. OUT/scene_grammar
gets random byte strings of several lengths from a fixed seed: the grammar
fuzzer reads its choices from them, so any bytes make a scene.
OUT/scan_ahead gets the scene texts of OUT/scene_bytes of at most 4 KiB,
each behind two bytes that choose the size of a piece and the number of
helpers.
"""

import hashlib
import os
import random
import re
import sys

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'", "a": "\a",
           "b": "\b", "f": "\f", "v": "\v", "?": "?"}

# A run of ordinary or raw string literals with only blanks, comments and
# line breaks between them: the compiler joins such a run into one string.
LITERAL = r'(?:R"(?P<delim>[^(\s]*)\((?P<raw>.*?)\)(?P=delim)"|"(?P<plain>(?:[^"\\\n]|\\.)*)")'
BETWEEN = r'(?:\s|//[^\n]*\n)*'

# Oddities worth starting from: line ends, NULs, Ctrl-Z, long lines, deep blocks.
EXTRA = [
    b"v{angle 60 resolution 4 4}\r\nf{1 0 0 .1 0 0 0 0 0 10}\rs{0 0 0 1}\r\n",
    b"viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 resolution 4 4 }\x00 sphere { 0 0 0 1 }",
    b"viewpoint { angle 60 resolution 4 4 }\x1a surface",
    b"# " + b"x" * 300 + b"\nviewpoint { resolution 4 4 }\n",
    b"viewpoint {" + b" angle 1" * 1021 + b" }\n",
    b"viewpoint { resolution 4 4 angle 1e309 }",
    b"v{from 0 0 0 at 0 0 0 resolution 4 4}",
    b"v{up 0 0 0 resolution 4 4}",
    b"v{aspect 0 resolution 4 4}",
    b"v{angle 180 resolution 4 4}",
    b"v{resolution 4 4} f{1 1 1 1 1 1 1 1 1 1e300} l{0 0 -1 1e300 1e300 1e300} s{0 0 0 1} s{0 0 0 1}",
    b"v{resolution 4 4} f{1 1 1 0 0 0 1 1 1 1} q{1 0 0 0 1 0 0 -1 0 0} p{0 0 0 1}",
]


def decode(body):
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c != "\\" or i + 1 >= len(body):
            out.append(c)
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            out.append(chr(int(m.group(0), 16) & 0xFF) if m else "x")
            i += 2 + (len(m.group(0)) if m else 0)
        elif e in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(chr(int(m.group(0), 8) & 0xFF))
            i += 1 + len(m.group(0))
        else:
            out.append(ESCAPES.get(e, e))
            i += 2
    return "".join(out)


def scene_texts(source):
    run = re.compile(LITERAL + "(?:" + BETWEEN + LITERAL.replace("delim", "delim2").replace("raw", "raw2")
                     .replace("plain", "plain2") + ")*", re.S)
    one = re.compile(LITERAL, re.S)
    for match in run.finditer(source):
        parts = []
        for piece in one.finditer(match.group(0)):
            parts.append(piece.group("raw") if piece.group("raw") is not None else decode(piece.group("plain")))
        text = "".join(parts)
        if re.search(r"\b(viewpoint|v)\s*\{", text):
            yield text.encode("latin-1", "replace")


def save(directory, data):
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def main():
    root, out = sys.argv[1], sys.argv[2]
    scenes = os.path.join(out, "scene_bytes")
    grammar = os.path.join(out, "scene_grammar")
    os.makedirs(scenes, exist_ok=True)
    ahead = os.path.join(out, "scan_ahead")
    os.makedirs(grammar, exist_ok=True)
    os.makedirs(ahead, exist_ok=True)
    count = 0
    pieces = random.Random(20261231)
    for directory, suffix in ((os.path.join(root, "scenes"), ".scn"), (os.path.join(root, "tests"), ".cpp")):
        if not os.path.isdir(directory):
            continue
        for name in sorted(os.listdir(directory)):
            if not name.endswith(suffix):
                continue
            with open(os.path.join(directory, name), "rb") as f:
                data = f.read()
            texts = [data] if suffix == ".scn" else scene_texts(data.decode("latin-1"))
            for text in texts:
                save(scenes, text)
                count += 1
    for text in EXTRA:
        save(scenes, text)
    for name in sorted(os.listdir(scenes)):
        with open(os.path.join(scenes, name), "rb") as f:
            text = f.read()
        if len(text) <= 4094:
            save(ahead, bytes([pieces.randrange(256), pieces.randrange(4)]) + text)
    rng = random.Random(20240621)
    for length in (16, 32, 64, 128, 256, 512, 1024, 2048, 4096):
        for _ in range(4):
            save(grammar, bytes(rng.randrange(256) for _ in range(length)))
    print(f"seed corpus: {count + len(EXTRA)} scene texts, 36 generator seeds in {out}")


if __name__ == "__main__":
    main()
