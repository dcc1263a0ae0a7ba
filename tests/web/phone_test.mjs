// Plays the browser build on a phone, in a browser engine with a phone's
// touch screen (a page of twice the device pixels, 844 x 390 and 390 x
// 844): START and QUIT tapped; the touch controls found by their names,
// laid out beside or under the picture and held with real touch events,
// several fingers at once, one lifted while another rests; the controls
// let go when the touch is cancelled, the page is hidden or goes to the
// background, or the window loses the focus, each alone; swipes, pinches,
// double taps and long presses that must move nothing; the line that says
// the records last for this visit only, where storage is refused; a
// desktop that shows no controls; and a display far faster than 60 Hz, on
// which the game keeps its own pace.
//
//   node phone_test.mjs --serve PAGE_FOLDER [--engine ENGINE] [--only CASE]
//   node phone_test.mjs --url http://127.0.0.1:PORT/ [--engine ENGINE]
import { countDisplayFrames, sleep, until } from './game.mjs';
import { runTest, table } from './fixture.mjs';

const orientations = [
  { name: 'landscape', viewport: { width: 844, height: 390 } },
  { name: 'portrait', viewport: { width: 390, height: 844 } },
];
const [landscape, portrait] = orientations.map(({ viewport }) => viewport);
const controls = { Left: 37, Right: 39, Thrust: 38, Back: 27 };
const touchDoes = 'The touch controls: layout, several fingers, sliding on and off, Back, QUIT and Play again tapped, ' +
  'turning the phone, swipes, pinches and presses that move nothing';

const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// Each control visible, named, at least 48 px, on the screen and off the
// picture; the touch line in place of the keys' line, within the width.
// The controls' boxes by their names.
async function checkLayout(game, viewport, check) {
  const picture = await game.box('#frame');
  const boxes = {};
  for (const name of Object.keys(controls)) {
    const box = await game.box({ button: name });
    if (!check(box?.shown, `no visible control named ${name}`)) continue;
    delete box.shown;
    boxes[name] = box;
    check(box.width >= 48 && box.height >= 48, `${name} is ${box.width} x ${box.height} px`);
    check(box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width && box.y + box.height <= viewport.height,
      `${name} lies off the screen: ${JSON.stringify(box)}`);
    check(!overlap(box, picture), `${name} ${JSON.stringify(box)} overlaps the picture ${JSON.stringify(picture)}`);
  }
  const named = Object.entries(boxes);
  for (const [i, [name, box]] of named.entries())
    for (const [other, otherBox] of named.slice(i + 1))
      check(!overlap(box, otherBox), `${name} overlaps ${other}`);
  const picturesCorner = picture.x + picture.width <= viewport.width + 0.5 && picture.y >= 0;
  check(picturesCorner && picture.width >= viewport.width * 0.5 - 1, `the picture is ${JSON.stringify(picture)}`);
  const line = await game.evaluate(() => {
    const help = document.getElementById('touch-help');
    const box = help.getBoundingClientRect();
    return { left: box.left, right: box.right, bottom: box.bottom, scroll: help.scrollWidth, width: help.clientWidth,
      shown: help.checkVisibility(), keysShown: document.getElementById('controls').checkVisibility() };
  });
  check(line.shown && !line.keysShown, `the touch line shows ${line.shown}, the keys' line ${line.keysShown}`);
  check(line.left >= 0 && line.right <= viewport.width && line.scroll <= line.width && line.bottom <= viewport.height,
    `the touch line does not fit the screen: ${JSON.stringify(line)}`);
  return boxes;
}

// The touch layout: at once on a device whose main pointer is coarse,
// else from the first touch on, here a tap on the picture where it does
// nothing. Whether the page has it.
async function touchLayout(game, screen, check) {
  const [coarse, touch] = await game.evaluate(() =>
    [matchMedia('(pointer: coarse)').matches, document.documentElement.classList.contains('touch')]);
  if (coarse) check(touch, 'a coarse pointer and no touch layout before the first touch');
  if (!touch) await game.tap(screen, 'middle');
  return game.evaluate(() => document.documentElement.classList.contains('touch'));
}

const pressedCount = (game) => game.evaluate(() => document.querySelectorAll('#pad .pressed').length);
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// The page told something happened to it, as the browser would tell it.
const told = (game, event) => game.evaluate((event) => {
  if (event === 'visibilitychange') {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
    delete document.visibilityState;
  } else if (event === 'pagehide') {
    window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: true }));
  }
}, event);

