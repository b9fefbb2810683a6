import { describe, expect, it, vi } from "vitest";
import { failureNotice, initialRotationSite, initialSite, markerDue, staleMarker, step, withoutPassword } from "../src/site-swap.js";
import { releaseEscape, stateOf, useDisplayHarness } from "./display-harness.js";
import { settle } from "./fake-host.js";

const A = "https://board.example/";
const B = "https://other.example/";
// 2026-12-17 09:05:00 local time.
const NINE_O_FIVE = new Date(2026, 11, 17, 9, 5, 0).getTime();

const PERIOD = 60000;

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
    { name: "an empty address explains itself", events: [asked(1), failed(1, "network"), { type: "asked", address: "", answer: null }], marker: null, notice: true },
    { name: "leaving keeps nothing", events: [asked(1), ended(1), asked(2), failed(2, "status"), { type: "reset" }], marker: null, notice: false },
  ])("$name", ({ events, marker, notice }) => {
    const state = run(events);
    expect(staleMarker(state, NINE_O_FIVE, PERIOD)).toBe(marker);
    expect(failureNotice(state, null) !== null).toBe(notice);
  });

  it("never changes the state it gets", () => {
    const before = run([asked(1), ended(1), asked(2)]);
    const copy = JSON.parse(JSON.stringify(before));
    step(before, { ...failed(2, "status"), now: NINE_O_FIVE });
    expect(before).toEqual(copy);
  });
});

describe("the marker over an old picture", () => {
  const at = (ms) => ({ now: NINE_O_FIVE + ms });
  const LIMIT = PERIOD + 10000;
  it.each([
    { name: "a young picture", events: [asked(1), ended(1)], age: 5000, marker: null },
    { name: "a picture exactly a period and 10 s old", events: [asked(1), ended(1)], age: LIMIT, marker: null },
    { name: "a picture older than a period and 10 s", events: [asked(1), ended(1)], age: LIMIT + 1, marker: "Stand: 09:05" },
    {
      name: "a load that hangs past a period and 10 s",
      events: [asked(1), ended(1), { ...asked(2), ...at(PERIOD) }, { type: "slow", id: 2, address: A, waited: 10, ...at(PERIOD + 10000) }],
      age: LIMIT + 1000,
      marker: "Stand: 09:05",
    },
    { name: "a failed load, at once", events: [asked(1), ended(1), asked(2), failed(2, "no-connection")], age: 0, marker: "Stand: 09:05" },
    {
      name: "a newer picture",
      events: [asked(1), ended(1), { ...asked(2), ...at(LIMIT) }, { ...ended(2), ...at(LIMIT + 2 * 60000) }],
      age: LIMIT + 2 * 60000 + 5000,
      marker: null,
    },
    {
      name: "a newer picture, outlived in its turn",
      events: [asked(1), ended(1), { ...asked(2), ...at(LIMIT) }, { ...ended(2), ...at(2 * 60000) }],
      age: 2 * 60000 + LIMIT + 1,
      marker: "Stand: 09:07",
    },
    { name: "the display left", events: [asked(1), ended(1), { type: "reset" }], age: LIMIT + 1, marker: null },
    { name: "no picture yet", events: [asked(1)], age: LIMIT + 1, marker: null },
  ])("$name", ({ events, age, marker }) => {
    expect(staleMarker(run(events), NINE_O_FIVE + age, PERIOD)).toBe(marker);
  });

  it.each([
    { name: "a picture", events: [asked(1), ended(1)], due: NINE_O_FIVE + PERIOD + 10000 },
    { name: "a picture already marked", events: [asked(1), ended(1), asked(2), failed(2, "status")], due: null },
    { name: "no picture", events: [asked(1), failed(1, "status")], due: null },
  ])("comes due by age: $name", ({ events, due }) => {
    expect(markerDue(run(events), PERIOD)).toBe(due);
  });
});

