#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt: the notices of the libraries this build uses.

Reads the packages of the library sections of scripts/packages.txt (from the
"# Libraries" line on, the packages whose names start with "lib" or end with
"-dev"), and writes one section per Debian source package: its name (the
upstream name of its copyright file, else the source name), the licence of the
copyright file's "Files: *" paragraph (empty when unsaid), the header
"Debian source package <source>, version <version>", a line of 72 hyphens and
the copyright file. A listed package without a copyright file stops the build.

Usage: make_notices.py PACKAGES OUT
"""
import os
import subprocess
import sys

SECTION = "=" * 72
BODY = "-" * 72

INTRO = """Talvoro desktop: third-party notices

These are the libraries this build of Talvoro uses, as Debian 12 provides
them, each with its Debian copyright file. Every sound in sounds.pak (the
notification sounds, the hangout earcons and the game sounds) is the
project's own: the build makes them; no recorded or third-party sound is
used."""


def library_packages(path):
    packages, in_libraries = [], False
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if line.startswith("#"):
                if line.startswith("# Libraries"):
                    in_libraries = True
                continue
            if in_libraries and line and (line.startswith("lib") or line.endswith("-dev")):
                packages.append(line)
    return packages


def source_of(package):
    out = subprocess.run(["dpkg-query", "-W", "-f", "${source:Package}|${source:Version}", package],
                         capture_output=True, text=True)
    if out.returncode != 0 or "|" not in out.stdout:
        sys.exit(f"make_notices: {package} is not installed")
    name, version = out.stdout.strip().split("|", 1)
    return name, version


def copyright_fields(text):
    upstream, licence, in_all_files = "", "", False
    for line in text.splitlines():
        if line.startswith("Upstream-Name:") and not upstream:
            upstream = line.split(":", 1)[1].strip()
        elif line.startswith("Files:"):
            in_all_files = line.split(":", 1)[1].strip() == "*"
        elif in_all_files and line.startswith("License:") and not licence:
            licence = line.split(":", 1)[1].strip()
        elif not line.strip():
            in_all_files = False
    return upstream, licence


def main(packages_path, out_path, doc_root="/usr/share/doc"):
    sections = {}
    for package in library_packages(packages_path):
        copyright_path = os.path.join(doc_root, package, "copyright")
        if not os.path.isfile(copyright_path):
            sys.exit(f"make_notices: {package} has no copyright file ({copyright_path})")
        source, version = source_of(package)
        if source in sections:
            continue
        with open(copyright_path, encoding="utf-8", errors="replace") as f:
            text = f.read().strip()
        upstream, licence = copyright_fields(text)
        sections[source] = "\n".join([upstream or source, licence,
                                      f"Debian source package {source}, version {version}", BODY, text])
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(INTRO + "\n")
        for source in sorted(sections):
            f.write(SECTION + "\n" + sections[source] + "\n")


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    main(*sys.argv[1:])
