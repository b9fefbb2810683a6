// A stand-in for the host's side of the command channel: it installs `window.__veloria__`,
// records every command in the order sent and answers the store and window commands from an
// in-memory store, like the host's key-value store service.
//
// Scripting:
//   failOn(cmd, key?, message)  the matching command rejects with `message` (a text)
//   holdOn(cmd, key?)           the matching command takes effect at once, but its answer waits
//                               until release() is called
//   emit(event, payload)        delivers a native event to the page's listeners of `event`
//
// Event listeners the page registers are kept in `listeners`, and the site's commands in
// `display`, not among the `calls`: the calls record the settings and window traffic whose order
// the tests check. The site layer answers as the native side does: a load runs from its start
// until endLoad() or a clear, and a load asked for meanwhile lets it go on.
//   endLoad({ shown?, reason?, status?, error?, certificate? })  ends the running load and
//                               reports it to the page (shown by default); a held load (`hold`)
//                               that ended well waits, reported `held`, until the page asks to
//                               show it, and one asked to show before its end is shown at its end
//
// The fleet service's commands go to `fleet` (in order, not among the `calls` either). Without
// `fleetSettings` (null, the default: no remote.json) they are refused as the host refuses a
// service it does not have; with it, `settings` answers it and `answer` is recorded in `answers`.
export const RID = 3141592;

let installed = null;

// The host installed last.
export function currentHost() {
  return installed;
}

export function installFakeHost(initialEntries = {}) {
  const entries = new Map(Object.entries(initialEntries));
  const calls = [];
  const failures = [];
  const holds = [];
  const held = [];
  const callbacks = new Map();
  let nextCallback = 1;
  const host = {
    calls,
    entries,
    listeners: [],
    display: [],
    running: null,
    // A held load that ended well and waits for the page's show.
    ready: null,
    // What the native side answers when asked which site it shows.
    shownSite: null,
    nextLoad: 1,
    saves: [],
    fullscreen: false,
    fleet: [],
    fleetSettings: null,
    answers: [],

    failOn(cmd, key, message) {
      failures.push({ cmd, key, message });
    },

    holdOn(cmd, key) {
      holds.push({ cmd, key });
    },

    // Delivers every answer held back so far.
    release() {
      for (const deliver of held.splice(0)) deliver();
    },

    emit(event, payload) {
      for (const listener of host.listeners) {
        if (listener.event === event) callbacks.get(listener.handler)?.({ event, id: 1, payload });
      }
    },

    // The loads the page asked for, as addresses.
    loads() {
      return host.display.filter(({ cmd }) => cmd === "load").map(({ args }) => args.url);
    },

    endLoad({ shown = true, reason = null, status = 200, error = null, certificate = null } = {}) {
      const load = host.running;
      if (!load) throw new Error("no load is running");
      host.running = null;
      const waits = shown && load.hold && !load.showAsked;
      if (waits) host.ready = load;
      host.emit("veloria:site-load", {
        id: load.id,
        address: load.address,
        url: load.address,
        status,
        error,
        reason: shown ? null : reason ?? "status",
        certificate,
        shown: shown && !waits,
        held: waits,
      });
    },

    // The calls as "command key" (or just "command") texts, for order checks.
    trace() {
      return calls.map(({ cmd, args }) =>
        args && "key" in args ? `${cmd.replace("plugin:", "")} ${args.key}` : cmd.replace("plugin:", ""),
      );
    },
  };

  const matches = (rule, cmd, args) => rule.cmd === cmd && (rule.key === undefined || rule.key === args.key);

  function answer(cmd, args) {
    switch (cmd) {
      case "plugin:store|load":
        return RID;
      case "plugin:store|get":
        return entries.has(args.key) ? [entries.get(args.key), true] : [null, false];
      case "plugin:store|set":
        entries.set(args.key, args.value);
        return null;
      case "plugin:store|save":
        host.saves.push(Object.fromEntries(entries));
        return null;
      case "plugin:window|set_fullscreen":
        host.fullscreen = args.value;
        return null;
      default:
        throw `Command ${cmd} not allowed by ACL`;
    }
  }

  function site(name, args) {
    if (name === "clear") {
      host.running = null;
      host.ready = null;
    }
    if (name === "show") {
      if (host.running && host.running.id === args.id) {
        host.running.showAsked = true;
        return true;
      }
      if (host.ready && host.ready.id === args.id) {
        const load = host.ready;
        host.ready = null;
        queueMicrotask(() =>
          host.emit("veloria:site-load", { id: load.id, address: load.address, url: load.address, status: 200, error: null, reason: null, certificate: null, shown: true, held: false }),
        );
        return true;
      }
      return false;
    }
    if (name === "shown") return host.shownSite;
    if (name !== "load") return null;
    const address = args.url;
    if (args.hold && host.running) return { id: host.running.id, started: false };
    host.ready = null;
    if (address === "") {
      host.running = null;
      return null;
    }
    if (!/^https?:/i.test(address)) {
      host.running = null;
      return { refused: /^veloria:/i.test(address) ? "own-origin" : "scheme" };
    }
    if (host.running && host.running.address === address) return { id: host.running.id, started: false };
    host.running = { id: host.nextLoad, address, hold: args.hold === true, showAsked: false };
    host.nextLoad += 1;
    return { id: host.running.id, started: true };
  }

  window.__veloria__ = {
    transformCallback(callback) {
      const id = nextCallback;
      nextCallback += 1;
      callbacks.set(id, callback);
      return id;
    },

    invoke(cmd, args) {
      if (cmd === "plugin:event|listen") {
        host.listeners.push({ event: args.event, handler: args.handler });
        return Promise.resolve(host.listeners.length);
      }
      if (cmd.startsWith("plugin:display|")) {
        const name = cmd.slice("plugin:display|".length);
        host.display.push({ cmd: name, args });
        return Promise.resolve(site(name, args ?? {}));
      }
      if (cmd.startsWith("plugin:fleet|")) {
        host.fleet.push({ cmd, args });
        if (host.fleetSettings === null) return Promise.reject(`Command ${cmd} not allowed by ACL`);
        if (cmd === "plugin:fleet|settings") {
          const settings = structuredClone(host.fleetSettings);
          if (holds.some((rule) => matches(rule, cmd, args))) return new Promise((resolve) => held.push(() => resolve(settings)));
          return Promise.resolve(settings);
        }
        if (cmd === "plugin:fleet|answer") host.answers.push(args);
        return Promise.resolve(null);
      }
      calls.push({ cmd, args });
      const failure = failures.find((rule) => matches(rule, cmd, args));
      if (failure) return Promise.reject(failure.message);
      let result;
      try {
        result = answer(cmd, args);
      } catch (error) {
        return Promise.reject(error);
      }
      if (holds.some((rule) => matches(rule, cmd, args))) {
        return new Promise((resolve) => held.push(() => resolve(result)));
      }
      return Promise.resolve(result);
    },
  };
  installed = host;
  return host;
}

// Lets every promise chain that is ready run to its end. The timers are fake, so this only
// drains microtasks; it never waits.
export async function settle() {
  for (let i = 0; i < 50; i += 1) await Promise.resolve();
}
