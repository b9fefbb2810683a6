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

  // Listens for a test event, sends it once and counts how often it arrives within a second.
  // Done before anything else, so that a page loaded again gives its handler the same number
  // as the page before it did.
  const echoes = async () => {
    let count = 0;
    const handler = window.__veloria__.transformCallback(() => {
      count += 1;
    });
    await invoke('plugin:event|listen', { event: 'e2e:echo', target: { kind: 'Any' }, handler });
    await invoke('plugin:event|emit', { event: 'e2e:echo', payload: null });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    return count;
  };
  const echoCount = scenario === 'listeners' ? await echoes() : null;

  // A page loaded again in the same run (after a crash, or after being navigated back) reports
  // that it came back and runs nothing twice.
  if (await read('started')) {
    if (scenario === 'listeners') await report('listeners-again', { count: echoCount });
    await report('reloaded', { at: location.href });
    return;
  }
  await invoke('plugin:store|set', { rid, key: 'started', value: true });

  const scenarios = {
    async listeners() {
      await report('listeners', { count: echoCount });
    },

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

    async site() {
      // The site beneath the page: loads `url` at once and then every `period` ms, and reports
      // each answer to a load and each load's end.
      const ended = window.__veloria__.transformCallback((event) => report('site-load', event.payload));
      await invoke('plugin:event|listen', { event: 'veloria:site-load', target: { kind: 'Any' }, handler: ended });
      const url = await read('url');
      const period = await read('period');
      const load = async () => report('load', await settle(invoke('plugin:display|load', { url })));
      await load();
      if (period) setInterval(load, period);
    },

    async languages() {
      // The languages the page is offered, then the site beneath it, which reports its own.
      await report('page-languages', {
        language: navigator.language,
        languages: navigator.languages,
        intl: Intl.NumberFormat().resolvedOptions().locale,
      });
      await scenarios.site();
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

    async hang() {
      // A call to the stand-in service that never answers, then a change that only the exit
      // save writes. Calls are taken in the order made, so once the change is answered the
      // hanging call has been taken too.
      invoke('plugin:hang|wait', {}).then(
        () => report('hang-answered', { ok: true }),
        (error) => report('hang-answered', { ok: false, error: String(error) }));
      await invoke('plugin:store|set', { rid, key: 'change', value: 'made' });
      await report('hanging', {});
    },

    async stress() {
      // Waves of `total` calls made at once, none awaited, while the test ends the program: sets
      // of one key to the call's number, gets, saves and app versions, on a store of its own that
      // only `save` and the exit save write. The next wave is made as soon as every call of the
      // one before is answered, so calls are in flight whenever the signal comes, however fast
      // they are answered. Every `every` answers the page reports how many calls it made, how
      // many were answered and the highest set answered so far, so the test knows which value
      // the file must hold at least, and whether an answer was wrong (a get must see the set
      // made just before it) or a call failed. Once a call has failed no wave follows.
      const total = (await read('total')) || 1000;
      const every = (await read('every')) || 25;
      const sid = await invoke('plugin:store|load', {
        path: 'stress.json', options: { autoSave: false },
      });
      const version = await invoke('plugin:app|version', {});
      const state = { made: 0, answered: 0, highest: -1, wrong: [], failed: [] };
      const progress = () => report('progress', {
        made: state.made, answered: state.answered, highest: state.highest,
        wrongCount: state.wrong.length, wrong: state.wrong.slice(0, 5),
        failedCount: state.failed.length, failed: state.failed.slice(0, 5),
      });
      let lastSet = null;
      const wave = (first) => {
        let left = total;
        const answered = () => {
          state.answered += 1;
          left -= 1;
          if (left === 0 && state.failed.length === 0) wave(first + total);
          if (state.answered % every === 0) progress();
        };
        for (let n = 0; n < total; n += 1) {
          const i = first + n;
          let call;
          if (n % 100 === 50) {
            call = invoke('plugin:store|save', { rid: sid });
          } else if (n % 4 === 1) {
            const expected = lastSet;
            call = invoke('plugin:store|get', { rid: sid, key: 'value' }).then(([value]) => {
              if (value !== expected) state.wrong.push({ i, get: value, expected });
            });
          } else if (n % 4 === 3) {
            call = invoke('plugin:app|version', {}).then((value) => {
              if (value !== version) state.wrong.push({ i, version: value, expected: version });
            });
          } else {
            lastSet = i;
            call = invoke('plugin:store|set', { rid: sid, key: 'value', value: i }).then(() => {
              state.highest = Math.max(state.highest, i);
            });
          }
          state.made += 1;
          call.catch((error) => state.failed.push({ i, error: String(error) })).then(answered);
        }
      };
      wave(0);
    },
  };

  try {
    await scenarios[scenario]();
  } catch (error) {
    await report('error', { error: String(error) });
  }
})();
