// Reads the resources of a PE (Windows executable) file: walks the .rsrc
// directory tree (type / name / language) and decodes the version block and
// icon groups. Dependency-free so the check runs wherever Node does.

const fail = (what) => {
  throw new Error(`not a valid PE file: ${what}`);
};

function checkRange(buf, offset, length, what) {
  if (offset < 0 || length < 0 || offset + length > buf.length) fail(`${what} lies outside the file`);
}

// Section table: maps relative virtual addresses to file offsets.
function sections(buf) {
  checkRange(buf, 0, 64, 'DOS header');
  if (buf.toString('latin1', 0, 2) !== 'MZ') fail('no MZ signature');
  const pe = buf.readUInt32LE(0x3c);
  checkRange(buf, pe, 24, 'PE header');
  if (buf.readUInt32LE(pe) !== 0x00004550) fail('no PE signature');
  const count = buf.readUInt16LE(pe + 6);
  const optSize = buf.readUInt16LE(pe + 20);
  const opt = pe + 24;
  checkRange(buf, opt, optSize, 'optional header');
  const magic = buf.readUInt16LE(opt);
  const dirs = magic === 0x20b ? opt + 112 : magic === 0x10b ? opt + 96 : fail('unknown optional header');
  const rsrcRva = buf.readUInt32LE(dirs + 2 * 8);
  const rsrcSize = buf.readUInt32LE(dirs + 2 * 8 + 4);
  const importRva = buf.readUInt32LE(dirs + 1 * 8);
  const machine = buf.readUInt16LE(pe + 4);
  const subsystem = buf.readUInt16LE(opt + 68);
  const table = [];
  for (let i = 0, at = opt + optSize; i < count; i++, at += 40) {
    checkRange(buf, at, 40, 'section header');
    table.push({
      name: buf.toString('latin1', at, at + 8).replace(/\0+$/, ''),
      va: buf.readUInt32LE(at + 12),
      vsize: buf.readUInt32LE(at + 8),
      rawSize: buf.readUInt32LE(at + 16),
      raw: buf.readUInt32LE(at + 20),
    });
  }
  const toOffset = (rva, length) => {
    const s = table.find((t) => rva >= t.va && rva + length <= t.va + Math.max(t.vsize, t.rawSize));
    if (!s) fail(`address 0x${rva.toString(16)} is in no section`);
    const off = s.raw + (rva - s.va);
    checkRange(buf, off, length, 'resource data');
    return off;
  };
  return { rsrcRva, rsrcSize, importRva, machine, magic, subsystem, toOffset, table };
}

function cString(buf, at) {
  const end = buf.indexOf(0, at);
  if (end < 0) fail('unterminated name');
  return buf.toString('latin1', at, end);
}

// The file's kind: machine, PE32+ or not, subsystem (2: windowed, 3: console)
// and the libraries it imports at load time.
export function peHeaders(buf) {
  const { importRva, machine, magic, subsystem, toOffset } = sections(buf);
  const imports = [];
  if (importRva) {
    for (let at = toOffset(importRva, 20); ; at += 20) {
      checkRange(buf, at, 20, 'import descriptor');
      const nameRva = buf.readUInt32LE(at + 12);
      if (nameRva === 0) break;
      imports.push(cString(buf, toOffset(nameRva, 1)));
    }
  }
  return { machine, pe32plus: magic === 0x20b, subsystem, imports };
}

function entryKey(buf, base, raw) {
  if (raw & 0x80000000) {
    const at = base + (raw & 0x7fffffff);
    const len = buf.readUInt16LE(at);
    return buf.toString('utf16le', at + 2, at + 2 + len * 2);
  }
  return raw;
}

