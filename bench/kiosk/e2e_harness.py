"""The end-to-end tests' harness (tests/e2e/harness.py), which the benchmarks share: the display,
the loopback servers, the temporary HOMEs and the launches."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
from harness import (REPO, LoopbackServer, Program, ServedOnLoopback,  # noqa: E402
                     StaticFileServer, TestHome, XServer, images_differ)

__all__ = ["REPO", "LoopbackServer", "Program", "ServedOnLoopback", "StaticFileServer",
           "TestHome", "XServer", "images_differ"]
