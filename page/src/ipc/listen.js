// Page side of native events: `listen(event, handler)` asks the host to deliver every event
// named `event` to `handler(payload)`. Only the program's own page reaches the channel, so an
// event comes from the host or from this page itself, never from the site.
import { invoke } from "./invoke.js";

// Resolves once the host has registered the listener; rejects with the failure's message text.
export async function listen(event, handler) {
  const bridge = window.__veloria__;
  if (!bridge || typeof bridge.transformCallback !== "function") {
    throw "the command channel to the host is not available";
  }
  const callback = bridge.transformCallback((message) => handler(message.payload));
  await invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: callback });
}