// The steps of a touch play after the fingers' first run: one finger lifted
// alone, and the ways the fingers go from the page without being lifted,
// each alone, each of which lets every control go at once. leave(game,
// screen) returns what undoes it, if anything.
const letGo = 'The controls let go';
const touchRows = [
  { name: 'oneFingerLifted', does: 'One finger lifted while another rests', needs: ['liftOneFinger'], oneFinger: true },
  { name: 'cancelledTouch', does: `${letGo} on a cancelled touch`, needs: ['cancelTouch'], leave: (game, screen) => screen.cancel() },
  { name: 'toldHidden', does: `${letGo} on \`visibilitychange\` to hidden alone, and on \`pagehide\` alone (told to the page)`,
    how: 'the page told it went to the background (visibilitychange to hidden, alone)',
    leave: (game) => told(game, 'visibilitychange') },
  { name: 'toldPageHide', does: `${letGo} on \`visibilitychange\` to hidden alone, and on \`pagehide\` alone (told to the page)`,
    how: 'the page told it is hidden (pagehide, alone)', leave: (game) => told(game, 'pagehide') },
  { name: 'focusLost', does: `${letGo} on a focus lost to another window`,
    how: 'the window losing the focus to another window (blur, alone)', leave: (game) => game.page.loseFocus() },
  { name: 'putAway', does: `${letGo} on the page put away: another tab in front, or its window minimised`,
    needs: ['hiding'], how: 'the page put away', leave: (game) => game.page.hide() },
];

// One finger lifted while another rests lets go of its control alone.
async function oneFingerLifted({ game, check }, screen, at, keys) {
  await screen.down(1, ...at('Thrust'));
  await screen.down(2, ...at('Left'));
  await sleep(100);
  await keys();
  await screen.up(2);
  await sleep(100);
  const lifted = await keys();
  check(same(lifted, [[37, 0]]), `lifting the finger on Left told the game ${JSON.stringify(lifted)}, not Left let go alone`);
  const resting = await game.jetsFiring(400);
  check(resting === 3, `with Thrust still held ${resting} jets fire a millisecond, not 3`);
  await screen.up(1);
  const last = await keys();
  check(same(last, [[38, 0]]), `lifting the last finger told the game ${JSON.stringify(last)}`);
}

// Whatever takes the fingers away lets everything go: looked at before
// the fingers are lifted, since lifting them lets go too.
async function leaving({ game, check }, screen, at, keys, row) {
  const how = row.how ?? row.name;
  await screen.down(3, ...at('Thrust'));
  await screen.down(4, ...at('Right'));
  await sleep(50);
  const held = await keys();
  check(same(held, [[38, 1], [39, 1]]), `before ${how} the fingers held ${JSON.stringify(held)}`);
  const undo = await row.leave(game, screen);
  await sleep(50);
  const letGo = (await keys()).sort();
  const looking = await pressedCount(game);
  check(same(letGo, [[38, 0], [39, 0]]) && looking === 0,
    `${how} let go of ${JSON.stringify(letGo)}, not Thrust and Right (${looking} still look pressed)`);
  if (typeof undo === 'function') await undo();
  await screen.up();
  await sleep(50);
  const after = await keys();
  check(after.length === 0, `after ${how} the lifted fingers told the game ${JSON.stringify(after)}`);
}