describe("a server that has not answered", () => {
  const slow = (id, extra = {}) => ({ type: "slow", id, address: A, waited: 10, ...extra });
  const NEXT = new Date(2026, 11, 17, 9, 6, 0).getTime();

  it("with nothing shown says since when, and when the next try comes", () => {
    const state = run([asked(1), slow(1)]);
    expect(failureNotice(state, NEXT)).toBe(
      `Die Adresse ${A} wird geladen.\nDer Server hat seit 09:04:50 Uhr nicht geantwortet.\nNächster Versuch um 09:06:00 Uhr.`,
    );
  });

  it.each([
    // The load started at 09:04:50 and is given up at 09:05:50: the first tick after that.
    { name: "every 20 s", period: 20000, next: [9, 5, 10], expected: "09:06:10" },
    { name: "every 2 s", period: 2000, next: [9, 5, 2], expected: "09:05:52" },
    { name: "every 2 min", period: 120000, next: [9, 6, 40], expected: "09:06:40" },
  ])("names the first tick after the load is given up as the next try, $name", ({ period, next, expected }) => {
    const state = run([asked(1), slow(1, { limit: 60 })]);
    const nextTick = new Date(2026, 11, 17, ...next).getTime();
    expect(failureNotice(state, nextTick, period)).toContain(`Nächster Versuch um ${expected} Uhr.`);
  });

  it("replaces the notice of the try before, and goes with the picture", () => {
    const before = run([asked(1), failed(1, "no-connection"), asked(2), slow(2)]);
    expect(failureNotice(before, null)).toContain("nicht geantwortet");
    expect(failureNotice(step(before, { ...ended(2), now: NINE_O_FIVE }), null)).toBe(null);
    expect(failureNotice(step(before, { ...failed(2, "timeout"), now: NINE_O_FIVE }), null)).toContain(
      "nicht innerhalb von 60 Sekunden",
    );
  });

  it.each([
    { name: "another load", event: slow(7) },
    { name: "another address", event: slow(1, { address: B }) },
    { name: "a load that ended", event: slow(1), ended: true },
  ])("is no news from $name", ({ event, ended: first }) => {
    const before = run(first ? [asked(1), failed(1, "no-connection")] : [asked(1)]);
    expect(step(before, { ...event, now: NINE_O_FIVE })).toBe(before);
  });

  it("under a picture changes nothing visible", () => {
    const shown = run([asked(1), ended(1), asked(2)]);
    const after = step(shown, { ...slow(2), now: NINE_O_FIVE + 10000 });
    const now = NINE_O_FIVE + 11000;
    expect(failureNotice(after, NINE_O_FIVE + 60000)).toBe(null);
    expect(staleMarker(after, now, PERIOD)).toBe(staleMarker(shown, now, PERIOD));
    expect(staleMarker(after, now, PERIOD)).toBe(null);
  });
});

describe("no address", () => {
  it("says so and where one is set, with no next try", () => {
    const state = run([{ type: "asked", address: "", answer: null }]);
    expect(failureNotice(state, NINE_O_FIVE + 5000)).toBe(
      "Es ist keine Adresse eingestellt.\nDie Adresse wird in den Einstellungen festgelegt (das Zahnrad auf der Startseite).",
    );
  });
});

