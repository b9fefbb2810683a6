// The display controller as one screen of a fleet: the settings in force from the fleet service,
// their changes while the page runs, and the broker's commands.
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, settle } from "./fake-host.js";
import { AUTOSTART_TRACE, SETTINGS_READ, refreshTimerCount, releaseEscape, stateOf, useDisplayHarness } from "./display-harness.js";

const { mountDisplay, startDisplay } = useDisplayHarness();

const LOCAL = "https://local.example/";
const REMOTE = "https://fleet.example/";
const TYPED = "https://typed.example/";

afterEach(() => {
  delete window.__veloriaRecovered;
});

const settingsOf = (values) => ({ values, managed: Object.keys(values), id: "lobby-1" });

// Starts the display with the store holding `entries` and the fleet service answering `values`
// as set remotely (null: no service).
async function startFleet(entries, values) {
  const host = installFakeHost(entries);
  host.fleetSettings = values === null ? null : settingsOf(values);
  const wrapper = await mountDisplay(host);
  await settle();
  return { host, wrapper };
}

// The service's change event: `values` are now in force.
async function remoteChange(host, values) {
  host.emit("veloria:settings", settingsOf(values));
  await settle();
}

async function passTime(ms) {
  vi.advanceTimersByTime(ms);
  await settle();
}

const footerText = (wrapper) => wrapper.find("footer").element.textContent;
const powerWrites = (host) => host.trace().filter((call) => call === "store|set power");

describe("without the fleet service", () => {
  it.each([
    { name: "a plain start", entries: { url: LOCAL }, trace: ["store|load", ...SETTINGS_READ], state: "off/home" },
    { name: "autostart", entries: { url: LOCAL, autostart: true }, trace: AUTOSTART_TRACE, state: "on/display" },
  ])("$name goes as it does alone, asking once and saying nothing", async ({ entries, trace, state }) => {
    const { host, wrapper } = await startFleet(entries, null);

    expect(host.fleet.map(({ cmd }) => cmd)).toEqual(["plugin:fleet|settings"]);
    expect(host.trace()).toEqual(trace);
    expect(stateOf(wrapper)).toBe(state);
    expect(console.error).not.toHaveBeenCalled();
    expect(host.listeners.map(({ event }) => event)).toEqual(
      expect.arrayContaining(["veloria:settings", "veloria:command", "veloria:site-load"]),
    );
  });
});

describe("start with settings in force", () => {
  it.each([
    {
      name: "remote power off keeps autostart's display off and still asks for full screen",
      entries: { url: LOCAL, autostart: true },
      values: { power: false },
      state: "off/home",
      loads: [],
      fullscreen: true,
      powerWritten: false,
    },
    {
      name: "remote power on switches the display on without autostart, writing nothing",
      entries: { url: LOCAL },
      values: { power: true },
      state: "on/display",
      loads: [LOCAL, LOCAL],
      fullscreen: false,
      powerWritten: false,
    },
    {
      name: "remote autostart switches on by the page's own rules, recorded as today",
      entries: { url: LOCAL },
      values: { autostart: true, url: REMOTE },
      state: "on/display",
      loads: [REMOTE, REMOTE],
      fullscreen: true,
      powerWritten: true,
    },
    {
      name: "a remote address is shown in place of the store's",
      entries: { url: LOCAL, intervalMin: "2", intervalTime: 120000 },
      values: { url: REMOTE, intervalTime: 30000 },
      state: "off/home",
      loads: [],
      fullscreen: false,
      powerWritten: false,
      footer: "0.5 Minuten | https://fleet.example/",
    },
  ])("$name", async ({ entries, values, state, loads, fullscreen, powerWritten, footer }) => {
    const { host, wrapper } = await startFleet(entries, values);

    expect(stateOf(wrapper)).toBe(state);
    expect(host.loads()).toEqual(loads);
    expect(host.fullscreen).toBe(fullscreen);
    expect(powerWrites(host)).toHaveLength(powerWritten ? 1 : 0);
    if (footer) expect(footerText(wrapper)).toBe(footer);
    // The store keeps its own values.
    expect(Object.fromEntries(host.entries)).toMatchObject(entries);
  });

  it.each([
    { name: "remote power on over a stored off", stored: false, values: { power: true }, state: "on/display" },
    { name: "remote power off over a stored on", stored: true, values: { power: false }, state: "off/home" },
    { name: "the stored power where none is set remotely", stored: true, values: { url: REMOTE }, state: "on/display" },
  ])("after a recovery: $name", async ({ stored, values, state }) => {
    window.__veloriaRecovered = true;
    const { host, wrapper } = await startFleet({ url: LOCAL, power: stored, autostart: true }, values);

    expect(stateOf(wrapper)).toBe(state);
    expect(powerWrites(host)).toEqual([]);
    expect(host.fullscreen).toBe(false);
  });

  it("a change heard while the first answer is on its way wins over that answer", async () => {
    const host = installFakeHost({ url: LOCAL });
    host.fleetSettings = settingsOf({ url: "https://older.example/" });
    host.holdOn("plugin:fleet|settings");
    const wrapper = await mountDisplay(host);
    await settle();
    await remoteChange(host, { url: REMOTE });
    host.release();
    await settle();

    expect(wrapper.vm.url).toBe(REMOTE);
    expect(footerText(wrapper)).toBe(` Minuten | ${REMOTE}`);
  });

  it("a power-on reads the store again and keeps the remote values over it", async () => {
    const { host, wrapper } = await startFleet({ url: LOCAL, intervalTime: 60000 }, { url: REMOTE });
    await wrapper.find(".power").trigger("click");
    await settle();

    expect(wrapper.vm.url).toBe(REMOTE);
    expect(host.loads()).toEqual([REMOTE, REMOTE]);
    expect(host.entries.get("url")).toBe(LOCAL);
  });
});

