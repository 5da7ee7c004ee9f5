"""scripts/check_requests.py against a small planted tree and the real one.

A request path outside sdk/ and an event type outside realtime/ must be
refused, naming the file and line; the look-alikes (the text in a comment,
a longer name, the local service answering a path) must pass.
"""
import os
import sys
import tempfile
import unittest

ROOT = os.environ.get("TALVORO_SOURCE_DIR") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import check_requests  # noqa: E402
from planted import plant  # noqa: E402

CLEAN = {
    "cmake/layers.txt": "base\nsdk\nrealtime\nui\ntools\n",
    "sdk/endpoint_table.h": 'inline constexpr Endpoint<Empty, "GET /hangouts/{id}/state", Path<HangoutId>> hangoutState;\n',
    "realtime/event_types.h": 'inline constexpr std::string_view hangoutState = "hangout.state";\n'
                              'bool known(std::string_view t) { return t == "hangout.state"; }\n',
    "ui/room.cpp": 'if (event.type == realtime::events::hangoutState) show(endpoints::hangoutState(id));\n',
    "tools/host.cpp": 'route("GET", "/hangouts/{id}/state");\nsend({{"type", realtime::events::hangoutState}});\n',
}

# (name, files added to the clean tree, what the refusal says)
REFUSED = [
    ("path in a view", {"ui/list.cpp": 'get("/hangouts/h1/state");\n'},
     'ui/list.cpp:1: request path "/hangouts/h1/state" written outside sdk/'),
    ("event type in a view", {"ui/list.cpp": '\nif (type == "hangout.state") reload();\n'},
     'ui/list.cpp:2: event type "hangout.state" written outside realtime/'),
    ("event type the local service sends", {"tools/send.cpp": 'send({{"type", "hangout.state"}});\n'},
     'tools/send.cpp:1: event type "hangout.state" written outside realtime/'),
    ("event type below realtime/", {"sdk/names.h": 'auto t = "hangout.state";\n'},
     'sdk/names.h:1: event type "hangout.state" written outside realtime/'),
]

PASSED = [
    ("event type in a comment", {"ui/list.cpp": '// a "hangout.state" event reloads\n'}),
    ("a longer name", {"ui/list.cpp": 'auto t = "hangout.state.old";\n'}),
    ("another text", {"ui/list.cpp": 'auto t = "hangout";\n'}),
    ("tests send what they like", {"tests/ui/list_test.cpp": 'send("hangout.state", "/hangouts/h1/state");\n'}),
]


class PlantedTree(unittest.TestCase):
    def check(self, extra):
        with tempfile.TemporaryDirectory() as root:
            plant(root, CLEAN)
            plant(root, extra)
            return check_requests.violations(root)

    def test_the_clean_tree_passes(self):
        self.assertEqual(self.check({}), [])

    def test_each_planted_literal_is_refused(self):
        for name, files, message in REFUSED:
            with self.subTest(name):
                found = self.check(files)
                self.assertEqual(len(found), 1, found)
                self.assertIn(message, found[0])

    def test_look_alikes_pass(self):
        for name, files in PASSED:
            with self.subTest(name):
                self.assertEqual(self.check(files), [])

    def test_no_event_types_declared_is_an_error(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {k: v for k, v in CLEAN.items() if k != "realtime/event_types.h"})
            found = check_requests.violations(root)
            self.assertEqual(len(found), 1)
            self.assertIn("no event types found", found[0])


class RealTree(unittest.TestCase):
    def test_the_source_tree_passes(self):
        self.assertEqual(check_requests.violations(ROOT), [])


if __name__ == "__main__":
    unittest.main()
