// Several addresses in turn. The settings' `playlist` lists items {url, seconds, width?}; each is
// shown for its seconds, then the next, the first again after the last. The turns keep their
// times whatever a load does: turn k begins when turn k-1's item has had its time.
//
// Each item is loaded fresh for each of its turns, beneath the picture, a little before its turn
// (LEAD_MS or the time its last load took, whichever is longer, but never before the turn before
// it has begun: the native side holds one load beneath the picture), and the native side swaps it
// in only when the page asks at its turn; one whose load has not ended by then is swapped in once
// it has. A turn whose item failed to load is skipped: the picture shown stays, marked as old. A
// turn whose item has no load of its own yet (the display view was left, or the load before it
// held the place) is loaded at its start and shown once loaded; while another load is still
// pending, or when the native side starts none, it is skipped. An item shown for longer than the
// refresh period is loaded again at the period meanwhile, as a single address is.
//
// The state is plain data: `rotationStep` applies an event, `advance` says which calls are due
// at a time and when to look again. Neither changes the state it gets.

// How long before its turn an item's load starts at the least (ms).
export const LEAD_MS = 3000;
export const SHORTEST_SECONDS = 1;
export const LONGEST_SECONDS = 24 * 60 * 60;

// The items of the stored `playlist` as the display shows them: {url, ms, width} with `ms` the
// item's time on the screen and `width` the width it is laid out for (null: the window's own).
// A `seconds` outside SHORTEST_SECONDS..LONGEST_SECONDS (or no number) is taken as `periodMs`,
// and such items are listed in `unusable` ({index, seconds}) for the page to name. A width that
// is not a number above 0 counts as absent. No list, or an empty one: no items.
export function readPlaylist(stored, periodMs) {
  const items = [];
  const unusable = [];
  if (!Array.isArray(stored)) return { items, unusable };
  stored.forEach((entry, index) => {
    const item = entry !== null && typeof entry === "object" ? entry : {};
    const { seconds, width } = item;
    const fits =
      typeof seconds === "number" && Number.isFinite(seconds) && seconds >= SHORTEST_SECONDS && seconds <= LONGEST_SECONDS;
    if (!fits) unusable.push({ index, seconds });
    items.push({
      url: typeof item.url === "string" ? item.url : "",
      ms: fits ? seconds * 1000 : periodMs,
      width: typeof width === "number" && Number.isFinite(width) && width > 0 ? width : null,
    });
  });
  return { items, unusable };
}

// A rotation over `items` (non-empty) whose first turn, of item `first`, begins at `now` (ms);
// `period` is the refresh period in force (ms).
//   turn, turnStart   the turn running and when it began; its item is itemOf(state, turn)
//   load              the one load of the rotation's beneath the picture, or null:
//                     {turn, id, state: "asking" | "running" | "ready" | "failed" | "shown" |
//                     "busy", startedAt, show: wanted on the screen, showAsked, reload}
//   shown             the item whose picture is on the screen, or null
//   reloads           the period's loads asked for in this turn
//   lastLoadMs        how long each item's last load took, or null
//   away              the display view was left: nothing loads until the next turn
//   startPending      the first turn's load is still to be asked for
export function startRotation(items, period, now, first = 0) {
  return {
    items,
    period,
    first: first >= 0 && first < items.length ? first : 0,
    turn: 0,
    turnStart: now,
    load: null,
    shown: null,
    reloads: 0,
    lastLoadMs: items.map(() => null),
    away: false,
    startPending: true,
  };
}

export function itemOf(state, turn) {
  return (state.first + turn) % state.items.length;
}

// When the turn after the one running begins (ms).
export function nextTurnAt(state) {
  return state.turnStart + state.items[itemOf(state, state.turn)].ms;
}

// When the load for the next turn is to start (ms).
export function preloadAt(state) {
  const next = itemOf(state, state.turn + 1);
  return nextTurnAt(state) - Math.max(LEAD_MS, state.lastLoadMs[next] ?? 0);
}

// A load beneath the picture that is still to end or waits for its turn.
function pending(load) {
  return load !== null && (load.state === "asking" || load.state === "running" || load.state === "ready");
}

