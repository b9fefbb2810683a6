import { describe, expect, it } from "vitest";
import {
  NO_FLEET,
  commandAnswer,
  fleetChange,
  lockedFields,
  minutesText,
  readFleet,
  remotePower,
  savedKeys,
  valuesInForce,
} from "../src/fleet-settings.js";

const fleet = (values) => ({ values, managed: Object.keys(values), id: "lobby-1" });

const STORED = {
  url: "https://local.example/",
  autostart: true,
  intervalMin: "2",
  intervalTime: 120000,
  playlist: [{ url: "https://local.example/", seconds: 5 }, { url: "https://other.example/", seconds: 5 }],
  width: null,
};

describe("reading the service's settings", () => {
  it.each([
    { name: "no object", payload: null, read: null },
    { name: "a list", payload: [], read: null },
    { name: "a text", payload: "values", read: null },
    { name: "nothing set", payload: { values: {}, managed: [], id: "a" }, read: { values: {}, managed: [], id: "a" } },
    {
      name: "a key listed without a value, and values not listed, are not in force",
      payload: { values: { url: "https://x.example/", width: 800 }, managed: ["url", "power"], id: "a" },
      read: { values: { url: "https://x.example/" }, managed: ["url"], id: "a" },
    },
    {
      name: "keys the page cannot set are left out, and the id is a text or null",
      payload: { values: { schedule: [], power: false }, managed: ["schedule", "power"], id: 7 },
      read: { values: { power: false }, managed: ["power"], id: null },
    },
    { name: "members of the wrong kind count as none", payload: { values: "url", managed: "url" }, read: { values: {}, managed: [], id: null } },
  ])("$name", ({ payload, read }) => {
    expect(readFleet(payload)).toEqual(read);
  });
});

describe("the values in force", () => {
  it.each([
    { name: "nothing set remotely: the store's", set: {}, differs: {} },
    {
      name: "a remote period shows as minutes",
      set: { intervalTime: 90000 },
      differs: { intervalTime: 90000, intervalMin: "1.5" },
    },
    {
      name: "a remote address sets the local list aside",
      set: { url: "https://fleet.example/" },
      differs: { url: "https://fleet.example/", playlist: [] },
    },
    {
      name: "a remote list leaves the local address",
      set: { playlist: [{ url: "https://fleet.example/", seconds: 9 }] },
      differs: { playlist: [{ url: "https://fleet.example/", seconds: 9 }] },
    },
    { name: "power is no value of the page's own", set: { power: false, width: 640 }, differs: { width: 640 } },
  ])("$name", ({ set, differs }) => {
    expect(valuesInForce(STORED, fleet(set))).toEqual({ ...STORED, ...differs });
  });

  it.each([
    [0, "0"],
    [60000, "1"],
    [90000, "1.5"],
    [1000, "0.02"],
    [86400000, "1440"],
    [null, ""],
  ])("%j ms are %j minutes", (ms, text) => {
    expect(minutesText(ms)).toBe(text);
  });

  it.each([
    [{}, undefined],
    [{ power: true }, true],
    [{ power: false }, false],
    [{ power: "on" }, undefined],
  ])("remote power of %j is %j", (set, power) => {
    expect(remotePower(fleet(set))).toBe(power);
  });
});

describe("the form under remote settings", () => {
  const ALL = ["url", "autostart", "intervalMin", "intervalTime", "playlist"];
  it.each([
    { set: {}, locked: {}, saved: ALL },
    { set: { autostart: false }, locked: { autostart: true }, saved: ["url", "intervalMin", "intervalTime", "playlist"] },
    { set: { intervalTime: 1000 }, locked: { interval: true }, saved: ["url", "autostart", "playlist"] },
    { set: { url: "https://fleet.example/" }, locked: { url: true, playlist: true }, saved: ["autostart", "intervalMin", "intervalTime"] },
    { set: { playlist: [] }, locked: { playlist: true }, saved: ["url", "autostart", "intervalMin", "intervalTime"] },
    { set: { playlist: [{ url: "https://fleet.example/", seconds: 3 }] }, locked: { url: true, playlist: true }, saved: ["autostart", "intervalMin", "intervalTime"] },
    { set: { power: true, width: 1024 }, locked: {}, saved: ALL },
  ])("with $set set remotely", ({ set, locked, saved }) => {
    const none = { autostart: false, interval: false, url: false, playlist: false };
    expect(lockedFields(fleet(set))).toEqual({ ...none, ...locked });
    expect(savedKeys(fleet(set))).toEqual(saved);
  });
});

describe("a change of the settings in force", () => {
  it.each([
    { name: "nothing", before: {}, after: {}, values: {}, address: false, period: false, power: null },
    {
      name: "a new address",
      before: {},
      after: { url: "https://fleet.example/" },
      values: { url: "https://fleet.example/", playlist: [] },
      address: true,
      period: false,
      power: null,
    },
    {
      name: "the remote address removed: the store's again",
      before: { url: "https://fleet.example/" },
      after: {},
      values: { url: STORED.url, playlist: STORED.playlist },
      address: true,
      period: false,
      power: null,
    },
    {
      name: "a remote value equal to the store's",
      before: {},
      after: { intervalTime: 120000 },
      values: {},
      address: false,
      period: false,
      power: null,
    },
    {
      name: "a new period",
      before: { intervalTime: 60000 },
      after: { intervalTime: 30000 },
      values: { intervalTime: 30000, intervalMin: "0.5" },
      address: false,
      period: true,
      power: null,
    },
    { name: "a width", before: {}, after: { width: 1280 }, values: { width: 1280 }, address: true, period: false, power: null },
    { name: "power set", before: {}, after: { power: false }, values: {}, address: false, period: false, power: false },
    { name: "power changed", before: { power: false }, after: { power: true }, values: {}, address: false, period: false, power: true },
    { name: "power as it was", before: { power: true }, after: { power: true, autostart: true }, values: {}, address: false, period: false, power: null },
    { name: "power no longer set", before: { power: true }, after: {}, values: {}, address: false, period: false, power: null },
  ])("$name", ({ before, after, values, address, period, power }) => {
    expect(fleetChange(fleet(before), fleet(after), STORED)).toEqual({ values, address, period, power });
  });

  it("from no service at all", () => {
    expect(fleetChange(NO_FLEET, fleet({ power: true }), STORED).power).toBe(true);
  });
});

describe("a command's answer", () => {
  it.each([
    { op: "reload", power: true, page: "iframe", answer: { ok: true, error: null } },
    { op: "reload", power: true, page: "home", answer: { ok: true, error: null } },
    { op: "reload", power: false, page: "home", answer: { ok: false, error: "the display is off" } },
    { op: "reload", power: false, page: "settings", answer: { ok: false, error: "the settings view is open" } },
    { op: "reload", power: true, page: "settings", answer: { ok: false, error: "the settings view is open" } },
    { op: "screenshot", power: true, page: "iframe", answer: { ok: false, error: 'unknown command "screenshot"' } },
    { op: undefined, power: true, page: "iframe", answer: { ok: false, error: "unknown command null" } },
  ])("$op with power $power in the $page view", ({ op, power, page, answer }) => {
    expect(commandAnswer({ id: "c1", op }, { power, page })).toEqual(answer);
  });
});
