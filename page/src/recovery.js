// Whether this load of the page is a recovery: after the engine's web content process died
// (crash, out-of-memory kill), the native side loads the page again and, for that load only,
// defines `window.__veloriaRecovered = true` in the page's own document before its scripts run.
// A framed site cannot set it (it is cross-origin); any other value is a normal launch.
export function isRecoveryLoad() {
  return window.__veloriaRecovered === true;
}
