#!/usr/bin/env python3
"""Writes an installed game with a large version map and the next release of it.

  make_big_map.py <entries> <folder> [assets|flat]

<folder>/game/version_map.txt: release 1_0_0 with <entries> files in nested asset folders
(the files themselves are not written: the launcher reads only the map of an installed game);
<folder>/game/TALO.exe marks the game as installed.
<folder>/www/release/: release 1_0_1 with its map, which changes 20 files (written there, a
few KiB each) and drops every 997th file of release 1.
Both maps have the flat shape. "assets" (the default): nested asset paths like a game's, tab
indentation like the release tool's. "flat": seven-digit names in one folder and no white space,
the most files a map can list within the launcher's 64 MiB limit for a server's answer.
"""
import hashlib
import json
import os
import random
import sys

AREAS = [
    "TALO_Data/StreamingAssets/aa/StandaloneWindows64",
    "TALO_Data/StreamingAssets/audio/banks",
    "TALO_Data/Managed",
    "TALO_Data/Plugins/x86_64",
    "TALO_Data/StreamingAssets/video",
]
CHANGED = 20


def entries(count, shape):
    rng = random.Random(42)
    for i in range(count):
        salt = rng.getrandbits(32)
        if shape == "flat":
            size = 4096 + rng.randrange(5000)
            key = "%07d" % i
        else:
            size = 4096 + rng.randrange(50000000)
            key = "%s/group_%03d/bundle_%06d_%08x.bundle" % (AREAS[i % 5], i // 1000, i, salt)
        yield i, key, hashlib.md5(str(i * 2).encode()).hexdigest(), size


def write_map(path, version, items, shape):
    if shape == "flat":
        head, entry, tail = '{"version":{"md5":"%s"}', ',%s:{"md5":"%s","size":%d}', "}"
    else:
        head = '{\n\t"version" : \n\t{\n\t\t"md5" : "%s"\n\t}'
        entry = ',\n\t%s : \n\t{\n\t\t"md5" : "%s",\n\t\t"size" : %d\n\t}'
        tail = "\n}\n"
    with open(path, "w") as out:
        out.write(head % version)
        for key, md5, size in items:
            out.write(entry % (json.dumps(key), md5, size))
        out.write(tail)


def main():
    count, folder = int(sys.argv[1]), sys.argv[2]
    shape = sys.argv[3] if len(sys.argv) > 3 else "assets"
    game = os.path.join(folder, "game")
    release = os.path.join(folder, "www", "release")
    os.makedirs(game, exist_ok=True)
    os.makedirs(release, exist_ok=True)
    with open(os.path.join(game, "TALO.exe"), "wb") as out:
        out.write(b"stand-in\n")
    write_map(os.path.join(game, "version_map.txt"), "1_0_0",
              ((key, md5, size) for _, key, md5, size in entries(count, shape)), shape)
    step = max(1, count // CHANGED)
    changed = {}
    for i, key, _, _ in entries(count, shape):
        if i % step == 0 and len(changed) < CHANGED:
            body = (b"release 1_0_1 %d\n" % i) * 200
            path = os.path.join(release, key)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(body)
            changed[i] = (hashlib.md5(body).hexdigest(), len(body))

    def release_items():
        for i, key, md5, size in entries(count, shape):
            if i in changed:
                yield key, changed[i][0], changed[i][1]
            elif i % 997 != 1:
                yield key, md5, size

    write_map(os.path.join(release, "version_map.txt"), "1_0_1", release_items(), shape)


if __name__ == "__main__":
    main()
