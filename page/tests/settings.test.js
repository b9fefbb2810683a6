import { describe, expect, it, vi } from "vitest";
import { RID, settle } from "./fake-host.js";
import { stateOf, useDisplayHarness } from "./display-harness.js";

const { startDisplay } = useDisplayHarness();

// Opens the settings view and fills the form as the operator would.
async function fillForm(wrapper, { autostart, intervalMin, url }) {
  await wrapper.find(".icon-settings").trigger("click");
  const [autostartBox, intervalField, urlField] = wrapper.findAll("input");
  if (autostart !== undefined) await autostartBox.setValue(autostart);
  if (intervalMin !== undefined) await intervalField.setValue(intervalMin);
  if (url !== undefined) await urlField.setValue(url);
}

const WRITES = ["store|set url", "store|set autostart", "store|set intervalMin"];

describe("handlerSave", () => {
  it.each([
    { typed: "120", intervalTime: 7200000, sent: 7200000 },
    { typed: "1.5", intervalTime: 90000, sent: 90000 },
    { typed: "", intervalTime: 5000, sent: undefined },
    { typed: "1,5", intervalTime: NaN, sent: null },
    { typed: "  ", intervalTime: 0, sent: 0 },
    { typed: "0", intervalTime: 0, sent: 0 },
  ])("interval $typed: period $intervalTime, sent as $sent", async ({ typed, intervalTime, sent }) => {
    const { host, wrapper } = await startDisplay();
    await fillForm(wrapper, { autostart: true, intervalMin: typed, url: "https://board.example/" });
    const before = host.calls.length;

    await wrapper.find(".icon-save").trigger("click");
    await settle();

    const writes =
      sent === undefined
        ? [...WRITES, "store|set playlist", "store|save"]
        : [...WRITES, "store|set intervalTime", "store|set playlist", "store|save"];
    expect(host.trace().slice(before)).toEqual(writes);
    expect(host.calls.slice(before).map(({ args }) => args)).toEqual([
      { rid: RID, key: "url", value: "https://board.example/" },
      { rid: RID, key: "autostart", value: true },
      { rid: RID, key: "intervalMin", value: typed },
      ...(sent === undefined ? [] : [{ rid: RID, key: "intervalTime", value: sent }]),
      { rid: RID, key: "playlist", value: [] },
      { rid: RID },
    ]);
    const file = { url: "https://board.example/", autostart: true, intervalMin: typed, playlist: [] };
    if (sent !== undefined) file.intervalTime = sent;
    expect(host.saves).toEqual([file]);
    expect(wrapper.vm.intervalTime).toBe(intervalTime);
    expect(stateOf(wrapper)).toBe("off/home");
    expect(wrapper.find("footer").element.textContent).toBe(`${typed} Minuten | https://board.example/`);

    await wrapper.find(".icon-settings").trigger("click");
    expect(wrapper.find(".text-small").text()).toBe(`aktuell: ${intervalTime} Millisekunden`);
  });

  it("on a fresh store with nothing typed it writes empty texts and false, and no intervalTime", async () => {
    const { host, wrapper } = await startDisplay();
    await fillForm(wrapper, {});
    await wrapper.find(".icon-save").trigger("click");
    await settle();

    expect(host.saves).toEqual([{ url: "", autostart: false, intervalMin: "", playlist: [] }]);
  });

  it.each([
    { held: ["plugin:store|set", "url"], sentSoFar: WRITES.slice(0, 1) },
    { held: ["plugin:store|set", "autostart"], sentSoFar: WRITES.slice(0, 2) },
    { held: ["plugin:store|set", "intervalMin"], sentSoFar: WRITES },
    { held: ["plugin:store|set", "playlist"], sentSoFar: [...WRITES, "store|set intervalTime", "store|set playlist"] },
    { held: ["plugin:store|save"], sentSoFar: [...WRITES, "store|set intervalTime", "store|set playlist", "store|save"] },
  ])("waits for the answer to $held before going on", async ({ held, sentSoFar }) => {
    const { host, wrapper } = await startDisplay();
    await fillForm(wrapper, { intervalMin: "2" });
    host.holdOn(...held);
    const before = host.calls.length;

    const saving = wrapper.vm.handlerSave();
    await settle();
    expect(host.trace().slice(before)).toEqual(sentSoFar);
    expect(stateOf(wrapper)).toBe("off/settings");

    host.release();
    await settle();
    host.release();
    await saving;
    expect(host.trace().slice(before)).toEqual([...WRITES, "store|set intervalTime", "store|set playlist", "store|save"]);
    expect(stateOf(wrapper)).toBe("off/home");
  });

  it("does not wait for the intervalTime write, which still reaches the save", async () => {
    const { host, wrapper } = await startDisplay();
    await fillForm(wrapper, { intervalMin: "5" });
    host.holdOn("plugin:store|set", "intervalTime");

    await wrapper.vm.handlerSave();

    expect(host.trace().slice(-3)).toEqual(["store|set intervalTime", "store|set playlist", "store|save"]);
    expect(host.saves.at(-1).intervalTime).toBe(300000);
    expect(stateOf(wrapper)).toBe("off/home");
  });

  it.each([
    { failing: "url", sent: WRITES.slice(0, 1), intervalTime: 5000 },
    { failing: "autostart", sent: WRITES.slice(0, 2), intervalTime: 5000 },
    { failing: "intervalMin", sent: WRITES, intervalTime: 5000 },
    { failing: "playlist", sent: [...WRITES, "store|set intervalTime", "store|set playlist"], intervalTime: 180000 },
    { failing: "save", sent: [...WRITES, "store|set intervalTime", "store|set playlist", "store|save"], intervalTime: 180000 },
  ])("a failing $failing stops the sequence on the form", async ({ failing, sent, intervalTime }) => {
    const { host, wrapper } = await startDisplay();
    await fillForm(wrapper, { intervalMin: "3", url: "https://board.example/" });
    if (failing === "save") host.failOn("plugin:store|save", undefined, "No space left on device (os error 28)");
    else host.failOn("plugin:store|set", failing, "No space left on device (os error 28)");
    const before = host.calls.length;

    await expect(wrapper.vm.handlerSave()).rejects.toBe("No space left on device (os error 28)");

    expect(host.trace().slice(before)).toEqual(sent);
    expect(host.saves).toEqual([]);
    expect(stateOf(wrapper)).toBe("off/settings");
    expect(wrapper.vm.intervalTime).toBe(intervalTime);
  });

  it("a failing click on save reaches the console and keeps the form", async () => {
    const { host, wrapper } = await startDisplay();
    await fillForm(wrapper, { url: "https://board.example/" });
    host.failOn("plugin:store|set", "url", "set failed");

    await wrapper.find(".icon-save").trigger("click");
    await settle();

    expect(stateOf(wrapper)).toBe("off/settings");
    expect(console.error).toHaveBeenCalledWith("set failed");
  });

  it("a failing intervalTime write does not stop the save", async () => {
    const { host, wrapper } = await startDisplay();
    await fillForm(wrapper, { intervalMin: "4" });
    host.failOn("plugin:store|set", "intervalTime", "set failed");

    await wrapper.vm.handlerSave();
    await settle();

    expect(host.saves).toEqual([{ url: "", autostart: false, intervalMin: "4", playlist: [] }]);
    expect(stateOf(wrapper)).toBe("off/home");
    expect(console.error).toHaveBeenCalledWith("set failed");
  });
});

