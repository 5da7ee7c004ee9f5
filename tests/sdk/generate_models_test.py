"""Checks that the record generator refuses broken schemas and expands the shorthands."""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("TALVORO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
GENERATOR = os.path.join(SOURCE, "sdk", "gen", "generate_models.py")


def run(files, *extra):
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for name, text in files.items():
            path = os.path.join(tmp, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            paths.append(path)
        out = os.path.join(tmp, "out")
        result = subprocess.run([sys.executable, GENERATOR, "--out", out, *extra, *paths],
                                capture_output=True, text=True)
        written = {}
        for root, _, names in os.walk(out):
            for n in names:
                with open(os.path.join(root, n), encoding="utf-8") as f:
                    written[os.path.relpath(os.path.join(root, n), out)] = f.read()
        return result, written


class Refusals(unittest.TestCase):
    CASES = [
        ("defined twice", {"a.schema": "record A\n  x string\n", "b.schema": "record A\n  y int\n"},
         "b.schema:1: record A is already defined"),
        ("unknown record", {"a.schema": "record A\n  x list<Missing>?\n"},
         "a.schema:2: A.x refers to unknown record Missing"),
        ("unknown kind", {"a.schema": "record A\n  x integer\n"}, "a.schema:2: unknown kind 'integer'"),
        ("circle by value", {"a.schema": "record A\n  b B?\nrecord B\n  a map<A>\n"},
         "records hold each other in a circle: A -> B -> A"),
        ("keyword key", {"a.schema": "record A\n  new bool\n"}, "'new' is not a usable C++ member name"),
        ("invalid key", {"a.schema": "record A\n  seat.joined bool\n"}, "give cpp=<name>"),
        ("key twice", {"a.schema": "record A\n  x int\nrecord B extends A\n  x int\n"},
         "key 'x' appears twice in B"),
        ("extends unknown", {"a.schema": "record A extends Z\n"}, "A extends unknown record Z"),
        ("extends circle", {"a.schema": "record A extends B\nrecord B extends A\n"}, "goes round in a circle"),
        ("optional json", {"a.schema": "record A\n  v json?\n"}, "a json member is always required"),
        ("member outside", {"a.schema": "  x int\n"}, "member outside a record"),
        ("bound outside forgiving", {"a.schema": "record A\n  x list<int> max=3\n"},
         "a.schema:2: max= is for the lists of a forgiving file"),
        ("bound on no list", {"a.schema": "forgiving\nrecord A\n  x int max=3\n"}, "a.schema:3: max= bounds a list"),
        ("bound of nothing", {"a.schema": "forgiving\nrecord A\n  x list<int> max=0\n"},
         "a.schema:3: max= takes a whole number from 1"),
        ("forgiving late", {"a.schema": "record A\n  x int\nforgiving\n"},
         "a.schema:3: 'forgiving' comes once, before the first record"),
        ("strict holds bounded", {"a.schema": "forgiving\nrecord A\n  x list<int> max=3\n",
                                  "b.schema": "record B extends A\n"},
         "B is not forgiving and cannot hold the bounded list 'x'"),
    ]

    def test_broken_schemas_are_refused_with_their_place(self):
        for what, files, message in self.CASES:
            with self.subTest(what):
                result, written = run(files)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertEqual(written, {})


class Output(unittest.TestCase):
    def test_extends_envelope_and_cpp_names(self):
        result, written = run({
            "people.schema": "# people\nrecord Base\n  id string\n  n int?  # count\n"
                             "record Wide extends Base\n  class bool cpp=is_class\n",
            "answers.schema": "envelope WideResponse Wide?\n",
        })
        self.assertEqual(result.returncode, 0, result.stderr)
        wide = written["sdk/models/Wide.h"]
        self.assertIn("  std::string id{};\n  std::optional<std::int64_t> n{};\n  bool is_class{};\n", wide)
        self.assertIn("bool operator==(const Wide&) const = default;", wide)
        self.assertIn('#include "sdk/models/Wide.h"', written["sdk/models/WideResponse.h"])
        self.assertIn("  std::optional<Wide> data{};\n  bool success{};\n", written["sdk/models/WideResponse.h"])
        source = written["sdk/models/people_records.cpp"]
        self.assertIn('  detail::read(j, "id", r.id);\n  detail::read(j, "n", r.n);\n'
                      '  detail::read(j, "class", r.is_class);\n', source)
        self.assertIn('  j = nlohmann::json::object();\n  detail::write(j, "id", r.id);', source)
        self.assertNotIn("WideResponse", source)
        self.assertIn("void to_json(nlohmann::json& j, const WideResponse& r)",
                      written["sdk/models/answers_records.cpp"])

    def test_forgiving_file_reads_forgiving_and_bounds_its_lists(self):
        result, written = run({
            "loose.schema": "forgiving\nrecord Loose\n  xs list<int>? max=8 cpp=items\n  n int\n",
            "tight.schema": "record Tight\n  xs list<int>\n",
        }, "--catalog")
        self.assertEqual(result.returncode, 0, result.stderr)
        loose = written["sdk/models/Loose.h"]
        self.assertIn('#include "sdk/bounded_list.h"', loose)
        self.assertIn("  std::optional<sdk::BoundedList<std::int64_t, 8>> items{};\n", loose)
        self.assertIn('  detail::readForgiving(j, "xs", r.items);\n  detail::readForgiving(j, "n", r.n);\n',
                      written["sdk/models/loose_records.cpp"])
        self.assertIn('{"xs", "list<int>", true}, {"n", "int", false}}, true));',
                      written["sdk/models/loose_catalog.cpp"])
        # Another file's records keep the strict readers, and their text.
        self.assertIn('  detail::read(j, "xs", r.xs);\n', written["sdk/models/tight_records.cpp"])
        self.assertNotIn("bounded_list", written["sdk/models/Tight.h"])
        self.assertIn('{{"xs", "list<int>", false}}));', written["sdk/models/tight_catalog.cpp"])

    def test_list_names_every_file_it_writes(self):
        files = {"g.schema": "record A\n  x string\n"}
        result, written = run(files, "--catalog")
        self.assertEqual(result.returncode, 0, result.stderr)
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "g.schema")
            with open(path, "w", encoding="utf-8") as f:
                f.write(files["g.schema"])
            listed = subprocess.run([sys.executable, GENERATOR, "--list", "--catalog", path],
                                    capture_output=True, text=True, check=True).stdout.strip()
        self.assertEqual(sorted(listed.split(";")), sorted(written))


if __name__ == "__main__":
    unittest.main()
