#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Names the tests that were skipped, with why, from the JUnit files that ctest wrote
(--output-junit): ctest's own skipped tests (GoogleTest's GTEST_SKIP among them) and the cases
that a Python suite skipped inside one ctest test (unittest's verbose "... skipped 'why'").

Usage: skipped-tests.py LABEL=JUNIT.xml ...   (prints nothing when nothing was skipped)
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

PYTHON_SKIP = re.compile(r"^(test_\w+) \((?:__main__\.)?([\w.]+?)(?:\.test_\w+)?\) "
                         r"(?:\[(.*)\] )?\.\.\. skipped '(.*)'$")
GTEST_SKIP = re.compile(r": Skipped\n(.*)")


def readable(test):
    """test_a_file_is_read -> a file is read"""
    return test[len("test_"):].replace("_", " ")


def skipped(label, path):
    found = []
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        # gtest_discover_tests adds "  # GetParam() = ..." to parameterised tests' names, which
        # name their parameters already.
        name = case.get("name").split("  # GetParam()")[0]
        output = case.findtext("system-out") or ""
        if case.find("skipped") is not None:
            why = GTEST_SKIP.search(output)
            found.append("%s: %s (%s)" % (label, name, why.group(1).strip() if why else
                                          "skipped"))
            continue
        for line in output.splitlines():
            match = PYTHON_SKIP.match(line.strip())
            if match:
                test, suite, sub, why = match.groups()
                found.append("%s: %s, %s: %s%s (%s)" % (label, name, suite, readable(test),
                                                        " [%s]" % sub if sub else "", why))
    return found


def main():
    found = []
    for argument in sys.argv[1:]:
        label, path = argument.split("=", 1)
        found += skipped(label, path)
    if found:
        print("skipped: %d test%s:" % (len(found), "" if len(found) == 1 else "s"))
        for line in found:
            print("  " + line)


if __name__ == "__main__":
    main()
