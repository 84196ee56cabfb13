#!/usr/bin/env python3
"""Writes a generated release into a folder with its flat version map (version_map.txt).

  make_release.py <mixed|big|small> <folder>

mixed: 2 files of 200 MiB, 20 of 20 MiB, 400 of 256 KiB, 1,000 of 4 KiB (947,814,400 bytes)
big:   one file of 1 GiB
small: 20,000 files of 8 KiB
Contents are pseudo-random, so nothing compresses; files sit in nested folders.
"""
import hashlib
import json
import os
import random
import sys

SHAPES = {
    "mixed": [(2, 200 << 20), (20, 20 << 20), (400, 256 << 10), (1000, 4 << 10)],
    "big": [(1, 1 << 30)],
    "small": [(20000, 8 << 10)],
}


def main():
    kind, folder = sys.argv[1], sys.argv[2]
    rng = random.Random(kind)
    block = rng.randbytes(1 << 20)
    entries = {"version": {"md5": "1_0_0"}}
    number = 0
    for count, size in SHAPES[kind]:
        for _ in range(count):
            key = "Data/part_%02d/group_%03d/file_%06d.bin" % (number % 7, number // 100, number)
            path = os.path.join(folder, key)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            digest = hashlib.md5()
            with open(path, "wb") as out:
                left, salt = size, number.to_bytes(8, "little")
                while left > 0:
                    piece = (salt + block)[: min(left, len(block))]
                    out.write(piece)
                    digest.update(piece)
                    left -= len(piece)
            entries[key] = {"md5": digest.hexdigest(), "size": size}
            number += 1
    with open(os.path.join(folder, "version_map.txt"), "w") as out:
        json.dump(entries, out, indent="\t")


if __name__ == "__main__":
    main()
