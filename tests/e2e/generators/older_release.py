#!/usr/bin/env python3
"""Turns environments written by the current release into the older release's forms for the
CONVERT fixture (see older_release.sh). The argument is the directory holding them.

- Every portfolio file (*.qor7bput) gets its name forms as the older release's second library
  engine wrote them: length at +4 and capacity at +6 of each 40-byte (or 264-byte) form, the
  first four bytes zero. The layout is the one docs/formats.md gives: a 172-byte header with
  forms at 12, 92 and 132, then 428-byte records with forms at 16, 56 (identifier) and 320,
  each followed by its value block and quadratic or cash-flow block (instrument member) or, for
  a value-list record (type 3), its values (information member).
- desk gets a model `rates` (two entries; its residual data set older_release.qor wrote).
- `desk` is copied to `damaged` (catalog and output path) and the entry of its scenario `up` is
  overwritten with bytes that are no list, and the information member of its portfolio file is
  cut in the middle of a record. Backups of the saves are dropped.
"""
import os
import shutil
import sqlite3
import struct
import sys

HEADER, RECORD = 172, 428


def swap_form(buf, at):
    capacity, length = struct.unpack_from("<hh", buf, at)
    struct.pack_into("<hhhh", buf, at, 0, 0, length, capacity)


def older_forms(path, information):
    data = bytearray(open(path, "rb").read())
    for at in (12, 92, 132):
        swap_form(data, at)
    pos = HEADER
    while pos < len(data):
        kind, value_length = struct.unpack_from("<II", data, pos)
        quad, cash = struct.unpack_from("<II", data, pos + 368)
        for at in (16, 56, 320):
            swap_form(data, pos + at)
        pos += RECORD
        if information:
            pos += value_length if kind == 3 else 0
        else:
            pos += value_length + quad + cash
    assert pos == len(data), path
    open(path, "wb").write(bytes(data))


def add_model(root):
    """The entries MODEL and MODPARMS of a model `rates` in desk's catalog; CONVERT copies a
    model's entries as they are, whatever they hold."""
    db = sqlite3.connect(os.path.join(root, "desk.qor7bcat"))
    for kind in ("MODEL", "MODPARMS"):
        db.execute("INSERT INTO entries (name, type, description, created_us, modified_us, data) "
                   "VALUES ('RATES', ?, x'', 0, 0, ?)", (kind, b"rates " + kind.encode()))
    db.commit()
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()


def main(root):
    add_model(root)
    for directory, _, files in os.walk(root):
        for name in files:
            if name.endswith(".qor7bput"):
                path = os.path.join(directory, name)
                head = open(path, "rb").read(HEADER)
                if len(head) < HEADER or struct.unpack_from("<I", head, 0)[0] != 272629:
                    continue   # another utility file (an output's own)
                older_forms(path, head[52:53] == b"I")
    shutil.copyfile(os.path.join(root, "desk.qor7bcat"), os.path.join(root, "damaged.qor7bcat"))
    shutil.copytree(os.path.join(root, "desk"), os.path.join(root, "damaged"))
    # The copy's information member ends in the middle of a record.
    info = os.path.join(root, "damaged", "desk_book_file_thirty_chars_info.qor7bput")
    with open(info, "r+b") as f:
        f.truncate(HEADER + RECORD + 100)
    db = sqlite3.connect(os.path.join(root, "damaged.qor7bcat"))
    changed = db.execute("UPDATE entries SET data = ? WHERE name = 'UP' AND type = 'RISK4'",
                         (b"\xff" * 40,)).rowcount
    db.commit()
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()
    if changed != 1:
        sys.exit("the scenario entry of damaged was not found")
    for name in os.listdir(root):
        if name.endswith("._backupdir_"):
            shutil.rmtree(os.path.join(root, name))


if __name__ == "__main__":
    main(sys.argv[1])
