"""Runs one test file, with pytest where it is installed, else with
unittest, and tells CTest when tests were skipped: status 77 (the skip
status the tests are registered with) when some were skipped and none
failed, so that a skip inside the file shows as a skip, not as a pass.

usage: python3 run.py TEST_FILE
"""

import os
import sys

SKIPPED = 77


def run_pytest(pytest, test_file):
    """pytest's status and the number of tests it skipped."""

    class Skips:
        count = 0

        def pytest_runtest_logreport(self, report):
            if report.skipped and not hasattr(report, "wasxfail"):
                Skips.count += 1

    status = pytest.main(["-q", "-rs", "-p", "no:cacheprovider", test_file], plugins=[Skips()])
    return int(status), Skips.count


def run_unittest(test_file):
    """unittest's status and the number of tests it skipped."""
    import unittest

    sys.path.insert(0, os.path.dirname(os.path.abspath(test_file)))
    module = os.path.splitext(os.path.basename(test_file))[0]
    suite = unittest.defaultTestLoader.loadTestsFromName(module)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return (0 if result.wasSuccessful() else 1), len(result.skipped)


def main(test_file):
    try:
        import pytest
    except ImportError:
        status, skipped = run_unittest(test_file)
    else:
        status, skipped = run_pytest(pytest, test_file)
    if status == 0 and skipped:
        print(f"{test_file}: {skipped} skipped", file=sys.stderr)
        return SKIPPED
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