describe("settings form", () => {
  it("shows the page state and writes every edit into it at once", async () => {
    const { host, wrapper } = await startDisplay({ intervalMin: 7, url: "https://a.example/" });
    wrapper.vm.autostart = true;
    await wrapper.find(".icon-settings").trigger("click");
    const [autostartBox, intervalField, urlField] = wrapper.findAll("input");
    expect([autostartBox.element.checked, intervalField.element.value, urlField.element.value]).toEqual([
      true,
      "7",
      "https://a.example/",
    ]);

    await autostartBox.setValue(false);
    await intervalField.setValue(" 1,5 min ");
    await urlField.setValue("not an address");
    const before = host.calls.length;
    expect(wrapper.vm.$data).toMatchObject({ autostart: false, intervalMin: " 1,5 min ", url: "not an address" });

    await wrapper.find(".icon-back").trigger("click");
    expect(host.calls.length).toBe(before);
    expect(wrapper.find("footer").element.textContent).toBe(" 1,5 min  Minuten | not an address");
  });

  it("a NaN period reaches the store as null and runs the timer at the fallback", async () => {
    const { host, wrapper } = await startDisplay();
    await fillForm(wrapper, { intervalMin: "1,5" });
    await wrapper.find(".icon-save").trigger("click");
    await settle();
    expect(host.entries.get("intervalTime")).toBeNull();

    await wrapper.find(".power").trigger("click");
    await settle();
    expect(wrapper.vm.intervalTime).toBeNull();
    const ticks = wrapper.vm.ticks;
    vi.advanceTimersByTime(5000);
    expect(wrapper.vm.ticks).toBe(ticks + 1);
  });
});
