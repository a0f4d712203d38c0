"""Writes the seed corpus of fuzz_component_frame from the method table (the Python client's
velmora_methods.py, written at build time): one valid request body for each distinct list of
parameter kinds, plus AddRef, Release and a hello.

usage: make_component_frame_corpus.py CLIENT_DIR CORPUS_DIR"""
import os
import struct
import sys

sys.path.insert(0, sys.argv[1])
from velmora_methods import METHODS  # noqa: E402

out = sys.argv[2]
os.makedirs(out, exist_ok=True)
seen = {}
for name, (slot, params) in sorted(METHODS.items(), key=lambda m: m[1][0]):
    kinds = tuple(kind for kind, _ in params)
    if slot < 1 or kinds in seen:
        continue
    seen[kinds] = name
    body = struct.pack("<BhhhH", 1, 0, slot + 2, 0, len(params))
    for kind, pname in params:
        if kind == "int32":
            body += struct.pack("<Bi", 2, -1)
        else:
            body += struct.pack("<BI", 1, len(pname)) + pname.encode()
    with open(os.path.join(out, name.lower()), "wb") as f:
        f.write(body)
for number, name in ((0, "addref"), (1, "release")):
    with open(os.path.join(out, name), "wb") as f:
        f.write(struct.pack("<BhhhH", 1, 0, number, 0, 0))
with open(os.path.join(out, "hello"), "wb") as f:
    f.write(struct.pack("<BhhhH", 1, 0, -2, 0, 1) + struct.pack("<BI", 1, 64) + b"0123456789abcdef" * 4)
