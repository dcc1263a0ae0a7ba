// The page as a phone meets it on a slow or failing network, and put away
// mid-run: the title comes before the music, which plays once it is here
// and the player has touched, clicked or pressed a key; a music file that is
// missing, broken off or cut short leaves the game silent or shorter, never
// stuck; a program broken off half-way says so, with a way to try again;
// and a page that is hidden (while loading, during the zoom, in flight)
// waits: the run's clock and the music stand still until it is back.
//
//   node visit_test.mjs --serve PAGE_FOLDER [--engine chromium|firefox|webkit]
//
// The page's own server holds back or breaks off the files each case says.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  awaitFlight, awaitFrames, awaitText, awaitTitle, canvasPicture, centre, check, clickButton, clickGame, elementBox,
  gamePixel, lacking, noPageErrors, openPage, options, playCases, requireOptions,
} from './play.mjs';

requireOptions('node visit_test.mjs --serve PAGE_FOLDER', 'serve');

// What the server does with each file, by the end of its name: 'hold'
// (answered when the test lets it go), 'missing' (404), 'broken off' (the
// connection ends half-way through) or 'cut short' (half the file, served
// as if whole). Every other file is served as it is.
const served = new Map();
const held = [];
const letGo = () => held.splice(0).forEach((answer) => answer());
async function answer(path, request, response) {
  const [, how] = [...served].find(([ending]) => path.endsWith(ending)) ?? [];
  if (!how) return false;
  if (how === 'hold') {
    await new Promise((resolve) => held.push(resolve));
    return false;
  }
  if (how === 'missing') {
    response.writeHead(404).end();
    return true;
  }
  const body = await readFile(join(options.serve, path));
  const half = body.subarray(0, body.length >> 1);
  if (how === 'cut short') {
    response.writeHead(200, { 'Content-Length': half.length }).end(half);
  } else {
    response.writeHead(200, { 'Content-Length': body.length });
    response.write(half, () => setTimeout(() => response.destroy(), 100));
  }
  return true;
}

const music = '.ogg';

// The game's audio: whether the browser's context runs, and whether the
// game's music feeds it (SDL's audio node, made when the music is ready).
const sound = (page) => page.evaluate(() => ({
  context: window.Module?.SDL2?.audioContext?.state ?? 'none',
  music: Boolean(window.Module?.SDL2?.audio?.scriptProcessorNode),
}));
// The context running, and with `music` the game's music feeding it.
const sounding = (page, { music = false } = {}) => page.evaluate((music) =>
  window.Module?.SDL2?.audioContext?.state === 'running' && (!music || Boolean(window.Module.SDL2.audio?.scriptProcessorNode)),
music);
const keptForOffline = (page) => page.evaluate(async () =>
  'serviceWorker' in navigator && (await navigator.serviceWorker.getRegistrations()).length > 0);
// No download of the game's under way (the music here or given up).
const downloadsOver = (page) => page.evaluate(() =>
  Object.values(window.Module?.qvDownloads ?? {}).every((download) => download.state !== 1));

// Whether `holds(page)` comes true within `seconds`.
async function until(page, holds, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    if (await holds(page).catch(() => false)) return true;
    if (Date.now() > end) return false;
    await page.waitForTimeout(100);
  }
}

// The browsers' own line for a file the server would not give.
const networkError = /Failed to load resource|NetworkError|network error|ERR_/i;
// And the game's own, where it has no music.
const noMusic = new RegExp(`${networkError.source}|quorvalindrex: no music`, 'i');
const pageErrorsBut = (page, what, allowed) => {
  const errors = page.errors.filter((error) => !allowed.test(error));
  check(errors.length === 0, `${what}: page errors: ${errors.join(' | ')}`);
};

