"""The programs the kiosk benchmark measures, how each is started in a fresh temporary HOME on the
shared display and stopped again with its whole tree, and their versions."""
import datetime
import json
import os
import signal
import subprocess
import time
import urllib.parse
from pathlib import Path

from e2e_harness import REPO, Program, TestHome
from probes import Tree, pid_start, tree_pids

DEFAULT_OURS = REPO / "build-bench" / "src" / "veloria-display"
DEFAULT_MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
DEFAULT_CHROMIUM = "/usr/bin/chromium"
# What ours writes when it renews its web content process because its memory has crept up.
RENEWAL_REPORT = "since it settled; renewing"

PROGRAMS = {
    "ours": "A ours (veloria-display)",
    "before": "A0 ours before (--ours-before)",
    "engine": "B bare engine (MiniBrowser)",
    "chromium": "C Chromium (kiosk)",
}



def log(msg):
    print(f"[{time.strftime('%H:%M:%S')}] {msg}", flush=True)


class Launch:
    """One program started through the harness in a fresh temporary HOME on the shared display,
    with its process tree and the /framed requests that arrived since it was executed.

    `site` is the address shown in place of the server's /framed (ours loads it, the wrapper
    page frames it), `env` adds environment variables for every program, `chromium_args` adds
    to Chromium's command line; `playlist` (ours only) shows that many addresses in turn."""

    def __init__(self, kind, args, server, xserver, period_ms, site=None, env=None,
                 chromium_args=(), playlist=0):
        self.kind, self.server = kind, server
        common_env, env = dict(env or {}), {}
        self.home = TestHome(prefix=f"veloria-kiosk-{kind}-")
        # Every program finds its configuration folder in place, not only ours.
        self.home.config.mkdir(parents=True)
        self.wrapper = f"/wrapper.html?period={period_ms}"
        if site is not None:
            self.wrapper += "&src=" + urllib.parse.quote(site, safe="")
        if kind in ("ours", "before"):
            settings = {
                "url": site or server.url("/framed"),
                "autostart": True,
                "intervalMin": f"{period_ms / 60000:g}",
                "intervalTime": period_ms,
            }
            if playlist:
                # Addresses of their own that the server sees as /framed (a fragment stays in
                # the engine), each shown for the period.
                settings["playlist"] = [{"url": f"{settings['url']}#item{n}",
                                         "seconds": period_ms / 1000}
                                        for n in range(1, playlist + 1)]
                settings["url"] = settings["playlist"][0]["url"]
            self.home.write_settings(json.dumps(settings))
            binary, argv = (args.ours if kind == "ours" else args.ours_before), []
            env = dict(item.split("=", 1) for item in args.ours_env)
        elif kind == "engine":
            binary, argv = args.minibrowser, ["--full-screen"]
            if args.engine_sandbox:
                argv.append("--enable-sandbox")
            argv.append(server.url(self.wrapper))
        elif kind == "chromium":
            profile = self.home.root / "chromium-profile"
            binary = args.chromium
            argv = ["--kiosk", f"--user-data-dir={profile}",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--no-first-run", "--disable-quic",
                    "--no-default-browser-check", "--password-store=basic", *chromium_args]
            if os.geteuid() == 0:
                argv.append("--no-sandbox")
            argv.append(server.url(self.wrapper))
        else:
            raise ValueError(kind)
        self.program = Program(xserver, self.home, binary, args=argv, with_stdout=True,
                               own_session=True, env={**common_env, **env})
        try:
            self.program.start()
        except OSError:
            self.home.remove()
            raise
        self.cmd = self.program.command
        self.t_exec = self.program.started_at
        self.proc = self.program.proc
        self.tree = Tree(self.proc.pid, self.home.home)

    def alive(self):
        return self.program.alive()

    def framed(self, since=None):
        """Arrival times of the /framed requests since `since` (default: the exec)."""
        return self.server.log.times("/framed", self.t_exec if since is None else since)

    def wait_framed(self, count, timeout, since=None):
        """Waits for `count` /framed requests since `since` (default: the exec); their times, or
        None on timeout or when the program ended."""
        return self.server.log.wait_count("/framed", count,
                                          self.t_exec if since is None else since,
                                          timeout, self.alive)

    def output_lines(self, needle):
        """The lines of the program's output that hold `needle`."""
        try:
            text = self.program.stderr_path.read_text(errors="replace")
        except OSError:
            return []
        return [line for line in text.splitlines() if needle in line]

    def output_tail(self, lines=8):
        try:
            text = self.program.stderr_path.read_text(errors="replace")
        except OSError:
            return ""
        return "\n".join(text.splitlines()[-lines:])

    def stop(self):
        """SIGTERM to the program, then SIGKILL to whatever is left of the tree it had (each by
        its pid, checked against its start time), then removes the temporary HOME."""
        members = []
        if self.alive():
            members = [(p, pid_start(p)) for p in tree_pids(self.tree)]
        self.program.stop(timeout=8)
        deadline = time.monotonic() + 3
        while True:
            left = [(p, s) for p, s in members if s is not None and pid_start(p) == s]
            if not left or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        for pid, start in left:
            if pid_start(pid) == start:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        self.home.remove()


