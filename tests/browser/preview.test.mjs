// qor-filter preview in a real browser: the system's chromium, headless.
// One server and one browser for the whole file; the tests run in order and
// each leaves the page as the next expects it (the settings in force are
// said at the start of each).
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, mkdirSync, rmSync, existsSync, statSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { join, dirname } from 'node:path';
import { scratchDir, runTool, startPreview, startBrowser } from './harness.mjs';
import { scene, writePpm } from './pictures.mjs';

const LABELS = ['Matrix Filter Effect: ', 'Matrix: ', 'Matrix: ', 'Matrix: ', 'Matrix Divide Value: '];
const ITEMS = ['(Use Matrix)', ' Soften ', ' Sharpen ', ' Emboss ', ' Hor.Edges ', ' Ver.Edges ', ' Lighten ',
  ' Darken ', ' All Edges ', ' Median '];

let dir;
let server;
let chromium;
let page;

// ------------------------------------------------------------ page helpers

// Types `text` into field `field` of control `control` (both from 0), as
// one edit.
async function type(control, field, text) {
  await page.evaluate((control, field, text) => {
    const input = document.querySelectorAll('#controls .control')[control].querySelectorAll('input')[field];
    input.value = text;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, control, field, text);
}

async function choose(control, item) {
  await page.select(`#controls .control:nth-child(${control + 1}) select`, String(item));
}

// Sets the three rows and the divisor, one edit per field.
async function setKernel(rows, divisor) {
  for (let r = 0; r < 3; r++) for (let c = 0; c < 3; c++) await type(r + 1, c, rows[r][c]);
  await type(4, 0, divisor);
}

const shownValues = () => page.evaluate(() => window.qorPreview.controls.map((get) => get()));

// Waits for the preview of the values the panel now shows, on the picture
// now shown.
async function settledPreview() {
  const want = JSON.stringify(await shownValues());
  await page.waitForFunction((want) => {
    const p = window.qorPreview.previews.at(-1);
    return p && p.picture === window.qorPreview.picture && JSON.stringify(p.values) === want;
  }, { timeout: 30000 }, want);
  return page.evaluate(() => window.qorPreview.previews.at(-1));
}

// SHA-256 of a canvas's RGB bytes, row by row: the form of --digest.
function canvasDigest(id) {
  return page.evaluate(async (id) => {
    const canvas = document.getElementById(id);
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Uint8Array((rgba.length / 4) * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4) {
      rgb[j++] = rgba[i];
      rgb[j++] = rgba[i + 1];
      rgb[j++] = rgba[i + 2];
    }
    const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', rgb));
    return [...hash].map((b) => b.toString(16).padStart(2, '0')).join('');
  }, id);
}

function cliDigest(picture, settingsArgs) {
  return runTool([picture, ...settingsArgs, '--digest'], dir).split(/\s+/)[0];
}

const kernelArgs = (rows, divisor) => ['--matrix', rows.flat().join(' '), '--divisor', divisor];

// A request by hand, headers as given (node's http lets the Host be set).
function rawRequest(method, path, headers, body) {
  return new Promise((done, fail) => {
    const req = request({ host: '127.0.0.1', port: server.port, method, path, headers }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => done({ status: res.statusCode, headers: res.headers, text }));
    });
    req.on('error', fail);
    req.end(body);
  });
}

// ------------------------------------------------------------ the run

before(async () => {
  dir = scratchDir();
  writePpm(join(dir, 'big.ppm'), 1920, 1080, scene(1920, 1080));
  writePpm(join(dir, 'scene.ppm'), 960, 540, scene(960, 540));
  writePpm(join(dir, 'tiny.ppm'), 37, 23, scene(37, 23));
  server = await startPreview(['big.ppm', 'scene.ppm'], dir);
  chromium = await startBrowser();
  page = await chromium.browser.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await page.goto(server.address);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) {
    const stopped = await server.stop();
    // Ctrl-C ends the server cleanly.
    assert.equal(stopped.code, 0, stopped.err);
    assert.match(stopped.out, /stopped/);
  }
  if (dir) rmSync(dir, { recursive: true, force: true });
});

