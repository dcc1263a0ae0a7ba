// What the browser tests share: their command line, their scratch folder,
// the engine they play the page in, the page in a browser context, the
// game's picture and its screens, the page's text and buttons, the records
// in the page origin's storage, and the run of a test's cases.
//
//   node TEST.mjs --serve PAGE_FOLDER [--engine chromium|firefox|webkit] [--screenshot QV_SCREENSHOT]
//   node TEST.mjs --url http://127.0.0.1:PORT/ [--engine ENGINE] [--screenshot QV_SCREENSHOT]
//
// --serve serves the folder on 127.0.0.1 itself; --url plays a page served
// by someone else. --engine is Chromium unless said otherwise (see
// engines.mjs). --only CASE,CASE plays only the cases of those names (while
// working on one). Everything the test and the browser write goes into one
// scratch folder, removed at the end.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { engines, launchEngine } from './engines.mjs';
import { decodePng, pixel } from './picture.mjs';
import { serveFolder } from './serve.mjs';

export const options = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (i % 2 === 0 ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []));
export const engine = options.engine ?? 'chromium';

export function requireOptions(usage, ...names) {
  if (!(options.serve || options.url) || names.some((name) => !options[name]) || !engines[engine]) {
    console.error(`usage: ${usage} [--engine chromium|firefox|webkit]`);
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

export const failures = [];
export function check(condition, what) {
  if (!condition) {
    failures.push(what);
    console.log(`FAIL: ${what}`);
  }
  return condition;
}

// The engine's browser, for the whole test (a case that needs one of its
// own may launch another with `how`).
export const launchBrowser = (how) => launchEngine(engine, scratch, how);

// A page in a context of its own (a storage of its own); `phone` gives the
// context a phone's touch screen. `init` runs in the page before its own
// scripts, at every load.
export async function openPage(browser, address, { viewport = { width: 1000, height: 700 }, init, phone = false } = {}) {
  const context = await browser.newContext({ viewport, phone });
  const page = await context.newPage();
  if (init) await page.addInitScript(init);
  await page.goto(address);
  return { context, page };
}

// Says why a case is left out in this engine when it lacks `what`; true
// then.
export function lacking(browser, what, caseName) {
  const reason = browser.lacks?.[what];
  if (reason) console.log(`skipped in ${browser.name}: ${caseName}: ${reason}`);
  return Boolean(reason);
}

// The canvas's box on the screen in the viewport's device pixels, as the
// browser shows it: snapped to whole pixels, where an element's own
// screenshot would cut it at its fractional CSS position.
export const canvasBox = (page) => page.evaluate(() => {
  const box = document.getElementById('canvas').getBoundingClientRect();
  const scale = window.devicePixelRatio;
  const [left, top] = [Math.round(box.left * scale), Math.round(box.top * scale)];
  return { x: box.left, y: box.top, width: box.width, height: box.height, scale,
    device: { left, top, width: Math.round(box.right * scale) - left, height: Math.round(box.bottom * scale) - top } };
});

// The canvas as the screen shows it, cut from a picture of the viewport.
export async function canvasPicture(page) {
  const { device } = await canvasBox(page);
  const screen = decodePng(await page.screenshot());
  const rgb = new Uint8Array(device.width * device.height * 3);
  for (let y = 0; y < device.height; ++y) {
    const from = ((device.top + y) * screen.width + device.left) * 3;
    rgb.set(screen.rgb.subarray(from, from + device.width * 3), y * device.width * 3);
  }
  return { width: device.width, height: device.height, rgb };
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

// A page between two documents (a reload, Play again) has no canvas for a
// moment: it is looked at again.
async function awaitPicture(page, seconds, holds) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const picture = await canvasPicture(page).catch(() => null);
    if (picture && holds(picture)) return picture;
    await page.waitForTimeout(100);
  }
  return null;
}

// Waits for the title screen to be up; its picture, or null.
export const awaitTitle = (page, seconds = 10) => awaitPicture(page, seconds, onTitle);

// Waits for the game to run `count` more frames: input reaches the game
// only in its next frame, and a loaded machine may leave long gaps between
// frames.
export const awaitFrames = (page, count) => page.evaluate((count) => new Promise((resolve) => {
  const until = Module.gameFrames + count;
  const look = () => (Module.gameFrames >= until ? resolve() : setTimeout(look, 10));
  look();
}), count);

export const inFlight = async (page) => flying(await canvasPicture(page));

export const awaitFlight = async (page, seconds = 5) => (await awaitPicture(page, seconds, flying)) !== null;

// The page position (CSS pixels) of the game's own pixel (x, y), wherever
// and however large the canvas is on the page.
export async function gamePoint(page, x, y) {
  const box = await canvasBox(page);
  return [box.x + (x + 0.5) * box.width / 800, box.y + (y + 0.5) * box.height / 600];
}

// A click at the game's own pixel (x, y).
export async function clickGame(page, x, y) {
  await page.mouse.click(...(await gamePoint(page, x, y)));
}

// An element's box in CSS pixels, and whether it shows; `which` is a CSS
// selector, or { button: NAME } for the button of that accessible name (its
// aria-label or its text).
export const elementBox = (page, which) => page.evaluate((which) => {
  const element = typeof which === 'string' ? document.querySelector(which)
    : [...document.querySelectorAll('button')].find((button) =>
      (button.getAttribute('aria-label') ?? button.textContent).trim() === which.button);
  if (!element) return null;
  const box = element.getBoundingClientRect();
  const shown = element.checkVisibility({ visibilityProperty: true }) && box.width > 0 && box.height > 0;
  return { x: box.x, y: box.y, width: box.width, height: box.height, shown };
}, which);

export const centre = (box) => [box.x + box.width / 2, box.y + box.height / 2];

// Waits up to `seconds` for the page to show `text`.
export const awaitText = (page, text, seconds = 5) => page.waitForFunction(
  (text) => document.body.innerText.includes(text), text, { timeout: seconds * 1000 }).then(() => true, () => false);

// Clicks the shown button of that name; false where there is none.
export async function clickButton(page, name) {
  const box = await elementBox(page, { button: name });
  if (!box?.shown) return false;
  await page.mouse.click(...centre(box));
  return true;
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

// Serves the page (--serve) or takes its address (--url), starts the
// engine's browser and plays each case, play(browser, address), as a check
// of its own: one that throws, or hangs past caseSeconds, fails without
// stopping the others. Exits with the verdict.
const caseSeconds = 150;
export async function playCases(cases, name, serving = {}) {
  const started = Date.now();
  let server = null;
  let browser = null;
  const seconds = () => ((Date.now() - started) / 1000).toFixed(0);
  try {
    let address = options.url;
    if (options.serve) {
      server = await serveFolder(options.serve, 0, serving);
      address = `http://127.0.0.1:${server.address().port}/`;
    }
    browser = await launchBrowser();
    console.log(`${name} in ${browser.name} (${seconds()} s to start it)`);
    for (const play of cases.filter((each) => !options.only || options.only.split(',').includes(each.name))) {
      console.log(`-- ${play.name} (${seconds()} s in)`);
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
  } catch (error) {
    check(false, `${name}: ${error.stack || error}`);
  } finally {
    await browser?.close().catch(() => {});
    server?.close();
  }
  if (failures.length > 0) {
    console.log(`${failures.length} checks failed`);
    process.exit(1);
  }
  console.log(`${name} in ${engines[engine]} passed in ${seconds()} s`);
  // Whatever a case left listening or connected ends with the test.
  process.exit(0);
}
