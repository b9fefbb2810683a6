"""End-to-end harness: a private X server with a window manager (and, on request, a private
D-Bus session bus), a temporary HOME, a loopback HTTP server that logs every request, and helpers
that start the program (or another program, such as a browser to compare with) and drive and
inspect its window. The end-to-end tests and the benchmarks in bench/ share it.

Nothing here touches anything outside the temporary folders it creates and the build folder.
"""
import email.utils
import http.server
import os
import re
import shutil
import signal
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("VELORIA_BUILD_DIR", REPO / "build"))
PROGRAM = BUILD / "src" / "veloria-display"
TEST_PROGRAM = BUILD / "tests" / "e2e" / "veloria-display-testpage"
TITLE = "Veloria - Display"


def end_process(proc, grace=5):
    """Ends a helper process: asked to end, then killed if it has not within `grace` seconds."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def run_x_tool(xserver, *args, check=True):
    """Runs an X tool on `xserver`'s display and returns its standard output."""
    result = subprocess.run(list(args), env=xserver.env(), capture_output=True, text=True)
    if check and result.returncode != 0:
        raise AssertionError(f"{args} failed: {result.stderr}")
    return result.stdout


def wait_for(predicate, timeout=15.0, interval=0.05, what="condition"):
    """Polls `predicate` until it returns a truthy value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


class XServer:
    """Xvfb on a free display, with openbox as window manager.

    own_session starts the servers in sessions of their own, so that an interrupt from the
    terminal reaches only the caller, which then stops them itself (a benchmark that reports
    what it measured before it ends)."""

    def __init__(self, base_env, width=1280, height=800, own_session=False):
        # Tools started here (and the window manager) see only the test HOME.
        self.base_env = dict(base_env)
        self.width, self.height = width, height
        self.own_session = own_session
        self.xvfb = None
        self.wm = None
        self.display = None
        self.bus = None
        self.bus_address = None
        self.bus_folder = None

    def start(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=self.base_env, start_new_session=self.own_session)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=self.own_session)
        wait_for(lambda: self._wm_ready(), what="openbox")
        return self

    def start_session_bus(self):
        """A private D-Bus session bus, as a desktop session has one; env() then names it to
        everything started on this display. Without one GLib autolaunches a bus for each program
        that asks (dbus-launch), which costs that program start-up time."""
        self.bus_folder = Path(tempfile.mkdtemp(prefix="veloria-bus-"))
        config = self.bus_folder / "session.conf"
        config.write_text(
            '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"'
            ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
            f"<busconfig><type>session</type><listen>unix:dir={self.bus_folder}</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
            "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
            "</busconfig>\n", encoding="utf-8")
        self.bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork",
                                     "--print-address"], stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, env=self.env(), text=True,
                                    start_new_session=self.own_session)
        address = self.bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        self.bus_address = address
        return address

    def _wm_ready(self):
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env(),
                             capture_output=True, text=True).stdout
        return "window id" in out

    def env(self, base=None):
        env = dict(base if base is not None else self.base_env)
        env["DISPLAY"] = self.display
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def stop(self):
        for proc in (self.bus, self.wm, self.xvfb):
            end_process(proc)
        if self.bus is not None:
            self.bus.stdout.close()
        if self.bus_folder is not None:
            shutil.rmtree(self.bus_folder, ignore_errors=True)


class TestHome:
    """A temporary HOME with its own XDG folders."""

    def __init__(self, prefix="veloria-e2e-"):
        self.root = Path(tempfile.mkdtemp(prefix=prefix))
        self.home = self.root / "home"
        self.config = self.home / ".config"
        self.data = self.home / ".local" / "share"
        self.cache = self.home / ".cache"
        self.runtime = self.root / "runtime"
        for folder in (self.home, self.data, self.cache):
            folder.mkdir(parents=True)
        self.runtime.mkdir(mode=0o700)

    @property
    def settings_file(self):
        return self.config / "de.quendrel.veloria-display" / "store.json"

    def write_settings(self, text):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(text, encoding="utf-8")

    def env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND_"))}
        env.update(HOME=str(self.home), XDG_CONFIG_HOME=str(self.config),
                   XDG_DATA_HOME=str(self.data), XDG_CACHE_HOME=str(self.cache),
                   XDG_RUNTIME_DIR=str(self.runtime), NO_AT_BRIDGE="1",
                   GDK_BACKEND="x11")
        return env

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class RequestLog:
    """Every request with its arrival time; `path` arguments match the request's path with its
    query, as the client sent it."""

    def __init__(self):
        self.lock = threading.Condition()
        self.entries = []  # (monotonic seconds, method, path, headers, body)

    def add(self, entry):
        with self.lock:
            self.entries.append(entry)
            self.lock.notify_all()

    def times(self, path, since=None):
        """Arrival times of the requests of `path`, only those at or after `since` if given."""
        with self.lock:
            return [e[0] for e in self.entries
                    if e[2] == path and (since is None or e[0] >= since)]

    def wait_count(self, path, count, since=None, timeout=15.0, alive=None):
        """Waits until `count` requests of `path` arrived (at or after `since`) and returns all
        their times; None when the timeout passes or `alive()` turns false first, so that a
        caller measuring a program can record why it stopped."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                times = [e[0] for e in self.entries
                         if e[2] == path and (since is None or e[0] >= since)]
                if len(times) >= count:
                    return times
                left = deadline - time.monotonic()
                if left <= 0 or (alive is not None and not alive()):
                    return None
                self.lock.wait(min(left, 0.25))

    def paths(self):
        with self.lock:
            return [e[2] for e in self.entries]

    def bodies(self, path):
        with self.lock:
            return [e[4] for e in self.entries if e[2] == path]

    def count(self, path):
        return len(self.times(path))


class QuietServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """A threaded loopback HTTP server that does not report connections the engine closed early:
    a replaced frame's connection may close before its answer is written."""

    daemon_threads = True
    allow_reuse_address = True

    on_tls_error = None  # called for a connection whose TLS the client broke off

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, ssl.SSLError) and self.on_tls_error is not None:
            self.on_tls_error()
        elif not isinstance(error, (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


class ServedOnLoopback:
    """What the loopback servers share: a threaded server on 127.0.0.1 (`self.httpd`, bound by
    the subclass) served from a thread of its own, and the addresses of its paths."""

    scheme = "http"

    def serve(self, handler):
        self.httpd = QuietServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def url(self, path="/"):
        return f"{self.scheme}://127.0.0.1:{self.port}{path}"

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class LoopbackServer(ServedOnLoopback):
    """An HTTP server on 127.0.0.1 that answers from a dict of path -> (type, body) or
    (type, body, {header: value}[, status]) and logs each request with a monotonic time stamp. Responses
    are never cacheable.

    With `tls` (certificate file, key file) it speaks https, and counts the connections whose
    TLS handshake failed (a client that did not accept the certificate) in `refused_handshakes`."""

    def __init__(self, routes=None, tls=None):
        self.routes = dict(routes or {})
        self.log = RequestLog()
        self.scheme = "https" if tls else "http"
        self.refused_handshakes = 0
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                body_in = self.rfile.read(length) if length else b""
                path = self.path.split("?", 1)[0]
                server.log.add((time.monotonic(), self.command, self.path, dict(self.headers),
                                body_in))
                route = server.routes.get(path)
                headers = {}
                if route is None:
                    content_type, body, status = "text/plain", b"not found", 404
                else:
                    content_type, body = route[:2]
                    headers = route[2] if len(route) > 2 else {}
                    status = route[3] if len(route) > 3 else 200
                    if callable(body):
                        body = body()
                    if isinstance(body, str):
                        body = body.encode("utf-8")
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                for name, value in headers.items():
                    self.send_header(name, value)
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)

            do_GET = do_POST = do_HEAD = _answer

        self.serve(Handler)
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            plain_accept = self.httpd.get_request
            lock = threading.Lock()

            def refused():
                with lock:
                    server.refused_handshakes += 1

            def get_request():
                sock, address = plain_accept()
                try:
                    return context.wrap_socket(sock, server_side=True), address
                except (ssl.SSLError, OSError):
                    refused()
                    sock.close()
                    raise

            # A client that refuses the certificate breaks off the handshake, or under TLS 1.3
            # (where the server's part ends first) sends its alert in place of the request.
            self.httpd.get_request = get_request
            self.httpd.on_tls_error = refused


class StaticFileServer(ServedOnLoopback):
    """A loopback HTTP server that answers as a plain static file server does (nginx, Apache,
    `python3 -m http.server`): each file with its `Last-Modified` and no caching headers, and a
    304 without a body to a request whose `If-Modified-Since` is not older than the file. Files
    are path -> (type, body, modified) with `modified` in seconds since the epoch; `extra` gives
    a path headers of its own (an explicit lifetime, say). Logs every request as LoopbackServer
    does; `answered` lists (path, status) in order."""

    def __init__(self, files, extra=None):
        self.files = dict(files)
        self.extra = dict(extra or {})
        self.log = RequestLog()
        self.answered = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                server.log.add((time.monotonic(), self.command, self.path, dict(self.headers),
                                b""))
                entry = server.files.get(path)
                if entry is None:
                    self._send(path, 404, {"Content-Type": "text/plain"}, b"not found")
                    return
                content_type, body, modified = entry
                if isinstance(body, str):
                    body = body.encode("utf-8")
                headers = {"Content-Type": content_type,
                           "Last-Modified": email.utils.formatdate(modified, usegmt=True)}
                headers.update(server.extra.get(path, {}))
                since = self.headers.get("If-Modified-Since")
                try:
                    since_time = email.utils.parsedate_to_datetime(since).timestamp() \
                        if since else None
                except (TypeError, ValueError):
                    since_time = None
                if since_time is not None and int(modified) <= since_time:
                    self._send(path, 304, headers, b"")
                else:
                    self._send(path, 200, headers, body)

            def _send(self, path, status, headers, body):
                server.answered.append((path, status))
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                if status != 304:
                    self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if status != 304:
                    self.wfile.write(body)

        self.serve(Handler)

    def put(self, path, content_type, body, modified=None):
        """Replaces a file, modified now unless `modified` is given."""
        self.files[path] = (content_type, body, time.time() if modified is None else modified)

    def statuses(self, path):
        return [status for p, status in self.answered if p == path]


class Program:
    """The program under test (or another program, such as a browser to compare it with),
    started in a test HOME on a test display.

    args follow the binary on the command line; with_stdout writes standard output into the
    same file as standard error; own_session starts the program in a session of its own, out of
    reach of an interrupt from the terminal; env adds to or replaces the variables of the
    test HOME and display, and removes those it gives None."""

    def __init__(self, xserver, home, binary=PROGRAM, args=(), with_stdout=False,
                 own_session=False, env=None):
        self.xserver, self.home, self.binary = xserver, home, binary
        self.extra_env = dict(env or {})
        self.args = [str(a) for a in args]
        self.with_stdout, self.own_session = with_stdout, own_session
        self.proc = None
        self.stderr_path = home.root / "stderr.txt"
        self.window = None
        self.started_at = None  # time.monotonic() just before the program was executed

    @property
    def command(self):
        return [str(self.binary)] + self.args

    def start(self):
        self._stderr = open(self.stderr_path, "wb")
        env = self.xserver.env(self.home.env())
        env.update(self.extra_env)
        env = {name: value for name, value in env.items() if value is not None}
        self.started_at = time.monotonic()
        self.proc = subprocess.Popen(
            self.command, env=env, stdin=subprocess.DEVNULL,
            stdout=self._stderr if self.with_stdout else subprocess.DEVNULL,
            stderr=self._stderr, cwd=str(self.home.home), start_new_session=self.own_session)
        return self

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def x(self, *args, check=True):
        """Runs an X tool on the test display and returns its standard output."""
        return run_x_tool(self.xserver, *args, check=check)

    def windows(self):
        out = self.x("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(TITLE)}$",
                     check=False)
        return [w for w in out.split()]

    def wait_window(self, timeout=20):
        self.window = wait_for(lambda: (self.windows() or [None])[0], timeout, what="the window")
        return self.window

    def stderr(self):
        self._stderr.flush()
        return self.stderr_path.read_text(errors="replace")

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end")

    def stop(self, timeout=10):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if getattr(self, "_stderr", None):
            self._stderr.close()

    # Inspecting the window -------------------------------------------------------------------
    def geometry(self):
        """Inner size and position of the window: (x, y, width, height)."""
        out = self.x("xwininfo", "-id", self.window)
        def field(name):
            return int(re.search(rf"{name}:\s+(-?\d+)", out).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def prop(self, name):
        return self.x("xprop", "-id", self.window, name)

    def is_fullscreen(self):
        return "_NET_WM_STATE_FULLSCREEN" in self.prop("_NET_WM_STATE")

    def icon_sizes(self):
        """The (width, height) pairs of the icons in _NET_WM_ICON."""
        out = self.x("xprop", "-id", self.window, "-notype", "32c", "_NET_WM_ICON")
        numbers = [int(n) for n in re.findall(r"-?\d+", out.split("=", 1)[1])] if "=" in out else []
        sizes, i = [], 0
        while i + 1 < len(numbers):
            w, h = numbers[i], numbers[i + 1]
            sizes.append((w, h))
            i += 2 + w * h
        return sizes

    # Driving the window ------------------------------------------------------------------------
    def focus(self):
        self.x("xdotool", "windowactivate", "--sync", self.window, check=False)
        self.x("xdotool", "windowfocus", "--sync", self.window, check=False)

    def key(self, *keys):
        self.focus()
        self.x("xdotool", "key", "--window", self.window, *keys)

    def click(self, x, y, button=1):
        self.x("xdotool", "mousemove", "--window", self.window, str(x), str(y), "click",
               str(button))

    def close(self):
        self.x("wmctrl", "-c", TITLE)

    # Pictures ----------------------------------------------------------------------------------
    def screenshot(self, path):
        self.x("import", "-window", "root", str(path))
        return path

    def wait_colour(self, x, y, colour, timeout=20):
        """Waits until window-relative (x, y) shows `colour`; returns the last screenshot."""
        shot = self.home.root / "shot.png"
        wait_for(lambda: self.pixel(x, y, self.screenshot(shot)) == colour, timeout,
                 interval=0.2, what=f"{colour} at ({x}, {y})")
        return shot

    def pixel(self, x, y, shot=None):
        """The colour at window-relative (x, y) as '#rrggbb'."""
        wx, wy, _w, _h = self.geometry()
        shot = shot or self.screenshot(self.home.root / "shot.png")
        out = subprocess.run(["convert", str(shot), "-crop", f"1x1+{wx + x}+{wy + y}", "txt:"],
                             env=self.xserver.env(), capture_output=True, text=True,
                             check=True).stdout
        return "#" + re.search(r"#([0-9A-Fa-f]{6})", out).group(1).lower()


# The home view's bands, as window-relative points and the colours they show.
HOME_BANDS = {
    "header": ((400, 20), "#738b96"),
    "nav": ((200, 70), "#95a9b3"),
    "main": ((60, 300), "#d2d6de"),
    "footer": ((60, 592), "#222222"),
}


def images_differ(env, first, second, region):
    """Number of differing pixels of two screenshots inside region (x, y, w, h)."""
    x, y, w, h = region
    crop = f"{w}x{h}+{x}+{y}"
    result = subprocess.run(["compare", "-metric", "AE", "(", str(first), "-crop", crop, ")",
                             "(", str(second), "-crop", crop, ")", "null:"],
                            env=env, capture_output=True, text=True)
    return int(float(result.stderr.split()[0]))


def install_url_recorder(home):
    """Makes a recorder the desktop's default handler for web, mail and telephone addresses, so
    that what the program opens lands in a file instead of a browser. Returns the file."""
    record = home.root / "opened.txt"
    script = home.root / "record-open.sh"
    script.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{record}"\n')
    script.chmod(0o755)
    applications = home.data / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    schemes = ["http", "https", "mailto", "tel", "ftp"]
    (applications / "veloria-recorder.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
        f"Exec={script} %u\n"
        "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
    home.config.mkdir(parents=True, exist_ok=True)
    (home.config / "mimeapps.list").write_text(
        "[Default Applications]\n"
        + "".join(f"x-scheme-handler/{s}=veloria-recorder.desktop\n" for s in schemes))
    return record


# Reading regions of the window, typing, keeping pictures -------------------------------------
def window_colours(program, shot, region):
    """The colours of the window-relative region (x, y, w, h) of a root screenshot, as a dict
    from window-relative (x, y) to '#rrggbb'."""
    wx, wy, _w, _h = program.geometry()
    x, y, w, h = region
    out = subprocess.run(["convert", str(shot), "-crop", f"{w}x{h}+{wx + x}+{wy + y}",
                          "+repage", "txt:"],
                         env=program.xserver.env(), capture_output=True, text=True,
                         check=True).stdout
    colours = {}
    for line in out.splitlines():
        match = re.match(r"(\d+),(\d+):.*?#([0-9A-Fa-f]{6})", line)
        if match:
            colours[(x + int(match.group(1)), y + int(match.group(2)))] = \
                "#" + match.group(3).lower()
    return colours


def ink_columns(program, shot, region, background):
    """The sorted window-relative x of the columns of region (x, y, w, h) that hold at least one
    pixel whose colour is not `background`: where text or a picture is drawn on a plain band."""
    colours = window_colours(program, shot, region)
    return sorted({x for (x, _y), colour in colours.items() if colour != background})


def type_text(program, text):
    """Types `text` on the keyboard into whatever has the focus in the program's window."""
    program.focus()
    program.x("xdotool", "type", "--delay", "40", text)


def save_window_picture(program, shot, path):
    """Writes the program's window, cut out of the root screenshot `shot`, to `path` (PNG)."""
    wx, wy, w, h = program.geometry()
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["convert", str(shot), "-crop", f"{w}x{h}+{wx}+{wy}", "+repage",
                    "-strip", str(path)],
                   env=program.xserver.env(), check=True)
    return path
