import { afterEach, describe, expect, it } from "vitest";
import { invoke } from "../src/ipc/invoke.js";
import { Store, load } from "../src/store/store.js";

// A bridge that records what it is sent and answers with `reply(command, args)`.
function installBridge(reply) {
  const calls = [];
  window.__veloria__ = {
    invoke(command, args) {
      calls.push([command, args]);
      return reply(command, args);
    },
  };
  return calls;
}

afterEach(() => {
  delete window.__veloria__;
});

describe("invoke", () => {
  it("encodes the arguments as JSON: undefined members left out, non-finite numbers as null", async () => {
    const calls = installBridge(() => Promise.resolve(null));
    await invoke("plugin:store|set", {
      rid: 7,
      key: "intervalTime",
      value: NaN,
      nested: { gone: undefined, inf: Infinity, list: [undefined, -Infinity] },
      dropped: undefined,
    });
    await invoke("plugin:app|version");

    expect(calls).toEqual([
      ["plugin:store|set", { rid: 7, key: "intervalTime", value: null, nested: { inf: null, list: [null, null] } }],
      ["plugin:app|version", {}],
    ]);
  });

  it("looks the bridge up at every call", async () => {
    installBridge(() => Promise.resolve("first"));
    const first = await invoke("greet");
    installBridge(() => Promise.resolve("second"));
    expect([first, await invoke("greet")]).toEqual(["first", "second"]);
  });

  it.each([
    { name: "a text", failure: "Command plugin:fs|read not allowed by ACL", text: "Command plugin:fs|read not allowed by ACL" },
    { name: "an Error", failure: new Error("unknown path"), text: "unknown path" },
    { name: "another value", failure: 42, text: "42" },
  ])("rejects with the message text when the bridge rejects with $name", async ({ failure, text }) => {
    installBridge(() => Promise.reject(failure));
    await expect(invoke("plugin:fs|read")).rejects.toBe(text);
  });

  it("rejects with a text when the host placed no bridge", async () => {
    await expect(invoke("greet")).rejects.toBeTypeOf("string");
  });
});

describe("store", () => {
  it("load sends path and options and keeps the returned handle", async () => {
    const calls = installBridge(() => Promise.resolve(2882400001));
    const store = await load("store.json", { autoSave: false });

    expect(calls).toEqual([["plugin:store|load", { path: "store.json", options: { autoSave: false } }]]);
    expect(store).toBeInstanceOf(Store);
    expect(store.rid).toBe(2882400001);
  });

  it("set, get and save name the store by its handle", async () => {
    const calls = installBridge((command) => Promise.resolve(command === "plugin:store|get" ? ["x", true] : null));
    const store = new Store(99);
    const results = [await store.set("url", "https://a.example/"), await store.get("url"), await store.save()];

    expect(calls).toEqual([
      ["plugin:store|set", { rid: 99, key: "url", value: "https://a.example/" }],
      ["plugin:store|get", { rid: 99, key: "url" }],
      ["plugin:store|save", { rid: 99 }],
    ]);
    expect(results).toEqual([undefined, "x", undefined]);
  });

  it.each([
    { answer: ["https://a.example/", true], value: "https://a.example/" },
    { answer: [false, true], value: false },
    { answer: [0, true], value: 0 },
    { answer: [null, true], value: null },
    { answer: [null, false], value: undefined },
    { answer: ["stale", false], value: undefined },
    { answer: ["x", "true"], value: undefined },
  ])("get answers $answer with $value", async ({ answer, value }) => {
    installBridge(() => Promise.resolve(answer));
    expect(await new Store(1).get("k")).toBe(value);
  });

  it.each([
    ["load", () => load("store.json", { autoSave: false }), "unknown path"],
    ["set", () => new Store(5).set("value"), "command set missing required key value"],
    ["get", () => new Store(5).get("url"), "The resource id 5 is invalid."],
    ["save", () => new Store(5).save(), "Permission denied (os error 13)"],
  ])("a failing %s rejects with the host's message text", async (_, call, text) => {
    installBridge(() => Promise.reject(text));
    await expect(call()).rejects.toBe(text);
  });
});
