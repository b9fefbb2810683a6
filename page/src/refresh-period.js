// The refresh timer's period. The operator's interval is stored as typed and converted without
// checks, so the value may be zero, negative, NaN (null after a trip through the settings file)
// or beyond what a web timer accepts; browsers run such timers at about 1 ms, which would reload
// the site continuously.

export const FALLBACK_PERIOD_MS = 5000;
// Web timers hold their delay in a signed 32-bit integer.
export const LONGEST_PERIOD_MS = 2147483647;

// Returns the period in milliseconds with which to arm the timer for the stored `intervalTime`:
// FALLBACK_PERIOD_MS unless it is a finite number above zero, at most LONGEST_PERIOD_MS.
export function refreshPeriod(intervalTime) {
  if (typeof intervalTime !== "number" || !Number.isFinite(intervalTime) || intervalTime <= 0) {
    return FALLBACK_PERIOD_MS;
  }
  return Math.min(intervalTime, LONGEST_PERIOD_MS);
}
