"""A stand-in for a desktop's screen-saver service: owns org.freedesktop.ScreenSaver on the
session bus named in the environment, grants Inhibit with a new cookie each time and takes
UnInhibit, writing each call as one line to the file named by the first argument:
`inhibit COOKIE APPLICATION|REASON` or `uninhibit COOKIE SENDER-KNOWN`. Prints "ready" once it owns
the name; ends on SIGTERM. A second argument delays each answer to Inhibit by that many
milliseconds after the call was written down, as a busy service would."""
import signal
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit">
      <arg type="s" name="application_name" direction="in"/>
      <arg type="s" name="reason_for_inhibit" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="UnInhibit">
      <arg type="u" name="cookie" direction="in"/>
    </method>
  </interface>
</node>
"""


def main():
    record = open(sys.argv[1], "a", buffering=1, encoding="utf-8")
    delay_ms = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    loop = GLib.MainLoop()
    granted = {}  # cookie -> sender
    next_cookie = [41]

    def on_call(connection, sender, path, interface, method, params, invocation):
        if method == "Inhibit":
            next_cookie[0] += 1
            cookie = next_cookie[0]
            granted[cookie] = sender
            application, reason = params.unpack()
            record.write(f"inhibit {cookie} {application}|{reason}\n")
            answer = GLib.Variant("(u)", (cookie,))
            if delay_ms:
                GLib.timeout_add(delay_ms, lambda: invocation.return_value(answer) or False)
            else:
                invocation.return_value(answer)
        elif method == "UnInhibit":
            (cookie,) = params.unpack()
            known = granted.pop(cookie, None) == sender
            record.write(f"uninhibit {cookie} {known}\n")
            invocation.return_value(None)

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    bus.register_object("/org/freedesktop/ScreenSaver", node.interfaces[0], on_call, None, None)

    def acquired(*_args):
        print("ready", flush=True)

    def lost(*_args):
        print("name lost", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, "org.freedesktop.ScreenSaver",
                                   Gio.BusNameOwnerFlags.NONE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
