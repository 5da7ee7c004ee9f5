"""scripts/check_layers.py against a small planted tree and the real one.

Each planted case adds files to a tree that passes; a climb in any form must
be refused, naming the file and line, and the look-alikes that climb nothing
(a directive in a comment or a literal, a path segment) must pass.
"""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.environ.get("TALVORO_SOURCE_DIR") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "check_layers.py")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import check_layers  # noqa: E402
from planted import plant  # noqa: E402

# Four layers; inside ui/, shell at the bottom and two peers above it.
CLEAN = {
    "cmake/layers.txt": "# bottom first\nbase\nkit\nui\napp\n",
    "cmake/ui_layers.txt": "shell\ncompose playlists\n",
    "cmake/Helpers.cmake": "function(fx_add_library name)\n  add_library(${name} STATIC ${ARGN})\nendfunction()\n",
    "base/text.h": "#pragma once\n",
    "kit/list.h": '#pragma once\n#include "base/text.h"\n#include <vector>\n',
    "kit/list.cpp": '#include "kit/list.h"\n',
    "kit/CMakeLists.txt": "fx_add_library(kit_list list.cpp)\ntarget_link_libraries(kit_list PUBLIC base_text)\n",
    "base/CMakeLists.txt": "add_library(base_text INTERFACE)\n",
    "ui/CMakeLists.txt": "add_subdirectory(shell)\nadd_subdirectory(compose)\nadd_subdirectory(playlists)\n",
    "ui/shell/context.h": '#pragma once\n#include "kit/list.h"\n',
    "ui/shell/context.cpp": '#include "context.h"\n',
    "ui/shell/CMakeLists.txt": "fx_add_library(ui_shell context.cpp)\ntarget_link_libraries(ui_shell PUBLIC kit_list)\n",
    "ui/compose/compose.h": '#pragma once\n#include "ui/shell/context.h"\n#include "../shell/context.h"\n',
    "ui/compose/CMakeLists.txt": "fx_add_library(ui_compose compose.cpp)\ntarget_link_libraries(ui_compose PUBLIC ui_shell)\n",
    "ui/compose/compose.cpp": '#include "ui/compose/compose.h"\n',
    "ui/playlists/rules.h": '#pragma once\n#include <ui/shell/context.h>\n',
    "ui/playlists/CMakeLists.txt": "fx_add_library(ui_playlists rules.cpp DEPS ui_shell)\n",
    "app/main.cpp": '#include "ui/compose/compose.h"\n#include "ui/playlists/rules.h"\n',
    "app/CMakeLists.txt": "add_executable(app_main main.cpp)\ntarget_link_libraries(app_main PRIVATE ui_compose ui_playlists)\n",
    "tests/kit/list_test.cpp": '#include "app/main.cpp"\n',
}

