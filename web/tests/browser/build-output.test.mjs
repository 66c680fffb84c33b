// The host embeds dist/ file by file: only the page's own files may be there.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { distDir, ensureBuilt } from './harness.mjs';

function listFiles(dir, prefix = '') {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory()
      ? listFiles(path.join(dir, entry.name), `${prefix}${entry.name}/`)
      : [`${prefix}${entry.name}`],
  );
}

test('dist holds the shell, one style sheet, the main script, the dialog chunk and the brand images', () => {
  ensureBuilt();
  const files = listFiles(distDir).sort();
  const unexpected = files.filter(
    (file) =>
      file !== 'index.html' &&
      !/^assets\/[^/]+\.(css|js)$/.test(file) &&
      !/^brand\/[^/]+\.png$/.test(file),
  );
  assert.deepEqual(unexpected, [], 'no source maps, fonts or other files');

  const styles = files.filter((file) => file.endsWith('.css'));
  const scripts = files.filter((file) => file.endsWith('.js'));
  assert.equal(styles.length, 1, `one style sheet: ${styles}`);
  const main = scripts.filter((file) => /^assets\/index-[^/]+\.js$/.test(file));
  assert.equal(main.length, 1, `one main script: ${scripts}`);
  const chunks = scripts.filter((file) => !main.includes(file));
  assert.ok(chunks.length <= 1, `at most the dialog chunk beside the main script: ${chunks}`);
  for (const chunk of chunks) assert.match(chunk, /^assets\/dialog-[^/]+\.js$/);

  const mainText = readFileSync(path.join(distDir, main[0]), 'utf8');
  for (const chunk of chunks) {
    assert.ok(mainText.includes(path.basename(chunk)), `${chunk} is loaded on demand by the main script`);
  }

  const shell = readFileSync(path.join(distDir, 'index.html'), 'utf8');
  assert.match(shell, new RegExp(`<script type="module" crossorigin src="/${main[0]}">`));
  assert.match(shell, new RegExp(`<link rel="stylesheet" crossorigin href="/${styles[0]}">`));
  assert.match(shell, /<div id="root"><\/div>/);
  assert.ok(files.includes('brand/dovra-logo.png'), 'the page icon is there');
});
