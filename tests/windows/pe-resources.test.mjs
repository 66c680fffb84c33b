// Reads the cross-built Windows program (path in DOVRA_WINDOWS_EXE) back:
// what kind of program it is, and its resources against what it ships.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  ResourceType,
  fixedFileInfo,
  parseIconGroup,
  parseVersionNode,
  peHeaders,
  pngHeader,
  readResources,
} from './pe-resources.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const exe = process.env.DOVRA_WINDOWS_EXE;
assert.ok(exe, 'DOVRA_WINDOWS_EXE names the Windows executable to check');
const file = readFileSync(exe);
const resources = readResources(file);
const ENGLISH_US = 1033;

function resource(type, name) {
  const found = resources.filter((r) => r.type === type && r.name === name);
  assert.equal(found.length, 1, `one resource of type ${type}, name ${name}`);
  return found[0];
}

test('a 64-bit windowed program that loads no compiler run time and loads the web view loader itself', () => {
  const headers = peHeaders(file);
  assert.equal(headers.machine, 0x8664, 'x86-64');
  assert.ok(headers.pe32plus);
  assert.equal(headers.subsystem, 2, 'windowed (GUI) subsystem, no console');
  const imports = headers.imports.map((name) => name.toLowerCase());
  assert.ok(imports.includes('user32.dll') && imports.includes('kernel32.dll'), imports.join(', '));
  for (const absent of ['libstdc++-6.dll', 'libgcc_s_seh-1.dll', 'libwinpthread-1.dll', 'webview2loader.dll']) {
    assert.ok(!imports.includes(absent), `does not import ${absent}`);
  }
});

test('the executable holds exactly the version block, the icon group with its six images and the manifest', () => {
  const keys = resources.map((r) => `${r.type}/${r.name}/${r.lang}`).sort();
  const expected = [
    `${ResourceType.VERSION}/1/${ENGLISH_US}`,
    `${ResourceType.GROUP_ICON}/32512/${ENGLISH_US}`,
    `${ResourceType.MANIFEST}/1/${ENGLISH_US}`,
    ...[1, 2, 3, 4, 5, 6].map((id) => `${ResourceType.ICON}/${id}/${ENGLISH_US}`),
  ].sort();
  assert.deepEqual(keys, expected);
});

describe('version block', () => {
  const block = parseVersionNode(resource(ResourceType.VERSION, 1).data);

  test('fixed part', () => {
    assert.equal(block.key, 'VS_VERSION_INFO');
    assert.deepEqual(fixedFileInfo(block.value), {
      fileVersion: '1.0.0.0',
      productVersion: '1.0.0.0',
      flagsMask: 0x3f,
      flags: 0,
      os: 0x40004,
      fileType: 1,
      fileSubtype: 0,
    });
  });

  test('one string table "000004b0" with exactly the five strings', () => {
    const info = block.children.filter((c) => c.key === 'StringFileInfo');
    assert.equal(info.length, 1);
    assert.deepEqual(
      info[0].children.map((t) => t.key),
      ['000004b0'],
    );
    const strings = Object.fromEntries(info[0].children[0].children.map((s) => [s.key, s.value]));
    assert.deepEqual(strings, {
      CompanyName: 'harvenne',
      FileDescription: 'Dovra Desktop',
      FileVersion: '1.0.0',
      ProductName: 'Dovra Desktop',
      ProductVersion: '1.0.0',
    });
  });

  test('translation 0x0000, 0x04B0', () => {
    const vars = block.children.filter((c) => c.key === 'VarFileInfo');
    assert.equal(vars.length, 1);
    assert.equal(vars[0].children.length, 1);
    const translation = vars[0].children[0];
    assert.equal(translation.key, 'Translation');
    assert.equal(translation.value.length, 4);
    assert.deepEqual([translation.value.readUInt16LE(0), translation.value.readUInt16LE(2)], [0x0000, 0x04b0]);
    assert.deepEqual(block.children.map((c) => c.key), ['StringFileInfo', 'VarFileInfo']);
  });
});

test('icon group 32512 lists images 1 to 6 as 32, 16, 24, 48, 64 and 256 px PNGs, the shipped artwork', () => {
  const group = parseIconGroup(resource(ResourceType.GROUP_ICON, 32512).data);
  assert.equal(group.reserved, 0);
  assert.equal(group.type, 1);
  const sizes = [32, 16, 24, 48, 64, 256];
  assert.deepEqual(
    group.entries.map((e) => [e.id, e.width, e.height]),
    sizes.map((s, i) => [i + 1, s, s]),
  );
  for (const [i, entry] of group.entries.entries()) {
    const image = resource(ResourceType.ICON, entry.id).data;
    assert.equal(entry.bytes, image.length, `image ${entry.id}: group states its size`);
    assert.equal(entry.planes, 1);
    assert.equal(entry.bitCount, 32);
    assert.deepEqual(pngHeader(image), { width: sizes[i], height: sizes[i], bitDepth: 8, colorType: 6 });
    const artwork = readFileSync(path.join(root, 'icons/group', `icon-${sizes[i]}.png`));
    assert.ok(image.equals(artwork), `image ${entry.id} is icons/group/icon-${sizes[i]}.png`);
  }
});

test('manifest asks for common controls 6.0.0.0 and nothing else', () => {
  const text = resource(ResourceType.MANIFEST, 1).data.toString('utf8');
  assert.ok(!text.includes('<?xml'), 'no XML declaration');
  for (const absent of ['trustInfo', 'requestedExecutionLevel', 'dpiAware', 'dpiAwareness', 'compatibility', 'supportedOS']) {
    assert.ok(!text.includes(absent), `no ${absent}`);
  }
  assert.match(text.trim(), /^<assembly xmlns="urn:schemas-microsoft-com:asm\.v1" manifestVersion="1\.0">/);
  assert.equal(text.match(/<dependency>/g)?.length, 1);
  const identities = [...text.matchAll(/<assemblyIdentity([^>]*)\/>/g)];
  assert.equal(identities.length, 1);
  const attributes = Object.fromEntries([...identities[0][1].matchAll(/(\w+)="([^"]*)"/g)].map((m) => [m[1], m[2]]));
  assert.deepEqual(attributes, {
    type: 'win32',
    name: 'Microsoft.Windows.Common-Controls',
    version: '6.0.0.0',
    processorArchitecture: '*',
    publicKeyToken: '6595b64144ccf1df',
    language: '*',
  });
});
