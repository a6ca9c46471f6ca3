// What the browser tests share: the built qor-filter started as a user
// starts it, and the system's chromium, headless, driven by puppeteer-core.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, delimiter } from 'node:path';
import puppeteer from 'puppeteer-core';

const here = new URL('.', import.meta.url).pathname;
export const qorFilter = process.env.QOR_FILTER || resolve(here, '../../build/native/qor-filter');

export function scratchDir() {
  return mkdtempSync(join(tmpdir(), 'qor-browser-'));
}

// Runs qor-filter to the end; its stdout.
export function runTool(args, cwd) {
  return execFileSync(qorFilter, args, { cwd, encoding: 'utf8' });
}

// `qor-filter preview ARGS` on a free port of 127.0.0.1, until stop().
export async function startPreview(args, cwd) {
  const child = spawn(qorFilter, ['preview', ...args], { cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  const exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
  const address = await new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error('no address within 20 s: ' + err)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/open (http:\/\/\S+)/);
      if (m) { clearTimeout(timer); done(m[1]); }
    });
    exited.then(({ code }) => fail(new Error('qor-filter preview ended (' + code + '): ' + err)));
  });
  const url = new URL(address);
  return {
    address,
    origin: url.origin,
    port: Number(url.port),
    token: url.searchParams.get('token'),
    output: () => out,
    errors: () => err,
    // Ctrl-C, as a user stops it; the exit status and what it printed.
    async stop() {
      if (child.exitCode === null) child.kill('SIGINT');
      const result = await exited;
      return { ...result, out, err };
    },
  };
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const path = join(dir, name);
      if (existsSync(path)) return path;
    }
  }
  throw new Error('no chromium on PATH (or set CHROMIUM)');
}

// Headless chromium in a profile of its own, removed on close.
export async function startBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'qor-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    args,
    defaultViewport: { width: 1400, height: 900 },
  });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
