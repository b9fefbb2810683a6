"""What several end-to-end test modules share, beside harness.py: the program's processes, the
display page's views, the sites shown, the screen read from the X server, the tests' own page,
weston, and the tools some tests need. A test module imports from here and from the harness,
never from another test module."""
