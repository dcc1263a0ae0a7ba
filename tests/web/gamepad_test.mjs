// Plays the browser build in a browser engine with a gamepad: a headless
// browser has none, so the page's Gamepad API is stood in for
// (navigator.getGamepads and the gamepadconnected and gamepaddisconnected
// events, with gamepads of the standard mapping this test works), and
// SDL's own browser joystick code reads it. The gamepad shows itself with a
// button press, as browsers do; A on the title starts a run; then a table of
// rows, each a change of the gamepad and whether a jet fires for it (the
// cost on the HUD goes up): A, the D-pad, the left stick past half its
// travel and the right trigger past half fire their jets, while the stick
// and the trigger short of half and a gamepad at rest fire nothing; Back
// leaves flight for the title; the stick and the trigger held past half
// when the page loses the focus fire nothing more, and the gamepad works
// again with the focus back; the trigger pressed while the page has no focus
// fires nothing when it comes back, nor do A and the stick; a gamepad
// pulled out with A held lets go of it.
//
//   node gamepad_test.mjs --serve PAGE_FOLDER [--engine ENGINE] [--only playWithAGamepad/ROW]
import { sleep } from './game.mjs';
import { runTest } from './fixture.mjs';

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

// The gamepad of the page of `game`.
const gamepadOf = (game) => ({
  connect: (button) => game.evaluate((b) => window.testGamepad.connect(b), button),
  button: (i, value) => game.evaluate(([i, v]) => window.testGamepad.button(i, v), [i, value]),
  axis: (i, value) => game.evaluate(([i, v]) => window.testGamepad.axis(i, v), [i, value]),
  disconnect: () => game.evaluate(() => window.testGamepad.disconnect()),
});

// A press of a button, held for a few frames.
async function press(game, pad, button) {
  await pad.button(button, 1);
  await Promise.all([sleep(100), game.frames(2)]);
  await pad.button(button, 0);
  await game.frames(1);
}

// Moves the gamepad with `row.press`, for a third of a second when a jet
// should fire (a lander resting on its planet that turns or lifts off for
// longer may crash, and a third crash would end the run), then puts it back
// with `row.release`; checks whether the cost went up meanwhile. Each change
// is held for at least two frames, and its last frames are on the screen
// before the cost is read.
async function checkCost(game, pad, row, check) {
  await sleep(200);
  await game.frames(2);
  const before = await game.cost();
  await row.press?.(pad);
  await Promise.all([sleep(row.rises ? 300 : 600), game.frames(2)]);
  await row.release?.(pad);
  await sleep(100);
  await game.frames(2);
  const after = await game.cost();
  if (!check(before !== null && after !== null, `no cost on the HUD (${before}, ${after})`)) return;
  check(row.rises === after > before, `${row.rises ? 'fired no jet' : 'fired a jet'}: the cost went from ${before} to ${after}`);
}

// A row whose `set(pad, value)` moves one control to `value` and back to 0.
const moved = (name, set, value, rises) =>
  ({ name, rises, press: (pad) => set(pad, value), release: (pad) => set(pad, 0) });
const button = (i) => (pad, value) => pad.button(i, value);
const axis = (i) => (pad, value) => pad.axis(i, value);

