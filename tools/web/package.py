#!/usr/bin/env python3
"""Finishes the page in DIR for serving: the service worker with the build's name and the SHA-256 of each file it
keeps (from tools/web/sw.js), then a gzip and a brotli copy beside every file that compresses (the config server
sends the smallest one the browser takes). Run again after a file in DIR changed.

    tools/web/package.py DIR
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys

# What the game needs to start, offline too. The service worker itself is not among them: the browser keeps it.
KEPT = ["index.html", "haymaw.js", "haymaw.wasm", "haymaw.data", "manifest.webmanifest",
        "icon-192.png", "icon-512.png", "icon-maskable-512.png", "apple-touch-icon.png"]
PACKED = (".html", ".js", ".wasm", ".data", ".webmanifest", ".svg", ".json")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    for tool in ("gzip", "brotli"):
        if not shutil.which(tool):
            sys.exit("package: %s is missing (tools/setup.sh --web installs it)" % tool)

    digests = {}
    for name in KEPT:
        with open(os.path.join(out, name), "rb") as f:
            digests[name] = hashlib.sha256(f.read()).hexdigest()
    build = hashlib.sha256(json.dumps(digests, sort_keys=True).encode()).hexdigest()[:16]
    with open(os.path.join(here, "sw.js"), encoding="utf-8") as f:
        worker = f.read()
    if "'@BUILD@'" not in worker or "'@FILES@'" not in worker:
        sys.exit("package: tools/web/sw.js has no marks for the build")
    worker = worker.replace("'@BUILD@'", json.dumps(build)).replace("'@FILES@'", json.dumps(json.dumps(digests)))
    with open(os.path.join(out, "sw.js"), "w", encoding="utf-8") as f:
        f.write(worker)

    names = sorted(os.listdir(out))
    for name in names:
        if name.endswith((".gz", ".br")):
            os.remove(os.path.join(out, name))
    for name in names:
        path = os.path.join(out, name)
        if name.endswith(PACKED):
            subprocess.run(["gzip", "-9", "-n", "-k", "-f", path], check=True)
            subprocess.run(["brotli", "-q", "11", "-k", "-f", "-o", path + ".br", path], check=True)
    print(build)


if __name__ == "__main__":
    main()
