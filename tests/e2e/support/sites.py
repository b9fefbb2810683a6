"""The sites the tests show, and what they report: pages of one colour, a server of its own for
one address that can stop and start again on its port, a page that keeps values in the site's
storage, a self-signed certificate for 127.0.0.1; and the program started on the magenta page."""
import http.server
import json
import subprocess
import threading
import time
import urllib.parse

from harness import QuietServer, RequestLog

MAGENTA = "#ff00ff"
MAGENTA_PAGE = "<body style='margin:0;height:100vh;background:#ff00ff'></body>"
# framed_page()'s colours; a site alternates them from one answer to the next, so that a swap
# can be seen.
PICTURE = ("#00a000", "#0000c0")


def framed_page(colour):
    return ("<!doctype html><html><head><meta charset='utf-8'></head>"
            f"<body style='margin:0;height:100vh;background:{colour}'></body></html>")


class Site:
    """A loopback HTTP server for one framed address. `answer(number)` gives (status, headers,
    body) for the n-th request (from 1); `delay` seconds pass before each answer. stop() closes
    the port; start() opens the same port again. No connection is kept open after an answer, so
    that nothing reaches the site while it is stopped."""

    def __init__(self, answer, delay=0.0, path="/framed", static=False):
        # `static` answers as a plain static file server does: a Last-Modified and no caching
        # headers, which leaves the engine to guess how long the page stays fresh.
        self.answer, self.delay, self.path, self.static = answer, delay, path, static
        self.log = RequestLog()
        self.port = 0
        self.httpd = None
        self.number = 0
        self.lock = threading.Lock()

    def url(self):
        return f"http://127.0.0.1:{self.port}{self.path}"

    def start(self):
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                site.log.add((time.monotonic(), self.command, self.path, dict(self.headers), b""))
                with site.lock:
                    site.number += 1
                    number = site.number
                if self.path != site.path:
                    status, headers, body = 404, {}, "not found"
                else:
                    time.sleep(site.delay)
                    status, headers, body = site.answer(number)
                body = body.encode()
                self.send_response(status)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                if site.static:
                    self.send_header("Last-Modified", "Sat, 02 Jan 2027 08:00:00 GMT")
                else:
                    self.send_header("Cache-Control", "no-store")
                self.send_header("Connection", "close")
                self.close_connection = True
                for name, value in headers.items():
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)

        self.httpd = QuietServer(("127.0.0.1", self.port), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        return self

    def stop(self):
        if self.httpd:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.httpd = None


def start_magenta_site(launch, home, web, **settings):
    """Starts the program showing the magenta page of `web` at /framed, with `settings` besides
    the address in the settings file; returns the program once its window is there."""
    web.routes["/framed"] = ("text/html", MAGENTA_PAGE)
    home.write_settings(json.dumps({"url": web.url("/framed"), **settings}))
    program = launch()
    program.wait_window()
    return program


def stored(home):
    """The settings file as the program wrote it."""
    return json.loads(home.settings_file.read_text(encoding="utf-8"))


# Reports what the site found from its last run, then stores a new value in both kinds of
# storage. IndexedDB answers asynchronously; the report waits for it.
STORING_PAGE = """<!doctype html><body style='margin:0;height:100vh;background:#ff00ff'><script>
(async () => {
  const found = { local: localStorage.getItem('kept') };
  const db = await new Promise((resolve, reject) => {
    const open = indexedDB.open('site', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('values');
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
  found.indexed = await new Promise((resolve) => {
    const get = db.transaction('values').objectStore('values').get('kept');
    get.onsuccess = () => resolve(get.result === undefined ? null : get.result);
    get.onerror = () => resolve('error');
  });
  const run = new URLSearchParams(location.search).get('run');
  localStorage.setItem('kept', 'local from ' + run);
  await new Promise((resolve) => {
    const tx = db.transaction('values', 'readwrite');
    tx.objectStore('values').put('indexed from ' + run, 'kept');
    tx.oncomplete = resolve;
  });
  const present = Object.entries(found).filter(([, value]) => value !== null);
  fetch('/report?' + new URLSearchParams([['run', run], ...present]));
})();
</script></body>"""


def reports(web):
    return [dict(urllib.parse.parse_qsl(path.split("?", 1)[1], keep_blank_values=True))
            for path in web.log.paths() if path.startswith("/report?")]


def self_signed(folder, name):
    """A self-signed certificate for 127.0.0.1 and its key: (certificate file, key file)."""
    cert, key = folder / f"{name}.crt", folder / f"{name}.key"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", str(key), "-out", str(cert)],
                   check=True, capture_output=True)
    return cert, key
