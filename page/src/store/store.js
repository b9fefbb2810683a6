// Page side of the host's key-value store service. The host keeps the stores; the page holds a
// store object that names its store by the handle (`rid`) the host assigned when it was opened.
// Every method resolves once the host has answered and rejects with the failure's message text.
import { invoke } from "../ipc/invoke.js";

export class Store {
  constructor(rid) {
    this.rid = rid;
  }

  // Inserts or replaces the entry `key` in the host's memory; nothing is written to the file.
  async set(key, value) {
    await invoke("plugin:store|set", { rid: this.rid, key, value });
  }

  // Resolves to the stored value (null included), or to undefined when the key has no entry.
  async get(key) {
    const answer = await invoke("plugin:store|get", { rid: this.rid, key });
    return Array.isArray(answer) && answer[1] === true ? answer[0] : undefined;
  }

  // Writes the whole store to its file; resolves after the host has written it.
  async save() {
    await invoke("plugin:store|save", { rid: this.rid });
  }
}

// Opens the store on `path` (relative paths lie in the application's config folder) with
// `options` such as { autoSave: false }, and resolves to its store object.
export async function load(path, options) {
  const rid = await invoke("plugin:store|load", { path, options });
  return new Store(rid);
}
