#!/usr/bin/env python3
"""Reads what a test run left and prints one line per finding, for scripts/test.sh:

  test_results.py junit <file>   ctest's JUnit file (ctest --output-junit)
  test_results.py gtest <log>    the output of a GoogleTest binary

Lines printed (fields separated by a tab):
  passed <count>               (junit) tests that ran and passed
  failed <name> <why>          (junit) tests that failed, or did not run for another reason
  disabled <count>             (junit) tests that ctest holds disabled (run by a test of their own)
  skipped <name> <reason>      tests that skipped themselves, with the reason they gave
"""
import re
import sys
import xml.etree.ElementTree as ET

SKIPPED_LINE = re.compile(r"^\[  SKIPPED \] (\S+)")
SKIP_HEAD = re.compile(r": Skipped$")


def one_line(text):
    text = " ".join(part.strip() for part in text.splitlines() if part.strip())
    return text if text else "no reason given"


def skips_in_output(output, default_name=None):
    """The skipped tests of a GoogleTest output and their reasons, in order."""
    found = []
    reason = None
    for line in output.splitlines():
        if SKIP_HEAD.search(line):
            reason = []
            continue
        m = SKIPPED_LINE.match(line)
        if m and m.group(1) != "":
            name = m.group(1)
            # The closing list repeats the names ("[  SKIPPED ] 2 tests, listed below:").
            if name.isdigit():
                reason = None
                continue
            if reason is not None:
                found.append((name, one_line("\n".join(reason))))
            elif not any(n == name for n, _ in found):
                found.append((name, "no reason given"))
            reason = None
            continue
        if reason is not None:
            reason.append(line)
    if not found and default_name:
        found.append((default_name, "no reason given"))
    return found


def junit(path):
    root = ET.parse(path).getroot()
    passed = disabled = 0
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        status = case.get("status", "")
        out = case.findtext("system-out") or ""
        if status == "run":
            passed += 1
        elif status == "disabled":
            disabled += 1
        elif status == "notrun" and case.find("skipped") is not None and \
                case.find("skipped").get("message") == "SKIP_REGULAR_EXPRESSION_MATCHED":
            for _, reason in skips_in_output(out, name)[:1]:
                print(f"skipped\t{name}\t{reason}")
        else:
            why = ""
            for tag in ("failure", "skipped"):
                el = case.find(tag)
                if el is not None and el.get("message"):
                    why = el.get("message")
            print(f"failed\t{name}\t{why or status}")
    print(f"passed\t{passed}")
    print(f"disabled\t{disabled}")


def gtest(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for name, reason in skips_in_output(f.read()):
            print(f"skipped\t{name}\t{reason}")


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("junit", "gtest"):
        sys.exit(__doc__)
    (junit if sys.argv[1] == "junit" else gtest)(sys.argv[2])
