"""Programs some end-to-end tests run besides the one under test. scripts/install-deps installs
every one of them, so a test whose tool is missing fails, naming it, instead of being skipped
without a word."""
import shutil

import pytest


def require_tools(*names):
    """Fails the test that calls it when any of the programs `names` is not on PATH."""
    missing = [name for name in names if shutil.which(name) is None]
    if missing:
        pytest.fail(f"{', '.join(missing)} not installed (scripts/install-deps installs "
                    f"{'them' if len(missing) > 1 else 'it'})", pytrace=False)
