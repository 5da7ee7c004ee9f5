#!/usr/bin/env python3
"""Writes one test case for every endpoint of sdk/endpoint_table.h.

Each row of the table becomes a call of the endpoint with a sample value for
each path value (text ids hold a space and a slash, which must stay inside
their segment; number ids are written in decimal) and a sample of its body,
beside the method and target it must give, worked out here from the route
and not by the code under test. A row added to the table is in the cases
the next time the tests build; a row this script cannot read stops the
build, so none is left out unseen.
Usage: endpoint_rows.py <endpoint_table.h> <ids.h> <output.h>
"""
import re
import sys
import urllib.parse

ROW = re.compile(
    r'inline constexpr Endpoint<\s*(?P<answer>[\w:]+)\s*,\s*"(?P<method>[A-Z]+) (?P<path>[^"]+)"'
    r'(?:\s*,\s*Path<(?P<kinds>[^>]*)>)?(?:\s*,\s*(?P<body>[\w:]+))?\s*>\s*(?P<name>\w+)\s*;'
)
DECLARATION = re.compile(r"inline constexpr Endpoint<")
NUMBER_ID = re.compile(r"using (\w+) = Id<struct \w+, std::int64_t>;")
PLACEHOLDER = re.compile(r"\{(\w+)\}")
NUMBER_SAMPLES = {"conversation_id": 42, "message_id": 7}


def rows(table):
    found = list(ROW.finditer(table))
    starts = {m.start() for m in found}
    unread = [m.start() for m in DECLARATION.finditer(table) if m.start() not in starts]
    if unread:
        lines = [table.count("\n", 0, at) + 1 for at in unread]
        raise SystemExit(f"endpoint_rows.py: endpoint row(s) not read, at line(s) {lines} of the table")
    return [m.groupdict() for m in found]


def sample(placeholder, kind, number_kinds):
    """The C++ value and the text it must take in the target."""
    if kind in number_kinds:
        value = NUMBER_SAMPLES.get(placeholder, 5)
        return f"{kind}{{{value}}}", str(value)
    text = f"{placeholder} 1/x"
    return f'{kind}{{"{text}"}}', urllib.parse.quote(text, safe="-._~")


def case(row, number_kinds):
    kinds = [k.strip() for k in (row["kinds"] or "").split(",") if k.strip()]
    placeholders = PLACEHOLDER.findall(row["path"])
    if len(kinds) != len(placeholders):
        raise SystemExit(f"endpoint_rows.py: {row['name']}: {len(placeholders)} placeholders, {len(kinds)} id kinds")
    arguments = []
    target = row["path"]
    for placeholder, kind in zip(placeholders, kinds):
        value, text = sample(placeholder, kind, number_kinds)
        arguments.append(value)
        target = target.replace("{" + placeholder + "}", text, 1)
    body = row["body"]
    expected = "std::nullopt"
    raw = "false"
    if body == "RawBody":
        arguments.append("rawSample()")
        raw = "true"
    elif body:
        arguments.append(f"bodySample<{body}>()")
        expected = f"nlohmann::json(bodySample<{body}>())"
    call = f"{row['name']}({', '.join(arguments)})"
    return f'    {{"{row["name"]}", {call}, "{row["method"]}", "{target}", {expected}, {raw}}},'


def main():
    table_path, ids_path, out_path = sys.argv[1:4]
    with open(table_path, encoding="utf-8") as f:
        table = f.read()
    with open(ids_path, encoding="utf-8") as f:
        number_kinds = set(NUMBER_ID.findall(f.read()))
    lines = [case(row, number_kinds) for row in rows(table)]
    text = "\n".join(
        [
            "// Written by tests/api/endpoint_rows.py from sdk/endpoint_table.h: one case",
            "// for every endpoint of the table.",
            "#pragma once",
            "",
            "#include <vector>",
            "",
            '#include "tests/api/endpoint_samples.h"',
            "",
            "namespace talvoro::sdk::endpoints::samples {",
            "",
            "inline std::vector<EndpointCase> everyRow() {",
            "  return {",
            *lines,
            "  };",
            "}",
            "",
            "}  // namespace talvoro::sdk::endpoints::samples",
            "",
        ]
    )
    try:
        with open(out_path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
