// What the display view knows of the site the native side shows beneath it. Every tick of the
// refresh timer asks the native side to load the address anew; it loads it in a new view beneath
// the picture and swaps it in only once its load has ended well, and it starts no load while one
// is running. Each load's end is reported (the "veloria:site-load" event): a good one is the new
// picture; a failed one leaves the old picture, and a small marker says since when it is old.
// With no picture yet, a failure is explained by a notice: which address, why, and when the
// next try comes; so are a server that has not answered for a while and an empty address. Over
// a picture the marker also shows once the picture has outlived its period by
// STALE_AFTER_MS, whatever keeps the next one.
//
// The state is plain data; `step` returns the next state and never changes the one it gets.

// Nothing on screen, nothing loading, nothing failed.
export function initialSite() {
  return { address: null, loading: null, shown: null, stale: false, failure: null };
}

// The same for a display of several addresses in turn: a load of any of `addresses` is news,
// and while nothing is shown each one's last failure is kept (`failures`), for the notice.
export function initialRotationSite(addresses) {
  return { ...initialSite(), addresses: [...addresses], failures: [] };
}

// Whether a load of `address` concerns the display in `state`.
function concerns(state, address) {
  return address === state.address || (Array.isArray(state.addresses) && state.addresses.includes(address));
}

// The failures kept for the notice: `failure` replaces the last one of its address.
function withFailure(state, failure) {
  if (!Array.isArray(state.addresses)) return {};
  if (state.shown || failure === null) return { failures: [] };
  return { failures: [...state.failures.filter((f) => f.address !== failure.address), failure] };
}

// Events:
//   { type: "asked", address, answer, now }  the native side's answer to a load of `address`:
//                     {id, started} a load runs; {refused: "scheme" | "own-origin"} not shown;
//                     null for an empty address (nothing shown, nothing tried)
//   { type: "slow", id, address, waited, limit, now }  the server of a running load has not
//                     answered for `waited` seconds; the load goes on, and the first request to
//                     load after `limit` seconds from its start gives it up and tries anew
//   { type: "ended", id, address, reason, status, error, certificate, shown, held, now }
//                     a load ended; `shown` when it is the picture now, `held` when it ended well
//                     and waits for its turn, else `reason` says why not
//   { type: "reset" } the display was left, or its address changed: nothing old is kept
export function step(state, event) {
  switch (event.type) {
    case "asked": {
      const { answer, address } = event;
      if (Array.isArray(state.addresses) && concerns(state, address)) {
        // One of several addresses: what is shown stays; one that cannot be loaded is a failure
        // of its own.
        if (answer === null || answer === undefined || answer.refused) {
          const failure = { address, reason: answer ? answer.refused : "no-address", at: event.now };
          return {
            ...state,
            address,
            stale: state.shown !== null,
            failure: state.shown ? null : failure,
            ...withFailure(state, failure),
          };
        }
        const running = state.loading && state.loading.id === answer.id;
        return { ...state, address, loading: running ? state.loading : { id: answer.id } };
      }
      const base = state.address === address ? state : { ...initialSite(), address };
      if (answer === null || answer === undefined) {
        return { ...initialSite(), address, failure: { address, reason: "no-address", at: event.now } };
      }
      if (answer.refused) {
        return { ...initialSite(), address, failure: { address, reason: answer.refused, at: event.now } };
      }
      // The answer for the load already running keeps what is known of it.
      const running = base.loading && base.loading.id === answer.id;
      return { ...base, loading: running ? base.loading : { id: answer.id } };
    }
    case "slow": {
      // Only the running load of the address shown is news.
      if (!concerns(state, event.address) || !state.loading || state.loading.id !== event.id) return state;
      const waited = Number.isFinite(event.waited) ? event.waited : 0;
      const since = event.now - waited * 1000;
      const givenUpAt = Number.isFinite(event.limit) ? since + event.limit * 1000 : undefined;
      return { ...state, loading: { ...state.loading, unansweredSince: since, givenUpAt } };
    }
    case "ended": {
      // A load of an address the display no longer shows is no news.
      if (!concerns(state, event.address)) return state;
      const loading = state.loading && state.loading.id === event.id ? null : state.loading;
      if (event.shown) {
        return { ...state, loading, shown: { loadedAt: event.now }, stale: false, failure: null, ...withFailure({ ...state, shown: true }, null) };
      }
      // A load that ended well and waits for its turn on the screen changes nothing yet.
      if (event.held) return { ...state, loading };
      const failure = {
        address: event.address,
        reason: event.reason,
        status: event.status,
        error: event.error,
        certificate: event.certificate,
        at: event.now,
      };
      return {
        ...state,
        loading,
        stale: state.shown !== null,
        failure: state.shown ? null : failure,
        ...withFailure(state, failure),
      };
    }
    case "reset":
      return Array.isArray(state.addresses) ? initialRotationSite(state.addresses) : initialSite();
    default:
      return state;
  }
}

const two = (n) => String(n).padStart(2, "0");
const clock = (time) => {
  const at = new Date(time);
  return `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}`;
};

// How long a picture may outlive the refresh period before it counts as old: a load of a few
// seconds is no news.
export const STALE_AFTER_MS = 10000;