describe('qor-filter preview', () => {
  it('shows the module panel: its title, labels and popup items, in order', async () => {
    assert.equal(await page.$eval('#title', (e) => e.textContent), 'Qor Image Processor');
    const labels = await page.$$eval('#controls .control label', (ls) => ls.map((l) => l.textContent));
    assert.deepEqual(labels, LABELS);
    const items = await page.$$eval('#controls select option', (os) => os.map((o) => o.textContent));
    assert.deepEqual(items, ITEMS);
    // A new instance's settings: nine zeros, divisor 9.
    assert.deepEqual(await shownValues(), [0, ['0', '0', '0'], ['0', '0', '0'], ['0', '0', '0'], '9']);
    const captions = await page.$$eval('#strip figcaption', (cs) => cs.map((c) => c.textContent));
    assert.deepEqual(captions, ITEMS);
  });

  it('keeps the token out of the address and in an HttpOnly, SameSite=Strict cookie', async () => {
    assert.equal(new URL(page.url()).search, '');
    const cookies = await page.cookies();
    const cookie = cookies.find((c) => c.value === server.token);
    assert.ok(cookie, 'the token is kept in a cookie');
    assert.equal(cookie.httpOnly, true);
    assert.equal(cookie.sameSite, 'Strict');
    assert.equal(await page.evaluate(() => document.cookie), '');
  });

  it('filters at every edit, and the preview is the pixels qor-filter writes', async () => {
    const sharpen = [['0', '-1', '0'], ['-1', '5', '-1'], ['0', '-1', '0']];
    await setKernel(sharpen, '1');
    await settledPreview();
    const before = await canvasDigest('filtered');
    assert.equal(before, cliDigest('big.ppm', kernelArgs(sharpen, '1')));

    await type(2, 1, '6');
    await settledPreview();
    const after = await canvasDigest('filtered');
    assert.notEqual(after, before);
    const edited = [['0', '-1', '0'], ['-1', '6', '-1'], ['0', '-1', '0']];
    assert.equal(after, cliDigest('big.ppm', kernelArgs(edited, '1')));
    // The original beside it is the picture itself.
    const ppm = readFileSync(join(dir, 'big.ppm'));
    assert.equal(await canvasDigest('original'), createHash('sha256').update(ppm.subarray(ppm.length - 1920 * 1080 * 3)).digest('hex'));
  });

  it('marks a value that is no number, and keeps the last preview', async () => {
    const before = await canvasDigest('filtered');
    await type(2, 1, '6x');
    await page.waitForFunction(() => document.getElementById('status').classList.contains('error'));
    assert.match(await page.$eval('#status', (e) => e.textContent), /control 3 \("Matrix: "\): "6x" is not a number/);
    const invalid = await page.$$eval('#controls .control', (rows) =>
      rows.map((r) => r.querySelector('input, select').getAttribute('aria-invalid')));
    assert.deepEqual(invalid, ['false', 'false', 'true', 'false', 'false']);
    assert.equal(await canvasDigest('filtered'), before);
    await type(2, 1, '6');
    await page.waitForFunction(() => !document.getElementById('status').classList.contains('error'));
    assert.equal(await page.$eval('#controls .control:nth-child(3) input', (e) => e.getAttribute('aria-invalid')), 'false');
  });

  it('collapses rapid edits into a preview of the latest', async () => {
    const before = await page.evaluate(() => window.qorPreview.requests);
    await page.evaluate(() => {
      const input = document.querySelectorAll('#controls .control')[2].querySelectorAll('input')[1];
      for (let v = 10; v <= 40; v++) {
        input.value = String(v);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
    });
    await settledPreview();
    const asked = (await page.evaluate(() => window.qorPreview.requests)) - before;
    assert.ok(asked <= 3, `31 edits asked for ${asked} previews`);
    const last = [['0', '-1', '0'], ['-1', '40', '-1'], ['0', '-1', '0']];
    assert.equal(await canvasDigest('filtered'), cliDigest('big.ppm', kernelArgs(last, '1')));
  });

  it('shows the kernel check of the edited kernel', async () => {
    await page.waitForFunction(() => document.getElementById('check').textContent.includes('-1 40 -1'));
    const report = await page.$eval('#check', (e) => e.textContent);
    assert.match(report, /overall gain 36/);
    assert.match(report, /of channel values clip at 0/);
    await type(2, 1, '4');
    await page.waitForFunction(() => document.getElementById('check').textContent.includes('zero-sum kernel'));
  });

  it('measures the time from an edit to its preview of a 1920x1080 picture (goal: 100 ms)', async () => {
    const times = [];
    const filtering = [];
    const parts = { waitMs: [], answerMs: [], bodyMs: [], drawMs: [] };
    for (let i = 0; i < 15; i++) {
      await type(2, 1, String(5 + (i % 4)));
      const p = await settledPreview();
      times.push(p.ms);
      filtering.push(p.filterMs);
      for (const k of Object.keys(parts)) parts[k].push(p[k]);
    }
    const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    times.sort((a, b) => a - b);
    console.log(`preview latency, 1920x1080, ${times.length} edits: median ${median(times).toFixed(1)} ms, ` +
      `fastest ${times[0].toFixed(1)} ms, slowest ${times.at(-1).toFixed(1)} ms ` +
      `(medians: filtering on the server ${median(filtering).toFixed(1)} ms, to the reply's headers ` +
      `${median(parts.answerMs).toFixed(1)} ms, its body ${median(parts.bodyMs).toFixed(1)} ms, ` +
      `to the frame that shows it ${median(parts.drawMs).toFixed(1)} ms); goal 100 ms`);
    assert.equal(times.length, 15);
  });

  it('cancel keeps the settings in force; OK stores a zero, -0 or NaN divisor as 1', async () => {
    // In force: a new instance's settings.
    await type(1, 0, '7');
    await page.click('#cancel');
    await page.waitForFunction(() => !window.qorPreview.edited);
    assert.deepEqual(await shownValues(), [0, ['0', '0', '0'], ['0', '0', '0'], ['0', '0', '0'], '9']);

    for (const [typed, stored] of [['0', '1'], ['-0', '1'], ['nan', '1'], ['-2.5', '-2.5'], ['5e-324', '5e-324']]) {
      await type(4, 0, typed);
      await page.click('#accept');
      await page.waitForFunction(() => !window.qorPreview.edited);
      assert.equal((await shownValues())[4], stored, `divisor ${typed}`);
    }
    // The accepted settings stay when a later edit is cancelled.
    await type(4, 0, '3');
    await page.click('#cancel');
    await page.waitForFunction(() => !window.qorPreview.edited);
    assert.equal((await shownValues())[4], '5e-324');
  });

  it('saves the record qor-filter --save-settings writes, and loads it back', async () => {
    const rows = [['1', '2.5', '-3'], ['0.333333', '1e-05', '123456789'], ['-0.5', '0', '7']];
    await choose(0, 0);
    await setKernel(rows, '0');
    const downloads = join(dir, 'downloads');
    mkdirSync(downloads);
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#save');
    const file = join(downloads, 'settings.qor');
    for (let i = 0; i < 200 && !(existsSync(file) && statSync(file).size === 128); i++) await sleep(50);
    const record = readFileSync(file);
    assert.equal(record.length, 128);
    // Saving stores the panel first, so the zero divisor is saved as 1.
    runTool([...kernelArgs(rows, '1'), '--effect', 'matrix', '--save-settings', 'cli.qor'], dir);
    assert.deepEqual(record, readFileSync(join(dir, 'cli.qor')));
    await page.waitForFunction(() => !window.qorPreview.edited);
    // In force now: the values as typed, the divisor stored as 1.
    assert.deepEqual(await shownValues(), [0, ...rows, '1']);

    await choose(0, 3);
    await setKernel([['9', '9', '9'], ['9', '9', '9'], ['9', '9', '9']], '9');
    await page.click('#accept');
    await page.waitForFunction(() => !window.qorPreview.edited);
    writeFileSync(join(dir, 'page.qor'), record);
    const input = await page.$('#load-file');
    await input.uploadFile(join(dir, 'page.qor'));
    // The record holds six significant digits, as the module saves them.
    // Waited for on the panel itself: the status line says "loaded" only
    // until the loaded settings' preview replaces it, which on a busy
    // machine can come between two looks.
    const loaded = [0, ['1', '2.5', '-3'], ['0.333333', '1e-05', '123457000'], ['-0.5', '0', '7'], '1'];
    await page.waitForFunction((want) => JSON.stringify(window.qorPreview.controls.map((get) => get())) === want,
      { timeout: 30000 }, JSON.stringify(loaded));
    assert.deepEqual(await shownValues(), loaded);
  });

  it('refuses, with 403, a request without the token or under a foreign Host', async () => {
    const cookie = `qor_preview_${server.port}=${server.token}`;
    const host = `127.0.0.1:${server.port}`;
    const cases = [
      ['no token', 'GET', '/api/state', { Host: host }, 403],
      ['a wrong token', 'GET', '/?token=' + '0'.repeat(32), { Host: host }, 403],
      ['a wrong cookie', 'GET', '/api/state', { Host: host, Cookie: `qor_preview_${server.port}=${'1'.repeat(32)}` }, 403],
      ['a foreign Host', 'GET', '/api/state', { Host: `rebound.example:${server.port}`, Cookie: cookie }, 403],
      ['the right Host on another port', 'GET', '/api/state', { Host: '127.0.0.1:1', Cookie: cookie }, 403],
      ['a foreign Origin', 'POST', '/api/accept', { Host: host, Cookie: cookie, Origin: 'http://evil.example' }, 403],
      ['the cookie', 'GET', '/api/state', { Host: host, Cookie: cookie }, 200],
      ['localhost', 'GET', '/api/state', { Host: `localhost:${server.port}`, Cookie: cookie }, 200],
    ];
    for (const [what, method, path, headers, status] of cases) {
      const reply = await rawRequest(method, path, headers, method === 'POST' ? '{}' : undefined);
      assert.equal(reply.status, status, what);
    }
    // A browser without the cookie gets the refusal too.
    const stranger = await chromium.browser.createBrowserContext();
    const other = await stranger.newPage();
    const response = await other.goto(server.origin + '/');
    assert.equal(response.status(), 403);
    await stranger.close();
  });

  it('zooms 100, 200 and 400% without smoothing, and the divider splits the view', async () => {
    await page.select('#picture', (await page.$$eval('#picture option', (os) => os[1].value)));
    await page.waitForFunction(() => document.getElementById('original').width === 960);
    for (const zoom of [2, 4, 1]) {
      await page.click(`#toolbar [data-zoom="${zoom}"]`);
      const box = await page.$eval('#stage', (s) => s.getBoundingClientRect().width);
      assert.equal(box, 960 * zoom);
    }
    assert.equal(await page.$eval('#filtered', (c) => getComputedStyle(c).imageRendering), 'pixelated');

    const divider = await (await page.$('#divider span')).boundingBox();
    const stage = await (await page.$('#stage')).boundingBox();
    await page.mouse.move(divider.x + divider.width / 2, divider.y + divider.height / 2);
    await page.mouse.down();
    await page.mouse.move(stage.x + stage.width * 0.25, divider.y + divider.height / 2, { steps: 5 });
    await page.mouse.up();
    const split = await page.evaluate(() => window.qorPreview.split);
    assert.ok(Math.abs(split - 0.25) < 0.01, `divider at ${split}`);
    assert.match(await page.$eval('#filtered', (c) => c.style.clipPath), /inset\(0(px)? 0(px)? 0(px)? 25%\)/);
  });

  it('picks among the pictures and takes an upload', async () => {
    await settledPreview();
    const values = await shownValues();
    assert.equal(await canvasDigest('filtered'), cliDigest('scene.ppm', ['--settings', 'cli.qor']));
    assert.deepEqual(values[4], '1');
    const input = await page.$('#upload-file');
    await input.uploadFile(join(dir, 'tiny.ppm'));
    await page.waitForFunction(() => document.getElementById('original').width === 37);
    await settledPreview();
    assert.equal(await canvasDigest('filtered'), cliDigest('tiny.ppm', ['--settings', 'cli.qor']));
    const names = await page.$$eval('#picture option', (os) => os.map((o) => o.textContent));
    assert.deepEqual(names, ['big.ppm (1920×1080)', 'scene.ppm (960×540)', 'tiny.ppm (37×23)']);
  });

  it('takes the screenshot for the README', async () => {
    await page.select('#picture', (await page.$$eval('#picture option', (os) => os[1].value)));
    await page.waitForFunction(() => document.getElementById('original').width === 960);
    await page.evaluate(() => { document.getElementById('viewport').scrollTo(0, 0); });
    await choose(0, 0);
    await setKernel([['-1', '-1', '-1'], ['-1', '9', '-1'], ['-1', '-1', '-1']], '1');
    await page.evaluate(() => { window.qorPreview.setSplit(0.4); });
    await settledPreview();
    await page.waitForFunction(() =>
      document.getElementById('check').textContent.includes('kernel: -1 -1 -1  / -1 9 -1  / -1 -1 -1  divisor 1'));
    await page.waitForFunction(() => document.querySelectorAll('#strip figure').length === 10);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const path = process.env.QOR_PREVIEW_SCREENSHOT || join(dir, 'preview.png');
    mkdirSync(dirname(path), { recursive: true });
    await page.screenshot({ path });
    assert.ok(readFileSync(path).length > 10000);
  });
});
