// Plays the browser build in a browser engine with a gamepad: a headless
// browser has none, so the page's Gamepad API is stood in for
// (navigator.getGamepads and the gamepadconnected and gamepaddisconnected
// events, with gamepads of the standard mapping this test works), and
// SDL's own browser joystick code reads it. The gamepad shows itself with a
// button press, as browsers do; A on the title starts a run; in flight A,
// the D-pad, the left stick past half its travel and the right trigger
// past half fire their jets (the cost on the HUD goes up), while the stick
// and the trigger short of half and a gamepad at rest fire nothing; Back
// leaves flight for the title; the stick and the trigger held past half
// when the page loses the focus fire nothing more, and the gamepad works
// again with the focus back; a gamepad pulled out with A held lets go of
// it. Any error in the page fails the test.
//
//   node gamepad_test.mjs --serve PAGE_FOLDER [--engine ENGINE]
//
// Everything the browser writes goes into one scratch folder, removed at
// the end.
import { awaitFlight, awaitFrames, awaitTitle, check, clickGame, noPageErrors, openPage, playCases, requireOptions } from './play.mjs';
import { runFigures } from './touch.mjs';

requireOptions('node gamepad_test.mjs --serve FOLDER | --url URL');

// How long a page may take to show its title here: this test runs beside
// others, and the browser test holds the page to its own budget.
const loading = 20;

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

// The run's cost as the HUD shows it, read exactly off the software
// renderer's picture; null off the flight.
const cost = async (page) => (await runFigures(page))?.cost ?? null;

// Moves the gamepad with `press`, for a third of a second when a jet should
// fire (a lander resting on its planet that turns or lifts off for longer
// may crash, and a third crash would end the run), then puts it back with
// `release`; checks whether the cost went up meanwhile. Each change is held
// for at least two frames, and its last frames are on the screen before the
// cost is read.
async function checkCost(page, what, press, release, rises) {
  await page.waitForTimeout(200);
  await awaitFrames(page, 2);
  const before = await cost(page);
  await press();
  await Promise.all([page.waitForTimeout(rises ? 300 : 600), awaitFrames(page, 2)]);
  await release();
  await page.waitForTimeout(100);
  await awaitFrames(page, 2);
  const after = await cost(page);
  if (!check(before !== null && after !== null, `${what}: no cost on the HUD (${before}, ${after})`)) return;
  check(rises === after > before, `${what} ${rises ? 'fired no jet' : 'fired a jet'}: the cost went from ${before} to ${after}`);
}

// A press of a button, held for a few frames.
async function press(page, button) {
  await gamepad.button(page, button, 1);
  await Promise.all([page.waitForTimeout(100), awaitFrames(page, 2)]);
  await gamepad.button(page, button, 0);
  await awaitFrames(page, 1);
}

async function startRun(page) {
  await press(page, A);
  check(await awaitFlight(page, 10), 'A on the title did not start a run');
  // Past the zoom, to where the HUD shows the figures.
  for (let i = 0; i < 50 && (await cost(page)) === null; ++i) await page.waitForTimeout(100);
}

// ------------------------------------------------------------------ cases

async function playWithAGamepad(browser, address) {
  const { context, page } = await openPage(browser, `${address}?renderer=software`, { init: standInForGamepads });
  if (check(await awaitTitle(page, loading), 'no title screen')) {
    // SDL takes a gamepad's buttons only while the page has the keyboard
    // focus, which a player's page has: a click on the game where it does
    // nothing makes sure of it.
    await clickGame(page, 400, 300);
    // The press of a button the game does not use shows the gamepad.
    await gamepad.connect(page, X);
    await gamepad.button(page, X, 0);
    await page.waitForTimeout(300);
    check(await awaitTitle(page, 1), 'showing the gamepad left the title');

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
    check(await awaitTitle(page, 10), 'Back did not return to the title');

    await startRun(page);
    await checkCost(page, 'the right trigger pressed short of half its travel',
      () => gamepad.button(page, rightTrigger, 0.3), () => gamepad.button(page, rightTrigger, 0), false);
    await checkCost(page, 'the right trigger past half its travel',
      () => gamepad.button(page, rightTrigger, 0.8), () => gamepad.button(page, rightTrigger, 0), true);
    await checkCost(page, 'A', () => gamepad.button(page, A, 1), () => gamepad.button(page, A, 0), true);
    // The stick and the trigger held past half when the page loses the
    // focus to another window: nothing turns or fires any more.
    await gamepad.axis(page, leftStickX, 0.9);
    await gamepad.button(page, rightTrigger, 0.8);
    await Promise.all([page.waitForTimeout(150), awaitFrames(page, 2)]);
    const giveBack = await page.loseFocus();
    await checkCost(page, 'the stick and the trigger held past half, the focus gone', async () => {}, async () => {}, false);
    await giveBack();
    await gamepad.axis(page, leftStickX, 0);
    await gamepad.button(page, rightTrigger, 0);
    await checkCost(page, 'A with the focus back', () => gamepad.button(page, A, 1), () => gamepad.button(page, A, 0), true);
    // Pulled out with A held: the engine stops, and the flight goes on.
    await gamepad.button(page, A, 1);
    await Promise.all([page.waitForTimeout(200), awaitFrames(page, 2)]);
    await gamepad.disconnect(page);
    await checkCost(page, 'a gamepad pulled out with A held', async () => {}, async () => {}, false);
  }
  noPageErrors(page, 'gamepad');
  await context.close();
}

await playCases([playWithAGamepad], 'gamepad test');
