// Draws the Dovra brand artwork and every icon file from plain geometry.
//
// Run from the repository root:  node tools/artwork/generate.mjs
//
// No dependencies: shapes are signed-distance functions, anti-aliased by
// their distance to the pixel centre, and the PNG encoder uses node:zlib.
// Outputs (committed): web/public/brand/dovra-logo.png, dovra-wordmark.png,
// icons/*.png, icons/icon.icns, icons/icon.ico, icons/group/icon-*.png and
// icons/window-icon-32x32.rgba (raw RGBA, rows top to bottom).
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

// ---------- brand colours ----------
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16) / 255);
const STOPS = [
  [0.0, hex('#ec4899')],
  [0.32, hex('#d946ef')],
  [0.62, hex('#7c3aed')],
  [0.95, hex('#3b82f6')],
];
const WHITE = [1, 1, 1];

function gradientAt(t) {
  t = Math.min(1, Math.max(0, t));
  for (let i = 1; i < STOPS.length; i++) {
    const [t1, c1] = STOPS[i];
    const [t0, c0] = STOPS[i - 1];
    if (t <= t1) {
      const k = (t - t0) / (t1 - t0);
      const s = k * k * (3 - 2 * k); // smooth hand-over between stops
      return c0.map((v, j) => v + (c1[j] - v) * s);
    }
  }
  return STOPS[STOPS.length - 1][1];
}

