// Plays the browser build in Debian's Chromium, headless, with a gamepad: a
// headless browser has none, so the page's Gamepad API is stood in for
// (navigator.getGamepads and the gamepadconnected and gamepaddisconnected
// events, with gamepads of the standard mapping this test works), and
// SDL's own browser joystick code reads it. The gamepad shows itself with a
// button press, as browsers do; A on the title starts a run; in flight A,
// the D-pad, the left stick past half its travel and the right trigger
// past half fire their jets (the cost on the HUD goes up), while the stick
// and the trigger short of half and a gamepad at rest fire nothing; Back
// leaves flight for the title; a gamepad pulled out with A held lets go of
// it. Any error in the page fails the test.
//
//   node gamepad_test.mjs --serve PAGE_FOLDER
//
// Everything the browser writes goes into one scratch folder, removed at
// the end.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { decodePng, pixel } from './picture.mjs';
import { serveFolder } from './serve.mjs';

const options = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (i % 2 === 0 ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []));
if (!options.serve) {
  console.error('usage: node gamepad_test.mjs --serve FOLDER');
  process.exit(2);
}

const scratch = mkdtempSync(join(tmpdir(), 'qv-gamepad-'));
process.env.TMPDIR = scratch;
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(1));

const { chromium } = await import('playwright-core');

const failures = [];
function check(condition, what) {
  if (!condition) {
    failures.push(what);
    console.log(`FAIL: ${what}`);
  }
  return condition;
}

// ------------------------------------------------- the page's Gamepad API

// Runs in the page before its own scripts. window.testGamepad works the one
// gamepad: connect() shows it to the page, as a browser does at its first
// button press; button(i, value) and axis(i, value) move it; disconnect()
// pulls it out. A browser reports a trigger pressed at a light touch, long
// before half its travel: so does this one.
function standInForGamepads() {
  const slots = [null, null, null, null];
  let pad = null;
  const touched = () => { pad.timestamp = performance.now(); };
  const announce = (type) => {
    const event = new Event(type);
    Object.defineProperty(event, 'gamepad', { value: pad });
    window.dispatchEvent(event);
  };
  navigator.getGamepads = () => slots.slice();
  window.testGamepad = {
    connect(pressedButton) {
      pad = {
        id: 'Test gamepad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard', timestamp: 0,
        buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
        axes: [0, 0, 0, 0],
      };
      pad.buttons[pressedButton] = { pressed: true, touched: true, value: 1 };
      touched();
      slots[0] = pad;
      announce('gamepadconnected');
    },
    button(i, value) {
      pad.buttons[i] = { pressed: value > 0.1, touched: value > 0, value };
      touched();
    },
    axis(i, value) {
      pad.axes[i] = value;
      touched();
    },
    disconnect() {
      slots[0] = null;
      pad.connected = false;
      touched();
      announce('gamepaddisconnected');
    },
  };
}

// The standard mapping's buttons and axes.
const A = 0, X = 2, back = 8, rightTrigger = 7, dpadLeft = 14, dpadRight = 15, leftStickX = 0;

const gamepad = {
  connect: (page, button) => page.evaluate((b) => window.testGamepad.connect(b), button),
  button: (page, i, value) => page.evaluate(([i, v]) => window.testGamepad.button(i, v), [i, value]),
  axis: (page, i, value) => page.evaluate(([i, v]) => window.testGamepad.axis(i, v), [i, value]),
  disconnect: (page) => page.evaluate(() => window.testGamepad.disconnect()),
};

// --------------------------------------------------------------- the page

const chromiumFlags = ['--no-sandbox', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--autoplay-policy=user-gesture-required'];

async function canvasPicture(page) {
  const box = await page.locator('#canvas').boundingBox();
  return decodePng(await page.screenshot({ clip: box, animations: 'allow', caret: 'initial' }));
}

// The pixel at the game's own (x, y) in a picture of the canvas at
// whatever size the page shows it.
function gamePixel(picture, x, y) {
  return pixel(picture, Math.floor((x + 0.5) * picture.width / 800), Math.floor((y + 0.5) * picture.height / 600));
}

async function awaitScreen(page, test, seconds) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    if (test(await canvasPicture(page))) return true;
    await page.waitForTimeout(100);
  }
  return false;
}

// The cost on the HUD as the pixels of its digits (the panel behind them
// shows the moving sky through, which only the digits' edges let through).
function costDigits(picture) {
  const digits = [];
  for (let y = 554; y < 590; ++y)
    for (let x = 408; x < 584; ++x) {
      const [r, g] = gamePixel(picture, x, y);
      digits.push(g > 242 && r < 191);
    }
  return digits;
}
const cost = async (page) => costDigits(await canvasPicture(page));

