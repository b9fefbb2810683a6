// Whether this load of the page is a recovery: after the page's web content process ended (a
// crash, the memory ceiling, the hang watchdog, a renewal), the native side loads the page again
// and, for that load only, defines `window.__veloriaRecovered = true` in the page's own document
// before its scripts run. The site, in views of its own, never reaches this document; any other
// value is a normal launch.
export function isRecoveryLoad() {
  return window.__veloriaRecovered === true;
}