// ---------- signed distances (negative inside) ----------
const len = (x, y) => Math.hypot(x, y);
const circle = (cx, cy, r) => (x, y) => len(x - cx, y - cy) - r;
const roundRect = (x0, y0, x1, y1, r) => {
  const cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
  return (x, y) => {
    const qx = Math.abs(x - cx) - hx, qy = Math.abs(y - cy) - hy;
    return len(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
  };
};
const segment = (ax, ay, bx, by, w) => (x, y) => {
  const px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  const h = Math.min(1, Math.max(0, (px * dx + py * dy) / (dx * dx + dy * dy)));
  return len(px - dx * h, py - dy * h) - w / 2;
};
// Stroke along a circular arc from angle a0 to a1 (radians, y down, clockwise), round caps.
const arc = (cx, cy, r, a0, a1, w) => {
  const e0 = [cx + r * Math.cos(a0), cy + r * Math.sin(a0)];
  const e1 = [cx + r * Math.cos(a1), cy + r * Math.sin(a1)];
  const span = a1 - a0;
  return (x, y) => {
    let a = Math.atan2(y - cy, x - cx) - a0;
    a = ((a % (2 * Math.PI)) + 2 * Math.PI) % (2 * Math.PI);
    const d = a <= span
      ? Math.abs(len(x - cx, y - cy) - r)
      : Math.min(len(x - e0[0], y - e0[1]), len(x - e1[0], y - e1[1]));
    return d - w / 2;
  };
};
const ring = (cx, cy, r, w) => (x, y) => Math.abs(len(x - cx, y - cy) - r) - w / 2;
// Any simple polygon, points as [x, y] pairs.
const polygon = (pts) => (x, y) => {
  let d = Infinity, s = 1;
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i, i++) {
    const [vx, vy] = pts[i], [wx, wy] = pts[j];
    const ex = wx - vx, ey = wy - vy, px = x - vx, py = y - vy;
    const h = Math.min(1, Math.max(0, (px * ex + py * ey) / (ex * ex + ey * ey)));
    d = Math.min(d, len(px - ex * h, py - ey * h));
    const c1 = y >= vy, c2 = y < wy, c3 = ex * py > ey * px;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * d;
};
// Heart with its lobes' top at cy - size/2 and its tip at cy + size/2.
const heart = (cx, cy, size) => (x, y) => {
  const k = size / 1.05;
  let px = Math.abs(x - cx) / k;
  let py = (cy + size / 2 - y) / k; // tip at origin, y up
  let d;
  if (px + py > 1) d = len(px - 0.25, py - 0.75) - Math.SQRT2 / 4;
  else {
    const m = 0.5 * Math.max(px + py, 0);
    d = Math.sqrt(Math.min((px) ** 2 + (py - 1) ** 2, (px - m) ** 2 + (py - m) ** 2)) * Math.sign(px - py);
  }
  return d * k;
};
// Four-pointed sparkle with slightly pinched sides.
const sparkle = (cx, cy, r) => {
  const pts = [];
  for (let i = 0; i < 16; i++) {
    const a = (i / 16) * 2 * Math.PI - Math.PI / 2;
    const rr = i % 4 === 0 ? r : i % 2 === 0 ? r * 0.2 : r * 0.31;
    pts.push([cx + rr * Math.cos(a), cy + rr * Math.sin(a)]);
  }
  return polygon(pts);
};
const union = (...fs) => (x, y) => Math.min(...fs.map((f) => f(x, y)));
const subtract = (a, b) => (x, y) => Math.max(a(x, y), -b(x, y));

// ---------- the camera mark, in a 120 × 100 design box ----------
// `detail` drops the finer parts for tiny icons, where they would only blur.
function cameraMark(detail) {
  const tiny = detail === 'tiny';
  const small = tiny || detail === 'small';
  const body = union(
    roundRect(4, 28, 116, 94, 17),
    roundRect(40, 14, 80, 36, 7),           // viewfinder housing
    roundRect(13, 22, 31, 34, 4),           // shutter button
  );
  const lensR = 29;
  const lx = 60, ly = 62;
  const layers = [
    { sd: body, paint: 'grad' },
    { sd: circle(lx, ly, lensR), paint: 'white' },
    { sd: circle(lx, ly, small ? lensR - 7 : lensR - 6.5), paint: 'grad' },
  ];
  if (tiny) {
    layers[2] = { sd: circle(lx, ly, 15), paint: 'grad' };
  } else if (small) {
    layers.push({ sd: circle(lx, ly, 10), paint: 'white' });
    layers.push({ sd: roundRect(93, 38, 107, 46, 3), paint: 'white' });
  } else {
    layers.push({ sd: ring(lx, ly, lensR - 12.5, 2.6), paint: 'white', alpha: 0.55 });
    layers.push({ sd: heart(lx, ly + 0.8, 15), paint: 'white' });
    layers.push({ sd: arc(lx, ly, lensR - 3.2, Math.PI * 1.08, Math.PI * 1.42, 1.4), paint: 'grad', alpha: 0.9 });
    layers.push({ sd: roundRect(94, 38, 107, 45, 3.5), paint: 'white' });
    layers.push({ sd: sparkle(110.5, 10, 9.5), paint: 'grad' });
  }
  return { layers, box: [0, 0, 120, 100] };
}

// ---------- the word "Dovra", geometric strokes, cap height 100 ----------
function wordmark(x0, base, H) {
  const s = H / 100;
  const w = 17 * s;          // stroke width
  const xh = 72 * s;         // x-height
  const r = (xh - w) / 2;    // bowl radius for o and a (centre line)
  const P = Math.PI;
  const parts = [];
  let x = x0 + w / 2;
  // D
  const top = base - H + w / 2, bot = base - w / 2, mid = (top + bot) / 2, dR = (bot - top) / 2;
  const dStart = x, dArcC = x + 30 * s;
  parts.push(segment(dStart, top, dStart, bot, w));
  parts.push(segment(dStart, top, dArcC, top, w));
  parts.push(segment(dStart, bot, dArcC, bot, w));
  parts.push(arc(dArcC, mid, dR, -P / 2, P / 2, w));
  x = dArcC + dR + w / 2 + 12 * s;
  // o
  const oc = x + r + w / 2, xm = base - xh / 2;
  parts.push(ring(oc, xm, r, w));
  x = oc + r + w / 2 + 9 * s;
  // v
  const vw = 58 * s;
  parts.push(segment(x + w / 2, base - xh + w / 2, x + vw / 2, bot, w));
  parts.push(segment(x + vw - w / 2, base - xh + w / 2, x + vw / 2, bot, w));
  x += vw + 9 * s;
  // r
  const rs = x + w / 2;
  parts.push(segment(rs, base - xh + w / 2, rs, bot, w));
  parts.push(arc(rs + r, base - xh / 2 + 2 * s, r, P * 1.0, P * 1.62, w));
  x = rs + r * 1.4 + w / 2 + 9 * s;
  // a (single storey)
  const ac = x + r + w / 2;
  parts.push(ring(ac, xm, r, w));
  parts.push(segment(ac + r, base - xh + w / 2, ac + r, bot, w));
  x = ac + r + w / 2;
  return { sd: union(...parts), right: x };
}

// ---------- rasteriser ----------
// Layers are painted back to front with premultiplied "over". Design units map
// to pixels by `scale`; coverage is the pixel's distance to the edge, clamped.
function render(width, height, layers, { scale, ox, oy, grad }) {
  const buf = new Float64Array(width * height * 4);
  for (let py = 0; py < height; py++) {
    for (let px = 0; px < width; px++) {
      const x = (px + 0.5 - ox) / scale, y = (py + 0.5 - oy) / scale;
      let r = 0, g = 0, b = 0, a = 0;
      for (const L of layers) {
        const cov = Math.min(1, Math.max(0, 0.5 - L.sd(x, y) * scale)) * (L.alpha ?? 1);
        if (cov <= 0) continue;
        const c = L.paint === 'white' ? WHITE : gradientAt(grad(x, y));
        r = c[0] * cov + r * (1 - cov);
        g = c[1] * cov + g * (1 - cov);
        b = c[2] * cov + b * (1 - cov);
        a = cov + a * (1 - cov);
      }
      const i = (py * width + px) * 4;
      buf[i] = r; buf[i + 1] = g; buf[i + 2] = b; buf[i + 3] = a;
    }
  }
  // Straight (non-premultiplied) 8-bit RGBA; fully transparent pixels are zero.
  const out = Buffer.alloc(width * height * 4);
  for (let i = 0; i < buf.length; i += 4) {
    const a = buf[i + 3];
    const A = Math.round(a * 255);
    if (A === 0) continue;
    for (let j = 0; j < 3; j++) out[i + j] = Math.round(Math.min(1, buf[i + j] / a) * 255);
    out[i + 3] = A;
  }
  return out;
}

// Diagonal (top left to bottom right) gradient over the given design rectangle.
const diagonal = ([x0, y0, x1, y1]) => (x, y) =>
  ((x - x0) / (x1 - x0)) * 0.62 + ((y - y0) / (y1 - y0)) * 0.38;

// The camera fitted and centred in a width × height canvas with `pad` pixels around.
function renderMark(width, height, pad) {
  const side = Math.min(width, height);
  const detail = side <= 20 ? 'tiny' : side <= 40 ? 'small' : 'full';
  const { layers, box } = cameraMark(detail);
  const bw = box[2] - box[0], bh = box[3] - box[1];
  const scale = Math.min((width - 2 * pad) / bw, (height - 2 * pad) / bh);
  const ox = (width - bw * scale) / 2 - box[0] * scale;
  const oy = (height - bh * scale) / 2 - box[1] * scale;
  return render(width, height, layers, { scale, ox, oy, grad: diagonal(box) });
}

function renderWordmark(width, height) {
  // Design space: mark box 120 × 100 at the left, the word after it.
  const { layers } = cameraMark('full');
  const H = 52;
  const word = wordmark(138, 61 + H * 0.5, H);
  const total = [0, 0, word.right, 100];
  const pad = 18;
  const scale = Math.min((width - 2 * pad) / total[2], (height - 2 * pad) / total[3]);
  const ox = (width - total[2] * scale) / 2, oy = (height - total[3] * scale) / 2;
  const markGrad = diagonal([0, 0, 120, 100]);
  const wordGrad = (x) => 0.15 + ((x - 138) / (word.right - 138)) * 0.85;
  // The mark keeps its diagonal gradient; the word runs pink to blue left to right.
  return render(width, height, [...layers, { sd: word.sd, paint: 'grad' }], {
    scale, ox, oy,
    grad: (x, y) => (x > 126 ? wordGrad(x) : markGrad(x, y)),
  });
}

// ---------- PNG, ICO and ICNS writers ----------
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}
function paeth(a, b, c) {
  const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}