describe("a password in an address", () => {
  it.each([
    ["https://board.example/news?x=1", "https://board.example/news?x=1"],
    ["https://user@board.example/", "https://user@board.example/"],
    ["https://user:secret@board.example/", "https://user:***@board.example/"],
    ["https://user:secret@board.example", "https://user:***@board.example"],
    ["https://user:@board.example/", "https://user:@board.example/"],
    ["https://user:se:cr@et@board.example:8443/a", "https://user:***@board.example:8443/a"],
    ["https://board.example/mail@home?to=a:b@c#x@y", "https://board.example/mail@home?to=a:b@c#x@y"],
    ["https://board.example?u=a:b@c", "https://board.example?u=a:b@c"],
    ["http://[::1]:8080/", "http://[::1]:8080/"],
    ["http://admin:pw@[2001:db8::1]:8080/x", "http://admin:***@[2001:db8::1]:8080/x"],
    ["board.example/a:b@c", "board.example/a:b@c"],
  ])("%s is shown as %s", (address, shown) => {
    expect(withoutPassword(address)).toBe(shown);
  });

  it.each([
    ["a failed load", (address) => [asked(1, address), { ...failed(1, "no-connection"), address }]],
    ["a slow server", (address) => [asked(1, address), { type: "slow", id: 1, address, waited: 10 }]],
  ])("never reaches the notice of %s", (_, events) => {
    const address = "https://user:secret@board.example/";
    const text = failureNotice(run(events(address)), NINE_O_FIVE);
    expect(text).toContain("https://user:***@board.example/");
    expect(text).not.toContain("secret");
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
    ["http://127.0.0.1:25/", "25"],
    ["http://127.0.0.1/", "80"],
    ["https://board.example/", "443"],
    ["https://user:pw@board.example:6000/x", "6000"],
    ["http://[::1]:6667/", "6667"],
  ])("a port the program does not connect to: %s", (address, port) => {
    const state = run([asked(1, address), { ...failed(1, "restricted-port"), address }]);
    expect(failureNotice(state, null).split("\n")[1]).toBe(`Das Programm verbindet sich nicht mit dem Port ${port}.`);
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
    expect(wrapper.find(".siteNotice").text()).toContain("Keine Verbindung zum Server.");
    expect(wrapper.find(".siteStale").exists()).toBe(false);

    vi.advanceTimersByTime(10000);
    await settle();
    host.endLoad();
    await settle();
    expect(wrapper.find(".siteNotice").exists()).toBe(false);

    vi.advanceTimersByTime(10000);
    await settle();
    host.endLoad({ shown: false, reason: "status", status: 502 });
    await settle();
    expect(wrapper.find(".siteStale").text()).toMatch(/^Stand: \d\d:\d\d$/);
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

  it("tells of a server that has not answered, and marks a picture that outlived its period", async () => {
    const { host, wrapper } = await startDisplay({ url: A, intervalTime: 60000 });
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockReturnValue({ left: 700, top: 570, right: 790, bottom: 590 });
    releaseEscape();
    await settle();
    const since = new Date(Date.now());
    vi.advanceTimersByTime(10000);
    host.emit("veloria:site-slow", { id: host.running.id, address: A, waited: 10 });
    await settle();
    const clock = [since.getHours(), since.getMinutes(), since.getSeconds()].map((n) => String(n).padStart(2, "0"));
    expect(wrapper.find(".siteNotice").text()).toContain(`Der Server hat seit ${clock.join(":")} Uhr nicht geantwortet.`);
    host.endLoad();
    await settle();
    expect(wrapper.find(".siteNotice").exists()).toBe(false);

    // The next load hangs: the picture counts as old a period and 10 s after its load ended.
    vi.advanceTimersByTime(70000);
    await settle();
    expect(host.running).not.toBe(null);
    expect(wrapper.find(".siteStale").exists()).toBe(false);
    vi.advanceTimersByTime(1);
    await settle();
    expect(wrapper.find(".siteStale").text()).toMatch(/^Stand: \d\d:\d\d$/);
    vi.advanceTimersToNextFrame();
    await settle();
    expect(host.display.filter(({ cmd }) => cmd === "cover").at(-1).args.areas).toEqual([{ x: 700, y: 570, width: 90, height: 20 }]);

    // Off the display view nothing is kept, and nothing looks at the time.
    releaseEscape();
    await settle();
    expect(wrapper.find(".siteStale").exists()).toBe(false);
    vi.advanceTimersToNextFrame();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("site state over several addresses in turn", () => {
  const C = "https://third.example/";
  const runIn = (events, addresses = [A, B, C]) =>
    events.reduce((state, event) => step(state, { now: NINE_O_FIVE, ...event }), initialRotationSite(addresses));
  const endedAt = (id, address, extra = {}) => ({ type: "ended", id, address, shown: true, ...extra });

  it.each([
    {
      name: "the next address's load leaves the picture as it is",
      events: [asked(1), endedAt(1, A), asked(2, B)],
      shown: true,
      stale: false,
      failures: [],
    },
    {
      name: "a load that waits for its turn changes nothing",
      events: [asked(1), endedAt(1, A), asked(2, B), endedAt(2, B, { shown: false, held: true })],
      shown: true,
      stale: false,
      failures: [],
    },
    {
      name: "a failed address over a picture marks the picture",
      events: [asked(1), endedAt(1, A), asked(2, B), endedAt(2, B, { shown: false, reason: "status", status: 503 })],
      shown: true,
      stale: true,
      failures: [],
    },
    {
      name: "with nothing shown each address's last failure is kept",
      events: [
        asked(1),
        endedAt(1, A, { shown: false, reason: "network" }),
        asked(2, B),
        endedAt(2, B, { shown: false, reason: "status", status: 404 }),
        asked(3),
        endedAt(3, A, { shown: false, reason: "no-connection" }),
      ],
      shown: false,
      stale: false,
      failures: [B, A],
    },
    {
      name: "a picture clears the failures",
      events: [asked(1), endedAt(1, A, { shown: false, reason: "network" }), asked(2, B), endedAt(2, B)],
      shown: true,
      stale: false,
      failures: [],
    },
    {
      name: "an address not in the list is no news",
      events: [asked(1), endedAt(1, A), { type: "ended", id: 9, address: "https://gone.example/", shown: false, reason: "status" }],
      shown: true,
      stale: false,
      failures: [],
    },
    {
      name: "an empty address in the list is a failure of its own",
      addresses: [A, ""],
      events: [asked(1), endedAt(1, A), { type: "asked", address: "", answer: null }],
      shown: true,
      stale: true,
      failures: [],
    },
  ])("$name", ({ events, addresses, shown, stale, failures }) => {
    const state = runIn(events, addresses);
    expect(state.shown !== null).toBe(shown);
    expect(state.stale).toBe(stale);
    expect(state.failures.map(({ address }) => address)).toEqual(failures);
  });

  it("names each address that failed, and when the next try comes", () => {
    const state = runIn([
      asked(1),
      endedAt(1, A, { shown: false, reason: "unknown-host" }),
      asked(2, B),
      endedAt(2, B, { shown: false, reason: "status", status: 500 }),
    ]);
    expect(failureNotice(state, NINE_O_FIVE + 4000)).toBe(
      [
        `Die Adresse ${A} konnte nicht angezeigt werden.`,
        "Der Name des Servers ist unbekannt.",
        `Die Adresse ${B} konnte nicht angezeigt werden.`,
        "Der Server antwortete mit dem HTTP-Status 500.",
        "Nächster Versuch um 09:05:04 Uhr.",
      ].join("\n"),
    );
  });
});
