import { describe, expect, it } from "vitest";
import { LOAD_LIMIT_MS, framesToShow, initialFrames, showsRefusal, staleMarker, step } from "../src/frame-swap.js";

const A = "https://board.example/";
const B = "https://other.example/";

// A compact script of events. Times are minutes after 14:00 local time, so that the marker's
// HH:MM can be read off the table.
const BASE = new Date(2026, 0, 5, 14, 0, 0).getTime();
const at = (minutes) => BASE + minutes * 60000;
const tick = (m, address = A) => ({ type: "tick", address, now: at(m) });
const loaded = (id, m) => ({ type: "loaded", id, now: at(m) });
const report = (m, status = 200, error = null, address = A) => ({ type: "report", address, url: address, status, error, now: at(m) });
const refused = (m, header, address = A) => ({ type: "refused", address, header, now: at(m) });

function run(events) {
  return events.reduce(step, initialFrames());
}

// The display in one line: the picture's frame id (or -), the loading frame's id (or -), then
// the marker and the notice when shown.
function screen(state) {
  const frames = framesToShow(state);
  const picture = frames.find((f) => !f.pending);
  const loading = frames.find((f) => f.pending);
  let text = `${picture ? picture.id : "-"}/${loading ? loading.id : "-"}`;
  if (loading?.hidden) text += " hidden";
  const marker = staleMarker(state);
  if (marker) text += ` [${marker}]`;
  if (showsRefusal(state)) text += ` refused(${state.refused})`;
  return text;
}

describe("swap rule", () => {
  it.each([
    { name: "a tick starts a hidden load while nothing is shown", events: [tick(0)], screen: "-/1 hidden" },
    { name: "a finished load becomes the picture", events: [tick(0), report(0), loaded(1, 0)], screen: "1/-" },
    { name: "the report may come after load", events: [tick(0), loaded(1, 0), report(0)], screen: "1/-" },
    { name: "load alone is not a finished load", events: [tick(0), loaded(1, 0)], screen: "-/1 hidden" },
    { name: "a good report alone is not a finished load", events: [tick(0), report(0)], screen: "-/1 hidden" },
    {
      name: "the next load lies under the picture until it has finished",
      events: [tick(0), report(0), loaded(1, 0), tick(1)],
      screen: "1/2",
    },
    {
      name: "a finished next load replaces the picture",
      events: [tick(0), report(0), loaded(1, 0), tick(1), report(1), loaded(2, 1)],
      screen: "2/-",
    },
    {
      name: "an HTTP error never replaces the picture",
      events: [tick(0), report(0), loaded(1, 0), tick(1), report(1, 503), loaded(2, 1)],
      screen: "1/- [Stand: 14:00]",
    },
    {
      name: "an error status fails at once, without load",
      events: [tick(0), report(0), loaded(1, 0), tick(1), report(1, 404)],
      screen: "1/- [Stand: 14:00]",
    },
    {
      name: "a network error never replaces the picture",
      events: [tick(0), report(0), loaded(1, 0), tick(1), report(1, 0, "Could not connect: Connection refused"), loaded(2, 1)],
      screen: "1/- [Stand: 14:00]",
    },
    {
      name: "a load without any report fails at the next tick, which loads anew",
      events: [tick(0), report(0), loaded(1, 0), tick(1), loaded(2, 1), tick(2)],
      screen: "1/3 [Stand: 14:00]",
    },
    {
      name: "a tick while a load runs starts no second load",
      events: [tick(0), report(0), loaded(1, 0), tick(1), tick(1.3), tick(1.6)],
      screen: "1/2",
    },
    {
      name: "a slow load is not restarted by ticks and still swaps in",
      events: [tick(0), report(0), loaded(1, 0), tick(1), tick(1.3), report(1.5), loaded(2, 1.5)],
      screen: "2/-",
    },
    {
      name: "a load older than the limit is given up at the next tick",
      events: [tick(0), report(0), loaded(1, 0), tick(1), tick(1 + LOAD_LIMIT_MS / 60000)],
      screen: "1/3 [Stand: 14:00]",
    },
    {
      name: "a load just under the limit goes on",
      events: [tick(0), report(0), loaded(1, 0), tick(1), { ...tick(1), now: at(1) + LOAD_LIMIT_MS - 1 }],
      screen: "1/2",
    },
    {
      name: "load events of frames that are not loading change nothing",
      events: [tick(0), report(0), loaded(1, 0), tick(1), loaded(1, 1), loaded(7, 1)],
      screen: "1/2",
    },
    {
      name: "a report for another address is not the frame's",
      events: [tick(0), report(0), loaded(1, 0), tick(1), report(1, 200, null, B), loaded(2, 1), tick(2)],
      screen: "1/3 [Stand: 14:00]",
    },
    {
      name: "the first report after the frame was created decides: a later good one does not undo a failure",
      events: [tick(0), report(0), loaded(1, 0), tick(1), report(1, 500), report(1, 200), loaded(2, 1)],
      screen: "1/- [Stand: 14:00]",
    },
    {
      name: "a refusal of another address is not the frame's",
      events: [tick(0), report(0), loaded(1, 0), tick(1), refused(1, "X-Frame-Options: DENY", B), report(1), loaded(2, 1)],
      screen: "2/-",
    },
    {
      name: "a report arriving with nothing loading is dropped",
      events: [tick(0), report(0), loaded(1, 0), report(1, 500)],
      screen: "1/-",
    },
    {
      name: "the address as the engine spells it is the configured one",
      events: [tick(0, "http://board.example"), report(0, 200, null, "http://board.example/"), loaded(1, 0)],
      screen: "1/-",
    },
  ])("$name", ({ events, screen: expected }) => {
    expect(screen(run(events))).toBe(expected);
  });

  it("never changes the state it is given", () => {
    const before = run([tick(0), report(0), loaded(1, 0), tick(1)]);
    const copy = structuredClone(before);
    for (const event of [tick(2), report(2), loaded(2, 2), { type: "reset" }, { type: "address", address: B }]) {
      step(before, event);
    }
    expect(before).toEqual(copy);
  });
});

