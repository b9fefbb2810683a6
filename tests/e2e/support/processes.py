"""The program's processes, read from /proc: its whole tree, its web content processes, and which
of them is the page's and which the site's."""
from pathlib import Path

from harness import wait_for


def process_tree(pid):
    """`pid` and every process below it, as {pid: command line}."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
            parent = int(stat.rsplit(")", 1)[1].split()[1])
            children.setdefault(parent, []).append(int(entry.name))
        except (OSError, ValueError, IndexError):
            continue
    tree, todo = {}, [pid]
    while todo:
        current = todo.pop()
        try:
            tree[current] = (Path("/proc") / str(current) / "cmdline").read_bytes().replace(
                b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        todo.extend(children.get(current, []))
    return tree


def web_processes(program):
    return [pid for pid, cmd in process_tree(program.proc.pid).items()
            if "WebKitWebProcess" in cmd]


def engine_processes(program):
    """The web content processes themselves, without the sandbox's wrappers around them."""
    return sorted(pid for pid, cmd in process_tree(program.proc.pid).items()
                  if cmd.split(" ", 1)[0].endswith("/WebKitWebProcess"))


def started_at(pid):
    return int(open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[19])


def page_and_site(program):
    """The page's and the site's web content processes while the site shows: the page's started
    with the program, the site's with the first site view."""
    both = wait_for(lambda: len(engine_processes(program)) == 2 and engine_processes(program),
                    what="the page's and the site's web content processes")
    return tuple(sorted(both, key=started_at))