// Types into every field of the settings form; a disabled field takes no input.
async function typeIntoForm(wrapper) {
  const inputs = wrapper.findAll(".container-settings input");
  const [autostart, interval, url, seconds] = inputs;
  await autostart.setValue(true);
  await interval.setValue("3");
  await url.setValue(TYPED);
  await seconds.setValue("20");
}

describe("saving the form", () => {
  const entries = { url: LOCAL, autostart: false, intervalMin: "2", intervalTime: 120000 };
  it.each([
    {
      name: "nothing set remotely: all of it, as today",
      values: {},
      sets: ["url", "autostart", "intervalMin", "intervalTime", "playlist"],
      saved: { url: TYPED, autostart: true, intervalMin: "3", intervalTime: 180000, playlist: [{ url: TYPED, seconds: 20 }] },
    },
    {
      name: "a remote address: neither the address nor the list",
      values: { url: REMOTE },
      sets: ["autostart", "intervalMin", "intervalTime"],
      saved: { ...entries, autostart: true, intervalMin: "3", intervalTime: 180000 },
    },
    {
      name: "a remote period: neither the minutes nor the period",
      values: { intervalTime: 30000 },
      sets: ["url", "autostart", "playlist"],
      saved: { ...entries, url: TYPED, autostart: true, playlist: [{ url: TYPED, seconds: 20 }] },
    },
    {
      name: "remote autostart and power: the rest",
      values: { autostart: false, power: false },
      sets: ["url", "intervalMin", "intervalTime", "playlist"],
      saved: { ...entries, url: TYPED, intervalMin: "3", intervalTime: 180000, playlist: [{ url: TYPED, seconds: 20 }] },
    },
  ])("$name", async ({ values, sets, saved }) => {
    const { host, wrapper } = await startFleet(entries, values);
    await wrapper.find(".icon-settings").trigger("click");
    await typeIntoForm(wrapper);
    const from = host.calls.length;
    await wrapper.find(".icon-save").trigger("click");
    await settle();

    expect(host.trace().slice(from)).toEqual([...sets.map((key) => `store|set ${key}`), "store|save"]);
    expect(host.saves.at(-1)).toEqual(saved);
    expect(stateOf(wrapper)).toBe("off/home");
    // What the screen goes by stays what is in force.
    for (const [key, value] of Object.entries(values)) if (key !== "power") expect(wrapper.vm[key]).toEqual(value);
  });
});

