"""What a launch's process tree holds and uses, read from /proc: its processes, their PSS, private
and written memory, the memory counted alone, their CPU time, and the processes outside the tree
that share the engines' code."""
import array
import collections
import os

CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
PFN_MASK = (1 << 55) - 1
MIB = 1024.0 * 1024.0


def read_stat(pid):
    """(ppid, cpu ticks of the process itself, cpu ticks of its reaped children, starttime)."""
    with open(f"/proc/{pid}/stat", "rb") as f:
        data = f.read()
    rest = data[data.rindex(b")") + 2:].split()
    # rest[i] is field i+3 of proc(5): ppid 4, utime 14, stime 15, cutime 16, cstime 17, start 22
    return (int(rest[1]), int(rest[11]) + int(rest[12]), int(rest[13]) + int(rest[14]),
            int(rest[19]))


class Tree:
    """A launch's processes: the started process with all its descendants, plus the processes
    that left the tree (daemonized helpers reparented to init, such as Chromium's crash handler
    or an autolaunched D-Bus) but carry the launch's private HOME in their environment."""

    def __init__(self, pid, home):
        self.pid = pid
        self.marker = f"\0HOME={home}\0".encode()


def tree_pids(root):
    """The pids of a Tree (or of a pid and its descendants), as a list."""
    tree = root if isinstance(root, Tree) else Tree(root, "\0")
    children, tops = {}, [tree.pid]
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        pid = int(name)
        try:
            ppid = read_stat(pid)[0]
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(pid)
        if ppid == 1 and pid != tree.pid:
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if tree.marker in b"\0" + f.read():
                        tops.append(pid)
            except OSError:
                pass
    result, todo = [], list(tops)
    while todo:
        pid = todo.pop()
        if pid in result:
            continue
        if pid != tree.pid or os.path.exists(f"/proc/{pid}"):
            result.append(pid)
        todo.extend(children.get(pid, []))
    return result


