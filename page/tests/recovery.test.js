import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, settle } from "./fake-host.js";
import {
  AUTOSTART_TRACE,
  SETTINGS_READ,
  refreshTimerCount,
  releaseEscape,
  stateOf,
  useDisplayHarness,
} from "./display-harness.js";

const { mountDisplay, startDisplay } = useDisplayHarness();

const RECOVERY_TRACE = ["store|load", ...SETTINGS_READ, "store|get power"];
const URL = "https://board.example/recovered";
const WRITES = ["store|set", "store|save", "window|set_fullscreen"];

afterEach(() => {
  delete window.__veloriaRecovered;
});

// Defines the flag as the native side does before the page's scripts run; `absent` leaves it out.
function markLoad(flag) {
  if (flag !== "absent") window.__veloriaRecovered = flag;
}

// The store's entries for a stored power and autostart; `absent` leaves the entry out.
function entriesWith({ power, autostart, ...rest }) {
  const entries = { url: URL, intervalTime: 60000, ...rest };
  if (power !== "absent") entries.power = power;
  if (autostart !== "absent") entries.autostart = autostart;
  return entries;
}

function writesIn(host) {
  return host.trace().filter((t) => WRITES.some((w) => t.startsWith(w)));
}

describe("recovery load", () => {
  it.each([
    { power: true, autostart: false, on: true },
    { power: true, autostart: true, on: true },
    { power: true, autostart: "absent", on: true },
    { power: false, autostart: false, on: false },
    { power: false, autostart: true, on: false },
    { power: "absent", autostart: false, on: false },
    { power: "absent", autostart: true, on: false },
    { power: "true", autostart: true, on: false },
    { power: 1, autostart: true, on: false },
    { power: null, autostart: true, on: false },
  ])("stored power $power, autostart $autostart: display on is $on", async ({ power, autostart, on }) => {
    markLoad(true);
    const { host, wrapper } = await startDisplay(entriesWith({ power, autostart }));

    expect(host.trace()).toEqual(RECOVERY_TRACE);
    expect(writesIn(host)).toEqual([]);
    expect(host.saves).toEqual([]);
    expect(host.fullscreen).toBe(false);
    expect(host.entries.get("power")).toBe(power === "absent" ? undefined : power);
    expect(console.log).not.toHaveBeenCalled();

    expect(stateOf(wrapper)).toBe(on ? "on/display" : "off/home");
    expect(vi.getTimerCount()).toBe(on ? 1 : 0);
    expect(wrapper.find(".container-home").exists()).toBe(!on);
    // The first load is asked for before any timer has run.
    expect(host.loads()).toEqual(on ? [URL] : []);
  });

  it.each([
    { intervalTime: 30000, period: 30000 },
    { intervalTime: 90000, period: 90000 },
    { intervalTime: "absent", period: 5000 },
    { intervalTime: 0, period: 5000 },
    { intervalTime: "60000", period: 5000 },
  ])("a stored intervalTime of $intervalTime loads the site anew every $period ms", async ({ intervalTime, period }) => {
    markLoad(true);
    const entries = entriesWith({ power: true, autostart: true });
    if (intervalTime === "absent") delete entries.intervalTime;
    else entries.intervalTime = intervalTime;
    const { host, wrapper } = await startDisplay(entries);

    for (let tick = 1; tick <= 3; tick += 1) {
      // A tick starts no second load while one runs.
      host.endLoad();
      vi.advanceTimersByTime(period - 1);
      await settle();
      expect(host.loads()).toHaveLength(tick);

      vi.advanceTimersByTime(1);
      await settle();
      expect(host.loads()).toHaveLength(tick + 1);
      expect(host.loads().at(-1)).toBe(URL);
      expect(stateOf(wrapper)).toBe("on/display");
      expect(refreshTimerCount(wrapper)).toBe(1);
    }
    expect(host.trace()).toEqual(RECOVERY_TRACE);
  });

  it("a failing power read leaves the display off, without autostart", async () => {
    markLoad(true);
    const host = installFakeHost(entriesWith({ power: true, autostart: true }));
    host.failOn("plugin:store|get", "power", "read failed");
    const wrapper = await mountDisplay(host);
    await settle();

    expect(host.trace()).toEqual(RECOVERY_TRACE);
    expect(stateOf(wrapper)).toBe("off/home");
    expect(vi.getTimerCount()).toBe(0);
    expect(host.fullscreen).toBe(false);
    expect(console.error).toHaveBeenCalledWith("read failed");
  });
});

