// The page's script: opens the settings store, then creates the display controller on #app.
import { createApp } from "vue";
import App from "./App.vue";
import { reportFailure } from "./report-failure.js";
import { load } from "./store/store.js";
import { SETTINGS_STORE } from "./store/injection.js";
import "./styles/design-system.css";
import "./styles/page.css";

// The controller reads the store from its first moment, so it is created only once the store is
// open. If the store cannot be opened the page stays blank and the failure reaches the console.
load("store.json", { autoSave: false })
  .then((store) => {
    const app = createApp(App);
    // A handler that fails (a save whose store request failed) ends up here.
    app.config.errorHandler = reportFailure;
    app.provide(SETTINGS_STORE, store).mount("#app");
  })
  .catch(reportFailure);
