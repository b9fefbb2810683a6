import { describe, expect, it } from "vitest";
import { LEAD_MS, advance, readPlaylist, rotationStep, startRotation } from "../src/playlist.js";

const item = (url, seconds, width = null) => ({ url, ms: seconds * 1000, width });
const A = "https://a.example/";
const B = "https://b.example/";
const C = "https://c.example/";

describe("readPlaylist", () => {
  it.each([
    { name: "no list", stored: undefined, items: [], unusable: [] },
    { name: "an empty list", stored: [], items: [], unusable: [] },
    { name: "not a list", stored: { url: A }, items: [], unusable: [] },
    {
      name: "items with their times and widths",
      stored: [{ url: A, seconds: 2 }, { url: B, seconds: 86400, width: 2560 }],
      items: [item(A, 2), item(B, 86400, 2560)],
      unusable: [],
    },
    {
      name: "times out of 1 s to 24 h are the period, and named",
      stored: [{ url: A, seconds: 0.5 }, { url: B, seconds: 86401 }, { url: C, seconds: null }, { url: A, seconds: "5" }],
      items: [item(A, 30), item(B, 30), item(C, 30), item(A, 30)],
      unusable: [
        { index: 0, seconds: 0.5 },
        { index: 1, seconds: 86401 },
        { index: 2, seconds: null },
        { index: 3, seconds: "5" },
      ],
    },
    {
      name: "a width that is no number above 0 is absent",
      stored: [{ url: A, seconds: 1, width: 0 }, { url: B, seconds: 1, width: "1920" }, { url: C, seconds: 1, width: -5 }],
      items: [item(A, 1), item(B, 1), item(C, 1)],
      unusable: [],
    },
    {
      name: "an item without an address has an empty one",
      stored: [null, { seconds: 3 }],
      items: [item("", 30), item("", 3)],
      unusable: [{ index: 0, seconds: undefined }],
    },
  ])("$name", ({ stored, items, unusable }) => {
    expect(readPlaylist(stored, 30000)).toEqual({ items, unusable });
  });
});

// Runs a rotation against a stand-in of the native side in steps of 10 ms up to `until` (ms):
// one load at a time beneath the picture, taking `loadMs(item, at)` and failing when
// `fails(item, at)`; a held load that ended well waits for its show. Returns what happened:
// each load started ({at, item}) and each picture shown ({at, item}), and the refusals.
function simulate({ items, period = 60000, until, loadMs = () => 500, fails = () => false, first = 0 }) {
  let state = startRotation(items, period, 0, first);
  const loads = [];
  const shown = [];
  const busy = [];
  let running = null;
  let ready = null;
  let nextId = 1;
  const show = (load, at) => {
    shown.push({ at, item: load.item });
    state = rotationStep(state, { type: "ended", id: load.id, shown: true, now: at });
  };
  for (let now = 0; now <= until; now += 10) {
    if (running && now >= running.endsAt) {
      const load = running;
      running = null;
      if (load.failed) {
        state = rotationStep(state, { type: "ended", id: load.id, shown: false, now });
      } else if (load.showAsked) {
        show(load, now);
      } else {
        ready = load;
        state = rotationStep(state, { type: "ended", id: load.id, shown: false, held: true, now });
      }
    }
    for (let round = 0; round < 10; round += 1) {
      const { state: next, calls } = advance(state, now);
      state = next;
      if (calls.length === 0) break;
      for (const call of calls) {
        if (call.type === "show") {
          if (running && running.id === call.id) running.showAsked = true;
          else if (ready && ready.id === call.id) {
            const load = ready;
            ready = null;
            show(load, now);
          }
          continue;
        }
        let answer;
        if (running) {
          busy.push({ at: now, item: call.item });
          answer = { id: running.id, started: false };
        } else {
          ready = null;
          running = { id: nextId, item: call.item, endsAt: now + loadMs(call.item, now), failed: fails(call.item, now), showAsked: false };
          nextId += 1;
          loads.push({ at: now, item: call.item });
          answer = { id: running.id, started: true };
        }
        state = rotationStep(state, { type: "asked", turn: call.turn, answer, now });
      }
    }
  }
  return { loads, shown, busy, state };
}

const THREE = [item(A, 2), item(B, 3), item(C, 4)];

