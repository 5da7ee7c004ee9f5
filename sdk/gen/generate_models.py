#!/usr/bin/env python3
"""Writes the API record headers and sources from the schema files.

Usage:
  generate_models.py --out DIR [--catalog] SCHEMA...   write the files
  generate_models.py --list [--catalog] SCHEMA...      print the files it would write

The format of the schema files is described in sdk/schema/FORMAT.md. Files are
rewritten only when their content changes, so a change to one group of records
rebuilds only what depends on it.
"""

import argparse
import os
import re
import sys

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
    "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
    "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    # Names that would hide the namespaces the generated code uses.
    "std", "nlohmann",
}

IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
PLAIN_KINDS = {"string", "bool", "int", "double", "json"}


class SchemaError(Exception):
    pass


def valid_identifier(name):
    if not IDENT.match(name) or name in CPP_KEYWORDS:
        return False
    # Reserved for the implementation.
    if name.startswith("__") or re.match(r"^_[A-Z]", name) or "__" in name:
        return False
    return True


# ---------------------------------------------------------------- kinds

class Kind:
    """list<K>, map<K>, a plain kind or a record name."""

    def __init__(self, tag, inner=None, name=None):
        self.tag = tag      # "plain", "list", "map", "record"
        self.inner = inner  # Kind for list and map
        self.name = name    # plain kind word or record name

    def text(self):
        if self.tag in ("list", "map"):
            return "%s<%s>" % (self.tag, self.inner.text())
        return self.name

    def records(self):
        if self.tag == "record":
            return [self.name]
        if self.inner is not None:
            return self.inner.records()
        return []

    def cpp(self):
        if self.tag == "list":
            return "std::vector<%s>" % self.inner.cpp()
        if self.tag == "map":
            return "std::map<std::string, %s>" % self.inner.cpp()
        if self.tag == "record":
            return self.name
        return {
            "string": "std::string",
            "bool": "bool",
            "int": "std::int64_t",
            "double": "double",
            "json": "nlohmann::json",
        }[self.name]


def parse_kind(text, where):
    text = text.strip()
    m = re.match(r"^(list|map)<(.*)>$", text)
    if m:
        return Kind(m.group(1), inner=parse_kind(m.group(2), where))
    if text in PLAIN_KINDS:
        return Kind("plain", name=text)
    if valid_identifier(text) and text[0].isupper():
        return Kind("record", name=text)
    raise SchemaError("%s: unknown kind %r" % (where, text))


# ---------------------------------------------------------------- model

class Member:
    def __init__(self, key, kind, optional, cpp, where, bound=None):
        self.key = key
        self.kind = kind
        self.optional = optional
        self.cpp = cpp
        self.where = where
        self.bound = bound  # max=<N> of a list: at most N items are read

    def cpp_type(self):
        if self.bound is not None:
            return "sdk::BoundedList<%s, %d>" % (self.kind.inner.cpp(), self.bound)
        return self.kind.cpp()


class Record:
    def __init__(self, name, group, where, extends=None, forgiving=False):
        self.name = name
        self.group = group
        self.where = where
        self.extends = extends
        self.forgiving = forgiving  # read by the forgiving rules (a `forgiving` file)
        self.own = []          # members listed under the record itself
        self.members = None    # resolved: extended members first, then own