def process_label(pid):
    """A short name for a process: the program's file name plus Chromium's process type."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except OSError:
        argv = []
    if not argv:
        try:
            with open(f"/proc/{pid}/comm") as f:
                return f.read().strip()
        except OSError:
            return "?"
    if len(argv) == 1 and " " in argv[0]:
        # Chromium's child processes rewrite their command line as one space-separated string.
        argv = argv[0].split()
    label = os.path.basename(argv[0])
    kind = sub = None
    for arg in argv[1:]:
        if arg.startswith("--type="):
            kind = arg[len("--type="):]
        elif arg.startswith("--utility-sub-type="):
            sub = arg.rsplit(".", 1)[-1]
    if kind:
        label += f" {kind}" + (f":{sub}" if sub else "")
    return label


def pss_bytes(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def private_bytes(pid, fields=("Private_Clean:", "Private_Dirty:")):
    """The memory only this process maps (by default Private_Clean + Private_Dirty), in bytes."""
    total = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(fields):
                    total += int(line.split()[1]) * 1024
    except OSError:
        pass
    return total


def tree_labels(root):
    """{pid: label} of the tree. The engine's web content processes are told apart by age: the
    first one started shows the program's own page ("page"), later ones the site in views of its
    own ("site"; ours only: the others show the site in a frame of the page)."""
    pids = tree_pids(root)
    labels = {pid: process_label(pid) for pid in pids}
    web = sorted((pid for pid, label in labels.items() if label == "WebKitWebProcess"),
                 key=lambda pid: (pid_start(pid) or 0, pid))
    for n, pid in enumerate(web):
        labels[pid] += " page" if n == 0 else " site"
    return labels


def tree_memory(root):
    """Total PSS of the tree in bytes, a per-label breakdown of it, of the private memory and of
    the private memory written to (Private_Dirty: the heaps and whatever else the process
    wrote; unlike Private_Clean, it does not move when another process maps the same library
    files)."""
    total, by_label, private, dirty = 0, {}, {}, {}
    for pid, label in tree_labels(root).items():
        pss = pss_bytes(pid)
        total += pss
        by_label[label] = by_label.get(label, 0) + pss
        private[label] = private.get(label, 0) + private_bytes(pid)
        dirty[label] = dirty.get(label, 0) + private_bytes(pid, ("Private_Dirty:",))
    return total, by_label, private, dirty


def resident_pages(pid):
    """(physical frame numbers of the pages in the mappings that share pages with any other
    process, bytes of the mappings whose resident pages are all this process's own). Frame
    numbers come from /proc/PID/pagemap, which shows them to root only."""
    shared_ranges, own = [], 0
    vmas = []  # [lo, hi, rss kB, shared kB]
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                first = line.split(" ", 1)[0]
                if "-" in first and not first.endswith(":"):
                    lo, hi = first.split("-")
                    vmas.append([int(lo, 16), int(hi, 16), 0, 0])
                elif vmas and first == "Rss:":
                    vmas[-1][2] = int(line.split()[1])
                elif vmas and first in ("Shared_Clean:", "Shared_Dirty:"):
                    vmas[-1][3] += int(line.split()[1])
        for lo, hi, rss, shared in vmas:
            if shared:
                shared_ranges.append((lo, hi))
            else:
                own += rss
        frames = set()
        fd = os.open(f"/proc/{pid}/pagemap", os.O_RDONLY)
        try:
            for lo, hi in shared_ranges:
                entries = array.array("Q")
                entries.frombytes(os.pread(fd, (hi - lo) // PAGE * 8, lo // PAGE * 8))
                frames.update(e & PFN_MASK for e in entries if e & PRESENT)
        finally:
            os.close(fd)
        frames.discard(0)
        return frames, own * 1024
    except OSError:
        return set(), 0


def tree_alone(root):
    """Resident memory of the tree counted as if nothing outside it shared its pages: the
    distinct physical pages mapped by its processes, in bytes, and per label the PSS computed
    among the tree's processes only. PSS divides a shared library's pages among every process
    on the machine that maps them, so other programs on the same engine (tests running beside
    the benchmark) lower it by tens of MiB; these figures do not move with them."""
    per_process, counts = [], collections.Counter()
    labels = tree_labels(root)
    for pid in labels:
        frames, own = resident_pages(pid)
        counts.update(frames)
        per_process.append((labels.get(pid, "?"), frames, own))
    by_label = {}
    for label, frames, own in per_process:
        share = own + sum(1.0 / counts[f] for f in frames) * PAGE
        by_label[label] = by_label.get(label, 0.0) + share
    return len(counts) * PAGE + sum(own for _, _, own in per_process), by_label


def tree_unique_bytes(root):
    return tree_alone(root)[0]


def foreign_sharers(root, needles=(b"libwebkit2gtk-4.1.so", b"/usr/lib/chromium/")):
    """Processes outside the tree that map the engines' code (they lower the tree's PSS), as
    "pid label" strings."""
    inside = set(tree_pids(root))
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in inside or int(name) == os.getpid():
            continue
        try:
            with open(f"/proc/{name}/maps", "rb") as f:
                maps = f.read()
        except OSError:
            continue
        if any(n in maps for n in needles):
            found.append(f"{name} {process_label(int(name))}")
    return found


def tree_cpu(root):
    """CPU seconds of the tree: for each live process its own utime+stime plus the times of its
    children that it has reaped (cutime+cstime). A process that ends inside a measuring window
    moves its time into its parent's reaped-children counters, so the difference of two samples
    stays correct while the parent lives; only processes reparented outside the tree are lost.
    Returns (total seconds, per-label seconds, {(pid, start): label})."""
    total, by_label, members = 0, {}, {}
    for pid, label in tree_labels(root).items():
        try:
            _, own, reaped, start = read_stat(pid)
        except (OSError, ValueError, IndexError):
            continue
        ticks = own + reaped
        total += ticks
        by_label[label] = by_label.get(label, 0.0) + ticks / CLK_TCK
        members[(pid, start)] = label
    return total / CLK_TCK, by_label, members


def pid_start(pid):
    try:
        return read_stat(pid)[3]
    except (OSError, ValueError, IndexError):
        return None


def xvfb_cpu(xserver):
    """CPU seconds of the X server so far."""
    try:
        _, own, reaped, _ = read_stat(xserver.xvfb.pid)
        return (own + reaped) / CLK_TCK
    except (OSError, ValueError, IndexError):
        return 0.0