describe("the turn rule", () => {
  it.each([
    {
      name: "three items: each shown at its turn, its load started before it",
      run: { items: THREE, until: 19000 },
      // Turns at 0, 2, 5, 9, 11, 14, 18 s; the first item's first picture once it has loaded.
      shown: [[500, 0], [2000, 1], [5000, 2], [9000, 0], [11000, 1], [14000, 2], [18000, 0]],
      loads: [[0, 0], [500, 1], [2000, 2], [6000, 0], [9000, 1], [11000, 2], [15000, 0], [18000, 1]],
    },
    {
      name: "a load longer than the lead starts that much earlier the next round",
      run: { items: [item(A, 10), item(B, 10)], until: 30000, loadMs: (i) => (i === 1 ? 5000 : 500) },
      // B's first load starts at 7 s, ends after its turn and shows once it has ended; the
      // next one starts 5 s before the turn at 30 s.
      shown: [[500, 0], [12000, 1], [20000, 0], [30000, 1]],
      loads: [[0, 0], [7000, 1], [17000, 0], [25000, 1]],
    },
    {
      name: "a failed item is skipped: the picture shown stays until the next turn",
      run: { items: THREE, until: 12000, fails: (i, at) => i === 1 && at < 9000 },
      shown: [[500, 0], [5000, 2], [9000, 0], [11000, 1]],
      loads: [[0, 0], [500, 1], [2000, 2], [6000, 0], [9000, 1], [11000, 2]],
    },
    {
      name: "an item longer than the period is loaded again at the period meanwhile",
      run: { items: [item(A, 10), item(B, 2)], period: 3000, until: 10000 },
      // Reloads at 3 and 6 s; the one at 9 s would fall after the next item's load (7 s).
      shown: [[500, 0], [3500, 0], [6500, 0], [10000, 1]],
      loads: [[0, 0], [3000, 0], [6000, 0], [7000, 1], [10000, 0]],
    },
    {
      name: "one item is loaded afresh for each of its turns",
      run: { items: [item(A, 5)], until: 10000 },
      shown: [[500, 0], [5000, 0], [10000, 0]],
      loads: [[0, 0], [2000, 0], [7000, 0]],
    },
    {
      name: "the rotation can begin with another item (after a recovery)",
      run: { items: THREE, until: 7000, first: 2 },
      shown: [[500, 2], [4000, 0], [6000, 1]],
      loads: [[0, 2], [1000, 0], [4000, 1], [6000, 2]],
    },
  ])("$name", ({ run, shown, loads }) => {
    const result = simulate(run);
    expect(result.shown.map(({ at, item: i }) => [at, i])).toEqual(shown);
    expect(result.loads.map(({ at, item: i }) => [at, i])).toEqual(loads);
    expect(result.busy).toEqual([]);
  });

  it("starts a load no earlier than the lead before its turn", () => {
    const { loads } = simulate({ items: [item(A, 20), item(B, 20)], until: 40000 });
    expect(loads.map(({ at }) => at)).toEqual([0, 20000 - LEAD_MS, 40000 - LEAD_MS]);
  });

  it("a turn whose load the native side did not start is skipped, and the rotation goes on", () => {
    // The first item's load takes longer than its whole turn: the second's turn finds it running.
    const { shown, busy } = simulate({ items: [item(A, 2), item(B, 2), item(C, 2)], until: 6500, loadMs: (i, at) => (i === 0 && at === 0 ? 2500 : 300) });
    expect(shown.map(({ at, item: i }) => [at, i])).toEqual([[2500, 0], [4000, 2], [6000, 0]]);
    expect(busy).toEqual([]);
  });

  it("nothing loads while the display view is left, and the next turn starts afresh", () => {
    let state = startRotation(THREE, 60000, 0);
    let result = advance(state, 0);
    expect(result.calls).toEqual([{ type: "load", turn: 0, item: 0, show: true }]);
    state = rotationStep(result.state, { type: "asked", turn: 0, answer: { id: 1, started: true }, now: 0 });
    state = rotationStep(state, { type: "left" });
    result = advance(state, 1000);
    expect(result.calls).toEqual([]);
    expect(result.wakeAt).toBe(2000);
    result = advance(result.state, 2000);
    expect(result.calls).toEqual([{ type: "load", turn: 1, item: 1, show: true }]);
  });

  it("never changes the state it gets", () => {
    const state = startRotation(THREE, 60000, 0);
    const copy = JSON.parse(JSON.stringify(state));
    const { state: next } = advance(state, 0);
    rotationStep(next, { type: "asked", turn: 0, answer: { id: 1, started: true }, now: 0 });
    expect(state).toEqual(copy);
  });
});
