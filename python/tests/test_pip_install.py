"""`pip install .` in a copy of the source tree, as docs/python.md shows it
for Debian's Python: into a fresh virtual environment, imported from
another folder, removed by `pip uninstall`."""

import os
import unittest

from test_wheel import Installing


class PipInstall(Installing):
    def test_installed_and_uninstalled(self):
        tree = self.run_docs_block("python install")
        venv = os.path.join(tree, ".venv")
        python = os.path.join(venv, "bin", "python")
        package = self.check_imported_from(python, venv)
        # The package works there: a pattern's peak where a 1 kHz tone's is.
        run = self.run_ok([python, "-c", "import sonabrik; p = sonabrik.pattern([1000.0], [60.0]); "
                           "print(p[int(p.level_db.argmax())].erb_number)"], cwd=self.elsewhere)
        self.assertAlmostEqual(float(run.stdout), 15.6, places=9)
        # The source tree stays as it was but for the environment.
        self.assertFalse(os.path.exists(os.path.join(tree, "build")))
        self.check_uninstalled(python, package)


if __name__ == "__main__":
    unittest.main()