// Every resource as { type, name, lang, data }; type and name are numbers
// for numbered resources and strings for named ones.
export function readResources(buf) {
  const { rsrcRva, rsrcSize, toOffset } = sections(buf);
  if (rsrcRva === 0 || rsrcSize === 0) return [];
  const base = toOffset(rsrcRva, rsrcSize);
  const out = [];
  const walk = (dirOffset, path) => {
    checkRange(buf, base + dirOffset, 16, 'resource directory');
    const n = buf.readUInt16LE(base + dirOffset + 12) + buf.readUInt16LE(base + dirOffset + 14);
    for (let i = 0; i < n; i++) {
      const at = base + dirOffset + 16 + i * 8;
      checkRange(buf, at, 8, 'resource directory entry');
      const key = entryKey(buf, base, buf.readUInt32LE(at));
      const target = buf.readUInt32LE(at + 4);
      if (target & 0x80000000) {
        if (path.length >= 2) fail('resource tree deeper than three levels');
        walk(target & 0x7fffffff, [...path, key]);
      } else {
        if (path.length !== 2) fail('resource data above the language level');
        const d = base + target;
        checkRange(buf, d, 16, 'resource data entry');
        const size = buf.readUInt32LE(d + 4);
        const off = toOffset(buf.readUInt32LE(d), size);
        out.push({ type: path[0], name: path[1], lang: key, data: buf.subarray(off, off + size) });
      }
    }
  };
  walk(0, []);
  return out;
}

const align4 = (n) => (n + 3) & ~3;

// One node of a version block: { key, type, value (Buffer), children }.
// Text values (type 1) are decoded to a string without their terminator.
export function parseVersionNode(buf, at = 0) {
  checkRange(buf, at, 6, 'version node');
  const length = buf.readUInt16LE(at);
  const valueLength = buf.readUInt16LE(at + 2);
  const type = buf.readUInt16LE(at + 4);
  checkRange(buf, at, length, 'version node');
  let p = at + 6;
  const keyStart = p;
  while (buf.readUInt16LE(p) !== 0) p += 2;
  const key = buf.toString('utf16le', keyStart, p);
  p = align4(p + 2);
  const valueBytes = type === 1 ? valueLength * 2 : valueLength;
  const rawValue = buf.subarray(p, p + valueBytes);
  const value = type === 1 ? rawValue.toString('utf16le').replace(/\0+$/, '') : rawValue;
  p = align4(p + valueBytes);
  const children = [];
  while (p < at + length) {
    const child = parseVersionNode(buf, p);
    children.push(child);
    p = align4(p + child.length);
  }
  return { key, type, value, children, length };
}

// The fixed part of a version block (VS_FIXEDFILEINFO).
export function fixedFileInfo(value) {
  if (value.length !== 52 || value.readUInt32LE(0) !== 0xfeef04bd) fail('version block without its fixed part');
  const ver = (hi, lo) => [hi >>> 16, hi & 0xffff, lo >>> 16, lo & 0xffff].join('.');
  return {
    fileVersion: ver(value.readUInt32LE(8), value.readUInt32LE(12)),
    productVersion: ver(value.readUInt32LE(16), value.readUInt32LE(20)),
    flagsMask: value.readUInt32LE(24),
    flags: value.readUInt32LE(28),
    os: value.readUInt32LE(32),
    fileType: value.readUInt32LE(36),
    fileSubtype: value.readUInt32LE(40),
  };
}

// An icon group directory: its entries in stored order.
export function parseIconGroup(buf) {
  checkRange(buf, 0, 6, 'icon group');
  const count = buf.readUInt16LE(4);
  checkRange(buf, 0, 6 + count * 14, 'icon group');
  const entries = [];
  for (let i = 0; i < count; i++) {
    const e = 6 + i * 14;
    entries.push({
      width: buf[e] || 256,
      height: buf[e + 1] || 256,
      colors: buf[e + 2],
      planes: buf.readUInt16LE(e + 4),
      bitCount: buf.readUInt16LE(e + 6),
      bytes: buf.readUInt32LE(e + 8),
      id: buf.readUInt16LE(e + 12),
    });
  }
  return { reserved: buf.readUInt16LE(0), type: buf.readUInt16LE(2), entries };
}

// Width, height, bit depth and colour type from a PNG image's header.
export function pngHeader(buf) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (buf.length < 26 || !buf.subarray(0, 8).equals(signature) || buf.toString('latin1', 12, 16) !== 'IHDR') {
    return null;
  }
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20), bitDepth: buf[24], colorType: buf[25] };
}

export const ResourceType = { ICON: 3, VERSION: 16, GROUP_ICON: 14, MANIFEST: 24 };
