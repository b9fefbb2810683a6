// When the display swaps its framed picture. Every tick of the refresh timer loads the address
// anew in a newly created frame, but the frame on screen is replaced only once the new one has
// finished loading; a failed load leaves the old picture, and a small marker says since when it
// is old. Only one frame loads at a time: a tick that finds a load still running lets it go on.
//
// A load has finished when its frame fired "load" and the native side reported how the frame's
// document was answered (the page cannot see a cross-origin frame's status or errors). It is
// good when it was answered without an error and not with an HTTP error status. A report of an
// error fails the load at once; so does the native side's report that the engine refused to
// frame the document (its response forbids framing), which also brings the refusal notice while
// there is no picture. A frame that fired "load" and is still without a report at the next tick
// got no answer the native side saw: that tick counts it as failed and starts a new load, as it
// does with a load not finished LOAD_LIMIT_MS after it started.
//
// The state is plain data; `step` returns the next state and never changes the one it gets.

export const LOAD_LIMIT_MS = 60000;

// Nothing on screen, nothing loading.
export function initialFrames() {
  return {
    nextId: 1,
    shown: null,
    pending: null,
    stale: false,
    refused: null,
    address: null,
    lastFinished: null,
  };
}

// An error, or an HTTP error status, fails a load; status 0 stands for a scheme without one.
function isGood(report) {
  if (report.error != null) return false;
  return report.status === 0 || (report.status >= 200 && report.status < 400);
}

// The pending load is over: a good one becomes the picture, a failed one is dropped and leaves
// the picture (if any) marked as old.
function finish(state, now) {
  const { pending } = state;
  if (isGood(pending.report)) {
    const shown = { id: pending.id, address: pending.address, loadedAt: now };
    return { ...state, shown, pending: null, stale: false, refused: null, lastFinished: pending.id };
  }
  return fail(state);
}

function fail(state, refused = null) {
  const lastFinished = state.pending ? state.pending.id : state.lastFinished;
  return { ...state, pending: null, stale: state.shown !== null, refused, lastFinished };
}

// The native side names the address as the engine requested it, which may differ in spelling
// from the operator's ("http://board" becomes "http://board/").
function sameAddress(reported, configured) {
  const normal = (address) => {
    try {
      return new URL(address).href;
    } catch {
      return address;
    }
  };
  return typeof reported === "string" && normal(reported) === normal(configured);
}

// Events:
//   { type: "tick", address, now }        the refresh timer ran: start a load unless one runs
//   { type: "loaded", id, now }           frame `id` fired "load"
//   { type: "report", address, status, error, now }   the native side's report of how a
//                                         frame document for `address` was answered
//   { type: "refused", address, header }  the engine refused to frame `address`: its response
//                                         forbids it by `header`
//   { type: "address", address }          the address changed: a picture or load of another
//                                         address is dropped, nothing old is kept for it
//   { type: "reset" }                     the display was left: nothing old is kept
export function step(state, event) {
  const { pending } = state;
  switch (event.type) {
    case "tick": {
      let next = state;
      if (pending) {
        const unanswered = pending.loaded && !pending.report;
        if (!unanswered && event.now - pending.startedAt < LOAD_LIMIT_MS) return state;
        next = fail(state);
      }
      const id = next.nextId;
      return {
        ...next,
        address: event.address,
        nextId: id + 1,
        pending: { id, address: event.address, startedAt: event.now, loaded: false, report: null },
      };
    }
    case "loaded": {
      if (!pending || pending.id !== event.id || pending.loaded) return state;
      const next = { ...state, pending: { ...pending, loaded: true } };
      return pending.report ? finish(next, event.now) : next;
    }
    case "report": {
      // The first report for the address after the frame was created is the frame's own
      // document; a frame the site nests inside it can only be answered later.
      if (!pending || pending.report || !sameAddress(event.address, pending.address)) return state;
      const report = { status: event.status, error: event.error ?? null };
      const next = { ...state, pending: { ...pending, report } };
      // A failed response needs no "load" to be known as failed.
      return pending.loaded || !isGood(report) ? finish(next, event.now) : next;
    }
    case "refused": {
      // The engine may end the load (a cancelled load) before or after it says why.
      if (state.address === null || !sameAddress(event.address, state.address)) return state;
      const header = String(event.header);
      if (pending && sameAddress(event.address, pending.address)) return fail(state, header);
      // Said after the load had ended and been swapped in: the picture on screen is the refused
      // (empty) document itself, and the notice takes its place.
      const { shown } = state;
      if (shown && shown.id === state.lastFinished && sameAddress(event.address, shown.address)) {
        return { ...state, shown: null, stale: false, refused: header };
      }
      return shown ? state : { ...state, refused: header };
    }
    case "address": {
      const keep = (entry) => (entry && entry.address === event.address ? entry : null);
      const shown = keep(state.shown);
      if (shown === state.shown && keep(pending) === pending) return state;
      return { ...initialFrames(), nextId: state.nextId, shown, pending: keep(pending) };
    }
    case "reset":
      return { ...initialFrames(), nextId: state.nextId };
    default:
      return state;
  }
}

// The frames to put into the display view, the picture first: { id, address, pending, hidden }. A pending
// frame lies under the picture, fully laid out; with no picture yet it is hidden until it is one.
export function framesToShow(state) {
  const frames = [];
  const { shown, pending } = state;
  if (shown) frames.push({ id: shown.id, address: shown.address, pending: false, hidden: false });
  if (pending) frames.push({ id: pending.id, address: pending.address, pending: true, hidden: !shown });
  return frames;
}

// The marker text while the picture is old ("Stand: HH:MM", the local time its load finished),
// or null.
export function staleMarker(state) {
  if (!state.stale || !state.shown) return null;
  const at = new Date(state.shown.loadedAt);
  const two = (n) => String(n).padStart(2, "0");
  return `Stand: ${two(at.getHours())}:${two(at.getMinutes())}`;
}

// Whether the address refused to be framed and there is no picture to show in its place.
export function showsRefusal(state) {
  return state.refused !== null && !state.shown;
}