// Colour type 6 (RGBA), bit depth 8; each row takes the filter with the smallest sum.
function encodePng(width, height, rgba) {
  const stride = width * 4;
  const rows = [];
  for (let y = 0; y < height; y++) {
    const cur = rgba.subarray(y * stride, (y + 1) * stride);
    const prev = y > 0 ? rgba.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    let best = null, bestSum = Infinity;
    for (let f = 0; f < 5; f++) {
      const line = Buffer.alloc(stride + 1);
      line[0] = f;
      let sum = 0;
      for (let i = 0; i < stride; i++) {
        const a = i >= 4 ? cur[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0;
        const pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][f];
        const v = (cur[i] - pred) & 0xff;
        line[i + 1] = v;
        sum += v < 128 ? v : 256 - v;
      }
      if (sum < bestSum) { bestSum = sum; best = line; }
    }
    rows.push(best);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; ihdr[9] = 6; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.concat(rows), { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
function encodeIco(pngs) { // [{ size, png }]
  const head = Buffer.alloc(6 + 16 * pngs.length);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(pngs.length, 4);
  let offset = head.length;
  pngs.forEach(({ size, png }, i) => {
    const e = 6 + 16 * i;
    head[e] = size >= 256 ? 0 : size;
    head[e + 1] = size >= 256 ? 0 : size;
    head.writeUInt16LE(1, e + 4);   // planes
    head.writeUInt16LE(32, e + 6);  // bits per pixel
    head.writeUInt32LE(png.length, e + 8);
    head.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  return Buffer.concat([head, ...pngs.map((p) => p.png)]);
}
function encodeIcns(entries) { // [{ type, png }]
  const parts = entries.map(({ type, png }) => {
    const h = Buffer.alloc(8);
    h.write(type, 0, 'ascii');
    h.writeUInt32BE(png.length + 8, 4);
    return Buffer.concat([h, png]);
  });
  const body = Buffer.concat(parts);
  const h = Buffer.alloc(8);
  h.write('icns', 0, 'ascii');
  h.writeUInt32BE(body.length + 8, 4);
  return Buffer.concat([h, body]);
}

// ---------- outputs ----------
function write(rel, data) {
  const file = join(root, rel);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, data);
  console.log(`${rel}  ${data.length} bytes`);
}

const iconCache = new Map();
function iconPng(size) {
  if (!iconCache.has(size)) {
    const pad = size <= 32 ? 0.5 : size * 0.03;
    iconCache.set(size, encodePng(size, size, renderMark(size, size, pad)));
  }
  return iconCache.get(size);
}

write('web/public/brand/dovra-logo.png', encodePng(521, 437, renderMark(521, 437, 14)));
write('web/public/brand/dovra-wordmark.png', encodePng(635, 297, renderWordmark(635, 297)));

write('icons/32x32.png', iconPng(32));
write('icons/128x128.png', iconPng(128));
write('icons/128x128@2x.png', iconPng(256));
for (const size of [16, 24, 32, 48, 64, 256]) write(`icons/group/icon-${size}.png`, iconPng(size));
write('icons/icon.ico', encodeIco([16, 24, 32, 48, 64, 256].map((size) => ({ size, png: iconPng(size) }))));
write('icons/icon.icns', encodeIcns([
  ['icp4', 16], ['icp5', 32], ['icp6', 64], ['ic07', 128], ['ic08', 256], ['ic09', 512],
].map(([type, size]) => ({ type, png: iconPng(size) }))));
write('icons/window-icon-32x32.rgba', renderMark(32, 32, 0.5));
