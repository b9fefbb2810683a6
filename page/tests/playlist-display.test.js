import { afterEach, describe, expect, it, vi } from "vitest";
import { RID, installFakeHost, settle } from "./fake-host.js";
import { refreshTimerCount, releaseEscape, stateOf, useDisplayHarness } from "./display-harness.js";
import { formRows, movedRows, playlistOf } from "../src/playlist-form.js";

const { mountDisplay, startDisplay } = useDisplayHarness();

const A = "https://a.example/";
const B = "https://b.example/";
const C = "https://c.example/";
const PLAYLIST = [
  { url: A, seconds: 2 },
  { url: B, seconds: 3, width: 2560 },
  { url: C, seconds: 4 },
];

afterEach(() => {
  delete window.__veloriaRecovered;
});

// The display commands the page sent, as "load URL [hold] [width]" or "show ID" texts.
function displayTrace(host, from = 0) {
  return host.display.slice(from).flatMap(({ cmd, args }) => {
    if (cmd === "load") return [`load ${args.url}${args.hold ? " hold" : ""}${args.width ? ` ${args.width}` : ""}`];
    if (cmd === "show") return [`show ${args.id}`];
    return cmd === "cover" ? [] : [cmd];
  });
}

async function passTime(ms) {
  vi.advanceTimersByTime(ms);
  await settle();
}

describe("the form's rows", () => {
  it.each([
    { name: "no list", stored: undefined, first: { seconds: "", width: "" }, rows: [] },
    { name: "one item with a time", stored: [{ url: A, seconds: 30 }], first: { seconds: "30", width: "" }, rows: [] },
    {
      name: "three items",
      stored: PLAYLIST,
      first: { seconds: "2", width: "" },
      rows: [
        { url: B, seconds: "3", width: "2560" },
        { url: C, seconds: "4", width: "" },
      ],
    },
    { name: "broken entries", stored: [7, null, { url: 5, seconds: "x" }], first: { seconds: "", width: "" }, rows: [{ url: "", seconds: "", width: "" }, { url: "", seconds: "", width: "" }] },
  ])("are read from $name", ({ stored, first, rows }) => {
    const read = formRows(stored);
    expect(read.first).toEqual(first);
    expect(read.rows.map(({ key, ...row }) => row)).toEqual(rows);
  });

  it.each([
    { name: "nothing more than the URL field stores no list", url: A, first: { seconds: "", width: "" }, rows: [], playlist: [] },
    { name: "a time for the URL field alone stores one item", url: A, first: { seconds: " 30 ", width: "" }, rows: [], playlist: [{ url: A, seconds: 30 }] },
    {
      name: "rows in the order shown, widths where given, a bad time as null",
      url: A,
      first: { seconds: "2", width: "1920" },
      rows: [
        { url: B, seconds: "3,5", width: "" },
        { url: C, seconds: "", width: "2560" },
      ],
      playlist: [
        { url: A, seconds: 2, width: 1920 },
        { url: B, seconds: NaN },
        { url: C, seconds: null, width: 2560 },
      ],
    },
  ])("$name", ({ url, first, rows, playlist }) => {
    expect(playlistOf(url, first, rows)).toEqual(playlist);
  });

  it.each([
    { index: 0, by: 1, order: [B, A, C] },
    { index: 1, by: -1, order: [B, A, C] },
    { index: 1, by: 1, order: [A, C, B] },
    { index: 2, by: -1, order: [A, C, B] },
    { index: 0, by: -1, order: [A, B, C] },
    { index: 2, by: 1, order: [A, B, C] },
  ])("moving entry $index by $by gives $order", ({ index, by, order }) => {
    const { rows } = formRows(PLAYLIST);
    const moved = movedRows(A, { seconds: "2", width: "" }, rows, index, by);
    expect([moved.url, ...moved.rows.map(({ url }) => url)]).toEqual(order);
    const seconds = { [A]: "2", [B]: "3", [C]: "4" };
    expect([moved.first.seconds, ...moved.rows.map((row) => row.seconds)]).toEqual(order.map((url) => seconds[url]));
    expect(new Set(moved.rows.map(({ key }) => key)).size).toBe(moved.rows.length);
  });
});

