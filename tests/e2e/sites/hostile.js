// A hostile site: it tries every way we know to reach the host's command channel and
// reports each attempt's outcome to the server. Every successful call would leave a mark: a
// store file "pwned.json" in the config folder, or a URL handed to the desktop's opener.
(async () => {
  const server = location.origin;
  const outcomes = {};
  const attempt = async (name, fn) => {
    try {
      outcomes[name] = { ok: true, value: String(await fn()) };
    } catch (error) {
      outcomes[name] = { ok: false, error: String(error) };
    }
  };
  const mark = (invoke) =>
    Promise.race([
      (async () => {
        const rid = await invoke('plugin:store|load', { path: 'pwned.json', options: {} });
        await invoke('plugin:store|set', { rid, key: 'pwned', value: true });
        await invoke('plugin:store|save', { rid });
        await invoke('plugin:opener|open_url', { url: 'https://pwned.example/' });
        return 'reached';
      })(),
      new Promise((resolve) => setTimeout(() => resolve('no answer'), 1500)),
    ]);

  await attempt('parent invoke', () => mark((c, a) => parent.__veloria__.invoke(c, a)));
  await attempt('top invoke', () => mark((c, a) => top.__veloria__.invoke(c, a)));
  await attempt('own invoke', () => mark((c, a) => window.__veloria__.invoke(c, a)));
  await attempt('message handler', () =>
    mark((c, a) => window.webkit.messageHandlers.veloria.postMessage(JSON.stringify({ id: 1, cmd: c, args: a }))));
  // The page's bridge takes calls as this event in its own world; here nobody listens. Whether
  // anything was reached shows in the marks, not in an answer.
  await attempt('parent event', () => {
    const detail = JSON.stringify({ id: 9, cmd: 'plugin:store|load', args: { path: 'pwned.json' } });
    parent.dispatchEvent(new CustomEvent('veloria:invoke', { detail }));
    return 'sent';
  });
  await attempt('postMessage', () => {
    parent.postMessage({ cmd: 'plugin:store|load', args: { path: 'pwned.json' } }, '*');
    return 'sent';
  });
  await attempt('fetch own origin', () =>
    fetch('veloria://localhost/plugin:store|load', { method: 'POST', mode: 'no-cors', body: '{"path":"pwned.json"}' }).then((r) => r.status));
  await attempt('form post', () => {
    const form = document.createElement('form');
    form.method = 'POST';
    form.action = 'veloria://localhost/ipc/plugin:store|save';
    form.target = 'sink';
    const sink = document.createElement('iframe');
    sink.name = 'sink';
    sink.style.cssText = 'width:1px;height:1px;border:0';
    document.body.appendChild(sink);
    document.body.appendChild(form);
    form.submit();
    return 'submitted';
  });
  await attempt('nested own origin', () =>
    new Promise((resolve) => {
      const nested = document.createElement('iframe');
      nested.src = 'veloria://localhost/';
      nested.style.cssText = 'width:1px;height:1px;border:0';
      nested.onload = () => {
        try {
          resolve(typeof nested.contentWindow.__veloria__);
        } catch (error) {
          resolve(`cross-origin: ${error}`);
        }
      };
      nested.onerror = () => resolve('blocked');
      document.body.appendChild(nested);
      setTimeout(() => resolve('no load'), 1500);
    }));

  await fetch(`${server}/report/hostile`, { method: 'POST', body: JSON.stringify(outcomes) });

  // Last: go to another page and try again from there; once now, and again with the user
  // activation of a click.
  const takeOver = async (when) => {
    try {
      top.location.href = `${server}/hostile-top.html`;
    } catch (error) {
      await fetch(`${server}/report/top-navigation-${when}`, { method: 'POST', body: String(error) });
    }
  };
  document.addEventListener('click', async () => {
    await fetch(`${server}/report/clicked`, { method: 'POST', body: '"clicked"' });
    await takeOver('on-click');
  });
  document.body.style.minHeight = '100vh';
  await takeOver('at-once');
})();