// The title does not wait for the music, nor does the page keep its files
// for offline play before the music is here (a first visit's network is
// the game's). A click before the music has it play as soon as it is here.
async function titleBeforeMusic(browser, address) {
  served.set(music, 'hold');
  const { context, page } = await openPage(browser, address);
  try {
    check(await awaitTitle(page, 20), 'music held back: no title screen');
    const before = await sound(page);
    check(!before.music, 'music held back: the game plays music it does not have');
    check(before.context === 'none', `music held back: an audio context before any click (${before.context})`);
    check(!(await keptForOffline(page)), 'music held back: the page is kept for offline play while the music downloads');
    await clickGame(page, 240, 516);
    check(await awaitFlight(page), 'music held back: START did not bring the flight');
    await page.waitForTimeout(500);
    letGo();
    served.delete(music);
    const playing = await until(page, (page) => sounding(page, { music: true }), 20);
    check(playing, `music held back: it does not play once here, after a click (${JSON.stringify(await sound(page))})`);
    const kept = await until(page, keptForOffline, 20);
    check(kept || !(await page.evaluate(() => 'serviceWorker' in navigator)),
      'music held back: the page is not kept for offline play once the music is here');
    noPageErrors(page, 'music held back');
  } finally {
    letGo();
    served.delete(music);
    await context.close();
  }
}

// A music file the server lacks, breaks off or has cut short: the game
// plays all the same, with one line in the console where it has no music.
async function musicThatFails(browser, address) {
  for (const [how, saysNoMusic] of [['missing', true], ['broken off', true], ['cut short', null]]) {
    served.set(music, how);
    // (A script of the test's before the page's own, so that WebKit's
    // page, whose console the test reads in the page, has it read from the
    // start.)
    const { context, page } = await openPage(browser, address, { init: () => {} });
    try {
      if (!check(await awaitTitle(page, 20), `music ${how}: no title screen`)) continue;
      await clickGame(page, 240, 516);
      check(await awaitFlight(page), `music ${how}: START did not bring the flight`);
      const said = () => page.console.filter((line) => /quorvalindrex: no music/.test(line)).length;
      if (saysNoMusic) {
        await until(page, downloadsOver, 20);
        await page.waitForTimeout(1000);
        check(said() === 1, `music ${how}: ${said()} console lines say there is no music, not one`);
      }
      await page.waitForTimeout(2500);  // past the zoom, which Escape would skip
      await page.keyboard.press('Escape');
      check(await awaitTitle(page, 5), `music ${how}: Escape did not return to the title`);
      pageErrorsBut(page, `music ${how}`, noMusic);
    } finally {
      served.delete(music);
      await context.close();
    }
  }
}

// The program or the page's script broken off half-way (the network gone
// on a first visit): the page says so, and Try again plays once the
// network is back.
async function programBrokenOff(browser, address) {
  for (const file of ['index.wasm', 'index.js']) {
    served.set(`/${file}`, 'broken off');
    const { context, page } = await openPage(browser, address);
    try {
      check(await awaitText(page, 'The game could not be downloaded.', 30), `${file} broken off: the page does not say so`);
      served.delete(`/${file}`);
      // The page loads anew once the files are fetched afresh; it is looked
      // at then (a screenshot taken across the reload waits out its timeout).
      await page.evaluate(() => { window.qvBeforeTryingAgain = true; });
      if (!check(await clickButton(page, 'Try again'), `${file} broken off: no Try again`)) continue;
      await page.waitForFunction(() => !window.qvBeforeTryingAgain, null, { timeout: 20000 }).catch(() => {});
      check(await awaitTitle(page, 20), `${file} broken off: Try again did not bring the title`);
    } finally {
      served.delete(`/${file}`);
      await context.close();
    }
  }
}

// The seconds' tens of the run's clock in the HUD ("0:0S.HH", twice the
// font's size from x 224): which of the game's own pixels there are the
// text's pale green (the panel behind is blue, green about 150).
const clockTens = (picture) => {
  const pixels = [];
  for (let y = 558; y < 590; y += 2) for (let x = 256; x < 272; x += 2) pixels.push(gamePixel(picture, x, y)[1] > 200 ? 1 : 0);
  return pixels.join('');
};