export const cases = [
  // START tapped; Thrust, Thrust with a second finger on Left, a finger
  // slid onto Right and one slid off Thrust, each read as the jets firing
  // per millisecond off the HUD (SDL's software renderer: the canvas holds
  // the game's own pixels, and the HUD's figures read exactly); every
  // finger lifted; the rows; Back, QUIT and Play again tapped.
  ...table('touchPlay', orientations, ({ viewport }) => ({
    does: touchDoes,
    needs: ['touch'],
    page: { query: 'renderer=software', viewport, phone: true },
    rows: touchRows,
    async play(t) {
      const { game, check } = t;
      const screen = await game.page.touches();
      check(await touchLayout(game, screen, check), 'no touch layout after a touch');
      const boxes = await checkLayout(game, viewport, check);
      if (Object.keys(boxes).length !== 4) return;
      const at = (name) => game.centre(boxes[name]);
      const keys = await game.recordKeys();

      if (!check(await game.start(() => game.tap(screen, 'START')), 'a tap on START did not start a run')) return;
      const figures = await game.figures();
      check(same(figures, { time: 0, cost: 0 }), `the run's figures before any touch are ${JSON.stringify(figures)}`);

      await screen.down(1, ...at('Thrust'));
      const pressed = await game.evaluate(() => {
        const thrust = document.getElementById('key-thrust');
        return [thrust.classList.contains('pressed'), getComputedStyle(thrust).backgroundColor,
          getComputedStyle(document.getElementById('key-left')).backgroundColor];
      });
      check(pressed[0] && pressed[1] !== pressed[2], `a held Thrust does not look pressed: ${pressed}`);
      await sleep(300);
      const thrusting = await game.jetsFiring(500);
      check(thrusting === 3, `Thrust held fires ${thrusting} jets a millisecond, not 3`);
      // A second finger turns while the first thrusts.
      await screen.down(2, ...at('Left'));
      await sleep(100);
      const turning = await game.jetsFiring(500);
      check(turning === 2, `Thrust and Left held fire ${turning} jets a millisecond, not 2`);
      // That finger slides onto Right, the first off Thrust onto the
      // picture; then both are lifted.
      await screen.move(2, ...at('Right'));
      await screen.move(1, ...(await game.point('middle')));
      await sleep(100);
      const right = await game.jetsFiring(400);
      check(right === 1, `Right alone, slid onto, fires ${right} jets a millisecond, not 1`);
      await screen.up();
      await sleep(100);
      const still = await game.jetsFiring(400);
      check(still === 0, `with every finger lifted ${still} jets fire`);
      const pressedNow = await pressedCount(game);
      check(pressedNow === 0, `${pressedNow} controls still look pressed`);
      const sent = await keys();
      const expected = [[38, 1], [37, 1], [37, 0], [39, 1], [38, 0], [39, 0]];
      check(same(sent, expected), `the controls told the game ${JSON.stringify(sent)}, not ${JSON.stringify(expected)}`);

      for (const row of t.rows) {
        const rowCheck = (ok, what) => check(ok, `${row.name}: ${what}`);
        if (row.oneFinger) await oneFingerLifted({ game, check: rowCheck }, screen, at, keys);
        else await leaving({ game, check: rowCheck }, screen, at, keys, row);
      }

      await screen.tap(...at('Back'));
      check(await game.title(5), 'Back did not return to the title');
      check(same(await game.scroll(), [0, 0]), 'the page scrolled');
      // QUIT takes a tap as a click, and so does the page's Play again.
      await game.tap(screen, 'QUIT');
      const ended = await game.ended();
      check(ended, 'a tap on QUIT did not end the game');
      const again = ended && await game.box({ button: 'Play again' });
      if (check(!ended || again?.shown, 'no Play again after the end') && again) {
        await screen.tap(...game.centre(again));
        check(await game.title(), 'a tap on Play again did not bring the title back');
      }
    },
  })),

  // Turning the phone lays the controls out again, the run going on.
  {
    name: 'turningThePhone',
    does: touchDoes,
    needs: ['touch'],
    page: { viewport: landscape, phone: true },
    async play({ game, check }) {
      const screen = await game.page.touches();
      check(await touchLayout(game, screen, check), 'no touch layout');
      await game.tap(screen, 'START');
      check(await game.flight(), 'a tap on START did not start a run');
      for (const [viewport, what] of [[portrait, 'turned to portrait'], [landscape, 'turned back to landscape']]) {
        const frames = await game.frameCount();
        await game.page.setViewportSize(viewport);
        await sleep(300);
        await checkLayout(game, viewport, (ok, text) => check(ok, `${what}: ${text}`));
        check(await game.frameCount() > frames, `${what}: the frames stopped`);
        check(await game.flight(1), `${what}: the run did not go on`);
      }
    },
  },

  // Nothing a finger does to the page moves it: a swipe over the picture,
  // the line or the margins, a pinch, a double tap, a long press. The page
  // is made one that could scroll, so that a swipe would show.
  ...table('fingersMoveNothing', orientations, ({ viewport }) => ({
    does: touchDoes,
    needs: ['touch'],
    page: { viewport, phone: true },
    async play({ game, check }) {
      check(await game.makeScrollable(), 'the page could not scroll, so the swipes were not put to the test');
      await game.evaluate(() => {
        window.qvMenus = 0;
        window.addEventListener('contextmenu', (event) => { if (!event.defaultPrevented) ++window.qvMenus; });
      });
      const screen = await game.page.touches();
      // A finger that runs off the screen stays at its edge.
      const onScreen = (x, y) => [Math.min(Math.max(x, 1), viewport.width - 1), Math.min(Math.max(y, 1), viewport.height - 1)];
      const swipe = async (id, [x, y], dx, dy) => {
        await screen.down(id, ...onScreen(x, y));
        for (let step = 1; step <= 10; ++step) await screen.move(id, ...onScreen(x + dx * step / 10, y + dy * step / 10));
        await screen.up();
      };
      // The first touch shows the touch line where no coarse pointer did.
      await touchLayout(game, screen, check);
      const [cx, cy] = game.centre(await game.box('#canvas'));
      const [lx, ly] = game.centre(await game.box('#touch-help'));
      await swipe(1, [cx, cy], 0, -150);
      await swipe(1, [cx, cy - 60], 0, 150);   // a pull down from the top: no refresh
      await swipe(1, [lx, ly], -150, -100);
      // From the page's right edge (a desktop browser's scrollbar, which
      // a tap would page down, is no part of a phone's page).
      const right = await game.evaluate(() => document.documentElement.clientWidth);
      await swipe(1, [right - 5, viewport.height / 2], -200, 0);
      // Two fingers spreading apart, then closing.
      await screen.down(1, cx - 20, cy);
      await screen.down(2, cx + 20, cy);
      for (let step = 1; step <= 10; ++step) {
        await screen.move(1, cx - 20 - 12 * step, cy - 5 * step);
        await screen.move(2, cx + 20 + 12 * step, cy + 5 * step);
      }
      await screen.up();
      for (let i = 0; i < 2; ++i) await screen.tap(lx, ly);
      await screen.down(1, lx, ly);
      await sleep(1000);
      await screen.up();
      await sleep(500);
      const moved = await game.evaluate(() => ({
        scroll: [window.scrollX, window.scrollY], scale: visualViewport.scale,
        offset: [visualViewport.offsetLeft, visualViewport.offsetTop], selected: String(getSelection()),
        menus: window.qvMenus,
      }));
      check(same(moved, { scroll: [0, 0], scale: 1, offset: [0, 0], selected: '', menus: 0 }),
        `fingers moved the page: ${JSON.stringify(moved)}`);
    },
  })),

  // Where the browser keeps no records, the storage line shows on a phone
  // too, whole, on the screen and off the picture, the controls and the
  // touch line; the page is laid out as one beside it that keeps its
  // storage and shows no line.
  ...table('storageLine', orientations, ({ viewport }) => ({
    does: 'On a phone, the storage line where storage is refused: on the screen, clear of the picture and the controls, ' +
      'moving nothing',
    needs: ['touch', 'initScripts'],
    page: {
      viewport, phone: true,
      init: () => Object.defineProperty(window, 'indexedDB', { get() { throw new DOMException('refused', 'SecurityError'); } }),
    },
    async play(t) {
      const { game, check } = t;
      const screen = await game.page.touches();
      check(await touchLayout(game, screen, check), 'no touch layout after a touch');
      const boxes = await checkLayout(game, viewport, check);
      check((await game.storageLine()).shown, 'the storage line does not show');
      const line = await game.box('#storage');
      const clipped = await game.evaluate(() => {
        const element = document.getElementById('storage');
        return element.scrollWidth > element.clientWidth || element.scrollHeight > element.clientHeight;
      });
      check(!clipped && line.x >= 0 && line.y >= 0 && line.x + line.width <= viewport.width + 0.5 &&
        line.y + line.height <= viewport.height + 0.5, `the storage line lies off the screen: ${JSON.stringify(line)}`);
      for (const [name, box] of [['the picture', await game.box('#frame')], ['the touch line', await game.box('#touch-help')],
        ...Object.entries(boxes)])
        check(!overlap(line, box), `the storage line ${JSON.stringify(line)} overlaps ${name} ${JSON.stringify(box)}`);

      const keeping = await t.open({ beside: game });
      const other = await keeping.page.touches();
      check(await touchLayout(keeping, other, check), 'no touch layout after a touch beside');
      check(!(await keeping.storageLine()).shown, 'the storage line shows where the storage is kept');
      for (const element of ['#frame', '#touch-help', '#key-thrust']) {
        const [refused, kept] = [await game.box(element), await keeping.box(element)];
        check(same(refused, kept), `${element} is at ${JSON.stringify(refused)} with storage refused, ${JSON.stringify(kept)} with it kept`);
      }
    },
  })),

  // A desktop with a mouse shows the keys' and the controller's lines,
  // whole and under the picture in a large window and in a narrow one, and
  // no touch controls.
  ...table('desktopShowsNoControls', [
    { name: 'wide', viewport: { width: 1000, height: 700 } },
    { name: 'narrow', viewport: { width: 480, height: 640 } },
  ], ({ viewport }) => ({
    does: 'A desktop shows no touch controls',
    page: { viewport },
    async play({ game, check }) {
      for (const name of Object.keys(controls))
        check(!(await game.box({ button: name }))?.shown, `the ${name} control shows`);
      check(!(await game.box('#touch-help')).shown, 'the touch line is shown');
      const box = await game.box('#controls');
      check(box.shown, 'the keys\' line is not shown');
      const [text, clipped] = await game.evaluate(() => {
        const lines = document.getElementById('controls');
        return [lines.innerText, lines.scrollWidth > lines.clientWidth || lines.scrollHeight > lines.clientHeight];
      });
      for (const name of ['Up', 'Escape', 'Enter', 'A, right trigger', 'D-pad', 'left stick', 'Back', 'Start'])
        check(text.includes(name), `the controls' lines do not name ${name}`);
      const picture = await game.box('#canvas');
      delete box.shown;
      delete picture.shown;
      check(!clipped && box.x >= 0 && box.x + box.width <= viewport.width && box.y >= picture.y + picture.height - 0.5 &&
        box.y + box.height <= viewport.height + 0.5,
        `the controls' lines do not fit under the picture: ${JSON.stringify({ picture, box, clipped })}`);
    },
  })),

  // With the browser's frame rate lifted the display frames come far
  // faster than the game's 16 ms ticks: the game still runs one frame per
  // tick, 62.5 a second, and never one at every display frame. (Drawn by
  // SDL's software renderer on a small page, which costs the browser least,
  // so that the display frames come as fast as they can.)
  {
    name: 'fasterDisplay',
    does: 'A display faster than 60 Hz: one game frame per tick',
    needs: ['fasterDisplay', 'initScripts'],
    page: null,
    async play(t) {
      const { check } = t;
      const browser = await t.launch({ fasterDisplay: true });
      const game = await t.open({ browser, query: 'renderer=software', viewport: { width: 480, height: 400 }, init: countDisplayFrames });
      if (!game.titled) return;
      // Once the music is decoded, in slices beside the frames.
      if (!check(await until(() => game.soundMade(), { seconds: 30 }), 'the music was not decoded within 30 s')) return;
      // A browser without its frame-rate limit draws display frames only as
      // fast as something on the page changes, and an idle title changes
      // nothing: a dot beside the game, changing all the time, keeps them
      // coming.
      await game.evaluate(() => {
        const dot = document.createElement('div');
        dot.style.cssText = 'position: fixed; left: 0; top: 0; width: 2px; height: 2px;';
        document.body.appendChild(dot);
        dot.animate([{ backgroundColor: '#000' }, { backgroundColor: '#fff' }], { duration: 500, iterations: Infinity });
      });
      await game.displayFrames();
      await sleep(4000);
      const frames = await game.displayFrames();
      const span = frames.at(-1)[0] - frames[0][0];
      const games = frames.filter(([, n]) => n > 0);
      const gameRate = games.length / span * 1000, displayRate = frames.length / span * 1000;
      console.log(`faster display: ${displayRate.toFixed(1)} display frames/s, ${gameRate.toFixed(1)} game frames/s`);
      check(displayRate > 80, `only ${displayRate.toFixed(1)} display frames a second`);
      check(games.every(([, n]) => n === 1), 'a display frame ran more than one game frame');
      // The first display frame serves the tick that came before it, however
      // long before: one more than the ticks inside the span.
      check(games.length <= Math.floor(span / 16) + 2, `${games.length} game frames in ${span.toFixed(0)} ms`);
      // Each tick has its game frame at the first display frame after it,
      // unless the next tick comes first: as many game frames as 16 ms
      // stretches of the tick grid that hold a display frame. The grid's
      // phase is the game's own, so any phase bounds it.
      const stretches = [];
      for (let phase = 0; phase < 16; phase += 0.25)
        stretches.push(new Set(frames.map(([time]) => Math.floor((time - phase) / 16))).size);
      const [fewest, most] = [Math.min(...stretches), Math.max(...stretches)];
      check(games.length >= fewest - 2 && games.length <= most + 1,
        `${games.length} game frames, where ${fewest} to ${most} ticks had a display frame`);
    },
  },
];

await runTest(import.meta.url, 'phone test', cases);
