import { describe, expect, it, vi } from "vitest";
import { failureNotice, initialSite, staleMarker, step } from "../src/site-swap.js";
import { releaseEscape, stateOf, useDisplayHarness } from "./display-harness.js";
import { settle } from "./fake-host.js";

const A = "https://board.example/";
const B = "https://other.example/";
// 2026-12-17 09:05:00 local time.
const NINE_O_FIVE = new Date(2026, 11, 17, 9, 5, 0).getTime();

const run = (events) => events.reduce((state, event) => step(state, { now: NINE_O_FIVE, ...event }), initialSite());
const asked = (id, address = A) => ({ type: "asked", address, answer: { id, started: true } });
const ended = (id, extra = {}) => ({ type: "ended", id, address: A, shown: true, ...extra });
const failed = (id, reason, extra = {}) => ended(id, { shown: false, reason, ...extra });

describe("site state", () => {
  it.each([
    { name: "a good load is the picture", events: [asked(1), ended(1)], marker: null, notice: false },
    { name: "a failure with no picture explains itself", events: [asked(1), failed(1, "no-connection")], marker: null, notice: true },
    {
      name: "a failure keeps the picture and marks its age",
      events: [asked(1), ended(1), asked(2), failed(2, "status", { status: 503 })],
      marker: "Stand: 09:05",
      notice: false,
    },
    {
      name: "the next good load takes the marker away",
      events: [asked(1), ended(1), asked(2), failed(2, "network"), asked(3), ended(3)],
      marker: null,
      notice: false,
    },
    {
      name: "a load of an address no longer shown is no news",
      events: [asked(1), ended(1), { type: "reset" }, asked(2, B), failed(1, "status")],
      marker: null,
      notice: false,
    },
    { name: "a refused address explains itself", events: [{ type: "asked", address: "file:///x", answer: { refused: "scheme" } }], marker: null, notice: true },
    { name: "an empty address shows nothing", events: [asked(1), failed(1, "network"), { type: "asked", address: "", answer: null }], marker: null, notice: false },
    { name: "leaving keeps nothing", events: [asked(1), ended(1), asked(2), failed(2, "status"), { type: "reset" }], marker: null, notice: false },
  ])("$name", ({ events, marker, notice }) => {
    const state = run(events);
    expect(staleMarker(state)).toBe(marker);
    expect(failureNotice(state, null) !== null).toBe(notice);
  });

  it("never changes the state it gets", () => {
    const before = run([asked(1), ended(1), asked(2)]);
    const copy = JSON.parse(JSON.stringify(before));
    step(before, { ...failed(2, "status"), now: NINE_O_FIVE });
    expect(before).toEqual(copy);
  });
});

describe("failure notice", () => {
  const NEXT = new Date(2026, 11, 17, 9, 7, 30).getTime();
  it.each([
    ["unknown-host", {}, "Der Name des Servers ist unbekannt."],
    ["no-connection", {}, "Keine Verbindung zum Server."],
    [
      "certificate",
      { certificate: { holder: "CN=board", fingerprint: "AB:CD" } },
      "Das Zertifikat des Servers ist nicht vertrauenswürdig (Inhaber: CN=board; SHA-256-Fingerabdruck: AB:CD).",
    ],
    ["status", { status: 404 }, "Der Server antwortete mit dem HTTP-Status 404."],
    ["sign-in", {}, "Der Server verlangt eine Anmeldung."],
    ["timeout", {}, "Die Seite hat nicht innerhalb von 60 Sekunden fertig geladen."],
    ["ended", {}, "Der Prozess der Seite wurde beendet."],
    ["network", { error: "Message corrupt" }, "Netzwerkfehler: Message corrupt."],
  ])("%s", (reason, extra, text) => {
    const state = run([asked(1), failed(1, reason, extra)]);
    expect(failureNotice(state, NEXT)).toBe(
      `Die Adresse ${A} konnte nicht angezeigt werden.\n${text}\nNächster Versuch um 09:07:30 Uhr.`,
    );
  });

  it.each([
    ["scheme", "Angezeigt werden nur Adressen mit http oder https."],
    ["own-origin", "Die Adresse gehört zum Programm selbst."],
  ])("a refused address: %s", (refused, text) => {
    const state = run([{ type: "asked", address: "file:///x", answer: { refused } }]);
    expect(failureNotice(state, null)).toBe(`Die Adresse file:///x konnte nicht angezeigt werden.\n${text}`);
  });
});

describe("the display view over the site", () => {
  const { startDisplay } = useDisplayHarness();

  it("shows the notice without a picture, the marker over an old one, and covers only the marker", async () => {
    const { host, wrapper } = await startDisplay({ url: A, intervalTime: 10000 });
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockReturnValue({
      left: 1180.5,
      top: 770,
      right: 1272,
      bottom: 792.25,
    });
    releaseEscape();
    await settle();
    host.endLoad({ shown: false, reason: "no-connection", status: 0 });
    await settle();
    expect(wrapper.find(".frameNotice").text()).toContain("Keine Verbindung zum Server.");
    expect(wrapper.find(".frameStale").exists()).toBe(false);

    vi.advanceTimersByTime(10000);
    await settle();
    host.endLoad();
    await settle();
    expect(wrapper.find(".frameNotice").exists()).toBe(false);

    vi.advanceTimersByTime(10000);
    await settle();
    host.endLoad({ shown: false, reason: "status", status: 502 });
    await settle();
    expect(wrapper.find(".frameStale").text()).toMatch(/^Stand: \d\d:\d\d$/);
    // The marker's box is measured in the next animation frame.
    vi.advanceTimersToNextFrame();
    await settle();
    expect(host.display.filter(({ cmd }) => cmd === "cover").at(-1).args).toEqual({
      areas: [{ x: 1180, y: 770, width: 92, height: 23 }],
    });

    // Leaving the display puts the site away.
    const sent = host.display.length;
    releaseEscape();
    await settle();
    expect(stateOf(wrapper)).toBe("off/home");
    expect(host.display.slice(sent).map(({ cmd }) => cmd)).toContain("clear");
    expect(host.running).toBe(null);
  });
});
