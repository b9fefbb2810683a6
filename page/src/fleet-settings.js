// The settings in force when the screen is one of a fleet run from a broker. The native `fleet`
// service says which keys a remote source (a group or the screen's own desired state) sets and to
// what: {values: {key: value}, managed: [key], id}. The page keeps those apart from the store's
// values: the store holds only what was set at the screen, and the store's exit save writes its
// whole map, so a remote value must never reach it. Without the service nothing is managed and the
// page does what it does alone.
//
// Everything here is plain data in, plain data out; the controller (App.vue) carries it out.

// The keys a remote source may set.
export const SETTABLE_KEYS = ["url", "intervalTime", "power", "autostart", "playlist", "width"];

// The store's keys the page reads, in the order it reads them.
export const READ_KEYS = ["url", "autostart", "intervalMin", "intervalTime", "playlist", "width"];

// No service, or nothing set remotely.
export const NO_FLEET = Object.freeze({ values: Object.freeze({}), managed: Object.freeze([]), id: null });

// The service's answer or event payload as the page uses it: only settable keys that come with a
// value; null when it is no such object at all (then it is ignored).
export function readFleet(payload) {
  if (!payload || typeof payload !== "object" || Array.isArray(payload)) return null;
  const given = payload.values && typeof payload.values === "object" ? payload.values : {};
  const listed = Array.isArray(payload.managed) ? payload.managed : [];
  const managed = SETTABLE_KEYS.filter((key) => listed.includes(key) && Object.prototype.hasOwnProperty.call(given, key));
  const values = Object.fromEntries(managed.map((key) => [key, given[key]]));
  return { values, managed, id: typeof payload.id === "string" ? payload.id : null };
}

function isManaged(fleet, key) {
  return fleet.managed.includes(key);
}

// The period (ms) as the minutes the form's interval field and the home view's footer show.
export function minutesText(ms) {
  return typeof ms === "number" && Number.isFinite(ms) ? String(Math.round(ms / 600) / 100) : "";
}

// What the remote sources put in place of the store's values, by the page's own keys. A remote
// address without a remote list sets a local list aside: the screen shows the address it was
// given, not the local addresses in turn. A remote period shows in the interval field as minutes.
export function remoteValues(fleet) {
  const over = {};
  for (const key of ["url", "autostart", "intervalTime", "playlist", "width"]) {
    if (isManaged(fleet, key)) over[key] = fleet.values[key];
  }
  if (isManaged(fleet, "intervalTime")) over.intervalMin = minutesText(fleet.values.intervalTime);
  if (isManaged(fleet, "url") && !isManaged(fleet, "playlist")) over.playlist = [];
  return over;
}

// The values in force for the page's keys: the store's (`stored`, by READ_KEYS) with the remote
// ones laid over them.
export function valuesInForce(stored, fleet) {
  return { ...stored, ...remoteValues(fleet) };
}

// The power a remote source sets (true or false), or undefined: the page's own rules decide.
export function remotePower(fleet) {
  return isManaged(fleet, "power") && typeof fleet.values.power === "boolean" ? fleet.values.power : undefined;
}

// The settings form's fields that cannot be changed, each true when a remote source decides it:
// the URL field is also the first of the addresses in turn, so a remote list (with addresses)
// locks it, and a remote address locks the list it sets aside.
export function lockedFields(fleet) {
  const list = isManaged(fleet, "playlist");
  const address = isManaged(fleet, "url");
  const remoteList = list && Array.isArray(fleet.values.playlist) && fleet.values.playlist.length > 0;
  return {
    autostart: isManaged(fleet, "autostart"),
    interval: isManaged(fleet, "intervalTime"),
    url: address || remoteList,
    playlist: list || address,
  };
}

// The form's save sequence, less what it must not write: [url, autostart, intervalMin,
// intervalTime, playlist] with the locked fields' keys left out (intervalTime goes with
// intervalMin, and is written only when the interval field holds text).
export function savedKeys(fleet) {
  const locked = lockedFields(fleet);
  const keys = [];
  if (!locked.url) keys.push("url");
  if (!locked.autostart) keys.push("autostart");
  if (!locked.interval) keys.push("intervalMin", "intervalTime");
  if (!locked.playlist) keys.push("playlist");
  return keys;
}

function same(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

// What a change of the settings in force from `before` to `after` means to the page, given the
// store's values `stored`:
//   values   the page keys whose value in force changed, with their new values
//   address  what the display shows changed (address, list or width)
//   period   the refresh period changed
//   power    the power a remote source now asks for (true, false), or null: no remote switch (the
//            key is not set remotely, or is set to what it was before)
export function fleetChange(before, after, stored) {
  const old = valuesInForce(stored, before);
  const now = valuesInForce(stored, after);
  const values = {};
  for (const key of READ_KEYS) {
    if (!same(old[key], now[key])) values[key] = now[key];
  }
  const wanted = remotePower(after);
  const power = wanted !== undefined && wanted !== remotePower(before) ? wanted : null;
  return {
    values,
    address: "url" in values || "playlist" in values || "width" in values,
    period: "intervalTime" in values,
    power,
  };
}

// The page's answer to a command from the broker ({id, op}), given what the display is doing
// ({power, page}): {ok, error}. `reload` is carried out only on a display that shows its address
// or is about to: not while it is off, nor while the operator has the settings form.
export function commandAnswer(command, { power, page }) {
  if (command.op !== "reload") return { ok: false, error: `unknown command ${JSON.stringify(command.op ?? null)}` };
  // Someone at the screen has the form open: that says more than the display being off.
  if (page === "settings") return { ok: false, error: "the settings view is open" };
  if (!power) return { ok: false, error: "the display is off" };
  return { ok: true, error: null };
}
