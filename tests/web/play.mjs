// What the browser tests share: their command line, their scratch folder,
// Debian's Chromium, the page in a browser context, the game's picture and
// its screens, the records in the page origin's storage, and the run of a
// test's cases.
//
//   node TEST.mjs --serve PAGE_FOLDER [--screenshot QV_SCREENSHOT]
//   node TEST.mjs --url http://127.0.0.1:PORT/ [--screenshot QV_SCREENSHOT]
//
// --serve serves the folder on 127.0.0.1 itself; --url plays a page served
// by someone else. Everything the test and the browser write goes into one
// scratch folder, removed at the end.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { decodePng, pixel } from './picture.mjs';
import { serveFolder } from './serve.mjs';

export const options = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (i % 2 === 0 ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []));

export function requireOptions(usage, ...names) {
  if (!(options.serve || options.url) || names.some((name) => !options[name])) {
    console.error(`usage: ${usage}`);
    process.exit(2);
  }
}

// The browser's profile and every temporary file go here, so nothing is
// left behind even when a case fails or the browser crashes.
export const scratch = mkdtempSync(join(tmpdir(), 'qv-browser-'));
process.env.TMPDIR = scratch;
const removeScratch = () => rmSync(scratch, { recursive: true, force: true });
process.on('exit', removeScratch);
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(1));

const { chromium } = await import('playwright-core');

export const failures = [];
export function check(condition, what) {
  if (!condition) {
    failures.push(what);
    console.log(`FAIL: ${what}`);
  }
  return condition;
}

export const chromiumFlags = ['--no-sandbox', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--autoplay-policy=user-gesture-required'];

export const launchChromium = (extraFlags = []) =>
  chromium.launch({ executablePath: process.env.QV_CHROMIUM || '/usr/bin/chromium', args: [...chromiumFlags, ...extraFlags] });

// A page in a context of its own; `device` adds to the context's options
// (a phone's touch screen, say).
export async function openPage(browser, address, { viewport = { width: 1000, height: 700 }, init, device = {} } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: 1, ...device });
  const page = await context.newPage();
  watchPage(page);
  if (init) await page.addInitScript(init);
  await page.goto(address);
  return { context, page };
}

// Collects the page's errors, and its console for the cases that read it.
export function watchPage(page) {
  page.errors = [];
  page.console = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  page.on('console', (message) => {
    page.console.push(message.text());
    if (message.type() === 'error') page.errors.push(message.text());
  });
}

export async function canvasPicture(page) {
  const box = await page.locator('#canvas').boundingBox();
  const png = await page.screenshot({ clip: box, animations: 'allow', caret: 'initial' });
  return decodePng(png);
}

// The pixel at the game's own (x, y) in a picture of the canvas at
// whatever size the page shows it.
export function gamePixel(picture, x, y) {
  return pixel(picture, Math.floor((x + 0.5) * picture.width / 800), Math.floor((y + 0.5) * picture.height / 600));
}

// The title screen: the START button's blue, and no HUD.
const onTitle = (picture) => gamePixel(picture, 150, 500)[2] > 120 && gamePixel(picture, 390, 585)[2] <= 140;
// In flight the HUD's time panel is there, where the menus show empty sky.
const flying = (picture) => gamePixel(picture, 390, 585)[2] > 100 && gamePixel(picture, 150, 500)[2] <= 120;

async function awaitPicture(page, seconds, holds) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const picture = await canvasPicture(page);
    if (holds(picture)) return picture;
    await page.waitForTimeout(100);
  }
  return null;
}

// Waits for the title screen to be up; its picture, or null.
export const awaitTitle = (page, seconds = 10) => awaitPicture(page, seconds, onTitle);

export const inFlight = async (page) => flying(await canvasPicture(page));

export const awaitFlight = async (page, seconds = 5) => (await awaitPicture(page, seconds, flying)) !== null;

// A click at the game's own pixel (x, y), wherever and however large the
// canvas is on the page.
export async function clickGame(page, x, y) {
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.click(box.x + (x + 0.5) * box.width / 800, box.y + (y + 0.5) * box.height / 600);
}

export const readStoredRecords = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const open = indexedDB.open('/records');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('FILE_DATA')) return resolve(null);
    const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/records/hs.dat');
    // IDBFS keeps a file's bytes as a typed array of whichever sign.
    get.onsuccess = () => resolve(get.result ? Array.from(get.result.contents, (b) => b & 255) : null);
    get.onerror = () => reject(get.error);
  };
}));

// Puts `bytes` into the stored record file, as another visit would have.
export const storeRecords = (page, bytes) => page.evaluate((bytes) => new Promise((resolve, reject) => {
  const open = indexedDB.open('/records');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const store = open.result.transaction('FILE_DATA', 'readwrite').objectStore('FILE_DATA');
    const put = store.put({ timestamp: new Date(), mode: 0o100644, contents: new Uint8Array(bytes) }, '/records/hs.dat');
    put.onsuccess = () => resolve();
    put.onerror = () => reject(put.error);
  };
}), bytes);

export async function awaitStoredRecords(page, expected, seconds = 5) {
  const end = Date.now() + seconds * 1000;
  let stored = null;
  while (Date.now() < end) {
    stored = await readStoredRecords(page).catch(() => null);
    if (JSON.stringify(stored) === JSON.stringify(expected)) return stored;
    await page.waitForTimeout(100);
  }
  return stored;
}

export function noPageErrors(page, what) {
  check(page.errors.length === 0, `${what}: page errors: ${page.errors.join(' | ')}`);
}

// Serves the page (--serve) or takes its address (--url), starts Chromium
// and plays each case, play(browser, address), as a check of its own: one
// that throws, or hangs past caseSeconds, fails without stopping the
// others. Exits with the verdict.
const caseSeconds = 150;
export async function playCases(cases, name) {
  const started = Date.now();
  let server = null;
  let browser = null;
  try {
    let address = options.url;
    if (options.serve) {
      server = await serveFolder(options.serve);
      address = `http://127.0.0.1:${server.address().port}/`;
    }
    browser = await launchChromium();
    for (const play of cases) {
      console.log(`-- ${play.name} (${((Date.now() - started) / 1000).toFixed(0)} s in)`);
      try {
        let timer = null;
        const late = new Promise((_, reject) => {
          timer = setTimeout(() => reject(new Error(`still not done after ${caseSeconds} s`)), caseSeconds * 1000);
        });
        await Promise.race([play(browser, address), late]).finally(() => clearTimeout(timer));
      } catch (error) {
        check(false, `${play.name}: ${error.stack || error}`);
      }
    }
  } finally {
    await browser?.close();
    server?.close();
  }
  if (failures.length > 0) {
    console.log(`${failures.length} checks failed`);
    process.exit(1);
  }
  console.log(`${name} passed in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  // Whatever a case left listening or connected ends with the test.
  process.exit(0);
}
