// Copies the two Ubuntu faces from the @expo-google-fonts/ubuntu package into src/assets under
// the names the style sheet uses. A file that already holds the same bytes is left alone, so its
// time stamp does not make the build tools think the page sources changed.
import { copyFileSync, existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const require = createRequire(import.meta.url);
const packageDir = dirname(require.resolve("@expo-google-fonts/ubuntu/package.json"));
const assetsDir = join(dirname(fileURLToPath(import.meta.url)), "..", "src", "assets");

const faces = [
  ["400Regular/Ubuntu_400Regular.ttf", "Ubuntu-Regular.ttf"],
  ["700Bold/Ubuntu_700Bold.ttf", "Ubuntu-Bold.ttf"],
];

for (const [from, to] of faces) {
  const source = join(packageDir, from);
  const target = join(assetsDir, to);
  if (existsSync(target) && readFileSync(target).equals(readFileSync(source))) continue;
  copyFileSync(source, target);
}
