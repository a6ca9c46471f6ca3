// Pictures for the browser tests, made here so the tests need no files:
// binary PPM, which qor-filter reads.
import { writeFileSync } from 'node:fs';

// A scene with what a 3x3 filter shows: smooth gradients, hard edges, fine
// texture and a little noise, the same bytes on every run.
export function scene(width, height) {
  const rgb = Buffer.alloc(width * height * 3);
  let seed = 12345;
  const noise = () => {
    seed = (seed * 1103515245 + 12345) >>> 0;
    return ((seed >>> 16) & 15) - 8;
  };
  const clamp = (v) => Math.max(0, Math.min(255, Math.round(v)));
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const u = x / width;
      const v = y / height;
      let r = 90 + 120 * v;
      let g = 140 + 80 * v;
      let b = 230 - 60 * v;
      const hill = 0.62 + 0.08 * Math.sin(u * 9) + 0.04 * Math.sin(u * 23 + 1);
      if (v > hill) {
        r = 60 + 40 * Math.sin(u * 40);
        g = 120 + 50 * (v - hill) * 4;
        b = 50;
      }
      const dx = u - 0.72;
      const dy = (v - 0.28) * height / width;
      if (dx * dx + dy * dy < 0.006) { r = 250; g = 210; b = 90; }
      if (u > 0.12 && u < 0.3 && v > 0.2 && v < 0.5) {
        const check = (Math.floor(x / 8) + Math.floor(y / 8)) % 2;
        r = g = b = check ? 235 : 25;
      }
      if (u > 0.4 && u < 0.55 && v > 0.15 && v < 0.45) {
        const stripes = Math.sin(x * 0.9 + y * 0.3) > 0;
        r = stripes ? 200 : 90; g = 60; b = stripes ? 120 : 200;
      }
      const i = 3 * (y * width + x);
      rgb[i] = clamp(r + noise());
      rgb[i + 1] = clamp(g + noise());
      rgb[i + 2] = clamp(b + noise());
    }
  }
  return rgb;
}

export function writePpm(path, width, height, rgb) {
  writeFileSync(path, Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), rgb]));
}