describe("normal launch", () => {
  const flags = ["absent", "1", "true", 1, false, null, {}];
  const cases = flags.flatMap((flag) =>
    [true, false, "absent"].flatMap((power) => [true, false].map((autostart) => ({ flag, power, autostart }))),
  );

  it.each(cases)("flag $flag, stored power $power, autostart $autostart", async ({ flag, power, autostart }) => {
    markLoad(flag);
    const { host, wrapper } = await startDisplay(entriesWith({ power, autostart }));

    // Power is never read: only autostart decides.
    expect(host.trace()).toEqual(autostart ? AUTOSTART_TRACE : ["store|load", ...SETTINGS_READ]);
    expect(host.fullscreen).toBe(autostart);
    expect(stateOf(wrapper)).toBe(autostart ? "on/display" : "off/home");
    expect(vi.getTimerCount()).toBe(autostart ? 1 : 0);
    if (autostart) expect(host.saves.at(-1).power).toBe(true);
    else expect(host.saves).toEqual([]);
  });
});

describe("after the recovery load", () => {
  it.each([
    { power: true, from: "on/display", to: "off/home", sent: ["store|set power", "store|save"], timers: 0 },
    { power: false, from: "off/home", to: "on/display", sent: ["store|set power", "store|save", ...SETTINGS_READ], timers: 1 },
  ])("Escape in $from switches to $to and records it", async ({ power, from, to, sent, timers }) => {
    markLoad(true);
    const { host, wrapper } = await startDisplay(entriesWith({ power, autostart: true }));
    expect(stateOf(wrapper)).toBe(from);

    releaseEscape();
    await settle();

    expect(stateOf(wrapper)).toBe(to);
    expect(host.trace().slice(RECOVERY_TRACE.length)).toEqual(sent);
    expect(vi.getTimerCount()).toBe(timers);
    expect(host.saves).toEqual([{ ...entriesWith({ power, autostart: true }), power: !power }]);
    expect(host.fullscreen).toBe(false);
  });

  it("later power-on reads do not read power again", async () => {
    markLoad(true);
    const { host, wrapper } = await startDisplay(entriesWith({ power: true, autostart: false }));
    releaseEscape();
    releaseEscape();
    await settle();

    expect(stateOf(wrapper)).toBe("on/display");
    const toggles = ["store|set power", "store|save", "store|set power", "store|save", ...SETTINGS_READ];
    expect(host.trace()).toEqual([...RECOVERY_TRACE, ...toggles]);
    expect(vi.getTimerCount()).toBe(1);
  });

  it.each([
    { before: "absent", during: true, recovery: false },
    { before: true, during: "absent", recovery: true },
  ])("flag $before at start-up, $during during the read: recovery is $recovery", async (row) => {
    const { before, during, recovery } = row;
    markLoad(before);
    const host = installFakeHost(entriesWith({ power: true, autostart: false }));
    host.holdOn("plugin:store|get", "url");
    const wrapper = await mountDisplay(host);
    await settle();
    if (during === "absent") delete window.__veloriaRecovered;
    else markLoad(during);
    host.release();
    await settle();

    expect(host.trace()).toEqual(recovery ? RECOVERY_TRACE : ["store|load", ...SETTINGS_READ]);
    expect(stateOf(wrapper)).toBe(recovery ? "on/display" : "off/home");
    expect(vi.getTimerCount()).toBe(recovery ? 1 : 0);
  });

  // The operator's toggles during the first reads reach the store before the power read.
  it.each([
    { power: true, toggles: 1, on: true },
    { power: true, toggles: 2, on: false },
    { power: false, toggles: 1, on: true },
    { power: false, toggles: 2, on: false },
    { power: "absent", toggles: 3, on: true },
  ])("stored power $power and $toggles toggles during the read: display on is $on", async ({ power, toggles, on }) => {
    markLoad(true);
    const host = installFakeHost(entriesWith({ power, autostart: true }));
    host.holdOn("plugin:store|get", "intervalTime");
    const wrapper = await mountDisplay(host);
    await settle();
    for (let i = 0; i < toggles; i += 1) releaseEscape();
    for (let i = 0; i < 3; i += 1) {
      host.release();
      await settle();
    }

    expect(wrapper.vm.power).toBe(on);
    expect(host.entries.get("power")).toBe(on);
    expect(stateOf(wrapper)).toBe(on ? "on/display" : "off/home");
    expect(vi.getTimerCount()).toBe(on ? 1 : 0);
    expect(host.trace()).toContain("store|get power");
    expect(host.fullscreen).toBe(false);
  });
});

describe("a toggle while the power read is on its way", () => {
  it.each([{ power: false }, { power: "absent" }, { power: true }])(
    "with stored power $power leaves the display on as the operator switched it",
    async ({ power }) => {
      markLoad(true);
      const host = installFakeHost(entriesWith({ power, autostart: true }));
      host.holdOn("plugin:store|get", "power");
      const wrapper = await mountDisplay(host);
      await settle();
      expect(host.trace().at(-1)).toBe("store|get power");

      releaseEscape();
      await settle();
      host.release();
      await settle();

      expect(stateOf(wrapper)).toBe("on/display");
      expect(host.entries.get("power")).toBe(true);
      expect(vi.getTimerCount()).toBe(1);
      expect(host.loads().at(-1)).toBe(URL);
    },
  );
});
