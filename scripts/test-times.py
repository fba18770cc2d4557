#!/usr/bin/env python3
"""Prints how long the tests of one CTest run took: the slowest ten, and every test that used
more than half of its timeout (the ones a busier machine would stop first).

test-times.py <results.xml from ctest --output-junit> <tests.json from ctest --show-only=json-v1>
              <timeout given to ctest on the command line>
"""
import json
import sys
import xml.etree.ElementTree as ElementTree


def timeouts(tests_json, default):
    with open(tests_json, encoding="utf-8") as f:
        listing = json.load(f)
    found = {}
    for test in listing.get("tests", []):
        limit = default
        for prop in test.get("properties", []):
            if prop.get("name") == "TIMEOUT":
                limit = float(prop["value"])
        found[test["name"]] = limit
    return found


def main():
    results, tests_json, default = sys.argv[1], sys.argv[2], float(sys.argv[3])
    limits = timeouts(tests_json, default)
    times = []
    for case in ElementTree.parse(results).getroot().iter("testcase"):
        status = case.get("status", "")
        times.append((float(case.get("time", "0")), case.get("name", "?"), status))
    times.sort(reverse=True)
    print("Slowest tests:")
    for seconds, name, status in times[:10]:
        print(f"  {seconds:8.1f} s  {name}" + ("" if status in ("run", "") else f"  ({status})"))
    close = [(s, n) for s, n, _ in times if limits.get(n, default) > 0 and s > limits.get(n, default) / 2]
    if close:
        print("Tests that took more than half their timeout:")
        for seconds, name in close:
            print(f"  {seconds:8.1f} s of {limits.get(name, default):.0f} s  {name}")
    else:
        print("No test took more than half its timeout.")


if __name__ == "__main__":
    main()
