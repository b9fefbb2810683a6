// The end-to-end tests' page. It reads its scenario and the loopback server's address from the
// store file e2e.json that the test wrote, runs the scenario through the real command channel and
// reports what it saw to the server (POST /report/NAME with a JSON body).
(async () => {
  const invoke = (command, args) => window.__veloria__.invoke(command, args);
  const settle = (promise) =>
    promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));

  const rid = await invoke('plugin:store|load', { path: 'e2e.json', options: { autoSave: false } });
  const read = async (key) => {
    const [value, present] = await invoke('plugin:store|get', { rid, key });
    return present ? value : undefined;
  };
  const server = await read('server');
  const scenario = await read('scenario');
  const report = (name, data) =>
    fetch(`${server}/report/${name}`, { method: 'POST', mode: 'no-cors', body: JSON.stringify(data) });

  // A page loaded again in the same run (after a crash, or after being navigated back) reports
  // that it came back and runs nothing twice.
  if (await read('started')) {
    await report('reloaded', { at: location.href });
    return;
  }
  await invoke('plugin:store|set', { rid, key: 'started', value: true });

  const scenarios = {
    async calls() {
      const calls = await read('calls');
      const results = [];
      for (const [command, args] of calls) results.push(await settle(invoke(command, args)));
      await report('calls', results);
    },

    async unawaited() {
      // Many calls without waiting: they must reach the service in the order made.
      const pending = [];
      for (let i = 0; i < 200; i += 1) {
        pending.push(invoke('plugin:store|set', { rid, key: 'counter', value: i }));
        if (i % 50 === 49) pending.push(invoke('plugin:store|save', { rid }));
      }
      const last = invoke('plugin:store|get', { rid, key: 'counter' });
      await Promise.all(pending);
      await report('unawaited', await last);
    },

    async hostile() {
      const frame = document.createElement('iframe');
      frame.src = `${server}/hostile.html`;
      document.body.appendChild(frame);
      await report('framed', { at: location.href });
    },

    async links() {
      // Links the page would otherwise follow are kept in place for the test.
      window.addEventListener('click', (event) => event.preventDefault());
      const cases = await read('links');
      for (const c of cases) {
        const link = document.createElement('a');
        link.href = c.href;
        if (c.target) link.target = c.target;
        link.textContent = c.href;
        document.body.appendChild(link);
        link.dispatchEvent(new MouseEvent('click', {
          bubbles: true, cancelable: true, composed: true, button: c.button || 0,
          altKey: !!c.altKey, ctrlKey: !!c.ctrlKey, shiftKey: !!c.shiftKey, metaKey: !!c.metaKey,
        }));
      }
      await report('links', { count: cases.length });
    },

    async roundtrip() {
      // The engine's clock ticks in whole milliseconds, so calls are timed in batches of `batch`
      // sequential calls and each batch gives its mean round trip.
      // The call is `command` with `args`, where the text "$rid" stands for this page's store
      // handle.
      const count = await read('count');
      const batch = (await read('batch')) || 20;
      const command = (await read('command')) || 'plugin:app|version';
      const args = JSON.parse(JSON.stringify((await read('args')) || {}), (key, value) =>
        value === '$rid' ? rid : value);
      const times = [];
      for (let i = 0; i < count; i += batch) {
        const start = performance.now();
        for (let j = 0; j < batch; j += 1) await invoke(command, args);
        times.push((performance.now() - start) / batch);
      }
      await report('roundtrip', times);
    },
  };

  try {
    await scenarios[scenario]();
  } catch (error) {
    await report('error', { error: String(error) });
  }
})();
