// Plays the browser build in a browser engine (Chromium, Firefox or
// WebKit: see engines.mjs) as a player would: the title picture against
// the headless game's, START, every key the game reads and Escape, the records in the page origin's storage across reloads, QUIT and
// playing again, a page smaller than the game, and no page scrolling. Any
// error in a page fails the test.
//
//   node browser_test.mjs --serve PAGE_FOLDER --screenshot QV_SCREENSHOT [--engine ENGINE]
//   node browser_test.mjs --url http://127.0.0.1:PORT/ --screenshot QV_SCREENSHOT [--engine ENGINE]
//
// --serve serves the folder on 127.0.0.1 itself; --url plays a page served
// by someone else. QV_SCREENSHOT is the host build's qv_screenshot, which
// draws the expected pictures headless. Everything the test and the
// browser write goes into one scratch folder, removed at the end.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { compare, readPpm } from './picture.mjs';
import { jetsFiring, runFigures } from './touch.mjs';
import {
  awaitFlight, awaitStoredRecords, awaitText, awaitTitle, canvasBox, canvasPicture, check, clickButton, clickGame,
  noPageErrors, openPage, options, playCases, requireOptions, scratch, storeRecords,
} from './play.mjs';

requireOptions('node browser_test.mjs --serve FOLDER | --url URL --screenshot QV_SCREENSHOT', 'screenshot');

// ------------------------------------------------------------ expectations

const defaultRecords = [0xe0, 0x93, 0x04, 0x00, 0x40, 0x42, 0x0f, 0x00];   // 5:00.00 and 1000000$
const someRecords = [0xfa, 0x45, 0x01, 0x00, 0x39, 0x30, 0x00, 0x00];      // 1:23.45 and 12345$

function headlessTitle(records) {
  const picture = join(scratch, `title-${records ? 'records' : 'defaults'}.ppm`);
  const args = ['title', picture];
  if (records) {
    writeFileSync(join(scratch, 'hs.dat'), Buffer.from(records));
    args.push(join(scratch, 'hs.dat'));
  }
  execFileSync(options.screenshot, args, { stdio: ['ignore', 'ignore', 'ignore'] });
  return readPpm(picture);
}

// The native window's own tolerance against the headless picture.
const windowTolerance = 4;

// The planets in the menus' overview (centre 7200, 1800; zoom 0.05): the
// n-th of the catalogue lies at world (1600 n, 200 row) and its disc has
// the radius 512 size / 40. The 1024-pixel disc is drawn there at about a
// fiftieth of its size, so a pixel on its rim shows whichever texel its
// centre meets, and a GPU that places the corners with a coarser sub-pixel
// precision than the desktop's (as SwiftShader, which draws WebGL here,
// does) meets another one. Those pixels are left out
// of the WebGL comparison, one and a half pixels either side of each rim.
const catalogue = [[14, 4], [8, 2], [18, 9], [20, 3], [9, 7], [12, 1], [13, 8], [10, 5], [15, 0], [11, 6]];
const overviewRims = catalogue.map(([size, row], n) => ({
  x: 400 + (1600 * n - 7200) * 0.05, y: 275 + (200 * row - 1800) * 0.05, r: 512 * (size / 40) * 0.05 }));
const onARim = (x, y) => overviewRims.some((p) => Math.abs(Math.hypot(x + 0.5 - p.x, y + 0.5 - p.y) - p.r) <= 1.5);

// --------------------------------------------------------------- the page

function samePicture(seen, expected, tolerance, what, skip) {
  const result = compare(seen, expected, tolerance, skip);
  console.log(`${what}: ${result.differing} pixels differ, ${result.beyond} beyond ${tolerance}, largest ${result.largest}`);
  return check(result.beyond === 0, `${what} differs from the headless picture: ${JSON.stringify(result)}`);
}

// ------------------------------------------------------------------ cases

