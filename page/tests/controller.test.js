import { describe, expect, it, vi } from "vitest";
import { RID, installFakeHost, settle } from "./fake-host.js";
import {
  AUTOSTART_TRACE,
  SETTINGS_READ,
  releaseEscape,
  stateOf,
  useDisplayHarness,
} from "./display-harness.js";

const { mountDisplay, startDisplay } = useDisplayHarness();

function footerText(wrapper) {
  return wrapper.find("footer").element.textContent;
}

describe("start-up read", () => {
  it.each([
    {
      name: "an empty store leaves the initial values",
      entries: {},
      state: { url: "", autostart: false, intervalMin: "", intervalTime: 5000 },
      footer: " Minuten | ",
    },
    {
      name: "stored values replace them unchanged, and power is never read",
      entries: {
        url: "https://board.example/a",
        autostart: false,
        intervalMin: " 2 ",
        intervalTime: 120000,
        power: true,
      },
      state: { url: "https://board.example/a", autostart: false, intervalMin: " 2 ", intervalTime: 120000 },
      footer: " 2  Minuten | https://board.example/a",
    },
    {
      name: "stored nulls are taken as they are and shown as nothing",
      entries: { url: null, intervalMin: null, intervalTime: null },
      state: { url: null, autostart: false, intervalMin: null, intervalTime: null },
      footer: " Minuten | ",
    },
  ])("$name", async ({ entries, state, footer }) => {
    const { host, wrapper } = await startDisplay(entries);

    expect(host.trace()).toEqual(["store|load", ...SETTINGS_READ]);
    expect(host.calls[0].args).toEqual({ path: "store.json", options: { autoSave: false } });
    expect(host.calls.slice(1).every(({ args }) => args.rid === RID)).toBe(true);
    expect(wrapper.vm.$data).toMatchObject({ ...state, power: false, page: "home", interval: false });
    expect(footerText(wrapper)).toBe(footer);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("sends each read only after the previous one was answered", async () => {
    const host = installFakeHost({ url: "https://board.example/" });
    host.holdOn("plugin:store|get", "autostart");
    const wrapper = await mountDisplay(host);
    await settle();

    expect(host.trace()).toEqual(["store|load", "store|get url", "store|get autostart"]);
    expect(wrapper.vm.url).toBe("https://board.example/");

    host.release();
    await settle();
    expect(host.trace()).toEqual(["store|load", ...SETTINGS_READ]);
  });

  it("shows the home view with the initial values before the read has answered", async () => {
    const host = installFakeHost({ url: "https://board.example/", intervalMin: "3" });
    host.holdOn("plugin:store|get", "url");
    const wrapper = await mountDisplay(host);

    expect(wrapper.find(".container-home").exists()).toBe(true);
    expect(footerText(wrapper)).toBe(" Minuten | ");
  });
});

describe("the view the page reports to the native side", () => {
  const reported = () => document.documentElement.dataset.view;

  it("is the home view from the start, before the read has answered, and gone once unmounted", async () => {
    const host = installFakeHost({ url: "https://board.example/" });
    host.holdOn("plugin:store|get", "url");
    const wrapper = await mountDisplay(host);
    expect(reported()).toBe("home");

    wrapper.unmount();
    expect(reported()).toBeUndefined();
  });

  it.each(["", "other", "Home"])("a page value of %j reports no view", async (page) => {
    const { wrapper } = await startDisplay();
    wrapper.vm.page = page;
    await settle();
    expect(reported()).toBe("");
  });
});

describe("autostart", () => {
  it("switches the display on, saves power and then asks for full screen", async () => {
    const { host, wrapper } = await startDisplay({
      url: "https://board.example/",
      autostart: true,
      intervalTime: 60000,
    });

    // The full-screen request follows the synchronous part of the toggle: the power-on read
    // has sent its first request already.
    expect(host.trace()).toEqual(AUTOSTART_TRACE);
    expect(host.calls.find((c) => c.cmd === "plugin:store|set").args).toEqual({
      rid: RID,
      key: "power",
      value: true,
    });
    expect(host.calls.find((c) => c.cmd === "plugin:window|set_fullscreen").args).toEqual({
      label: "main",
      value: true,
    });
    expect(host.saves).toEqual([{ url: "https://board.example/", autostart: true, intervalTime: 60000, power: true }]);
    expect(host.fullscreen).toBe(true);
    expect(stateOf(wrapper)).toBe("on/display");
    expect(host.loads().at(-1)).toBe("https://board.example/");
    // The period bounds how long the new picture may wait for its page to settle.
    expect(host.display.filter(({ cmd }) => cmd === "load").at(-1).args).toEqual({
      url: "https://board.example/",
      period: 60000,
    });
    expect(vi.getTimerCount()).toBe(1);
    expect(console.log).toHaveBeenCalledWith("power", true);
  });

  it("a refused full-screen request leaves the display on and reaches the console", async () => {
    const host = installFakeHost({ autostart: true });
    host.failOn("plugin:window|set_fullscreen", undefined, "Command plugin:window|set_fullscreen not allowed by ACL");
    const wrapper = await mountDisplay(host);
    await settle();

    expect(stateOf(wrapper)).toBe("on/display");
    expect(vi.getTimerCount()).toBe(1);
    expect(console.error).toHaveBeenCalledWith("Command plugin:window|set_fullscreen not allowed by ACL");
  });

  it("the start-up load ends with the full-screen answer and fails with it", async () => {
    const { host, wrapper } = await startDisplay({ autostart: true });
    host.holdOn("plugin:window|set_fullscreen");
    let ended = false;
    const startupLoad = wrapper.vm.load(true).then(() => (ended = true));
    await settle();
    expect(host.trace().at(-1)).toBe("window|set_fullscreen");
    expect(ended).toBe(false);
    host.release();
    await startupLoad;

    host.failOn("plugin:window|set_fullscreen", undefined, "refused");
    await expect(wrapper.vm.load(true)).rejects.toBe("refused");
    expect(stateOf(wrapper)).toBe("on/display");
  });

  it("a toggle during the start-up read still ends on, with one timer", async () => {
    const host = installFakeHost({ autostart: true });
    host.holdOn("plugin:store|get", "intervalTime");
    const wrapper = await mountDisplay(host);
    await settle();
    releaseEscape();
    host.release();
    await settle();
    host.release();
    await settle();

    expect(stateOf(wrapper)).toBe("on/display");
    expect(vi.getTimerCount()).toBe(1);
    expect(host.fullscreen).toBe(true);
  });
});

// Brings a freshly started display into one of the controller's states.
async function reach(wrapper, state) {
  if (state.startsWith("on/")) {
    releaseEscape();
    await settle();
  }
  if (state === "off/settings" || state === "on/settings" || state === "on/home") {
    wrapper.vm.handlerPage("settings");
    await settle();
  }
  if (state === "on/home") {
    await wrapper.find(".icon-save").trigger("click");
    await settle();
  }
  expect(stateOf(wrapper)).toBe(state);
}

const EVENTS = {
  "power button": (wrapper) => wrapper.find(".power").trigger("click"),
  Escape: () => releaseEscape(),
  "settings button": (wrapper) => wrapper.find(".icon-settings").trigger("click"),
  "back button": (wrapper) => wrapper.find(".icon-back").trigger("click"),
};

describe("power toggles and views", () => {
  it.each([
    { from: "off/home", event: "power button", to: "on/display", sent: ["set power", "save", ...SETTINGS_READ], timers: 1 },
    { from: "off/home", event: "Escape", to: "on/display", sent: ["set power", "save", ...SETTINGS_READ], timers: 1 },
    { from: "off/settings", event: "Escape", to: "on/display", sent: ["set power", "save", ...SETTINGS_READ], timers: 1 },
    { from: "on/display", event: "Escape", to: "off/home", sent: ["set power", "save"], timers: 0 },
    { from: "on/home", event: "power button", to: "off/home", sent: ["set power", "save"], timers: 0 },
    { from: "on/home", event: "Escape", to: "off/home", sent: ["set power", "save"], timers: 0 },
    { from: "on/settings", event: "Escape", to: "off/home", sent: ["set power", "save"], timers: 0 },
    { from: "off/home", event: "settings button", to: "off/settings", sent: [], timers: 0 },
    { from: "off/settings", event: "back button", to: "off/home", sent: [], timers: 0 },
    { from: "on/home", event: "settings button", to: "on/settings", sent: [], timers: 1 },
    { from: "on/settings", event: "back button", to: "on/home", sent: [], timers: 1 },
  ])("$from, $event: $to", async ({ from, event, to, sent, timers }) => {
    const { host, wrapper } = await startDisplay({ url: "https://board.example/" });
    await reach(wrapper, from);
    const before = host.calls.length;
    const powerBefore = wrapper.vm.power;

    await EVENTS[event](wrapper);
    await settle();

    expect(stateOf(wrapper)).toBe(to);
    expect(document.documentElement.dataset.view).toBe(to.split("/")[1]);
    expect(host.trace().slice(before)).toEqual(sent.map((s) => `store|${s.replace("store|", "")}`));
    expect(vi.getTimerCount()).toBe(timers);
    if (wrapper.vm.power !== powerBefore) {
      expect(host.calls[before].args).toEqual({ rid: RID, key: "power", value: wrapper.vm.power });
      expect(console.log).toHaveBeenLastCalledWith("power", wrapper.vm.power);
      expect(host.saves.at(-1).power).toBe(wrapper.vm.power);
    }
  });

  it("power-on loads the site at once, and the stored address once the read has finished", async () => {
    const { host, wrapper } = await startDisplay({ url: "https://board.example/old" });
    wrapper.vm.url = "https://edited.example/";
    await settle();
    releaseEscape();
    await wrapper.vm.$nextTick();
    expect(host.loads()).toEqual(["https://edited.example/"]);

    await settle();
    // The read brought back the stored address, and the tick after it loads that one.
    expect(host.loads()).toEqual(["https://edited.example/", "https://board.example/old"]);
  });

  it.each([
    { from: "on/display", to: "on/display" },
    { from: "on/home", to: "on/display" },
    { from: "on/settings", to: "on/display" },
  ])("a timer expiry in $from loads the site anew in the display view", async ({ from, to }) => {
    const { host, wrapper } = await startDisplay({ url: "https://board.example/", intervalTime: 30000 });
    await reach(wrapper, from);
    // A tick starts no second load while one runs; the display's first load has ended.
    if (host.running) host.endLoad();
    await settle();
    const before = host.loads().length;

    vi.advanceTimersByTime(29999);
    await settle();
    expect(stateOf(wrapper)).toBe(from);
    expect(host.loads()).toHaveLength(before);

    vi.advanceTimersByTime(1);
    await settle();
    expect(stateOf(wrapper)).toBe(to);
    expect(host.loads()).toHaveLength(before + 1);
    expect(host.loads().at(-1)).toBe("https://board.example/");
  });

  it("Escape while typing in the settings view switches on and brings back the stored values", async () => {
    const { host, wrapper } = await startDisplay({ url: "https://board.example/", intervalMin: "2" });
    await wrapper.find(".icon-settings").trigger("click");
    const [, intervalField, urlField] = wrapper.findAll("input");
    await urlField.setValue("https://edited.example/");
    await intervalField.setValue("9");

    releaseEscape();
    await settle();

    expect(stateOf(wrapper)).toBe("on/display");
    expect(wrapper.vm.url).toBe("https://board.example/");
    expect(wrapper.vm.intervalMin).toBe("2");
    expect(host.entries.get("url")).toBe("https://board.example/");
  });

  it("keys in the page and Escape in another window do nothing", async () => {
    const { host, wrapper } = await startDisplay();
    const before = host.calls.length;
    // The window keeps Escape from every view; a key the page sees itself is not the operator's.
    for (const key of ["Enter", "Esc", "escape", " ", "Escape"]) {
      window.dispatchEvent(new KeyboardEvent("keyup", { key }));
    }
    releaseEscape("other");
    host.emit("veloria:escape", null);
    await settle();

    expect(stateOf(wrapper)).toBe("off/home");
    expect(host.calls.length).toBe(before);
  });

  it("power-off stops the timer but does not leave full screen", async () => {
    const { host, wrapper } = await startDisplay({ autostart: true });
    releaseEscape();
    await settle();

    expect(stateOf(wrapper)).toBe("off/home");
    expect(vi.getTimerCount()).toBe(0);
    expect(host.trace().filter((t) => t.startsWith("window|"))).toEqual(["window|set_fullscreen"]);
  });
});

describe("failures", () => {
  it("a failing start-up read stops load: no later read, no timer, no autostart", async () => {
    const host = installFakeHost({ autostart: true, intervalMin: "1", intervalTime: 60000 });
    host.failOn("plugin:store|get", "intervalMin", "The resource id 3141592 is invalid.");
    const wrapper = await mountDisplay(host);
    await settle();

    expect(host.trace()).toEqual(["store|load", ...SETTINGS_READ.slice(0, 3)]);
    expect(wrapper.vm.autostart).toBe(true);
    expect(stateOf(wrapper)).toBe("off/home");
    expect(vi.getTimerCount()).toBe(0);
    expect(host.fullscreen).toBe(false);
    expect(console.error).toHaveBeenCalledWith("The resource id 3141592 is invalid.");
  });

  it("a failing power-on read keeps the first load and never loads again", async () => {
    const { host, wrapper } = await startDisplay({ url: "https://board.example/" });
    host.failOn("plugin:store|get", "autostart", "read failed");
    releaseEscape();
    await settle();
    host.endLoad();

    vi.advanceTimersByTime(60000);
    await settle();
    // The picture that is never renewed is marked as old; its box is measured in a frame.
    expect(wrapper.find(".siteStale").exists()).toBe(true);
    vi.advanceTimersToNextFrame();

    expect(stateOf(wrapper)).toBe("on/display");
    expect(vi.getTimerCount()).toBe(0);
    expect(host.loads()).toEqual(["https://board.example/"]);
    expect(console.error).toHaveBeenCalledWith("read failed");
  });

  it("a failing power write or save changes nothing beyond the console", async () => {
    const { host, wrapper } = await startDisplay();
    host.failOn("plugin:store|set", "power", "set failed");
    host.failOn("plugin:store|save", undefined, "save failed");
    releaseEscape();
    await settle();

    expect(stateOf(wrapper)).toBe("on/display");
    expect(vi.getTimerCount()).toBe(1);
    expect(console.error).toHaveBeenCalledWith("set failed");
    expect(console.error).toHaveBeenCalledWith("save failed");
  });
});

describe("at most one refresh timer", () => {
  // Each step is a number of Escape releases followed by a number of microtask turns.
  it.each([
    { name: "five quick toggles end on", steps: [[5, 0]], on: true },
    { name: "four quick toggles end off", steps: [[4, 0]], on: false },
    { name: "on, then off and on while the first read runs", steps: [[1, 3], [2, 0]], on: true },
    { name: "on, off and on after the first read armed its timer", steps: [[1, 50], [2, 0]], on: true },
    { name: "on and off twice with reads in between", steps: [[1, 5], [1, 5], [1, 5], [1, 0]], on: false },
  ])("$name", async ({ steps, on }) => {
    const { wrapper } = await startDisplay({ intervalTime: 10000 });
    for (const [toggles, turns] of steps) {
      for (let i = 0; i < toggles; i += 1) releaseEscape();
      for (let i = 0; i < turns; i += 1) await Promise.resolve();
    }
    await settle();

    expect(wrapper.vm.power).toBe(on);
    expect(vi.getTimerCount()).toBe(on ? 1 : 0);
    const ticks = wrapper.vm.ticks;
    vi.advanceTimersByTime(10000);
    expect(wrapper.vm.ticks).toBe(on ? ticks + 1 : ticks);
  });

  it("overlapping power-on reads that finish late leave one timer", async () => {
    const host = installFakeHost({ intervalTime: 10000 });
    const wrapper = await mountDisplay(host);
    await settle();
    host.holdOn("plugin:store|get", "intervalTime");
    releaseEscape();
    releaseEscape();
    releaseEscape();
    await settle();
    host.release();
    await settle();

    expect(host.trace().filter((t) => t === "store|get intervalTime")).toHaveLength(3);
    expect(vi.getTimerCount()).toBe(1);
    expect(wrapper.vm.interval).not.toBe(false);
  });
});

describe("refresh period", () => {
  it.each([
    { stored: undefined, period: 5000 },
    { stored: 90000, period: 90000 },
    { stored: 0, period: 5000 },
    { stored: -1, period: 5000 },
    { stored: null, period: 5000 },
    { stored: "60000", period: 5000 },
    { stored: 1e12, period: 2147483647 },
  ])("a stored intervalTime of $stored runs the timer every $period ms", async ({ stored, period }) => {
    const entries = stored === undefined ? {} : { intervalTime: stored };
    const { wrapper } = await startDisplay(entries);
    releaseEscape();
    await settle();
    const ticks = wrapper.vm.ticks;

    vi.advanceTimersByTime(period - 1);
    expect(wrapper.vm.ticks).toBe(ticks);
    vi.advanceTimersByTime(1);
    expect(wrapper.vm.ticks).toBe(ticks + 1);
    expect(wrapper.vm.intervalTime).toBe(stored === undefined ? 5000 : stored);
  });

  it("a save while on keeps the running period until the next power-on", async () => {
    const { wrapper } = await startDisplay();
    releaseEscape();
    await settle();
    wrapper.vm.handlerPage("settings");
    await settle();
    await wrapper.findAll("input")[1].setValue("1");
    await wrapper.find(".icon-save").trigger("click");
    await settle();
    expect(stateOf(wrapper)).toBe("on/home");
    expect(wrapper.vm.intervalTime).toBe(60000);

    vi.advanceTimersByTime(5000);
    expect(stateOf(wrapper)).toBe("on/display");

    releaseEscape();
    releaseEscape();
    await settle();
    const ticks = wrapper.vm.ticks;
    vi.advanceTimersByTime(59999);
    expect(wrapper.vm.ticks).toBe(ticks);
    vi.advanceTimersByTime(1);
    expect(wrapper.vm.ticks).toBe(ticks + 1);
  });
});