describe("remote power", () => {
  it.each([
    { from: "off", to: true, state: "on/display" },
    { from: "on", to: false, state: "off/home" },
  ])("switched $to from $from, as the power button does but unrecorded", async ({ from, to, state }) => {
    const { host, wrapper } = await startFleet({ url: LOCAL }, {});
    if (from === "on") releaseEscape();
    await settle();
    const written = powerWrites(host).length;
    await remoteChange(host, { power: to });

    expect(stateOf(wrapper)).toBe(state);
    expect(powerWrites(host)).toHaveLength(written);
    expect(refreshTimerCount(wrapper)).toBe(to ? 1 : 0);
    if (to) expect(host.loads().at(-1)).toBe(LOCAL);
  });

  // A power-on reads the store again, as the power button's does: what was typed and not saved
  // is gone then.
  it.each([
    { from: "off", to: true, leave: "save", state: "on/display", url: TYPED },
    { from: "off", to: true, leave: "back", state: "on/display", url: LOCAL },
    { from: "on", to: false, leave: "save", state: "off/home", url: TYPED },
    { from: "on", to: false, leave: "back", state: "off/home", url: TYPED },
  ])("to $to with the settings form open waits for its $leave, and the typed values stay", async ({ from, to, leave, state, url }) => {
    const { host, wrapper } = await startFleet({ url: LOCAL }, {});
    if (from === "on") releaseEscape();
    await settle();
    wrapper.vm.handlerPage("settings");
    await settle();
    await wrapper.findAll(".container-settings input")[2].setValue(TYPED);
    const loads = host.loads().length;
    await remoteChange(host, { power: to });

    expect(stateOf(wrapper)).toBe(`${from}/settings`);
    expect(wrapper.vm.url).toBe(TYPED);
    expect(host.loads()).toHaveLength(loads);

    await wrapper.find(leave === "save" ? ".icon-save" : ".icon-back").trigger("click");
    await settle();
    expect(stateOf(wrapper)).toBe(state);
    expect(wrapper.vm.url).toBe(url);
    if (to) expect(host.loads().at(-1)).toBe(url);
    expect(host.entries.get("url")).toBe(leave === "save" ? TYPED : LOCAL);
    expect(host.entries.get("power")).toBe(from === "on" ? true : undefined);
  });

  it("Escape still switches at the screen and is recorded, whatever is set remotely", async () => {
    const { host, wrapper } = await startFleet({ url: LOCAL }, { power: true });
    expect(stateOf(wrapper)).toBe("on/display");
    releaseEscape();
    await settle();

    expect(stateOf(wrapper)).toBe("off/home");
    expect(host.entries.get("power")).toBe(false);
  });
});

describe("a remote address", () => {
  it("with the display on is loaded now, and the timer runs from there", async () => {
    const { host, wrapper } = await startFleet({ url: LOCAL, intervalTime: 60000 }, {});
    releaseEscape();
    await settle();
    await passTime(40000);
    const loads = host.loads().length;
    await remoteChange(host, { url: REMOTE });

    expect(host.loads().slice(loads)).toEqual([REMOTE]);
    expect(refreshTimerCount(wrapper)).toBe(1);
    await passTime(59999);
    expect(host.loads()).toHaveLength(loads + 1);
    await passTime(1);
    expect(host.loads().slice(loads)).toEqual([REMOTE, REMOTE]);
    expect(host.entries.get("url")).toBe(LOCAL);
  });

  it("with the display off is shown in the footer and loaded at the next power-on", async () => {
    const { host, wrapper } = await startFleet({ url: LOCAL, intervalMin: "1", intervalTime: 60000 }, {});
    await remoteChange(host, { url: REMOTE });

    expect(host.loads()).toEqual([]);
    expect(footerText(wrapper)).toBe(`1 Minuten | ${REMOTE}`);
    await wrapper.find(".power").trigger("click");
    await settle();
    expect(host.loads()).toEqual([REMOTE, REMOTE]);
  });

  it("on the home view with the display on waits for the next tick", async () => {
    const { host, wrapper } = await startFleet({ url: LOCAL, intervalTime: 60000 }, {});
    releaseEscape();
    await settle();
    wrapper.vm.handlerPage("home");
    await passTime(20000);
    const loads = host.loads().length;
    await remoteChange(host, { url: REMOTE });
    expect(host.loads()).toHaveLength(loads);

    // The tick keeps its time.
    await passTime(40000);
    expect(host.loads().slice(loads)).toEqual([REMOTE]);
    expect(stateOf(wrapper)).toBe("on/display");
  });

  it("in place of a local list shows the one address, and the list comes back when it is removed", async () => {
    const playlist = [
      { url: LOCAL, seconds: 10 },
      { url: TYPED, seconds: 10 },
    ];
    const { host, wrapper } = await startFleet({ url: LOCAL, intervalTime: 60000, playlist }, {});
    releaseEscape();
    await settle();
    expect(wrapper.vm.rotation).not.toBe(null);
    await remoteChange(host, { url: REMOTE });

    expect(wrapper.vm.rotation).toBe(null);
    expect(host.loads().at(-1)).toBe(REMOTE);
    expect(refreshTimerCount(wrapper)).toBe(1);

    await remoteChange(host, {});
    expect(wrapper.vm.rotation).not.toBe(null);
    expect(wrapper.vm.url).toBe(LOCAL);
    expect(host.loads().at(-1)).toBe(LOCAL);
  });

  it("a remote list is shown in turn", async () => {
    const playlist = [
      { url: REMOTE, seconds: 5 },
      { url: TYPED, seconds: 5, width: 800 },
    ];
    const { host, wrapper } = await startFleet({ url: LOCAL, intervalTime: 60000 }, {});
    releaseEscape();
    await settle();
    await remoteChange(host, { playlist });

    expect(wrapper.vm.rotation.items.map(({ url }) => url)).toEqual([REMOTE, TYPED]);
    expect(host.loads().at(-1)).toBe(REMOTE);
    expect(host.entries.has("playlist")).toBe(false);
  });
});

