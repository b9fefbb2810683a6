// Runs in the page's own world of the top-level page, before the page's scripts: defines the
// command-call function window.__veloria__.invoke(command, args), which returns a promise that
// fulfils with the command's JSON result or rejects with the error text.
(() => {
  'use strict';
  let nextId = 1;
  const pending = new Map();
  const callbacks = new Map();

  window.addEventListener('veloria:reply', (event) => {
    let reply;
    try {
      reply = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value);
    else call.reject(reply.error);
  });

  window.addEventListener('veloria:event', (event) => {
    let message;
    try {
      message = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    const callback = callbacks.get(message.handler);
    if (callback) callback({ event: message.event, id: message.id, payload: message.payload });
  });

  const toBase64 = (view) => {
    const bytes = new Uint8Array(view.buffer || view, view.byteOffset || 0, view.byteLength);
    let text = '';
    for (let i = 0; i < bytes.length; i += 1) text += String.fromCharCode(bytes[i]);
    return btoa(text);
  };

  function invoke(command, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId;
      nextId += 1;
      let message;
      try {
        message =
          args instanceof ArrayBuffer || ArrayBuffer.isView(args)
            ? JSON.stringify({ id, cmd: String(command), bytes: toBase64(args) })
            : JSON.stringify({ id, cmd: String(command), args: args === undefined ? {} : args });
      } catch (e) {
        reject(String(e && e.message || e));
        return;
      }
      pending.set(id, { resolve, reject });
      // Dispatched synchronously: calls reach the native side in the order they were made.
      window.dispatchEvent(new CustomEvent('veloria:invoke', { detail: message }));
    });
  }

  // Keeps `callback` for native events; returns the number that names it.
  function transformCallback(callback) {
    const id = nextId;
    nextId += 1;
    callbacks.set(id, callback);
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  Object.defineProperty(window, '__veloria__', {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