// In order: turning first, while the lander rests on its planet, which
// stops a turn; then Back, and the main engine in a run of its own.
const rows = [
  { name: 'atRest', rises: false },
  moved('dpadLeft', button(dpadLeft), 1, true),
  moved('stickShortOfHalf', axis(leftStickX), 0.45, false),
  moved('stickPastHalf', axis(leftStickX), 0.9, true),
  moved('dpadRight', button(dpadRight), 1, true),
  {
    name: 'back',
    async play({ game, check }, pad) {
      await press(game, pad, back);
      check(await game.title(10), 'Back did not return to the title');
      check(await game.start(() => press(game, pad, A)), 'A on the title did not start a run');
    },
  },
  moved('triggerShortOfHalf', button(rightTrigger), 0.3, false),
  moved('triggerPastHalf', button(rightTrigger), 0.8, true),
  moved('A', button(A), 1, true),
  // The stick and the trigger held past half when the page loses the focus
  // to another window: nothing turns or fires any more; with the focus
  // back, A fires again.
  {
    name: 'focusLost',
    rises: false,
    async before({ game }, pad) {
      await pad.axis(leftStickX, 0.9);
      await pad.button(rightTrigger, 0.8);
      await Promise.all([sleep(150), game.frames(2)]);
      return game.page.loseFocus();
    },
    async after(t, pad, giveBack) {
      await giveBack();
      await pad.axis(leftStickX, 0);
      await pad.button(rightTrigger, 0);
    },
  },
  moved('AWithTheFocusBack', button(A), 1, true),
  // The trigger pressed past half while another window has the focus, and
  // held as the focus comes back: it fires nothing, the page never having
  // seen it pressed; let go and pressed again, it fires.
  {
    name: 'triggerPressedWithoutFocus',
    rises: false,
    async before({ game }, pad) {
      const giveBack = await game.page.loseFocus();
      await pad.button(rightTrigger, 0.8);
      await Promise.all([sleep(300), game.frames(3)]);
      await giveBack();
    },
    async after(t, pad) {
      await pad.button(rightTrigger, 0);
    },
  },
  moved('triggerAgainWithTheFocus', button(rightTrigger), 0.8, true),
  // A and the stick pushed while another window has the focus, and held as
  // it comes back: neither fires, as a desktop's game takes no press made
  // elsewhere; let go and pushed again, they fire.
  ...[['APressedWithoutFocus', button(A), 1], ['stickPushedWithoutFocus', axis(leftStickX), 0.9]].flatMap(([name, set, value]) => [
    {
      name,
      rises: false,
      async before({ game }, pad) {
        const giveBack = await game.page.loseFocus();
        await set(pad, value);
        await Promise.all([sleep(300), game.frames(3)]);
        await giveBack();
      },
      async after(t, pad) {
        await set(pad, 0);
      },
    },
    moved(name.replace(/(Pressed|Pushed)WithoutFocus/, 'AgainWithTheFocus'), set, value, true),
  ]),
  // Pulled out with A held: the engine stops, and the flight goes on.
  {
    name: 'pulledOut',
    rises: false,
    async before({ game }, pad) {
      await pad.button(A, 1);
      await Promise.all([sleep(200), game.frames(2)]);
      await pad.disconnect();
    },
  },
];

export const cases = [{
  name: 'playWithAGamepad',
  does: 'A gamepad\'s A, D-pad, stick and trigger either side of half, Back, pulled out; the focus lost with the stick ' +
    'and trigger held, the trigger, A and the stick pressed without the focus',
  needs: ['initScripts'],
  page: { query: 'renderer=software', init: standInForGamepads },
  rows,
  async play(t) {
    const { game, check } = t;
    const pad = gamepadOf(game);
    // SDL takes a gamepad's buttons only while the page has the keyboard
    // focus, which a player's page has: a click on the game where it does
    // nothing makes sure of it.
    await game.click('middle');
    // The press of a button the game does not use shows the gamepad.
    await pad.connect(X);
    await pad.button(X, 0);
    await sleep(300);
    check(await game.title(1), 'showing the gamepad left the title');
    if (!check(await game.start(() => press(game, pad, A)), 'A on the title did not start a run')) return;
    for (const row of t.rows) {
      const what = (text) => `${row.name}: ${text}`;
      const rowCheck = (ok, text) => check(ok, what(text));
      if (row.play) {
        await row.play({ ...t, check: rowCheck }, pad);
        continue;
      }
      const undo = await row.before?.(t, pad);
      await checkCost(game, pad, row, rowCheck);
      await row.after?.(t, pad, undo);
    }
  },
}];

await runTest(import.meta.url, 'gamepad test', cases);