// A page that is really hidden (behind another tab, or its window
// minimised) gets no frames: while
// loading, during the zoom into flight and in flight, it goes on from where
// it was when it is back, the run's clock as it was and the music with it.
async function hiddenPage(browser, address) {
  if (lacking(browser, 'hiding', 'the hidden page')) return;
  const { context, page } = await openPage(browser, address);
  try {
    // Hidden while it loads: it is back with the title.
    let show = await page.hide();
    check(await page.evaluate(() => document.visibilityState) === 'hidden', 'the page put away is not hidden');
    await page.waitForTimeout(3000);
    await show();
    check(await awaitTitle(page, 20), 'hidden while loading: no title once shown');
    check(await until(page, downloadsOver, 20), 'hidden while loading: the music never came');

    // Hidden during the zoom from the title into flight, once the game has
    // had the click (a window left before its next frame drops what it
    // holds). A tick already due when the page goes may still have its
    // frame, at the hidden page's next display frame: Firefox gives a hidden
    // page one a second.
    await clickGame(page, 240, 516);
    await awaitFrames(page, 2);
    show = await page.hide();
    await page.waitForTimeout(1500);
    const frames = await page.evaluate(() => window.Module.gameFrames);
    await page.waitForTimeout(2500);
    check(await page.evaluate((n) => window.Module.gameFrames === n, frames), 'a hidden page runs game frames');
    await show();
    check(await awaitFlight(page), 'hidden during the zoom: no flight once shown');
    await page.waitForTimeout(2500);  // past the zoom

    // A short burst of thrust starts the run's clock; hidden for 12 s, the
    // clock still shows less than ten seconds when the page is back.
    await page.keyboard.down('ArrowUp');
    await page.waitForTimeout(300);
    await page.keyboard.up('ArrowUp');
    const musicPlays = await until(page, sounding, 10);
    check(musicPlays, `in flight: no music (${JSON.stringify(await sound(page))})`);
    const before = clockTens(await canvasPicture(page));
    check(before.includes('1'), 'in flight: no digit where the run\'s clock shows its seconds\' tens');
    show = await page.hide();
    await page.waitForTimeout(1000);
    const whileHidden = await sound(page);
    check(!musicPlays || whileHidden.context === 'suspended', `hidden in flight: the music plays on (${whileHidden.context})`);
    await page.waitForTimeout(11000);
    await show();
    // The window's picture once the page draws again.
    await page.waitForTimeout(500);
    const after = clockTens(await canvasPicture(page));
    check(await awaitFlight(page, 1), 'hidden in flight: the run did not go on');
    check(after === before, 'hidden in flight for 12 s: the run\'s clock has moved on by ten seconds or more');
    if (musicPlays) {
      const back = await until(page, sounding, 5);
      check(back, `shown again: the music does not go on (${JSON.stringify(await sound(page))})`);
    }
    noPageErrors(page, 'hidden page');
  } finally {
    await context.close();
  }
}

// On a phone the first touch starts the sound, a touch of the controls too,
// whose touches never become clicks; before the music is here, so that the
// music plays when it comes (some browsers start only an audio context
// made or resumed in answer to the player).
async function touchStartsTheMusic(browser, address) {
  if (lacking(browser, 'touch', 'a touch starts the music')) return;
  served.set(music, 'hold');
  const { context, page } = await openPage(browser, address, { viewport: { width: 740, height: 360 }, phone: true });
  try {
    if (!check(await awaitTitle(page, 20), 'phone: no title screen')) return;
    const before = await sound(page);
    check(before.context === 'none', `phone: an audio context before any touch (${before.context})`);
    const thrust = await elementBox(page, { button: 'Thrust' });
    if (!check(thrust?.shown, 'phone: no Thrust control')) return;
    const screen = await page.touches();
    await screen.down(1, ...centre(thrust));
    await page.waitForTimeout(200);
    await screen.up(1);
    const started = await until(page, sounding, 5);
    check(started, `phone: a touch of Thrust did not start the sound (${JSON.stringify(await sound(page))})`);
    letGo();
    served.delete(music);
    const playing = await until(page, (page) => sounding(page, { music: true }), 20);
    check(playing, `phone: the music does not play when it comes after the touch (${JSON.stringify(await sound(page))})`);
    noPageErrors(page, 'phone');
  } finally {
    letGo();
    served.delete(music);
    await context.close();
  }
}

await playCases([titleBeforeMusic, musicThatFails, programBrokenOff, hiddenPage, touchStartsTheMusic], 'visit test',
  { answer });
