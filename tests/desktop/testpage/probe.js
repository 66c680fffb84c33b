// Reports to the test's listener on 127.0.0.1:8787 what this page could do
// inside the host's web view: local storage across runs, history paths, and
// a reload on a path that names no file.
const report = (fields) =>
  fetch('http://127.0.0.1:8787/report?' + new URLSearchParams(fields), { method: 'GET' });

const reloaded = sessionStorage.getItem('reloaded') === '1';
if (!reloaded) {
  const previous = localStorage.getItem('dovra-test') ?? '';
  localStorage.setItem('dovra-test', 'run-' + Date.now());
  let pushState = 'ok';
  try {
    history.pushState({}, '', '/gallery');
  } catch (e) {
    pushState = String(e && e.name);
  }
  await report({ step: 'first', previous, pushState, path: location.pathname, origin: location.origin });
  sessionStorage.setItem('reloaded', '1');
  location.reload();
} else {
  await report({ step: 'reloaded', path: location.pathname, title: document.title });
}
