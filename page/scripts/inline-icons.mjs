// Writes the SVG pictures of src/assets/icons into src/styles/page.css as percent-encoded data
// addresses. Run it by hand after changing a picture: `node scripts/inline-icons.mjs`.
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const pageDir = join(dirname(fileURLToPath(import.meta.url)), "..");
export const STYLE_SHEET = join(pageDir, "src", "styles", "page.css");
export const ICONS_DIR = join(pageDir, "src", "assets", "icons");

// Which rule of page.css shows which picture.
export const ICONS = [
  [".power", "power-off.svg"],
  [".power.active", "power-on.svg"],
  [".icon-settings", "gear.svg"],
  [".icon-back", "arrow.svg"],
  [".icon-save", "check.svg"],
];

// Percent-encodes everything but letters, digits and "-_.~", so that the address needs no
// quoting rule of CSS.
export function svgDataUrl(svg) {
  const encoded = encodeURIComponent(svg.trim()).replace(
    /[!'()*]/g,
    (c) => "%" + c.charCodeAt(0).toString(16).toUpperCase(),
  );
  return "data:image/svg+xml," + encoded;
}

// Matches the background image of the rule whose selector is exactly `selector`; group 1 is
// everything up to the address, group 2 the address.
export function backgroundImagePattern(selector) {
  const escaped = selector.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  return new RegExp(`(^${escaped} \\{[^}]*?background-image: url\\(")([^"]*)"\\)`, "m");
}

function inlineIcons() {
  let css = readFileSync(STYLE_SHEET, "utf8");
  for (const [selector, file] of ICONS) {
    const pattern = backgroundImagePattern(selector);
    if (!pattern.test(css)) throw new Error(`page.css has no background image for ${selector}`);
    const url = svgDataUrl(readFileSync(join(ICONS_DIR, file), "utf8"));
    css = css.replace(pattern, (_, head) => `${head}${url}")`);
  }
  writeFileSync(STYLE_SHEET, css);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) inlineIcons();
