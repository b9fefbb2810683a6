// Runs in the program's private script world of the top-level page, before the page's own
// scripts. It is the only holder of the native message handler: page scripts cannot see it, and
// framed documents never get this script. The page's world talks to it through DOM events on the
// window, carrying JSON text.
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.veloria;
  const replyEvent = 'veloria:reply';

  window.addEventListener('veloria:invoke', (event) => {
    const message = event.detail;
    if (typeof message !== 'string') return;
    let id;
    try {
      id = JSON.parse(message).id;
    } catch (e) {
      return;
    }
    const answer = (text) =>
      window.dispatchEvent(new CustomEvent(replyEvent, { detail: text }));
    handler.postMessage(message).then(
      (reply) => answer(reply),
      (error) => answer(JSON.stringify({ id, ok: false, error: String(error && error.message || error) })),
    );
  });

  // The native side calls this (in this world) to hand an event to a listener of the page.
  Object.defineProperty(globalThis, '__veloriaDeliver', {
    value: (text) => window.dispatchEvent(new CustomEvent('veloria:event', { detail: text })),
    writable: false,
    configurable: false,
  });
})();