def parse_file(path, group, records, order):
    current = None
    forgiving = False
    seen_record = False
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            where = "%s:%d" % (path, number)
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            indented = line[0] in " \t"
            words = line.split()
            if not indented:
                current = None
                if words == ["forgiving"]:
                    if forgiving or seen_record:
                        raise SchemaError("%s: 'forgiving' comes once, before the first record" % where)
                    forgiving = True
                    continue
                seen_record = True
                if words[0] == "record":
                    if len(words) == 2:
                        extends = None
                    elif len(words) == 4 and words[2] == "extends":
                        extends = words[3]
                    else:
                        raise SchemaError("%s: expected 'record <Name> [extends <Other>]'" % where)
                    current = define(records, order, Record(words[1], group, where, extends, forgiving))
                elif words[0] == "envelope":
                    if len(words) != 3:
                        raise SchemaError("%s: expected 'envelope <Name> <DataType>[?]'" % where)
                    rec = define(records, order, Record(words[1], group, where, None, forgiving))
                    data = words[2]
                    optional = data.endswith("?")
                    data = data.rstrip("?")
                    rec.own.append(Member("data", parse_kind(data, where), optional, "data", where))
                    rec.own.append(Member("success", Kind("plain", name="bool"), False, "success",
                                          where))
                else:
                    raise SchemaError("%s: expected 'record', 'envelope' or 'forgiving'" % where)
                continue
            if current is None:
                raise SchemaError("%s: member outside a record" % where)
            if len(words) < 2 or len(words) > 4:
                raise SchemaError("%s: expected '<wire_key> <kind>[?] [max=<N>] [cpp=<name>]'" % where)
            key, kind_text = words[0], words[1]
            cpp = key
            bound = None
            for word in words[2:]:
                if word.startswith("cpp=") and cpp == key:
                    cpp = word[4:]
                elif word.startswith("max=") and bound is None:
                    if not re.match(r"^[1-9][0-9]{0,8}$", word[4:]):
                        raise SchemaError("%s: max= takes a whole number from 1" % where)
                    bound = int(word[4:])
                else:
                    raise SchemaError("%s: unexpected %r" % (where, word))
            optional = kind_text.endswith("?")
            kind = parse_kind(kind_text.rstrip("?"), where)
            if bound is not None:
                if kind.tag != "list":
                    raise SchemaError("%s: max= bounds a list" % where)
                if not forgiving:
                    raise SchemaError("%s: max= is for the lists of a forgiving file" % where)
            if kind.tag == "plain" and kind.name == "json" and optional:
                raise SchemaError("%s: a json member is always required (null is its empty state)"
                                  % where)
            if not valid_identifier(cpp):
                raise SchemaError("%s: %r is not a usable C++ member name; give cpp=<name>"
                                  % (where, cpp))
            if '"' in key or "\\" in key:
                raise SchemaError("%s: key %r holds a quote or backslash" % (where, key))
            current.own.append(Member(key, kind, optional, cpp, where, bound))


def define(records, order, rec):
    if not valid_identifier(rec.name) or not rec.name[0].isupper():
        raise SchemaError("%s: %r is not a usable record name" % (rec.where, rec.name))
    if rec.name in records:
        raise SchemaError("%s: record %s is already defined at %s"
                          % (rec.where, rec.name, records[rec.name].where))
    records[rec.name] = rec
    order.append(rec.name)
    return rec


def resolve(records):
    def members_of(rec, chain):
        if rec.members is not None:
            return rec.members
        if rec.name in chain:
            raise SchemaError("%s: 'extends' goes round in a circle: %s"
                              % (rec.where, " -> ".join(chain + [rec.name])))
        result = []
        if rec.extends is not None:
            if rec.extends not in records:
                raise SchemaError("%s: %s extends unknown record %s"
                                  % (rec.where, rec.name, rec.extends))
            result = list(members_of(records[rec.extends], chain + [rec.name]))
        result += rec.own
        rec.members = result
        return result

    for rec in records.values():
        members_of(rec, [])
    for rec in records.values():
        keys, names = {}, {}
        for m in rec.members:
            if m.key in keys:
                raise SchemaError("%s: key %r appears twice in %s (first at %s)"
                                  % (m.where, m.key, rec.name, keys[m.key].where))
            if m.cpp in names:
                raise SchemaError("%s: member name %r appears twice in %s"
                                  % (m.where, m.cpp, rec.name))
            if m.cpp == rec.name:
                raise SchemaError("%s: member %r has the record's own name" % (m.where, m.cpp))
            if m.bound is not None and not rec.forgiving:
                raise SchemaError("%s: %s is not forgiving and cannot hold the bounded list %r"
                                  % (rec.where, rec.name, m.key))
            keys[m.key] = m
            names[m.cpp] = m
            for ref in m.kind.records():
                if ref not in records:
                    raise SchemaError("%s: %s.%s refers to unknown record %s"
                                      % (m.where, rec.name, m.key, ref))


def dependencies(rec):
    deps = []
    for m in rec.members:
        for ref in m.kind.records():
            if ref not in deps:
                deps.append(ref)
    return deps


