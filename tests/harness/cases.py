"""Lists the tests of Python test files, one a line, for CTest to run each
in a place of its own (isolation.py): "Class.method", or for a test split
over several runs (bootwick.sharded) one line a run, "Class.method K/N".

Usage: cases.py FILE..."""
import importlib.util
import os
import sys
import unittest


def cases(path):
    folder = os.path.dirname(os.path.abspath(path))
    sys.path.insert(0, folder)
    try:
        spec = importlib.util.spec_from_file_location(os.path.splitext(os.path.basename(path))[0], path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
    finally:
        sys.path.remove(folder)
    found = []
    for suite in unittest.defaultTestLoader.loadTestsFromModule(module):
        for test in suite:
            name = "%s.%s" % (type(test).__name__, test._testMethodName)
            shards = getattr(getattr(test, test._testMethodName), "shards", 1)
            found += [name] if shards == 1 else ["%s %d/%d" % (name, k, shards) for k in range(shards)]
    return found


def main(argv):
    for path in argv[1:]:
        for line in cases(path):
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