async function firstVisitAndRecords(browser, address) {
  const { context, page } = await openPage(browser, `${address}?renderer=software`);
  const title = await awaitTitle(page);
  if (check(title, 'first visit: no title screen within 10 s')) {
    samePicture(title, headlessTitle(null), 0, 'title, software renderer');
  }
  const stored = await awaitStoredRecords(page, defaultRecords);
  check(JSON.stringify(stored) === JSON.stringify(defaultRecords),
    `first visit: the stored hs.dat is ${JSON.stringify(stored)}, not the default records`);

  // A record kept from an earlier visit shows on the title, as the desktop
  // game draws it.
  await storeRecords(page, someRecords);
  await page.reload();
  const withRecords = await awaitTitle(page);
  if (check(withRecords, 'after a reload: no title screen')) {
    samePicture(withRecords, headlessTitle(someRecords), 0, 'title with stored records');
  }
  check(JSON.stringify(await awaitStoredRecords(page, someRecords)) === JSON.stringify(someRecords),
    'the stored records did not survive their own rewrite');

  // A damaged record file is repaired on the title's first frame.
  await storeRecords(page, [0x01, 0x02, 0x03]);
  await page.reload();
  check(await awaitTitle(page), 'with a damaged record file: no title screen');
  const repaired = await awaitStoredRecords(page, defaultRecords);
  check(JSON.stringify(repaired) === JSON.stringify(defaultRecords),
    `a 3-byte stored hs.dat was rewritten as ${JSON.stringify(repaired)}`);
  noPageErrors(page, 'records');
  await context.close();
}

async function webglTitle(browser, address) {
  const { context, page } = await openPage(browser, address);
  const title = await awaitTitle(page);
  if (check(title, 'WebGL: no title screen within 10 s')) {
    const webgl = await page.evaluate(() => document.getElementById('canvas').getContext('2d') === null);
    check(webgl, 'the page did not draw with WebGL');
    const all = compare(title, headlessTitle(null), windowTolerance);
    console.log(`title, WebGL, everywhere: ${all.differing} pixels differ, ${all.beyond} beyond ${windowTolerance}, largest ${all.largest}`);
    samePicture(title, headlessTitle(null), windowTolerance, 'title, WebGL, off the planets\' rims', onARim);
  }
  noPageErrors(page, 'WebGL');
  await context.close();
}

async function playAndQuit(browser, address) {
  const { context, page } = await openPage(browser, address);
  if (!check(await awaitTitle(page), 'play: no title screen')) return context.close();
  const audio = () => page.evaluate(() => Module.SDL2?.audioContext?.state ?? 'none');
  const before = await audio();
  check(before !== 'running', `the music plays before any click or key (${before})`);

  await clickGame(page, 240, 516);
  check(await awaitFlight(page), 'START did not bring the flight and its HUD');
  const hud = async () => {
    const picture = await canvasPicture(page);
    return Buffer.from(picture.rgb.subarray(540 * 800 * 3)).toString('base64');
  };
  await page.waitForTimeout(2500);  // past the zoom
  const resting = await hud();
  await page.keyboard.down('ArrowUp');
  await page.keyboard.down('ArrowLeft');
  await page.waitForTimeout(800);
  await page.keyboard.up('ArrowLeft');
  await page.keyboard.up('ArrowUp');
  check((await hud()) !== resting, 'holding Up and Left did not change the HUD');
  // The music is decoded (and may be fetched) after the title: its audio
  // context comes when it is ready.
  const playing = await page.waitForFunction(() => Module.SDL2?.audioContext?.state === 'running', null,
    { timeout: 15000 }).then(() => true, () => false);
  check(playing, `the music does not play after the first click (${await audio()})`);

  await page.keyboard.press('Escape');
  check(await awaitTitle(page, 5), 'Escape did not return to the title');
  check(await page.evaluate(() => window.scrollY === 0 && window.scrollX === 0), 'the page scrolled');

  // QUIT, and Escape on the title, end the game: the loop and the music
  // stop, and the page says so with a way to play again.
  for (const [how, end] of [['QUIT', () => clickGame(page, 560, 516)], ['Escape', () => page.keyboard.press('Escape')]]) {
    await end();
    check(await awaitText(page, 'The game has ended.'), `${how} on the title left no message`);
    const frames = await page.evaluate(() => Module.gameFrames);
    await page.waitForTimeout(300);
    check(await page.evaluate((n) => Module.gameFrames === n, frames), `${how}: the frames go on after the end`);
    const sound = await audio();
    check(sound === 'none' || sound === 'closed', `${how}: the music goes on after the end (${sound})`);
    if (!check(await clickButton(page, 'Play again'), `${how} left no way to play again`)) break;
    check(await awaitTitle(page), `${how}: Play again did not bring the title back`);
    await clickGame(page, 400, 300);  // a click, so that the music may play again
  }
  noPageErrors(page, 'play');
  await context.close();
}

