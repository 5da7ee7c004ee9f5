#!/usr/bin/env python3
"""Checks that every system library the programs link has a section in the
notices file: each binary's own libraries (those not installed by a Debian
package) are followed, and every library they or the binary need directly
must come from a Debian source package the notices file names, or from the C
and C++ runtime.
Usage: linked_notices_check.py NOTICES_FILE BINARY...
"""
import os
import re
import functools
import subprocess
import sys

# The C and C++ runtime: part of the system, not of this build's libraries.
RUNTIME = {"glibc", "gcc-12"}


def needed(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def resolved(path):
    # soname -> path, as the loader finds them for this binary.
    out = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        m = re.match(r"\s*(\S+) => (\S+)", line)
        if m and os.path.isabs(m.group(2)):
            found[m.group(1)] = m.group(2)
            continue
        m = re.match(r"\s*(/\S+) \(", line)  # the loader, named by its path
        if m:
            found[os.path.basename(m.group(1))] = m.group(1)
    return found


@functools.lru_cache(maxsize=None)
def package_of(path):
    if not os.path.realpath(path).startswith(("/usr/", "/lib")):
        return None  # one of this build's own libraries: no package holds it
    candidates = {path, os.path.realpath(path)}
    for p in list(candidates):
        if p.startswith("/usr/lib/"):
            candidates.add(p[len("/usr"):])
        elif p.startswith("/lib/"):
            candidates.add("/usr" + p)
    for p in candidates:
        r = subprocess.run(["dpkg", "-S", p], capture_output=True, text=True)
        if r.returncode == 0:
            return r.stdout.split(":", 1)[0].split(",")[0].strip()
    return None


@functools.lru_cache(maxsize=None)
def source_of(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${source:Package}", package], capture_output=True, text=True,
                         check=True).stdout
    return out.strip() or package


def main():
    notices, binaries = sys.argv[1], sys.argv[2:]
    with open(notices, encoding="utf-8") as f:
        sections = set(re.findall(r"^Debian source package (\S+), version ", f.read(), re.M))
    missing = {}
    for binary in binaries:
        where = resolved(binary)
        seen, todo = set(), [binary]
        while todo:
            current = todo.pop()
            if current in seen:
                continue
            seen.add(current)
            for soname in needed(current):
                path = where.get(soname)
                if path is None:
                    missing.setdefault(f"{soname} (not found)", set()).add(os.path.basename(binary))
                    continue
                package = package_of(path)
                if package is None:  # one of this build's own libraries
                    todo.append(path)
                    continue
                source = source_of(package)
                if source not in sections and source not in RUNTIME:
                    missing.setdefault(f"{soname} ({package}, source {source})", set()).add(os.path.basename(binary))
    for name, users in sorted(missing.items()):
        print(f"no notices section for {name}, linked by {', '.join(sorted(users))}")
    print(f"{len(sections)} sections; {len(missing)} libraries without one")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
