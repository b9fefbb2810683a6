import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SETTINGS_READ } from "./display-harness.js";
import { installFakeHost, settle } from "./fake-host.js";

// Runs the page's script afresh, as the web engine does when it loads the page.
async function runPageScript() {
  vi.resetModules();
  await import("../src/main.js");
}

let addListener;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  addListener = vi.spyOn(window, "addEventListener");
  document.body.innerHTML = '<div id="app"></div>';
});

afterEach(() => {
  for (const [type, listener, options] of addListener.mock.calls) window.removeEventListener(type, listener, options);
  vi.clearAllTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__veloria__;
  document.body.innerHTML = "";
});

describe("page script", () => {
  it("opens the store first, then mounts the controller on #app with it", async () => {
    const host = installFakeHost({ url: "https://board.example/", intervalMin: "3" });
    host.holdOn("plugin:store|load");
    await runPageScript();
    await settle();
    expect(document.getElementById("app").innerHTML).toBe("");
    expect(host.trace()).toEqual(["store|load"]);

    host.release();
    await settle();
    expect(host.calls[0].args).toEqual({ path: "store.json", options: { autoSave: false } });
    expect(host.trace().slice(1, 1 + SETTINGS_READ.length)).toEqual(SETTINGS_READ);
    expect(document.querySelector("#app .container-home footer").textContent).toBe("3 Minuten | https://board.example/");
  });

  it("leaves the page blank when the store cannot be opened", async () => {
    const host = installFakeHost();
    host.failOn("plugin:store|load", undefined, "unknown path");
    await runPageScript();
    await settle();

    expect(document.getElementById("app").innerHTML).toBe("");
    expect(host.trace()).toEqual(["store|load"]);
    expect(console.error).toHaveBeenCalledWith("unknown path");

    window.dispatchEvent(new KeyboardEvent("keyup", { key: "Escape" }));
    await settle();
    expect(host.trace()).toEqual(["store|load"]);
  });
});