// Events:
//   {type: "asked", turn, answer, now}  the native side's answer to the load asked for `turn`:
//                     {id, started: true}; {id, started: false} another load runs; anything else
//                     (a refusal, null for an empty address) a load that failed at once
//   {type: "ended", id, shown, held, now}  a load ended: on the screen, waiting for its turn
//                     (`held`), or failed
//   {type: "left"}    the display view was left: what was loaded is gone
export function rotationStep(state, event) {
  const { load } = state;
  switch (event.type) {
    case "asked": {
      if (!load || load.turn !== event.turn || load.state !== "asking") return state;
      const { answer } = event;
      if (answer && typeof answer === "object" && Number.isInteger(answer.id)) {
        const started = answer.started === true;
        return {
          ...state,
          load: { ...load, id: answer.id, state: started ? "running" : "busy", startedAt: event.now },
        };
      }
      return { ...state, load: { ...load, state: "failed" } };
    }
    case "ended": {
      if (!load || load.id !== event.id || !(load.state === "running" || load.state === "ready")) return state;
      const lastLoadMs = [...state.lastLoadMs];
      const item = itemOf(state, load.turn);
      // The load's own time; a held load's wait for its turn is no part of it.
      if (load.state === "running") lastLoadMs[item] = Math.max(0, event.now - load.startedAt);
      if (event.shown) return { ...state, lastLoadMs, load: { ...load, state: "shown" }, shown: item };
      return { ...state, lastLoadMs, load: { ...load, state: event.held ? "ready" : "failed" } };
    }
    case "left":
      return { ...state, load: null, shown: null, away: true };
    default:
      return state;
  }
}

// The calls due at `now` and the state after them:
//   {state, calls: [{type: "load", turn, item, show}, {type: "show", turn, id}], wakeAt}
// `wakeAt` is when to look again (ms), unless an event comes first. The page carries out the
// calls in order and feeds their answers back with rotationStep.
export function advance(state, now) {
  const calls = [];
  let next = state;
  const ask = (turn, show, reload = false) => {
    next = { ...next, load: { turn, id: null, state: "asking", startedAt: now, show, showAsked: false, reload } };
    calls.push({ type: "load", turn, item: itemOf(next, turn), show });
  };

  if (next.startPending) {
    next = { ...next, startPending: false };
    ask(0, true);
  }

  // The turns that have begun (after a stall, one after the other: a load still pending for an
  // earlier one keeps the later ones from asking for theirs).
  while (now >= nextTurnAt(next)) {
    const turn = next.turn + 1;
    next = { ...next, turn, turnStart: nextTurnAt(next), reloads: 0, away: false };
    const { load } = next;
    const own = load !== null && load.turn === turn;
    if (own && pending(load)) {
      next = { ...next, load: { ...load, show: true } };
    } else if (!own && !pending(load)) {
      // Never asked for (the view was left, or another load held the place): now, shown at once.
      ask(turn, true);
    }
    // A failed load or one the native side did not start: the turn is skipped.
  }

  // A load wanted on the screen whose id is known is asked to show, once.
  const { load } = next;
  if (load && load.show && !load.showAsked && (load.state === "running" || load.state === "ready")) {
    next = { ...next, load: { ...load, showAsked: true } };
    calls.push({ type: "show", turn: load.turn, id: load.id });
  }

  const item = itemOf(next, next.turn);
  const ms = next.items[item].ms;
  const wakes = [nextTurnAt(next)];
  if (!next.away) {
    // The item of this turn, on the screen longer than a period, is loaded again at the period
    // until the next item's load is due.
    if (ms > next.period && next.shown === item && next.load?.turn === next.turn) {
      const reloadAt = next.turnStart + (next.reloads + 1) * next.period;
      if (reloadAt < preloadAt(next)) {
        if (now >= reloadAt && !pending(next.load)) {
          next = { ...next, reloads: next.reloads + 1 };
          ask(next.turn, true, true);
        } else if (now < reloadAt) {
          wakes.push(reloadAt);
        }
      }
    }
    // The next turn's load, beneath the picture.
    const due = preloadAt(next);
    const asked = next.load !== null && next.load.turn === next.turn + 1;
    if (!asked && !pending(next.load)) {
      if (now >= due) ask(next.turn + 1, false);
      else wakes.push(due);
    }
  }
  return { state: next, calls, wakeAt: Math.min(...wakes) };
}
