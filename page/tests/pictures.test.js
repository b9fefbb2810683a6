// The pictures in the style sheet are percent-encoded SVG documents; their readable sources are
// src/assets/icons. These checks keep the two in step and hold the pictures to their frame.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { ICONS, ICONS_DIR, STYLE_SHEET, backgroundImagePattern } from "../scripts/inline-icons.mjs";

const css = readFileSync(STYLE_SHEET, "utf8");

function pictureOf(selector) {
  const match = backgroundImagePattern(selector).exec(css);
  expect(match, `background image of ${selector}`).not.toBeNull();
  const url = match[2];
  expect(url.startsWith("data:image/svg+xml,")).toBe(true);
  const encoded = url.slice("data:image/svg+xml,".length);
  expect(encoded).toMatch(/^[A-Za-z0-9%._~-]*$/);
  return decodeURIComponent(encoded);
}

function parse(svg) {
  const doc = new DOMParser().parseFromString(svg, "image/svg+xml");
  expect(doc.getElementsByTagName("parsererror")).toHaveLength(0);
  return doc.documentElement;
}

describe("style sheet pictures", () => {
  it.each(ICONS)("%s shows %s as written in its source", (selector, file) => {
    expect(pictureOf(selector)).toBe(readFileSync(join(ICONS_DIR, file), "utf8").trim());
  });

  it.each([
    [".power", "0 0 512 512", "fill:#fff;", "stroke:#000;"],
    [".power.active", "0 0 512 512", "fill:rgb(0,166,90);", "stroke:#fff;"],
    [".icon-settings", "0 0 640 512", "fill:#fff;", null],
    [".icon-back", "0 0 448 512", "fill:#fff;", null],
    [".icon-save", "0 0 512 512", null, "stroke:#fff;"],
  ])("%s: view box %s, full size, white or as required", (selector, viewBox, fill, stroke) => {
    const svg = parse(pictureOf(selector));
    expect(svg.getAttribute("viewBox")).toBe(viewBox);
    expect([svg.getAttribute("width"), svg.getAttribute("height")]).toEqual(["100%", "100%"]);
    expect(svg.getAttribute("style")).toBe(
      "fill-rule:evenodd;clip-rule:evenodd;stroke-linejoin:round;stroke-miterlimit:2;",
    );
    const styles = [...svg.querySelectorAll("path")].map((path) => path.getAttribute("style"));
    if (fill) expect(styles.some((style) => style.includes(fill))).toBe(true);
    if (stroke) expect(styles.some((style) => style.includes(stroke))).toBe(true);
  });

  it("both power symbols are the same two paths, scaled and shifted to leave room for the outline", () => {
    const [off, on] = [".power", ".power.active"].map((selector) => [...parse(pictureOf(selector)).querySelectorAll("path")]);
    for (const paths of [off, on]) {
      expect(paths).toHaveLength(2);
      expect(paths[0].getAttribute("d")).toBe(paths[1].getAttribute("d"));
      for (const path of paths) {
        expect(path.getAttribute("transform")).toBe("matrix(0.975403,0,0,0.975403,6.29683,10.1984)");
      }
      expect(paths[1].getAttribute("style")).toMatch(/fill:none;.*stroke-width:4px/);
    }
    expect(off[0].getAttribute("d")).toBe(on[0].getAttribute("d"));
  });
});