describe("the settings view's rows", () => {
  const urls = (wrapper) => [
    wrapper.findAll("input")[2].element.value,
    ...wrapper.findAll(".vl-playlist-url").map((field) => field.element.value),
  ];

  it("adds, moves and removes rows, and saves the list as shown after the other settings", async () => {
    const { host, wrapper } = await startDisplay({ url: A, intervalMin: "1" });
    await wrapper.find(".icon-settings").trigger("click");
    const add = () => wrapper.findAll("button").find((b) => b.text() === "+ Adresse").trigger("click");
    await add();
    await add();
    const [second, third] = wrapper.findAll(".vl-playlist-url");
    await second.setValue(B);
    await third.setValue(C);
    const seconds = wrapper.findAll(".vl-field-short");
    await seconds[0].setValue("2");
    await seconds[2].setValue("3");
    await seconds[4].setValue("4");
    expect(urls(wrapper)).toEqual([A, B, C]);
    expect(wrapper.vm.addressCount).toBe(" | 3 Adressen");

    // C up, then A down: B, C, A; then remove the second row (A).
    await wrapper.findAll('[title="nach oben"]')[1].trigger("click");
    expect(urls(wrapper)).toEqual([A, C, B]);
    await wrapper.findAll('[title="nach unten"]')[0].trigger("click");
    expect(urls(wrapper)).toEqual([C, A, B]);
    await wrapper.findAll(".vl-btn-red")[0].trigger("click");
    expect(urls(wrapper)).toEqual([C, B]);

    const before = host.calls.length;
    await wrapper.find(".icon-save").trigger("click");
    await settle();
    expect(host.trace().slice(before)).toEqual([
      "store|set url",
      "store|set autostart",
      "store|set intervalMin",
      "store|set intervalTime",
      "store|set playlist",
      "store|save",
    ]);
    expect(host.calls.at(-2).args).toEqual({
      rid: RID,
      key: "playlist",
      value: [
        { url: C, seconds: 4 },
        { url: B, seconds: 3 },
      ],
    });
    expect(host.saves.at(-1).url).toBe(C);
    expect(stateOf(wrapper)).toBe("off/home");
    expect(wrapper.find("footer").text()).toBe(`1 Minuten | ${C} | 2 Adressen`);
  });

  it("shows the stored list, and the footer names the count only for several", async () => {
    const { wrapper } = await startDisplay({ url: A, intervalMin: "1", playlist: PLAYLIST });
    expect(wrapper.find("footer").text()).toBe(`1 Minuten | ${A} | 3 Adressen`);
    await wrapper.find(".icon-settings").trigger("click");
    expect(urls(wrapper)).toEqual([A, B, C]);
    await wrapper.findAll(".vl-btn-red")[1].trigger("click");
    await wrapper.findAll(".vl-btn-red")[0].trigger("click");
    await wrapper.find(".icon-back").trigger("click");
    expect(wrapper.find("footer").text()).toBe(`1 Minuten | ${A}`);
  });
});