def versions(args, xserver):
    out = {}
    try:
        head = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", str(REPO), "status", "--porcelain",
                                "--untracked-files=no"], capture_output=True,
                               text=True).stdout.strip()
        out["ours"] = (f"veloria-display 0.3.0; repository at {head}"
                       f"{' (modified tree)' if dirty else ''} when the run started")
    except OSError:
        out["ours"] = "veloria-display 0.3.0"
    try:
        built = datetime.datetime.fromtimestamp(os.stat(args.ours).st_mtime)
        out["ours"] += f"; program {args.ours} built {built:%Y-%m-%d %H:%M}"
    except OSError:
        pass
    if args.ours_before is not None:
        try:
            built = datetime.datetime.fromtimestamp(os.stat(args.ours_before).st_mtime)
            out["before"] = f"program {args.ours_before} built {built:%Y-%m-%d %H:%M}"
        except OSError:
            out["before"] = str(args.ours_before)
    try:
        mb = subprocess.run([args.minibrowser, "--version"], capture_output=True, text=True,
                            env=xserver.env(), timeout=20)
        out["engine"] = (mb.stdout.strip() or mb.stderr.strip()).splitlines()[-1]
    except (OSError, subprocess.TimeoutExpired, IndexError):
        out["engine"] = "?"
    try:
        out["engine"] += " (libwebkit2gtk-4.1-0 " + subprocess.run(
            ["dpkg-query", "-W", "-f", "${Version}", "libwebkit2gtk-4.1-0"],
            capture_output=True, text=True).stdout.strip() + ")"
    except OSError:
        pass
    if args.engine_sandbox:
        out["engine"] += ", --enable-sandbox"
    try:
        out["chromium"] = subprocess.run([args.chromium, "--version"], capture_output=True,
                                         text=True, timeout=30).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        out["chromium"] = "?"
    return out


def add_program_options(parser):
    """The options that name the programs measured."""
    parser.add_argument("--ours", type=Path, default=DEFAULT_OURS,
                        help="the veloria-display program")
    parser.add_argument("--ours-before", type=Path, default=None,
                        help="an earlier build of veloria-display, measured as the program "
                        "\"before\"")
    parser.add_argument("--minibrowser", default=DEFAULT_MINIBROWSER,
                        help="WebKitGTK's MiniBrowser")
    parser.add_argument("--chromium", default=DEFAULT_CHROMIUM, help="the Chromium launcher")


def program_list(parser, text):
    """The programs of a comma-separated list, each one of PROGRAMS."""
    programs = [k.strip() for k in text.split(",") if k.strip()]
    for k in programs:
        if k not in PROGRAMS:
            parser.error(f"unknown program {k}")
    return programs


def check_programs(parser, args):
    """Stops with a usage error when a program to be measured is not an executable."""
    if "ours" in args.programs and not os.access(args.ours, os.X_OK):
        parser.error(f"{args.ours} is not an executable; build it first (see README.md)")
    if "before" in args.programs and not (args.ours_before and os.access(args.ours_before,
                                                                          os.X_OK)):
        parser.error("--ours-before must name an executable when the programs include \"before\"")
