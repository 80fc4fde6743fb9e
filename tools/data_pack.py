#!/usr/bin/env python3
"""Writes the page's data pack: every file of a data folder in one JSON document, {"files": {PATH: TEXT, ...}}, which
the page fetches beside its WebAssembly (tapes_page.data) and writes into the module's file system before the game
reads it (src/app/data_pack.h reads it). A change of the data is then a new pack, never a new build of the module.

The files editors keep beside the ones they edit (a name that starts with "." or "#", or ends with "~") are left out.
Every other file must be UTF-8 text: the data folder holds scene, template, asset, layout and story files. The pack
is written to a temporary file and renamed into place, so that a page never fetches half of one.

Usage: data_pack.py DATA_DIR OUT_FILE
"""
import json
import os
import sys
import tempfile


def editors_own(name):
    return not name or name[0] in ".#" or name.endswith("~")


def pack(data_dir):
    files = {}
    for folder, dirs, names in os.walk(data_dir):
        dirs[:] = sorted(d for d in dirs if not editors_own(d))
        for name in sorted(names):
            if editors_own(name):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, data_dir).replace(os.sep, "/")
            if os.path.islink(path) or not os.path.isfile(path):
                raise ValueError(f"{path}: not a regular file; a data file must be a regular file inside the data "
                                 "folder")
            with open(path, "rb") as f:
                raw = f.read()
            try:
                files[relative] = raw.decode("utf-8")
            except UnicodeDecodeError as e:
                raise ValueError(f"{path}: byte {e.start} is not UTF-8; the data folder holds text files only")
    return {"files": files}


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    data_dir, out = argv
    try:
        document = pack(data_dir)
    except (OSError, ValueError) as e:
        print(f"data_pack: {e}", file=sys.stderr)
        return 1
    folder = os.path.dirname(os.path.abspath(out))
    fd, part = tempfile.mkstemp(dir=folder, prefix=".data-pack-")
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        json.dump(document, f, ensure_ascii=False, separators=(",", ":"))
    os.chmod(part, 0o644)
    os.replace(part, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
