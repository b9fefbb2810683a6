import { describe, expect, it } from "vitest";
import { installFakeHost, settle } from "./fake-host.js";
import { releaseEscape, useDisplayHarness } from "./display-harness.js";

const { mountDisplay, startDisplay } = useDisplayHarness();

// The markup inside the element the controller is mounted on, exactly as the web engine gets it.
function markup() {
  return document.querySelector("[data-v-app]").innerHTML;
}

const home = (power, footer) =>
  '<div><div class="container container-home">' +
  '<div class="header"><div class="logo"></div></div>' +
  '<div class="nav"><button class="vl-btn vl-btn-icon vl-btn-border icon-settings"></button></div>' +
  `<div class="main"><div class=""><div class="${power ? "power active" : "power"}"></div></div></div>` +
  `<footer>${footer}</footer>` +
  "</div></div>";

// A field the broker's settings decide is disabled and says so; any other has only the place of
// that note.
const MANAGED_NOTE = '<span class="vl-managed">Zentral verwaltet</span>';
const disabled = (locked) => (locked ? ' disabled=""' : "");
const note = (locked) => (locked ? MANAGED_NOTE : "<!--v-if-->");
const field = (attributes, locked) => `<input ${attributes}${disabled(locked)}>${note(locked)}`;

const settings = (intervalTime, locked = {}) =>
  '<div><div class="container container-settings">' +
  '<div class="header">' +
  '<button class="vl-btn vl-btn-icon vl-btn-border icon-back"></button>' +
  '<button class="vl-btn vl-btn-icon vl-btn-green margin-l-s icon-save"></button>' +
  "</div>" +
  '<div class="nav"></div>' +
  '<div class="main"><ul class="noListStyle">' +
  `<li><label>Autostart</label>${field('type="checkbox"', locked.autostart)}</li>` +
  `<li><label>Interval in Minuten</label>${field('placeholder="120"', locked.interval)}` +
  `<div class="text-small">aktuell: ${intervalTime} Millisekunden</div></li>` +
  `<li><label>URL</label>${field('placeholder="https://"', locked.url)}</li>` +
  '<li class="vl-playlist"><div class="vl-playlist-row">' +
  `<label>Sekunden</label><input class="vl-field-short" placeholder="Intervall"${disabled(locked.playlist)}>` +
  `<label>Breite</label><input class="vl-field-short" placeholder="px"${disabled(locked.playlist)}>` +
  `<!--v-if-->${note(locked.playlist)}</div>` +
  `<div class="vl-playlist-row"><button class="vl-btn vl-btn-small vl-btn-border"${disabled(locked.playlist)}>+ Adresse</button></div>` +
  "</li>" +
  "</ul></div>" +
  "<footer></footer>" +
  "</div></div>";

describe("views", () => {
  it.each([
    { entries: {}, footer: " Minuten | " },
    { entries: { intervalMin: "", url: "" }, footer: " Minuten | " },
    { entries: { intervalMin: "15", url: "https://board.example/?a=1&b=2" }, footer: "15 Minuten | https://board.example/?a=1&amp;b=2" },
    { entries: { intervalMin: 2.5, url: null }, footer: "2.5 Minuten | " },
  ])("home view with $entries", async ({ entries, footer }) => {
    await startDisplay(entries);
    expect(markup()).toBe(home(false, footer));
  });

  it("home view marks the power button active while the display is on", async () => {
    const { wrapper } = await startDisplay({ intervalMin: "1", url: "https://board.example/" });
    releaseEscape();
    await settle();
    wrapper.vm.handlerPage("home");
    await settle();
    expect(markup()).toBe(home(true, "1 Minuten | https://board.example/"));
  });

  it.each([
    { entries: {}, hint: "5000" },
    { entries: { intervalTime: 7200000 }, hint: "7200000" },
    { entries: { intervalTime: null }, hint: "" },
  ])("settings view with $entries", async ({ entries, hint }) => {
    const { wrapper } = await startDisplay(entries);
    await wrapper.find(".icon-settings").trigger("click");
    expect(markup()).toBe(settings(hint));
  });

  // The fields a remote source sets: the URL field is also the first of the addresses in turn.
  it.each([
    { managed: { autostart: true }, locked: { autostart: true }, hint: "5000" },
    { managed: { intervalTime: 90000 }, locked: { interval: true }, hint: "90000" },
    { managed: { url: "https://fleet.example/" }, locked: { url: true, playlist: true }, hint: "5000" },
    { managed: { playlist: [] }, locked: { playlist: true }, hint: "5000" },
    { managed: { playlist: [{ url: "https://fleet.example/", seconds: 10 }] }, locked: { url: true, playlist: true }, hint: "5000" },
    { managed: { power: true, width: 800 }, locked: {}, hint: "5000" },
  ])("settings view with $managed set remotely", async ({ managed, locked, hint }) => {
    const host = installFakeHost();
    host.fleetSettings = { values: managed, managed: Object.keys(managed), id: "lobby-1" };
    const wrapper = await mountDisplay(host);
    await settle();
    wrapper.vm.handlerPage("settings");
    await settle();
    expect(markup()).toBe(settings(hint, locked));
  });

  it("display view holds only the site's place while on and nothing while off", async () => {
    const { host, wrapper } = await startDisplay({ url: "https://board.example/" });
    releaseEscape();
    await settle();
    host.endLoad();
    await settle();
    // The places of the notice and the age marker stay empty while the picture is good.
    expect(markup()).toBe(
      '<div><div class="container container-settings">' +
        '<div class="iframeMain"></div>' +
        "<!--v-if--><!--v-if-->" +
        "</div></div>",
    );

    wrapper.vm.power = false;
    await settle();
    expect(markup()).toBe('<div><div class="container container-settings"><!--v-if--></div></div>');
  });

  it("an empty address asks for no picture and says where one is set", async () => {
    const { host } = await startDisplay();
    releaseEscape();
    await settle();
    // At power-on and at the tick after the settings read.
    expect(host.loads()).toEqual(["", ""]);
    expect(host.running).toBe(null);
    expect(document.querySelector(".siteNotice").textContent).toBe(
      "Es ist keine Adresse eingestellt.\n" +
        "Die Adresse wird in den Einstellungen festgelegt (das Zahnrad auf der Startseite).",
    );
  });

  it.each(["", "other", "Home"])("a page value of %j shows no view", async (page) => {
    const { wrapper } = await startDisplay();
    wrapper.vm.page = page;
    await settle();
    const outer = document.querySelector("[data-v-app]").firstElementChild;
    expect(outer.outerHTML.startsWith("<div>")).toBe(true);
    expect(outer.children).toHaveLength(0);
    expect(outer.textContent).toBe("");
  });
});