def definition_order(records, order):
    """Records that others hold come before them; a circle is an error."""
    done, visiting, result = set(), [], []

    def visit(name):
        if name in done:
            return
        if name in visiting:
            circle = visiting[visiting.index(name):] + [name]
            raise SchemaError("%s: records hold each other in a circle: %s"
                              % (records[name].where, " -> ".join(circle)))
        visiting.append(name)
        for dep in dependencies(records[name]):
            visit(dep)
        visiting.pop()
        done.add(name)
        result.append(name)

    for name in order:
        visit(name)
    return result


# ---------------------------------------------------------------- output

def header_text(rec, source):
    lines = [
        "// Generated from %s by sdk/gen/generate_models.py. Do not edit." % source,
        "#pragma once",
        "",
        "#include <cstdint>",
        "#include <map>",
        "#include <optional>",
        "#include <string>",
        "#include <vector>",
        "",
        "#include <nlohmann/json.hpp>",
    ]
    if any(m.bound is not None for m in rec.members):
        lines.append("")
        lines.append('#include "sdk/bounded_list.h"')
    deps = [d for d in dependencies(rec) if d != rec.name]
    if deps:
        lines.append("")
        lines += ['#include "sdk/models/%s.h"' % d for d in sorted(deps)]
    lines += ["", "namespace talvoro::sdk::models {", "", "struct %s {" % rec.name]
    for m in rec.members:
        cpp = m.cpp_type()
        if m.optional:
            cpp = "std::optional<%s>" % cpp
        lines.append("  %s %s{};" % (cpp, m.cpp))
    if rec.members:
        lines.append("")
    lines += [
        "  bool operator==(const %s&) const = default;" % rec.name,
        "};",
        "",
        "void from_json(const nlohmann::json& j, %s& r);" % rec.name,
        "void to_json(nlohmann::json& j, const %s& r);" % rec.name,
        "",
        "}  // namespace talvoro::sdk::models",
        "",
    ]
    return "\n".join(lines)


def source_text(group, names, records, source):
    lines = [
        "// Generated from %s by sdk/gen/generate_models.py. Do not edit." % source,
        '#include "sdk/json_rules.h"',
        "",
    ]
    lines += ['#include "sdk/models/%s.h"' % n for n in sorted(names)]
    lines += ["", "namespace talvoro::sdk::models {"]
    for name in names:
        rec = records[name]
        unused = "" if rec.members else "[[maybe_unused]] "
        lines += [
            "",
            "void from_json(%sconst nlohmann::json& j, %s%s& r) {" % (unused, unused, name),
        ]
        reader = "readForgiving" if rec.forgiving else "read"
        lines += ['  detail::%s(j, "%s", r.%s);' % (reader, m.key, m.cpp) for m in rec.members]
        lines += [
            "}",
            "",
            "void to_json(nlohmann::json& j, %sconst %s& r) {" % (unused, name),
            "  j = nlohmann::json::object();",
        ]
        lines += ['  detail::write(j, "%s", r.%s);' % (m.key, m.cpp) for m in rec.members]
        lines.append("}")
    lines += ["", "}  // namespace talvoro::sdk::models", ""]
    return "\n".join(lines)


def umbrella_text(names):
    lines = [
        "// Generated by sdk/gen/generate_models.py. Do not edit.",
        "// Every API record of talvoro::sdk::models.",
        "#pragma once",
        "",
    ]
    lines += ['#include "sdk/models/%s.h"' % n for n in sorted(names)]
    lines.append("")
    return "\n".join(lines)


def catalog_group_text(group, names, records, source):
    """One group's part of the list of every record, for the tests that walk them all."""
    lines = [
        "// Generated from %s by sdk/gen/generate_models.py. Do not edit." % source,
        '#include "sdk/record_catalog.h"',
        "",
    ]
    lines += ['#include "sdk/models/%s.h"' % n for n in sorted(names)]
    lines += [
        "",
        "namespace talvoro::sdk::catalog {",
        "",
        "void addGroup_%s(std::vector<RecordInfo>& all) {" % group,
    ]
    for name in names:
        rec = records[name]
        members = ", ".join(
            '{"%s", "%s", %s}' % (m.key, m.kind.text(), "true" if m.optional else "false")
            for m in rec.members)
        forgiving = ", true" if rec.forgiving else ""
        lines.append('  all.push_back(makeRecord<models::%s>("%s", "%s", {%s}%s));'
                     % (name, name, group, members, forgiving))
    lines += ["}", "", "}  // namespace talvoro::sdk::catalog", ""]
    return "\n".join(lines)