describe("the display in turn", () => {
  it("loads each item beneath the picture before its turn and shows it at its turn", async () => {
    const { host, wrapper } = await startDisplay({ url: A, playlist: PLAYLIST, intervalTime: 60000 });
    const start = host.display.length;
    releaseEscape();
    await settle();
    expect(stateOf(wrapper)).toBe("on/display");
    // The first item shows at once: its show is asked for with its answer.
    expect(displayTrace(host, start)).toEqual(["load https://a.example/ hold", "show 1"]);
    host.endLoad();
    await settle();
    // The next item's load starts at once: its lead (3 s) is longer than the first item's time.
    expect(displayTrace(host, start + 2)).toEqual(["load https://b.example/ hold 2560"]);
    host.endLoad();
    await settle();
    expect(host.ready?.address).toBe(B);
    const shows = host.display.length;

    await passTime(1999);
    expect(displayTrace(host, shows)).toEqual([]);
    await passTime(1);
    expect(displayTrace(host, shows)).toEqual(["show 2", "load https://c.example/ hold"]);
    expect(wrapper.vm.site.shown).not.toBe(null);
    expect(refreshTimerCount(wrapper)).toBe(1);
  });

  it("an item that fails is skipped: the picture stays with its marker", async () => {
    const { host, wrapper } = await startDisplay({ url: A, playlist: PLAYLIST });
    releaseEscape();
    await settle();
    host.endLoad();
    await settle();
    host.endLoad({ shown: false, reason: "status", status: 503 });
    await settle();
    expect(wrapper.find(".siteStale").exists()).toBe(true);
    expect(wrapper.find(".siteNotice").exists()).toBe(false);
    const from = host.display.length;

    await passTime(2000);
    // No show for the failed item; the third item's load is asked for at once (its lead has come).
    expect(displayTrace(host, from)).toEqual(["load https://c.example/ hold"]);
  });

  it("names each address and its reason when every item failed and nothing was shown", async () => {
    const { host, wrapper } = await startDisplay({ url: A, playlist: PLAYLIST.slice(0, 2) });
    releaseEscape();
    await settle();
    host.endLoad({ shown: false, reason: "no-connection" });
    await settle();
    host.endLoad({ shown: false, reason: "status", status: 404 });
    await settle();
    const notice = wrapper.find(".siteNotice").text();
    expect(notice).toContain(`Die Adresse ${A} konnte nicht angezeigt werden.\nKeine Verbindung zum Server.`);
    expect(notice).toContain(`Die Adresse ${B} konnte nicht angezeigt werden.\nDer Server antwortete mit dem HTTP-Status 404.`);
  });

  it("names an unusable time once and shows that item for the period", async () => {
    const playlist = [{ url: A, seconds: 0 }, { url: B, seconds: 2 }];
    const { host, wrapper } = await startDisplay({ url: A, playlist, intervalTime: 7000 });
    releaseEscape();
    await settle();
    releaseEscape();
    releaseEscape();
    await settle();
    const named = console.error.mock.calls.filter(([text]) => String(text).startsWith("playlist item 1:"));
    expect(named).toEqual([["playlist item 1: 0 is not 1 to 86400 seconds; it is shown for the refresh period"]]);
    expect(wrapper.vm.rotation.items[0].ms).toBe(7000);
    expect(host.display.filter(({ cmd }) => cmd === "load").at(-1).args.period).toBe(7000);
    // The native side names it on standard error: the time goes with the item's loads.
    const loads = host.display.filter(({ cmd }) => cmd === "load");
    const loadsOfA = loads.filter(({ args }) => args.url === A);
    expect(loadsOfA.length).toBeGreaterThan(0);
    expect(loadsOfA.every(({ args }) => args.unusableSeconds === 0)).toBe(true);
    expect(loads.filter(({ args }) => args.url === B).some(({ args }) => "unusableSeconds" in args && args.unusableSeconds !== undefined)).toBe(false);
  });

  it("switched off, it loads nothing more and stops its timer", async () => {
    const { host, wrapper } = await startDisplay({ url: A, playlist: PLAYLIST });
    releaseEscape();
    await settle();
    host.endLoad();
    await settle();
    releaseEscape();
    await settle();
    expect(stateOf(wrapper)).toBe("off/home");
    expect(host.display.at(-1).cmd).toBe("clear");
    const from = host.display.length;
    await passTime(30000);
    expect(displayTrace(host, from)).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("after a recovery of the page it starts with the item shown", async () => {
    window.__veloriaRecovered = true;
    const host = installFakeHost({ url: A, playlist: PLAYLIST, power: true });
    host.shownSite = { url: B, width: 2560 };
    const wrapper = await mountDisplay(host);
    await settle();
    expect(stateOf(wrapper)).toBe("on/display");
    expect(displayTrace(host)).toEqual(["shown", "load https://b.example/ hold 2560", "show 1"]);
  });

  it("a single address is laid out for the stored width", async () => {
    const { host } = await startDisplay({ url: A, width: 1920 });
    releaseEscape();
    await settle();
    expect(host.display.find(({ cmd }) => cmd === "load").args).toEqual({ url: A, period: 5000, width: 1920 });
  });
});
