// Mounts the display controller against the fake host, with fake timers and a silenced console,
// and takes everything down after each test, the listeners the page added to its window too.
import { afterEach, beforeEach, vi } from "vitest";
import { mount } from "@vue/test-utils";
import App from "../src/App.vue";
import { load } from "../src/store/store.js";
import { SETTINGS_STORE } from "../src/store/injection.js";
import { reportFailure } from "../src/report-failure.js";
import { currentHost, installFakeHost, settle } from "./fake-host.js";

// The store traces (the fake host's `trace()`) of the controller's start: the settings it reads,
// in order, and the whole start with autostart set, where the power-on read has sent its first
// request before full screen is asked for.
export const SETTINGS_READ = [
  "store|get url",
  "store|get autostart",
  "store|get intervalMin",
  "store|get intervalTime",
  "store|get playlist",
  "store|get width",
];
export const AUTOSTART_TRACE = [
  "store|load",
  ...SETTINGS_READ,
  "store|set power",
  "store|save",
  "store|get url",
  "window|set_fullscreen",
  ...SETTINGS_READ.slice(1),
];

export function useDisplayHarness() {
  const mounted = [];
  let addListener;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "log").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
    addListener = vi.spyOn(window, "addEventListener");
  });

  afterEach(() => {
    for (const wrapper of mounted.splice(0)) wrapper.unmount();
    for (const [type, listener, options] of addListener.mock.calls) {
      window.removeEventListener(type, listener, options);
    }
    vi.clearAllTimers();
    vi.useRealTimers();
    vi.restoreAllMocks();
    delete window.__veloria__;
    document.body.innerHTML = "";
  });

  // Opens the store through the page's own wrapper and mounts the controller with it, set up as
  // the page's script sets it up. Does not wait for the start-up read.
  async function mountDisplay(host) {
    const store = await load("store.json", { autoSave: false });
    const root = document.createElement("div");
    root.id = "app";
    document.body.appendChild(root);
    const wrapper = mount(App, {
      attachTo: root,
      global: { provide: { [SETTINGS_STORE]: store }, config: { errorHandler: reportFailure } },
    });
    mounted.push(wrapper);
    return wrapper;
  }

  // Installs a host holding `entries`, mounts the controller and lets the start-up read finish.
  async function startDisplay(entries = {}) {
    const host = installFakeHost(entries);
    const wrapper = await mountDisplay(host);
    await settle();
    return { host, wrapper };
  }

  return { mountDisplay, startDisplay };
}

// Releases the Escape key in the window, wherever the focus is: the window tells the page.
export function releaseEscape(label = "main") {
  currentHost().emit("veloria:escape", { label });
}

// The visible state in the terms of the controller's transition table.
export function stateOf(wrapper) {
  const view = { home: "home", iframe: "display", settings: "settings" }[wrapper.vm.page];
  return `${wrapper.vm.power ? "on" : "off"}/${view ?? wrapper.vm.page}`;
}

// The site loads the page asked for, as addresses.
export function siteLoads(host) {
  return host.loads();
}

// The refresh timers running: every fake timer but the one with which the controller looks at
// its picture's age when it comes due.
export function refreshTimerCount(wrapper) {
  return vi.getTimerCount() - (wrapper.vm.clock === null ? 0 : 1);
}
