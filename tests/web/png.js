// Reads 8-bit RGB and RGBA PNG files (what chromium and the game's screenshots write) into RGBA
// pixels, and compares two pictures of one screen made at different sizes.
"use strict";
const fs = require("fs");
const zlib = require("zlib");

function readPng(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.toString("latin1", 1, 4) !== "PNG") throw new Error(`${file} is not a PNG`);
  let width = 0, height = 0, type = 0;
  const data = [];
  for (let at = 8; at + 8 <= bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (kind === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || (type !== 2 && type !== 6) || body[12] !== 0) throw new Error(`${file}: only 8-bit RGB(A), not interlaced`);
    } else if (kind === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const channels = type === 6 ? 4 : 3, stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4, 255);
  for (let i = 0; i < width * height; ++i)
    for (let k = 0; k < channels; ++k) rgba[i * 4 + k] = rows[i * channels + k];
  return { width, height, rgba };
}

// The picture averaged down to w x h cells (each cell the mean RGB of the pixels it covers).
function cells(image, w, h) {
  const out = new Float64Array(w * h * 3);
  for (let cy = 0; cy < h; ++cy)
    for (let cx = 0; cx < w; ++cx) {
      const x0 = Math.floor((cx * image.width) / w), x1 = Math.floor(((cx + 1) * image.width) / w);
      const y0 = Math.floor((cy * image.height) / h), y1 = Math.floor(((cy + 1) * image.height) / h);
      let n = 0;
      const sum = [0, 0, 0];
      for (let y = y0; y < y1; ++y)
        for (let x = x0; x < x1; ++x, ++n)
          for (let k = 0; k < 3; ++k) sum[k] += image.rgba[(y * image.width + x) * 4 + k];
      for (let k = 0; k < 3; ++k) out[(cy * w + cx) * 3 + k] = sum[k] / Math.max(n, 1);
    }
  return out;
}

// How alike two pictures of one screen are, on a 90 x 160 grid of cells: the mean difference of
// a colour channel (0..255) and the share of cells that differ by more than `far` in any channel.
function compare(a, b, far = 48) {
  const ca = cells(a, 90, 160), cb = cells(b, 90, 160);
  let total = 0, farCells = 0;
  for (let i = 0; i < 90 * 160; ++i) {
    let worst = 0;
    for (let k = 0; k < 3; ++k) {
      const d = Math.abs(ca[i * 3 + k] - cb[i * 3 + k]);
      total += d;
      worst = Math.max(worst, d);
    }
    if (worst > far) ++farCells;
  }
  return { meanDifference: total / (90 * 160 * 3), farShare: farCells / (90 * 160) };
}

module.exports = { readPng, compare };