describe("a remote period", () => {
  it("re-arms the timer from now, without a load of its own", async () => {
    const { host, wrapper } = await startFleet({ url: LOCAL, intervalTime: 60000 }, {});
    releaseEscape();
    await settle();
    await passTime(30000);
    const loads = host.loads().length;
    await remoteChange(host, { intervalTime: 10000 });

    expect(host.loads()).toHaveLength(loads);
    expect(refreshTimerCount(wrapper)).toBe(1);
    await passTime(9999);
    expect(host.loads()).toHaveLength(loads);
    await passTime(1);
    expect(host.loads()).toHaveLength(loads + 1);
    await passTime(10000);
    expect(host.loads()).toHaveLength(loads + 2);
    expect(host.entries.get("intervalTime")).toBe(60000);
  });

  it("shows in the home view's footer", async () => {
    const { host, wrapper } = await startFleet({ url: LOCAL, intervalMin: "1", intervalTime: 60000 }, {});
    await remoteChange(host, { intervalTime: 180000 });
    expect(footerText(wrapper)).toBe(`3 Minuten | ${LOCAL}`);

    await remoteChange(host, {});
    expect(footerText(wrapper)).toBe(`1 Minuten | ${LOCAL}`);
  });
});

describe("the reload command", () => {
  // Brings the display into `state` ("off/home", "on/display", "on/home" or "on/settings").
  async function reach(wrapper, state) {
    if (state.startsWith("on/")) releaseEscape();
    await settle();
    if (state.endsWith("/home")) wrapper.vm.handlerPage("home");
    if (state.endsWith("/settings")) wrapper.vm.handlerPage("settings");
    await settle();
    expect(stateOf(wrapper)).toBe(state);
  }

  it.each([
    { state: "on/display", answer: { ok: true, error: null }, loaded: true, after: "on/display" },
    { state: "on/home", answer: { ok: true, error: null }, loaded: true, after: "on/display" },
    { state: "off/home", answer: { ok: false, error: "the display is off" }, loaded: false, after: "off/home" },
    { state: "on/settings", answer: { ok: false, error: "the settings view is open" }, loaded: false, after: "on/settings" },
  ])("in $state is answered $answer.ok", async ({ state, answer, loaded, after }) => {
    const { host, wrapper } = await startFleet({ url: LOCAL, intervalTime: 60000 }, {});
    await reach(wrapper, state);
    await passTime(20000);
    const loads = host.loads().length;
    host.emit("veloria:command", { id: "c-17", op: "reload" });
    await settle();

    expect(host.answers).toEqual([{ id: "c-17", ...answer }]);
    expect(stateOf(wrapper)).toBe(after);
    expect(host.loads().slice(loads)).toEqual(loaded ? [LOCAL] : []);
    if (loaded) {
      // The timer starts again from the reload.
      await passTime(59999);
      expect(host.loads()).toHaveLength(loads + 1);
      await passTime(1);
      expect(host.loads()).toHaveLength(loads + 2);
    }
  });

  it("an unknown command is answered as such and does nothing", async () => {
    const { host, wrapper } = await startFleet({ url: LOCAL }, {});
    await reach(wrapper, "on/display");
    const loads = host.loads().length;
    host.emit("veloria:command", { id: "c-18", op: "identify" });
    await settle();

    expect(host.answers).toEqual([{ id: "c-18", ok: false, error: 'unknown command "identify"' }]);
    expect(host.loads()).toHaveLength(loads);
  });
});
