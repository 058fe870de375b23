#!/usr/bin/env python3
"""The layer check against small trees that break each rule once, and one that keeps them."""

import os
import runpy
import sys
import tempfile
import types
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check-layers.py")
# The script's name has a hyphen, so it is loaded by path rather than imported.
check_layers = types.SimpleNamespace(**runpy.run_path(SCRIPT))


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


# A control, a form that builds on it, and the application object: the shape of the real tree.
CLEAN = {
    "platform/base/Component.h": "#pragma once\n",
    "platform/controls/Control.h": '#include "platform/base/Component.h"\n',
    "platform/controls/Control.cpp": '#include "platform/controls/Control.h"\n',
    "platform/forms/Form.h": '#include "platform/controls/Control.h"\n',
    "platform/forms/Form.cpp": '#include "platform/forms/Form.h"\n#include "platform/forms/Application.h"\n',
    "platform/forms/Application.h": '#include "platform/forms/Form.h"\n',
}


class TreeCase(unittest.TestCase):
    """A clean tree with the changes of one case, and what the check finds in it."""
    clean = {}

    def check(self, root):
        raise NotImplementedError

    def findings(self, changes):
        files = dict(self.clean)
        files.update(changes)
        with tempfile.TemporaryDirectory(prefix="layers-") as root:
            write_tree(root, files)
            return self.check(root)

    def assert_each_reported(self, cases):
        for name, changes, expected in cases:
            with self.subTest(name):
                found = self.findings(changes)
                self.assertTrue(any(f.startswith(expected) for f in found),
                                f"{expected!r} not among {found!r}")


class CheckLayersTest(TreeCase):
    clean = CLEAN

    def check(self, root):
        return check_layers.check(root)[0]

    def test_the_allowed_circle_and_downward_includes_pass(self):
        self.assertEqual(self.findings({}), [])

    def test_each_broken_rule_is_reported(self):
        cases = [
            ("climbing include",
             {"platform/controls/Control.cpp": '#include "platform/controls/Control.h"\n#include "platform/forms/Form.h"\n'},
             "platform/controls/Control: includes platform/forms/Form, which is above it"),
            ("sideways include between layers that do not build on each other",
             {"platform/files/Stream.h": '#include "platform/controls/Control.h"\n'},
             "platform/files/Stream: includes platform/controls/Control, which is above it"),
            ("the files reaching up into the user lock that builds on them",
             {"platform/lock/UserLock.h": '#include "platform/files/Security.h"\n',
              "platform/files/Security.h": '#include "platform/lock/UserLock.h"\n'},
             "platform/files/Security: includes platform/lock/UserLock, which is above it"),
            ("circle inside one layer",
             {"platform/base/Other.h": '#include "platform/base/Component.h"\n',
              "platform/base/Component.cpp": '#include "platform/base/Other.h"\n'},
             "circle: platform/base/Component -> platform/base/Other"),
            ("a header and its source count as one unit",
             {"platform/forms/Extra.h": '#include "platform/forms/Form.h"\n',
              "platform/forms/Form.cpp": '#include "platform/forms/Form.h"\n#include "platform/forms/Extra.h"\n'},
             "circle: platform/forms/Extra -> platform/forms/Form"),
            ("file in a folder without a layer",
             {"elsewhere/Loose.h": "#pragma once\n"},
             "elsewhere/Loose: its folder has no layer"),
            ("include of a file that is not there",
             {"platform/base/Component.h": '#include "platform/base/Missing.h"\n'},
             'platform/base/Component: includes "platform/base/Missing.h": no such file in the tree'),
        ]
        self.assert_each_reported(cases)

    def test_the_project_trees_are_clean(self):
        project = os.path.join(os.path.dirname(SCRIPT), "..")
        self.assertEqual(check_layers.check(os.path.join(project, "src"))[0], [])
        self.assertEqual(check_layers.check_tool(project)[0], [])


# bookpack's rooms in small: a name rule over the terminal text, a page check over the name
# rule, and the package format beside the tool.
TOOL_CLEAN = {
    "src/BookFormat/Package.h": "#pragma once\n",
    "tools/bookpack/io/TerminalText.h": "#pragma once\n",
    "tools/bookpack/book/NameRules.h": '#include "tools/bookpack/io/TerminalText.h"\n',
    "tools/bookpack/book/NameRules.cpp": '#include "tools/bookpack/book/NameRules.h"\n#include "BookFormat/Package.h"\n',
    "tools/bookpack/pages/PageChecks.cpp": '#include "tools/bookpack/book/NameRules.h"\n',
}


class CheckToolRoomsTest(TreeCase):
    clean = TOOL_CLEAN

    def check(self, root):
        return check_layers.check_tool(root)[0]

    def test_downward_includes_and_the_package_format_pass(self):
        self.assertEqual(self.findings({}), [])

    def test_each_broken_rule_is_reported(self):
        cases = [
            ("a lower room including a higher one",
             {"tools/bookpack/book/NameRules.cpp": '#include "tools/bookpack/pages/PageChecks.h"\n',
              "tools/bookpack/pages/PageChecks.h": "#pragma once\n"},
             "tools/bookpack/book/NameRules: includes tools/bookpack/pages/PageChecks, which is above it"),
            ("the work printing through the command line",
             {"tools/bookpack/operations/Build.cpp": '#include "tools/bookpack/cli/ProgressBar.h"\n',
              "tools/bookpack/cli/ProgressBar.h": "#pragma once\n"},
             "tools/bookpack/operations/Build: includes tools/bookpack/cli/ProgressBar, which is above it"),
            ("a room the map does not place",
             {"tools/bookpack/misc/Helpers.h": "#pragma once\n"},
             "tools/bookpack/misc/Helpers: its folder has no layer"),
            ("the tool reaching into the launcher beyond the shared libraries",
             {"tools/bookpack/io/TerminalText.h": '#include "ExtractBook/ExtractBook.h"\n'},
             'tools/bookpack/io/TerminalText: includes "ExtractBook/ExtractBook.h", which is outside bookpack'),
            ("a shared header that is not there",
             {"tools/bookpack/io/TerminalText.h": '#include "BookFormat/Missing.h"\n'},
             'tools/bookpack/io/TerminalText: includes "BookFormat/Missing.h": no such file in the tree'),
            ("a circle inside a room",
             {"tools/bookpack/io/TerminalText.cpp": '#include "tools/bookpack/io/Other.h"\n',
              "tools/bookpack/io/Other.h": '#include "tools/bookpack/io/TerminalText.h"\n'},
             "circle: tools/bookpack/io/Other -> tools/bookpack/io/TerminalText"),
        ]
        self.assert_each_reported(cases)


if __name__ == "__main__":
    sys.exit(unittest.main())
