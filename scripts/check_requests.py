#!/usr/bin/env python3
"""Fails when a request path of the service API is written outside sdk/, or
a realtime event type outside realtime/.

Every endpoint is declared once in sdk/ (sdk/endpoint_table.h, and the request
builders of sdk/endpoints.cpp); code elsewhere names the endpoint instead of
writing its path. A string literal whose text begins with "/" and the first
segment of a declared path ("/profiles/...", "/summary") is such a path.
The areas of cmake/layers.txt are checked; tests, benchmarks and the local
service (tools/), which answers the paths, are not.
Every realtime event type is declared once in realtime/event_types.h; a
string literal that is exactly one of them ("hangout.state") is refused in
the same areas and in the local service, which sends them.
Usage: scripts/check_requests.py [root]
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layers import read_layers, run_check  # noqa: E402

# The routes as sdk/ declares them: "GET /profiles/{id}" in the endpoint
# table, detail::make("GET", "/blocks") in the builders.
ROUTE = re.compile(r'"(?:GET|POST|PUT|PATCH|DELETE) (/[^"\s]*)"|make\("(?:GET|POST|PUT|PATCH|DELETE)", "(/[^"]*)"\)')
# String and character literals and comments, so that a path in a comment is
# not taken for one in code, and a quote inside a character literal ends nothing.
TOKEN = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*|/\*.*?\*/', re.S)
SKIPPED = {"sdk", "tools"}
# The event types as realtime/event_types.h declares them.
EVENT = re.compile(r'inline constexpr std::string_view \w+ = "([^"]+)";')
EVENT_TYPES = os.path.join("realtime", "event_types.h")
SOURCE = (".h", ".hpp", ".cpp", ".cc", ".c")


def first_segment(path):
    return path.lstrip("/").split("/", 1)[0].split("?", 1)[0]


def declared_segments(root):
    segments = set()
    for folder, _, files in os.walk(os.path.join(root, "sdk")):
        for name in files:
            if not name.endswith(SOURCE):
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                for match in ROUTE.finditer(f.read()):
                    segment = first_segment(match.group(1) or match.group(2))
                    if segment and not segment.startswith("{"):
                        segments.add(segment)
    return segments


def declared_events(root):
    try:
        with open(os.path.join(root, EVENT_TYPES), encoding="utf-8") as f:
            return set(EVENT.findall(f.read()))
    except FileNotFoundError:
        return set()


def violations(root):
    segments = declared_segments(root)
    if not segments:
        return ["sdk/: no endpoint declarations found (scripts/check_requests.py reads their routes)"]
    events = declared_events(root)
    if not events:
        return [f"{EVENT_TYPES}: no event types found (scripts/check_requests.py reads them)"]
    found = []
    for area in (area for layer in read_layers(root) for area in layer):
        if area == "realtime" or not os.path.isdir(os.path.join(root, area)):
            continue
        paths_checked = area not in SKIPPED
        for folder, dirs, files in os.walk(os.path.join(root, area)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for token in TOKEN.finditer(text):
                    literal = token.group(0)
                    if not literal.startswith('"'):
                        continue
                    line = text.count("\n", 0, token.start()) + 1
                    if literal[1:-1] in events:
                        found.append(f"{rel}:{line}: event type {literal} written outside realtime/ ({EVENT_TYPES})")
                    elif paths_checked and literal.startswith('"/') and first_segment(literal[1:-1]) in segments:
                        found.append(f"{rel}:{line}: request path {literal} written outside sdk/ (name its endpoint)")
    return found


def main():
    return run_check(violations,
                     "check_requests: {} request path(s) outside sdk/ or event type(s) outside realtime/")


if __name__ == "__main__":
    sys.exit(main())