describe("first picture", () => {
  it.each([
    { name: "after power-on the first finished load shows at once", events: [tick(0), report(0), loaded(1, 0)], screen: "1/-" },
    {
      name: "a failed first load shows nothing and no marker; the next tick tries again",
      events: [tick(0), report(0, 502), tick(1)],
      screen: "-/2 hidden",
    },
    {
      name: "leaving the display keeps nothing old: the next load shows at once",
      events: [tick(0), report(0), loaded(1, 0), { type: "reset" }, tick(1)],
      screen: "-/2 hidden",
    },
    {
      name: "a new address drops the old address's picture and load",
      events: [tick(0), report(0), loaded(1, 0), tick(1), { type: "address", address: B }, tick(1, B)],
      screen: "-/3 hidden",
    },
    {
      name: "after a new address its first finished load shows at once",
      events: [tick(0), report(0), loaded(1, 0), { type: "address", address: B }, tick(1, B), report(1, 200, null, B), loaded(2, 1)],
      screen: "2/-",
    },
    {
      name: "the same address again keeps the picture and the load",
      events: [tick(0), report(0), loaded(1, 0), tick(1), { type: "address", address: A }],
      screen: "1/2",
    },
  ])("$name", ({ events, screen: expected }) => {
    expect(screen(run(events))).toBe(expected);
  });
});

describe("marker and refusal notice", () => {
  const good = [tick(0), report(0.5), loaded(1, 0.5)];
  it.each([
    { name: "no marker while the picture is fresh", events: good, screen: "1/-" },
    { name: "no marker while the next load runs", events: [...good, tick(3)], screen: "1/2" },
    {
      name: "a failure marks the picture with the time its load finished",
      events: [...good, { ...tick(3), now: at(3) }, report(3, 500)],
      screen: "1/- [Stand: 14:00]",
    },
    {
      name: "the marker stays through further failures and the loads between them",
      events: [...good, tick(3), report(3, 500), tick(6), loaded(3, 6), tick(9), report(9, 500), tick(12)],
      screen: "1/5 [Stand: 14:00]",
    },
    {
      name: "the next good load removes the marker",
      events: [...good, tick(3), report(3, 500), tick(66), report(66), loaded(3, 66)],
      screen: "3/-",
    },
    {
      name: "the marker after a later good load names that load's time",
      events: [...good, tick(75), report(75), loaded(2, 75), tick(78), report(78, 500)],
      screen: "2/- [Stand: 15:15]",
    },
    {
      name: "a refused first load shows the notice",
      events: [tick(0), refused(0, "X-Frame-Options: DENY")],
      screen: "-/- refused(X-Frame-Options: DENY)",
    },
    {
      name: "the notice stays while the next load runs",
      events: [tick(0), refused(0, "X-Frame-Options: DENY"), tick(1)],
      screen: "-/2 hidden refused(X-Frame-Options: DENY)",
    },
    {
      name: "the refusal may come after the engine ended the load",
      events: [tick(0), report(0, 0, "Load request cancelled"), refused(0, "X-Frame-Options: DENY")],
      screen: "-/- refused(X-Frame-Options: DENY)",
    },
    {
      name: "a refusal of an address no longer loaded is dropped",
      events: [tick(0, B), report(0, 0, "Load request cancelled", B), tick(1), refused(1, "X-Frame-Options: DENY", B)],
      screen: "-/2 hidden",
    },
    {
      name: "a good load removes the notice",
      events: [tick(0), refused(0, "X-Frame-Options: DENY"), tick(1), report(1), loaded(2, 1)],
      screen: "2/-",
    },
    {
      name: "a refusal with a picture on screen keeps the picture and marks it",
      events: [...good, tick(3), refused(3, "Content-Security-Policy: frame-ancestors")],
      screen: "1/- [Stand: 14:00]",
    },
    {
      name: "a refusal said after its load was swapped in takes the empty picture's place",
      events: [tick(0), report(0), loaded(1, 0), refused(0, "X-Frame-Options: DENY")],
      screen: "-/- refused(X-Frame-Options: DENY)",
    },
    {
      name: "a refusal said after a later load failed leaves the older picture marked",
      events: [...good, tick(3), report(3, 0, "Load request cancelled"), refused(3, "X-Frame-Options: DENY")],
      screen: "1/- [Stand: 14:00]",
    },
  ])("$name", ({ events, screen: expected }) => {
    expect(screen(run(events))).toBe(expected);
  });
});
