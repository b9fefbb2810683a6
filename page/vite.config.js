import { defineConfig } from "vite";
import vue from "@vitejs/plugin-vue";

// The built folder becomes the program's compiled-in page files, so it must hold exactly the
// entry page, one script, one style sheet, the logo, the two fonts and the public pictures.
export default defineConfig({
  plugins: [vue()],
  base: "/",
  build: {
    // Every imported file stays a file of its own; the only inline pictures are the SVG data
    // addresses written by hand into the style sheet.
    assetsInlineLimit: 0,
    // The web engine supports module preloading; the polyfill would only add code.
    modulePreload: { polyfill: false },
    sourcemap: false,
    reportCompressedSize: false,
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.js"],
  },
});