# (name, files added to the clean tree, what the refusal says)
CLIMBS = [
    ("quoted include", {"kit/grid.cpp": '#include "ui/shell/context.h"\n'},
     "kit/grid.cpp:1: includes ui/shell/context.h (ui is above kit)"),
    ("angle include", {"kit/grid.cpp": "#include <ui/shell/context.h>\n"},
     "kit/grid.cpp:1: includes ui/shell/context.h (ui is above kit)"),
    ("relative include", {"kit/grid.cpp": '\n#include "../ui/shell/context.h"\n'},
     "kit/grid.cpp:2: includes ../ui/shell/context.h (ui is above kit)"),
    ("relative include from a subfolder", {"kit/deep/grid.cpp": '#include "../../app/main.cpp"\n'},
     "kit/deep/grid.cpp:1: includes ../../app/main.cpp (app is above kit)"),
    ("include split over lines", {"kit/grid.cpp": '// grid\n#include \\\n  "ui/shell/context.h"\nint x;\n'},
     "kit/grid.cpp:2: includes ui/shell/context.h (ui is above kit)"),
    ("directive split after the hash", {"kit/grid.cpp": '# \\\ninclude <app/main.cpp>\n'},
     "kit/grid.cpp:1: includes app/main.cpp (app is above kit)"),
    ("include in an .inl file", {"kit/list.inl": '#include "ui/shell/context.h"\n'},
     "kit/list.inl:1: includes ui/shell/context.h (ui is above kit)"),
    ("include in an .ipp file", {"kit/list.ipp": '#include "ui/shell/context.h"\n'},
     "kit/list.ipp:1: includes ui/shell/context.h (ui is above kit)"),
    ("include in a .tcc file", {"kit/list.tcc": '#include "ui/shell/context.h"\n'},
     "kit/list.tcc:1: includes ui/shell/context.h (ui is above kit)"),
    ("include in a file an include reaches", {
        "kit/list.cpp": '#include "kit/list.h"\n#include "kit/table.txt"\n',
        "kit/table.txt": '#include "app/main.cpp"\n'},
     "kit/table.txt:1: includes app/main.cpp (app is above kit)"),
    ("comment inside the directive", {"kit/grid.cpp": '#include /* for the rows */ "ui/shell/context.h"\n'},
     "kit/grid.cpp:1: includes ui/shell/context.h (ui is above kit)"),
    ("digraph hash", {"kit/grid.cpp": '%:include "ui/shell/context.h"\n'},
     "kit/grid.cpp:1: includes ui/shell/context.h (ui is above kit)"),
    ("include_next", {"kit/grid.cpp": "#include_next <ui/shell/context.h>\n"},
     "kit/grid.cpp:1: includes ui/shell/context.h (ui is above kit)"),
    ("header unit import", {"kit/grid.cpp": 'import "ui/shell/context.h";\n'},
     "kit/grid.cpp:1: includes ui/shell/context.h (ui is above kit)"),
    ("include through a macro", {"kit/grid.cpp": "#define ROWS <ui/shell/context.h>\n#include ROWS\n"},
     "kit/grid.cpp:2: includes through a macro"),
    ("CMake link to a higher target", {"kit/CMakeLists.txt": CLEAN["kit/CMakeLists.txt"] + "target_link_libraries(kit_list PRIVATE\n  ui_shell)\n"},
     "kit/CMakeLists.txt:4: names target ui_shell of ui/shell/CMakeLists.txt:1 (ui is above kit)"),
    ("CMake dependency of our own helper", {"kit/CMakeLists.txt": "fx_add_library(kit_list list.cpp DEPS base_text app_main)\n"},
     "kit/CMakeLists.txt:1: names target app_main of app/CMakeLists.txt:1 (app is above kit)"),
    ("CMake source from a higher area", {"kit/CMakeLists.txt": CLEAN["kit/CMakeLists.txt"] + "target_sources(kit_list PRIVATE ${CMAKE_SOURCE_DIR}/ui/shell/context.cpp)\n"},
     "kit/CMakeLists.txt:3: names the path ${CMAKE_SOURCE_DIR}/ui/shell/context.cpp (ui is above kit)"),
    ("CMake relative path to a higher area", {"kit/CMakeLists.txt": CLEAN["kit/CMakeLists.txt"] + "target_sources(kit_list PRIVATE ../app/main.cpp)\n"},
     "kit/CMakeLists.txt:3: names the path ../app/main.cpp (app is above kit)"),
    ("loop between two feature folders", {"ui/shell/more.cpp": '#include "ui/compose/compose.h"\n'},
     "ui/shell/more.cpp:1: includes ui/compose/compose.h (ui/compose is above ui/shell)"),
    ("include between peer feature folders", {"ui/compose/pick.cpp": '#include "ui/playlists/rules.h"\n'},
     "ui/compose/pick.cpp:1: includes ui/playlists/rules.h (ui/playlists and ui/compose are peers"),
    ("relative include into a higher feature folder", {"ui/shell/more.cpp": '#include "../compose/compose.h"\n'},
     "ui/shell/more.cpp:1: includes ../compose/compose.h (ui/compose is above ui/shell)"),
    ("CMake link between feature folders", {"ui/shell/CMakeLists.txt": CLEAN["ui/shell/CMakeLists.txt"] + "target_link_libraries(ui_shell PRIVATE ui_playlists)\n"},
     "ui/shell/CMakeLists.txt:3: names target ui_playlists of ui/playlists/CMakeLists.txt:1 (ui/playlists is above ui/shell)"),
    ("file directly in ui/ including a feature folder", {"ui/common.h": '#include "ui/shell/context.h"\n'},
     "ui/common.h:1: includes ui/shell/context.h (ui/shell is above the files directly in ui/)"),
    ("feature folder missing from the order", {"ui/search/search.h": '#include "ui/shell/context.h"\n'},
     "ui/search/: in no line of cmake/ui_layers.txt"),
]

# Files that look like climbs and are none.
LOOK_ALIKES = [
    ("block comment", {"kit/grid.cpp": '/*\n#include "ui/shell/context.h"\n*/\n'}),
    ("line comment", {"kit/grid.cpp": '// #include "ui/shell/context.h"\n'}),
    ("raw string", {"kit/grid.cpp": 'auto s = R"x(\n#include "ui/shell/context.h"\n)x";\n'}),
    ("string holding a comment opener", {"kit/grid.cpp": 'auto s = "/*";\n#include "base/text.h"\nauto t = "*/";\n'}),
    ("same-folder include", {"ui/compose/compose.cpp": '#include "compose.h"\n#include "../shell/context.h"\n'}),
    ("CMake comment naming a higher target", {"kit/CMakeLists.txt": CLEAN["kit/CMakeLists.txt"] + "# app_main links this\n"}),
    ("CMake path segment named like a target", {"kit/CMakeLists.txt": CLEAN["kit/CMakeLists.txt"] + "set(data ${CMAKE_BINARY_DIR}/app_main/x)\n"}),
    ("tests reach everything", {"tests/ui/shell_test.cpp": '#include "app/main.cpp"\n'}),
]


class PlantedTree(unittest.TestCase):
    def check(self, extra):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {**CLEAN, **extra})
            return check_layers.violations(root)

    def test_clean_tree_passes(self):
        self.assertEqual(self.check({}), [])

    def test_every_climb_is_refused(self):
        for name, files, said in CLIMBS:
            with self.subTest(name):
                found = self.check(files)
                self.assertTrue(any(line.startswith(said) for line in found), f"{name}: {found}")

    def test_look_alikes_pass(self):
        for name, files in LOOK_ALIKES:
            with self.subTest(name):
                self.assertEqual(self.check(files), [], name)

    def test_command_fails_and_names_the_climb(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {**CLEAN, "kit/list.ipp": "#include <ui/shell/context.h>\n"})
            run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        self.assertEqual(run.returncode, 1)
        self.assertIn("kit/list.ipp:1: includes ui/shell/context.h", run.stdout)


class RealTree(unittest.TestCase):
    def test_real_tree_passes(self):
        run = subprocess.run([sys.executable, SCRIPT, ROOT], capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