// When the picture shown counts as old by its age alone (ms): once it has outlived `period` (ms)
// by STALE_AFTER_MS without a newer one; null with no picture, or one already marked.
export function markerDue(state, period) {
  if (!state.shown || state.stale) return null;
  return state.shown.loadedAt + period + STALE_AFTER_MS;
}

// The marker text while the picture is old ("Stand: HH:MM", the local time its load ended), or
// null: at once after a failed load, and at `now` (ms) once the picture is old by its age
// (markerDue), whatever holds the next one up.
export function staleMarker(state, now, period) {
  if (!state.shown) return null;
  const due = markerDue(state, period);
  if (!state.stale && !(now > due)) return null;
  const at = new Date(state.shown.loadedAt);
  return `Stand: ${two(at.getHours())}:${two(at.getMinutes())}`;
}

// `address` as it may be shown: a password in it is replaced by "***" (the user's name stays).
// The address is not normalised, so it reads as the operator typed it; only the part between
// "scheme://" and the first "/", "?", "#" or backslash can hold a user and password, and in it the
// last "@" ends them.
export function withoutPassword(address) {
  if (typeof address !== "string") return address;
  const start = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//.exec(address);
  if (!start) return address;
  const from = start[0].length;
  const end = address.slice(from).search(/[/?#\\]/);
  const authority = end === -1 ? address.slice(from) : address.slice(from, from + end);
  const at = authority.lastIndexOf("@");
  if (at === -1) return address;
  const colon = authority.indexOf(":");
  // No password, or an empty one: nothing to hide.
  if (colon === -1 || colon > at || colon === at - 1) return address;
  return address.slice(0, from + colon + 1) + "***" + address.slice(from + at);
}

// The port a load of `address` goes to: the one it names, else its scheme's own; null for an
// address that cannot be read.
function portOf(address) {
  try {
    const url = new URL(address);
    if (url.port !== "") return url.port;
    return url.protocol === "https:" ? "443" : "80";
  } catch {
    return null;
  }
}

// Why a load failed, in plain words.
function reasonText(failure) {
  switch (failure.reason) {
    case "unknown-host":
      return "Der Name des Servers ist unbekannt.";
    case "no-connection":
      return "Keine Verbindung zum Server.";
    case "certificate": {
      const { holder = "", fingerprint = "" } = failure.certificate ?? {};
      return `Das Zertifikat des Servers ist nicht vertrauenswürdig (Inhaber: ${holder}; SHA-256-Fingerabdruck: ${fingerprint}).`;
    }
    case "status":
      return `Der Server antwortete mit dem HTTP-Status ${failure.status}.`;
    case "sign-in":
      return "Der Server verlangt eine Anmeldung.";
    case "timeout":
      return "Die Seite hat nicht innerhalb von 60 Sekunden fertig geladen.";
    case "ended":
      return "Der Prozess der Seite wurde beendet.";
    case "scheme":
      return "Angezeigt werden nur Adressen mit http oder https.";
    case "own-origin":
      return "Die Adresse gehört zum Programm selbst.";
    case "no-address":
      return "Es ist keine Adresse eingestellt.";
    case "restricted-port": {
      const port = portOf(failure.address);
      return port === null
        ? "Das Programm verbindet sich nicht mit diesem Port."
        : `Das Programm verbindet sich nicht mit dem Port ${port}.`;
    }
    default:
      return failure.error ? `Netzwerkfehler: ${failure.error}.` : "Netzwerkfehler.";
  }
}

// The notice while there is no picture, or null: with no address, that one is set in the
// settings; while the server of the running load has not answered, since when; after a failed
// try, why it failed. Both of the latter name the address (without its password) and when the
// next try comes (`nextTry`, the next tick's time in ms, or null when none is planned; `period`,
// the ticks' period in ms): while a load runs, ticks start no other, so for an unanswered load
// that is the first tick after the load is given up.
export function failureNotice(state, nextTry, period = null) {
  if (state.shown) return null;
  const { failure, loading } = state;
  if (failure && failure.reason === "no-address") {
    return [
      "Es ist keine Adresse eingestellt.",
      "Die Adresse wird in den Einstellungen festgelegt (das Zahnrad auf der Startseite).",
    ].join("\n");
  }
  let lines;
  if (loading && loading.unansweredSince !== undefined) {
    const { givenUpAt } = loading;
    if (nextTry !== null && nextTry !== undefined && givenUpAt !== undefined && period > 0 && nextTry <= givenUpAt) {
      nextTry += (Math.floor((givenUpAt - nextTry) / period) + 1) * period;
    }
    lines = [
      `Die Adresse ${withoutPassword(state.address)} wird geladen.`,
      `Der Server hat seit ${clock(loading.unansweredSince)} Uhr nicht geantwortet.`,
    ];
  } else if (Array.isArray(state.failures) && state.failures.length > 1) {
    // Several addresses, none shown yet: each one tried and why it failed.
    lines = state.failures.flatMap((each) => [
      `Die Adresse ${withoutPassword(each.address)} konnte nicht angezeigt werden.`,
      reasonText(each),
    ]);
  } else if (failure) {
    lines = [`Die Adresse ${withoutPassword(failure.address)} konnte nicht angezeigt werden.`, reasonText(failure)];
  } else {
    return null;
  }
  if (nextTry !== null && nextTry !== undefined) lines.push(`Nächster Versuch um ${clock(nextTry)} Uhr.`);
  return lines.join("\n");
}