// Every key the game reads, as a player presses it: Enter on the title
// starts a run; Left and Right fire a steering jet each, Up the main
// engine and both steering jets (read as the jets firing per millisecond
// off the HUD's time and cost, exactly, with SDL's software renderer);
// Escape abandons the run for the title.
async function everyKey(browser, address) {
  const { context, page } = await openPage(browser, `${address}?renderer=software`);
  if (!check(await awaitTitle(page), 'keys: no title screen')) return context.close();
  await page.keyboard.press('Enter');
  check(await awaitFlight(page), 'Enter on the title did not start a run');
  for (let i = 0; i < 50 && (await runFigures(page)) === null; ++i) await page.waitForTimeout(100);
  // The run's clock starts with the engine; the turns follow, off the
  // ground.
  for (const [key, jets] of [['ArrowUp', 3], ['ArrowLeft', 1], ['ArrowRight', 1]]) {
    await page.keyboard.down(key);
    await page.waitForTimeout(100);
    const firing = await jetsFiring(page, 300);
    await page.keyboard.up(key);
    await page.waitForTimeout(100);
    check(firing === jets, `${key} held fires ${firing} jets a millisecond, not ${jets}`);
    const still = await jetsFiring(page, 200);
    check(still === 0, `with ${key} let go ${still} jets fire`);
  }
  await page.keyboard.press('Escape');
  check(await awaitTitle(page, 5), 'Escape in flight did not return to the title');
  noPageErrors(page, 'keys');
  await context.close();
}

// The keys the game reads never scroll the page, even a page that could
// scroll; a page smaller than the game shows all of it, and clicks still
// land on its buttons.
async function smallScrollablePage(browser, address) {
  const { context, page } = await openPage(browser, address, { viewport: { width: 520, height: 420 } });
  if (!check(await awaitTitle(page), 'small page: no title screen')) return context.close();
  const box = await canvasBox(page);
  check(box.width <= 520 && box.height <= 420 && Math.abs(box.width / box.height - 4 / 3) < 0.01,
    `small page: the canvas is ${box.width} x ${box.height}`);
  await page.evaluate(() => {
    for (const element of [document.documentElement, document.body]) {
      element.style.height = 'auto';
      element.style.overflow = 'visible';
    }
    document.body.style.display = 'block';
    const tall = document.createElement('div');
    tall.style.height = '4000px';
    tall.style.width = '4000px';
    document.body.appendChild(tall);
  });
  await clickGame(page, 240, 516);
  check(await awaitFlight(page), 'small page: a click on START did not start the flight');
  for (const key of ['ArrowDown', 'ArrowUp', 'ArrowRight', 'ArrowLeft', 'Space', 'PageDown', 'Escape'])
    await page.keyboard.press(key);
  const scrollable = await page.evaluate(() => document.documentElement.scrollHeight > window.innerHeight);
  check(scrollable, 'small page: the page could not scroll, so the keys were not put to the test');
  const scrolled = await page.evaluate(() => [window.scrollX, window.scrollY]);
  check(scrolled[0] === 0 && scrolled[1] === 0, `the game's keys scrolled the page to ${scrolled}`);
  noPageErrors(page, 'small page');
  await context.close();
}

// Where the browser keeps nothing the game plays with this visit's records
// and says so once.
async function storageRefused(browser, address) {
  const { context, page } = await openPage(browser, `${address}?renderer=software`, {
    init: () => Object.defineProperty(window, 'indexedDB', { get() { throw new DOMException('refused', 'SecurityError'); } }),
  });
  const title = await awaitTitle(page);
  if (check(title, 'storage refused: no title screen')) samePicture(title, headlessTitle(null), 0, 'title, no storage');
  const records = () => page.console.filter((line) => /records/.test(line));
  for (let i = 0; i < 30 && records().length === 0; ++i) await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
  const said = records();
  check(said.length === 1, `storage refused: the console said ${JSON.stringify(said)}`);
  noPageErrors(page, 'storage refused');
  await context.close();
}

// A browser without WebGL gets SDL's software renderer, the headless
// picture; one without WebAssembly gets a plain message and no errors.
async function missingWebGLOrWebAssembly(browser, address) {
  const noWebGL = await openPage(browser, address, {
    init: () => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
      };
    },
  });
  const title = await awaitTitle(noWebGL.page);
  if (check(title, 'without WebGL: no title screen')) samePicture(title, headlessTitle(null), 0, 'title without WebGL');
  noPageErrors(noWebGL.page, 'without WebGL');
  await noWebGL.context.close();

  const noWasm = await openPage(browser, address, { init: () => { delete window.WebAssembly; } });
  const said = await awaitText(noWasm.page, 'This browser cannot run the game: it has no WebAssembly.');
  check(said, 'without WebAssembly the page does not say so');
  noPageErrors(noWasm.page, 'without WebAssembly');
  await noWasm.context.close();
}

await playCases([firstVisitAndRecords, webglTitle, playAndQuit, everyKey, smallScrollablePage, storageRefused,
  missingWebGLOrWebAssembly], 'browser test');