// The title shows START's blue and no HUD; flight the HUD's cost, at least
// its "0$" (in the zoom into flight the blue planet fills the HUD's place).
const onTitle = (p) => gamePixel(p, 150, 500)[2] > 120 && gamePixel(p, 390, 585)[2] <= 140;
const inFlight = (p) => costDigits(p).filter((digit) => digit).length > 100;

// A figure that changes changes a few hundred of its pixels; the sky
// behind the digits' edges, a few at most.
const differing = (a, b) => a.filter((digit, i) => digit !== b[i]).length;
const changedFigure = 40;

// Moves the gamepad with `press`, for a third of a second when a jet should
// fire (a lander resting on its planet that turns or lifts off for longer
// may crash, and a third crash would end the run), then puts it back with
// `release`; checks whether the cost went up meanwhile.
async function checkCost(page, what, press, release, rises) {
  await page.waitForTimeout(200);  // the frames of the last change on the screen first
  const before = await cost(page);
  await press();
  await page.waitForTimeout(rises ? 300 : 600);
  await release();
  await page.waitForTimeout(100);
  const changed = differing(before, await cost(page));
  check(rises === changed >= changedFigure, `${what} ${rises ? 'fired no jet' : 'fired a jet'}`);
}

// A press of a button, held for a few frames.
async function press(page, button) {
  await gamepad.button(page, button, 1);
  await page.waitForTimeout(100);
  await gamepad.button(page, button, 0);
}

async function startRun(page) {
  await press(page, A);
  check(await awaitScreen(page, inFlight, 5), 'A on the title did not start a run');
  await page.waitForTimeout(300);
}

// ------------------------------------------------------------------- main

let server = null;
let browser = null;
try {
  server = await serveFolder(options.serve);
  browser = await chromium.launch({ executablePath: process.env.QV_CHROMIUM || '/usr/bin/chromium', args: chromiumFlags });
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  await page.addInitScript(standInForGamepads);
  await page.goto(`http://127.0.0.1:${server.address().port}/`);

  if (check(await awaitScreen(page, onTitle, 10), 'no title screen')) {
    // SDL takes a gamepad's buttons only while the page has the keyboard
    // focus, which a player's page has: a click on the game where it does
    // nothing makes sure of it.
    const box = await page.locator('#canvas').boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    // The press of a button the game does not use shows the gamepad.
    await gamepad.connect(page, X);
    await gamepad.button(page, X, 0);
    await page.waitForTimeout(300);
    check(await awaitScreen(page, onTitle, 1), 'showing the gamepad left the title');

    // Turning first, while the lander rests on its planet, which stops a
    // turn; then the main engine.
    await startRun(page);
    await checkCost(page, 'the gamepad at rest', async () => {}, async () => {}, false);
    await checkCost(page, 'D-pad Left', () => gamepad.button(page, dpadLeft, 1), () => gamepad.button(page, dpadLeft, 0), true);
    await checkCost(page, 'the left stick short of half its travel',
      () => gamepad.axis(page, leftStickX, 0.45), () => gamepad.axis(page, leftStickX, 0), false);
    await checkCost(page, 'the left stick past half its travel',
      () => gamepad.axis(page, leftStickX, 0.9), () => gamepad.axis(page, leftStickX, 0), true);
    await checkCost(page, 'D-pad Right', () => gamepad.button(page, dpadRight, 1), () => gamepad.button(page, dpadRight, 0), true);
    await press(page, back);
    check(await awaitScreen(page, onTitle, 5), 'Back did not return to the title');

    await startRun(page);
    await checkCost(page, 'the right trigger pressed short of half its travel',
      () => gamepad.button(page, rightTrigger, 0.3), () => gamepad.button(page, rightTrigger, 0), false);
    await checkCost(page, 'the right trigger past half its travel',
      () => gamepad.button(page, rightTrigger, 0.8), () => gamepad.button(page, rightTrigger, 0), true);
    await checkCost(page, 'A', () => gamepad.button(page, A, 1), () => gamepad.button(page, A, 0), true);
    // Pulled out with A held: the engine stops.
    await gamepad.button(page, A, 1);
    await page.waitForTimeout(200);
    await gamepad.disconnect(page);
    await checkCost(page, 'a gamepad pulled out with A held', async () => {}, async () => {}, false);
    check(await awaitScreen(page, inFlight, 1), 'the flight did not go on after the gamepad was pulled out');
  }
  check(errors.length === 0, `page errors: ${errors.join(' | ')}`);
  await context.close();
} catch (error) {
  check(false, String(error.stack || error));
} finally {
  await browser?.close();
  server?.close();
}
if (failures.length > 0) {
  console.log(`${failures.length} checks failed`);
  process.exit(1);
}
console.log('gamepad test passed');
