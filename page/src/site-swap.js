// What the display view knows of the site the native side shows beneath it. Every tick of the
// refresh timer asks the native side to load the address anew; it loads it in a new view beneath
// the picture and swaps it in only once its load has ended well, and it starts no load while one
// is running. Each load's end is reported (the "veloria:site-load" event): a good one is the new
// picture; a failed one leaves the old picture, and a small marker says since when it is old.
// With no picture yet, a failure is explained by a notice: which address, why, and when the
// next try comes.
//
// The state is plain data; `step` returns the next state and never changes the one it gets.

// Nothing on screen, nothing loading, nothing failed.
export function initialSite() {
  return { address: null, loading: null, shown: null, stale: false, failure: null };
}

// Events:
//   { type: "asked", address, answer, now }  the native side's answer to a load of `address`:
//                     {id, started} a load runs; {refused: "scheme" | "own-origin"} not shown;
//                     null for an empty address (nothing shown)
//   { type: "ended", id, address, reason, status, error, certificate, shown, now }
//                     a load ended; `shown` when it is the picture now, else `reason` says why not
//   { type: "reset" } the display was left, or its address changed: nothing old is kept
export function step(state, event) {
  switch (event.type) {
    case "asked": {
      const { answer, address } = event;
      const base = state.address === address ? state : { ...initialSite(), address };
      if (answer === null || answer === undefined) return { ...initialSite(), address };
      if (answer.refused) {
        return { ...initialSite(), address, failure: { address, reason: answer.refused, at: event.now } };
      }
      return { ...base, loading: { id: answer.id } };
    }
    case "ended": {
      // A load of an address the display no longer shows is no news.
      if (event.address !== state.address) return state;
      const loading = state.loading && state.loading.id === event.id ? null : state.loading;
      if (event.shown) {
        return { ...state, loading, shown: { loadedAt: event.now }, stale: false, failure: null };
      }
      const failure = {
        address: event.address,
        reason: event.reason,
        status: event.status,
        error: event.error,
        certificate: event.certificate,
        at: event.now,
      };
      return { ...state, loading, stale: state.shown !== null, failure: state.shown ? null : failure };
    }
    case "reset":
      return initialSite();
    default:
      return state;
  }
}

const two = (n) => String(n).padStart(2, "0");

// The marker text while the picture is old ("Stand: HH:MM", the local time its load ended), or
// null.
export function staleMarker(state) {
  if (!state.stale || !state.shown) return null;
  const at = new Date(state.shown.loadedAt);
  return `Stand: ${two(at.getHours())}:${two(at.getMinutes())}`;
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
    default:
      return failure.error ? `Netzwerkfehler: ${failure.error}.` : "Netzwerkfehler.";
  }
}

// The notice while there is no picture and the last try failed, or null: the address, why it
// failed and when the next try comes (`nextTry`, a time in ms, or null when none is planned).
export function failureNotice(state, nextTry) {
  const { failure } = state;
  if (!failure || state.shown) return null;
  const lines = [`Die Adresse ${failure.address} konnte nicht angezeigt werden.`, reasonText(failure)];
  if (nextTry !== null && nextTry !== undefined) {
    const at = new Date(nextTry);
    lines.push(`Nächster Versuch um ${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())} Uhr.`);
  }
  return lines.join("\n");
}
