// Remote control for the desktop tests: runs the steps the test's listener on
// 127.0.0.1:8787 hands out and posts each outcome back. A rejection is
// reported with its type, so the tests see whether it was a plain text.
(function () {
  const base = 'http://127.0.0.1:8787';
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  async function run(step) {
    const body = new Function('return (async () => {\n' + step.code + '\n})();');
    try {
      return { ok: await body() };
    } catch (e) {
      return { error: typeof e === 'string' ? e : String(e && e.message ? e.message : e), errorType: typeof e };
    }
  }
  async function loop() {
    for (;;) {
      let step;
      try {
        const answer = await fetch(base + '/next?origin=' + encodeURIComponent(location.origin));
        step = await answer.json();
      } catch {
        await sleep(200);
        continue;
      }
      if (!step || !step.id) continue;
      const outcome = await run(step);
      const report = JSON.stringify({ id: step.id, origin: location.origin, ...outcome });
      await fetch(base + '/result', { method: 'POST', body: report }).catch(() => {});
    }
  }
  loop();
})();