def catalog_text(groups):
    lines = [
        "// Generated by sdk/gen/generate_models.py. Do not edit.",
        '#include "sdk/record_catalog.h"',
        "",
        "#include <algorithm>",
        "",
        "namespace talvoro::sdk::catalog {",
        "",
    ]
    lines += ["void addGroup_%s(std::vector<RecordInfo>& all);" % g for g in sorted(groups)]
    lines += [
        "",
        "const std::vector<RecordInfo>& records() {",
        "  static const std::vector<RecordInfo> all = [] {",
        "    std::vector<RecordInfo> list;",
    ]
    lines += ["    addGroup_%s(list);" % g for g in sorted(groups)]
    lines += [
        "    std::sort(list.begin(), list.end(),",
        "              [](const RecordInfo& a, const RecordInfo& b) { return a.name < b.name; });",
        "    return list;",
        "  }();",
        "  return all;",
        "}",
        "",
        "const RecordInfo* find(std::string_view name) {",
        "  const auto& all = records();",
        "  auto it = std::lower_bound(all.begin(), all.end(), name,",
        "                             [](const RecordInfo& a, std::string_view n) { return a.name < n; });",
        "  return it != all.end() && it->name == name ? &*it : nullptr;",
        "}",
        "",
        "}  // namespace talvoro::sdk::catalog",
        "",
    ]
    return "\n".join(lines)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def load(schema_paths):
    records, order, groups = {}, [], {}
    for path in schema_paths:
        group = os.path.splitext(os.path.basename(path))[0]
        if not re.match(r"^[a-z][a-z0-9_]*$", group):
            raise SchemaError("%s: a schema file is named in lower case letters, digits and _"
                              % path)
        if group == "record":
            raise SchemaError("%s: the group name 'record' is taken by the generated catalog" % path)
        if group in groups:
            raise SchemaError("%s: a second file for group %s" % (path, group))
        before = len(order)
        parse_file(path, group, records, order)
        groups[group] = (path, order[before:])
    resolve(records)
    definition_order(records, order)
    return records, order, groups


def outputs(records, groups, catalog):
    files = ["sdk/models.h"]
    files += ["sdk/models/%s.h" % n for n in sorted(records)]
    files += ["sdk/models/%s_records.cpp" % g for g in sorted(groups)]
    if catalog:
        files += ["sdk/models/%s_catalog.cpp" % g for g in sorted(groups)]
        files.append("sdk/models/record_catalog.cpp")
    return files


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--out")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--catalog", action="store_true")
    parser.add_argument("--root", default="", help="prefix removed from schema paths in comments")
    parser.add_argument("schemas", nargs="+")
    args = parser.parse_args(argv)
    try:
        records, order, groups = load(args.schemas)
    except SchemaError as e:
        print("generate_models: error: %s" % e, file=sys.stderr)
        return 1
    if args.list:
        print(";".join(outputs(records, groups, args.catalog)))
        return 0
    if not args.out:
        parser.error("--out is required")

    def shown(path):
        if args.root and path.startswith(args.root):
            return path[len(args.root):].lstrip("/")
        return path

    for name in order:
        rec = records[name]
        write_if_changed(os.path.join(args.out, "sdk/models/%s.h" % name),
                         header_text(rec, shown(groups[rec.group][0])))
    for group, (path, names) in groups.items():
        write_if_changed(os.path.join(args.out, "sdk/models/%s_records.cpp" % group),
                         source_text(group, names, records, shown(path)))
    write_if_changed(os.path.join(args.out, "sdk/models.h"), umbrella_text(order))
    if args.catalog:
        for group, (path, names) in groups.items():
            write_if_changed(os.path.join(args.out, "sdk/models/%s_catalog.cpp" % group),
                             catalog_group_text(group, names, records, shown(path)))
        write_if_changed(os.path.join(args.out, "sdk/models/record_catalog.cpp"),
                         catalog_text(groups))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
