// Plays the browser build on a phone, in a browser engine with a phone's
// touch screen (a page of twice the device pixels, 844 x 390 and 390 x
// 844): START and QUIT tapped; the touch controls found by their names,
// laid out beside or under the picture and held with real touch events,
// several fingers at once, one lifted while another rests; the controls
// let go when the touch is cancelled, the page is hidden or goes to the
// background, or the window loses the focus, each alone; swipes, pinches,
// double taps and long presses that must move nothing; a desktop that
// shows no controls; and a display far faster than 60 Hz, on which the
// game keeps its own pace. Any error in a page fails the test. What an
// engine's driver cannot do is skipped, with the reason.
//
//   node phone_test.mjs --serve PAGE_FOLDER [--engine ENGINE]
//   node phone_test.mjs --url http://127.0.0.1:PORT/ [--engine ENGINE]
import {
  awaitFlight, awaitText, awaitTitle, centre, check, elementBox, gamePoint, lacking, launchBrowser, noPageErrors,
  openPage, playCases, requireOptions,
} from './play.mjs';
import { jetsFiring, runFigures } from './touch.mjs';

requireOptions('node phone_test.mjs --serve FOLDER | --url URL');
const orientations = [{ width: 844, height: 390 }, { width: 390, height: 844 }];
const controls = { Left: 37, Right: 39, Thrust: 38, Back: 27 };

// The page's calls of the game's key entry, in order: [key, down].
async function recordKeys(page) {
  await page.waitForFunction(() => typeof window.Module?._qvPageKey === 'function', null, { timeout: 20000 });
  await page.evaluate(() => {
    // Emscripten puts the bare export in place at the first call.
    let pageKey = Module._qvPageKey;
    window.qvKeys = [];
    Object.defineProperty(Module, '_qvPageKey', {
      get: () => (key, down) => {
        window.qvKeys.push([key, down]);
        return pageKey(key, down);
      },
      set: (bare) => { pageKey = bare; },
    });
  });
  return async () => page.evaluate(() => window.qvKeys.splice(0));
}

const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// Each control visible, named, at least 48 px, on the screen and off the
// picture; the touch line in place of the keys' line, within the width.
async function checkLayout(page, viewport, what) {
  const picture = await elementBox(page, '#frame');
  const boxes = [];
  for (const name of Object.keys(controls)) {
    const box = await elementBox(page, { button: name });
    if (!check(box?.shown, `${what}: no visible control named ${name}`)) continue;
    delete box.shown;
    boxes.push([name, box]);
    check(box.width >= 48 && box.height >= 48, `${what}: ${name} is ${box.width} x ${box.height} px`);
    check(box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width && box.y + box.height <= viewport.height,
      `${what}: ${name} lies off the screen: ${JSON.stringify(box)}`);
    check(!overlap(box, picture), `${what}: ${name} ${JSON.stringify(box)} overlaps the picture ${JSON.stringify(picture)}`);
  }
  for (const [i, [name, box]] of boxes.entries())
    for (const [other, otherBox] of boxes.slice(i + 1))
      check(!overlap(box, otherBox), `${what}: ${name} overlaps ${other}`);
  const picturesCorner = picture.x + picture.width <= viewport.width + 0.5 && picture.y >= 0;
  check(picturesCorner && picture.width >= viewport.width * 0.5 - 1, `${what}: the picture is ${JSON.stringify(picture)}`);
  const line = await page.evaluate(() => {
    const help = document.getElementById('touch-help');
    const box = help.getBoundingClientRect();
    return { left: box.left, right: box.right, bottom: box.bottom, scroll: help.scrollWidth, width: help.clientWidth,
      shown: help.checkVisibility(), keysShown: document.getElementById('controls').checkVisibility() };
  });
  check(line.shown && !line.keysShown, `${what}: the touch line shows ${line.shown}, the keys' line ${line.keysShown}`);
  check(line.left >= 0 && line.right <= viewport.width && line.scroll <= line.width && line.bottom <= viewport.height,
    `${what}: the touch line does not fit the screen: ${JSON.stringify(line)}`);
  return boxes;
}

// The touch layout: at once on a device whose main pointer is coarse,
// else from the first touch on, here a tap on the picture where it does
// nothing. Whether the page has it.
async function touchLayout(page, screen, what) {
  const [coarse, touch] = await page.evaluate(() =>
    [matchMedia('(pointer: coarse)').matches, document.documentElement.classList.contains('touch')]);
  if (coarse) check(touch, `${what}: a coarse pointer and no touch layout before the first touch`);
  if (!touch) await screen.tap(...(await gamePoint(page, 400, 300)));
  return page.evaluate(() => document.documentElement.classList.contains('touch'));
}

// Ways the fingers go from the page without being lifted, each alone: each
// lets every control go at once. [how, the engine's reason it cannot, and
// leave(), which returns what undoes it].
function leavings(browser, page, screen) {
  const told = (event) => page.evaluate((event) => {
    if (event === 'visibilitychange') {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
      delete document.visibilityState;
    } else if (event === 'pagehide') {
      window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: true }));
    }
  }, event);
  return [
    ['a cancelled touch', browser.lacks.cancel, () => screen.cancel()],
    ['the page told it went to the background (visibilitychange to hidden, alone)', null,
      () => told('visibilitychange')],
    ['the page told it is hidden (pagehide, alone)', null, () => told('pagehide')],
    ['the window losing the focus to another window (blur, alone)', null, () => page.loseFocus()],
    ['the page put away (behind another tab, or minimised)', page.hide ? null : browser.lacks.hiding,
      () => page.hide()],
  ];
}

async function touchPlay(browser, address, viewport) {
  const what = `${viewport.width} x ${viewport.height}`;
  if (lacking(browser, 'touch', `touch play ${what}`)) return;
  // SDL's software renderer: the canvas holds the game's own pixels, and
  // the HUD's figures can be read off it exactly.
  const { context, page } = await openPage(browser, `${address}?renderer=software`, { viewport, phone: true });
  if (!check(await awaitTitle(page), `${what}: no title screen`)) return context.close();
  const screen = await page.touches();
  check(await touchLayout(page, screen, what), `${what}: no touch layout after a touch`);
  const boxes = Object.fromEntries(await checkLayout(page, viewport, what));
  if (Object.keys(boxes).length !== 4) return context.close();
  const at = (name) => centre(boxes[name]);
  const keys = await recordKeys(page);
  const pressedCount = () => page.evaluate(() => document.querySelectorAll('#pad .pressed').length);

  await screen.tap(...(await gamePoint(page, 240, 516)));
  check(await awaitFlight(page), `${what}: a tap on START did not start a run`);
  await page.waitForTimeout(2500);  // past the zoom
  check(JSON.stringify(await runFigures(page)) === JSON.stringify({ time: 0, cost: 0 }),
    `${what}: the run's figures before any touch are ${JSON.stringify(await runFigures(page))}`);

  await screen.down(1, ...at('Thrust'));
  const pressed = await page.evaluate(() => {
    const thrust = document.getElementById('key-thrust');
    return [thrust.classList.contains('pressed'), getComputedStyle(thrust).backgroundColor,
      getComputedStyle(document.getElementById('key-left')).backgroundColor];
  });
  check(pressed[0] && pressed[1] !== pressed[2], `${what}: a held Thrust does not look pressed: ${pressed}`);
  await page.waitForTimeout(300);
  const thrusting = await jetsFiring(page, 500);
  check(thrusting === 3, `${what}: Thrust held fires ${thrusting} jets a millisecond, not 3`);
  // A second finger turns while the first thrusts.
  await screen.down(2, ...at('Left'));
  await page.waitForTimeout(100);
  const turning = await jetsFiring(page, 500);
  check(turning === 2, `${what}: Thrust and Left held fire ${turning} jets a millisecond, not 2`);
  // That finger slides onto Right, the first off Thrust onto the picture;
  // then both are lifted.
  await screen.move(2, ...at('Right'));
  await screen.move(1, ...(await gamePoint(page, 400, 100)));
  await page.waitForTimeout(100);
  const right = await jetsFiring(page, 400);
  check(right === 1, `${what}: Right alone, slid onto, fires ${right} jets a millisecond, not 1`);
  await screen.up();
  await page.waitForTimeout(100);
  const still = await jetsFiring(page, 400);
  check(still === 0, `${what}: with every finger lifted ${still} jets fire`);
  const pressedNow = await pressedCount();
  check(pressedNow === 0, `${what}: ${pressedNow} controls still look pressed`);
  const sent = await keys();
  const expected = [[38, 1], [37, 1], [37, 0], [39, 1], [38, 0], [39, 0]];
  check(JSON.stringify(sent) === JSON.stringify(expected),
    `${what}: the controls told the game ${JSON.stringify(sent)}, not ${JSON.stringify(expected)}`);

  // One finger lifted while another rests lets go of its control alone.
  if (!lacking(browser, 'oneFinger', `${what}: one finger lifted while another rests`)) {
    await screen.down(1, ...at('Thrust'));
    await screen.down(2, ...at('Left'));
    await page.waitForTimeout(100);
    await keys();
    await screen.up(2);
    await page.waitForTimeout(100);
    const lifted = await keys();
    check(JSON.stringify(lifted) === JSON.stringify([[37, 0]]),
      `${what}: lifting the finger on Left told the game ${JSON.stringify(lifted)}, not Left let go alone`);
    const resting = await jetsFiring(page, 400);
    check(resting === 3, `${what}: with Thrust still held ${resting} jets fire a millisecond, not 3`);
    await screen.up(1);
    const last = await keys();
    check(JSON.stringify(last) === JSON.stringify([[38, 0]]), `${what}: lifting the last finger told the game ${JSON.stringify(last)}`);
  }

  // Whatever takes the fingers away lets everything go: looked at before
  // the fingers are lifted, since lifting them lets go too.
  for (const [how, cannot, leave] of leavings(browser, page, screen)) {
    if (cannot) {
      console.log(`skipped in ${browser.name}: ${what}: ${how}: ${cannot}`);
      continue;
    }
    await screen.down(3, ...at('Thrust'));
    await screen.down(4, ...at('Right'));
    await page.waitForTimeout(50);
    const held = await keys();
    check(JSON.stringify(held) === JSON.stringify([[38, 1], [39, 1]]), `${what}: before ${how} the fingers held ${JSON.stringify(held)}`);
    const undo = await leave();
    await page.waitForTimeout(50);
    const letGo = (await keys()).sort();
    const looking = await pressedCount();
    check(JSON.stringify(letGo) === JSON.stringify([[38, 0], [39, 0]]) && looking === 0,
      `${what}: ${how} let go of ${JSON.stringify(letGo)}, not Thrust and Right (${looking} still look pressed)`);
    if (typeof undo === 'function') await undo();
    await screen.up();
    await page.waitForTimeout(50);
    const after = await keys();
    check(after.length === 0, `${what}: after ${how} the lifted fingers told the game ${JSON.stringify(after)}`);
  }

  await screen.tap(...at('Back'));
  check(await awaitTitle(page, 5), `${what}: Back did not return to the title`);
  check(await page.evaluate(() => window.scrollX === 0 && window.scrollY === 0), `${what}: the page scrolled`);
  // QUIT takes a tap as a click, and so does the page's Play again.
  await screen.tap(...(await gamePoint(page, 560, 516)));
  const ended = await awaitText(page, 'The game has ended.');
  check(ended, `${what}: a tap on QUIT did not end the game`);
  const again = ended && await elementBox(page, { button: 'Play again' });
  if (check(!ended || again?.shown, `${what}: no Play again after the end`) && again) {
    await screen.tap(...centre(again));
    check(await awaitTitle(page), `${what}: a tap on Play again did not bring the title back`);
  }
  noPageErrors(page, what);
  await context.close();
}

async function touchPlayLandscape(browser, address) {
  await touchPlay(browser, address, orientations[0]);
}

async function touchPlayPortrait(browser, address) {
  await touchPlay(browser, address, orientations[1]);
}

// Turning the phone lays the controls out again, the run going on.
async function turningThePhone(browser, address) {
  if (lacking(browser, 'phone', 'turning the phone')) return;
  const { context, page } = await openPage(browser, address, { viewport: orientations[0], phone: true });
  if (!check(await awaitTitle(page), 'turning: no title screen')) return context.close();
  const screen = await page.touches();
  check(await touchLayout(page, screen, 'turning'), 'turning: no touch layout');
  await screen.tap(...(await gamePoint(page, 240, 516)));
  check(await awaitFlight(page), 'turning: a tap on START did not start a run');
  const frames = await page.evaluate(() => Module.gameFrames);
  await page.setViewportSize(orientations[1]);
  await page.waitForTimeout(300);
  await checkLayout(page, orientations[1], 'turned to portrait');
  check(await page.evaluate((n) => Module.gameFrames > n, frames), 'turning: the frames stopped');
  check(await awaitFlight(page, 1), 'turning: the run did not go on');
  await page.setViewportSize(orientations[0]);
  await page.waitForTimeout(300);
  await checkLayout(page, orientations[0], 'turned back to landscape');
  check(await awaitFlight(page, 1), 'turning back: the run did not go on');
  noPageErrors(page, 'turning');
  await context.close();
}

// Nothing a finger does to the page moves it: a swipe over the picture, the
// line or the margins, a pinch, a double tap, a long press. The page is made
// one that could scroll, so that a swipe would show.
async function fingersMoveNothing(browser, address) {
  if (lacking(browser, 'touch', 'fingers move nothing')) return;
  for (const viewport of orientations) {
    const what = `${viewport.width} x ${viewport.height}`;
    const { context, page } = await openPage(browser, address, { viewport, phone: true });
    if (!check(await awaitTitle(page), `${what}: no title screen`)) {
      await context.close();
      continue;
    }
    await page.evaluate(() => {
      for (const element of [document.documentElement, document.body]) {
        element.style.height = 'auto';
        element.style.overflow = 'visible';
      }
      const tall = document.createElement('div');
      tall.style.height = '4000px';
      tall.style.width = '4000px';
      document.body.appendChild(tall);
      window.qvMenus = 0;
      window.addEventListener('contextmenu', (event) => { if (!event.defaultPrevented) ++window.qvMenus; });
    });
    const scrollable = await page.evaluate(() => document.documentElement.scrollHeight > window.innerHeight);
    check(scrollable, `${what}: the page could not scroll, so the swipes were not put to the test`);
    const screen = await page.touches();
    // A finger that runs off the screen stays at its edge.
    const onScreen = (x, y) => [Math.min(Math.max(x, 1), viewport.width - 1), Math.min(Math.max(y, 1), viewport.height - 1)];
    const swipe = async (id, [x, y], dx, dy) => {
      await screen.down(id, ...onScreen(x, y));
      for (let step = 1; step <= 10; ++step) await screen.move(id, ...onScreen(x + dx * step / 10, y + dy * step / 10));
      await screen.up();
    };
    // The first touch shows the touch line where no coarse pointer did.
    await touchLayout(page, screen, what);
    const [cx, cy] = centre(await elementBox(page, '#canvas'));
    const [lx, ly] = centre(await elementBox(page, '#touch-help'));
    await swipe(1, [cx, cy], 0, -150);
    await swipe(1, [cx, cy - 60], 0, 150);   // a pull down from the top: no refresh
    await swipe(1, [lx, ly], -150, -100);
    // From the page's right edge (a desktop browser's scrollbar, which
    // a tap would page down, is no part of a phone's page).
    const right = await page.evaluate(() => document.documentElement.clientWidth);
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
    await page.waitForTimeout(1000);
    await screen.up();
    await page.waitForTimeout(500);
    const moved = await page.evaluate(() => ({
      scroll: [window.scrollX, window.scrollY], scale: visualViewport.scale,
      offset: [visualViewport.offsetLeft, visualViewport.offsetTop], selected: String(getSelection()),
      menus: window.qvMenus,
    }));
    check(JSON.stringify(moved) === JSON.stringify({ scroll: [0, 0], scale: 1, offset: [0, 0], selected: '', menus: 0 }),
      `${what}: fingers moved the page: ${JSON.stringify(moved)}`);
    noPageErrors(page, `${what}: fingers`);
    await context.close();
  }
}

// A desktop with a mouse shows the keys' and the controller's lines, whole
// and under the picture in a large window and in a narrow one, and no
// touch controls.
async function desktopShowsNoControls(browser, address) {
  for (const viewport of [{ width: 1000, height: 700 }, { width: 480, height: 640 }]) {
    const what = `desktop ${viewport.width} x ${viewport.height}`;
    const { context, page } = await openPage(browser, address, { viewport });
    if (!check(await awaitTitle(page), `${what}: no title screen`)) {
      await context.close();
      continue;
    }
    for (const name of Object.keys(controls))
      check(!(await elementBox(page, { button: name }))?.shown, `${what}: the ${name} control shows`);
    check(!(await elementBox(page, '#touch-help')).shown, `${what}: the touch line is shown`);
    const box = await elementBox(page, '#controls');
    check(box.shown, `${what}: the keys' line is not shown`);
    const [text, clipped] = await page.evaluate(() => {
      const lines = document.getElementById('controls');
      return [lines.innerText, lines.scrollWidth > lines.clientWidth || lines.scrollHeight > lines.clientHeight];
    });
    for (const name of ['Up', 'Escape', 'Enter', 'A, right trigger', 'D-pad', 'left stick', 'Back', 'Start'])
      check(text.includes(name), `${what}: the controls' lines do not name ${name}`);
    const picture = await elementBox(page, '#canvas');
    delete box.shown;
    delete picture.shown;
    check(!clipped && box.x >= 0 && box.x + box.width <= viewport.width && box.y >= picture.y + picture.height - 0.5 &&
      box.y + box.height <= viewport.height + 0.5,
      `${what}: the controls' lines do not fit under the picture: ${JSON.stringify({ picture, box, clipped })}`);
    noPageErrors(page, what);
    await context.close();
  }
}

// With the browser's frame rate lifted (Chromium's limit off, Firefox's
// refresh at 240 Hz) the display frames come far faster than the game's
// 16 ms ticks: the game still runs one frame per tick, 62.5 a second, and
// never one at every display frame. (Drawn by SDL's software renderer on a
// small page, which costs the browser least, so that the display frames
// come as fast as they can.)
async function fasterDisplay(browserOfTheTest, address) {
  if (lacking(browserOfTheTest, 'fasterDisplay', 'a faster display')) return;
  const browser = await launchBrowser({ fasterDisplay: true });
  try {
    const { context, page } = await openPage(browser, `${address}?renderer=software`, {
      viewport: { width: 480, height: 400 },
      init: () => {
        const request = window.requestAnimationFrame.bind(window);
        window.qvDisplay = [];
        window.requestAnimationFrame = (callback) => request((time) => {
          const before = window.Module?.gameFrames ?? 0;
          const now = performance.now();
          callback(time);
          window.qvDisplay.push([now, (window.Module?.gameFrames ?? 0) - before]);
        });
      },
    });
    if (!check(await awaitTitle(page), 'faster display: no title screen')) return;
    // Once the music is decoded, in slices beside the frames.
    await page.waitForFunction(() => Boolean(window.Module?.SDL2?.audioContext), null, { timeout: 30000 });
    await page.evaluate(() => { window.qvDisplay = []; });
    await page.waitForTimeout(4000);
    const frames = await page.evaluate(() => window.qvDisplay);
    const span = frames.at(-1)[0] - frames[0][0];
    const games = frames.filter(([, n]) => n > 0);
    const gameRate = games.length / span * 1000, displayRate = frames.length / span * 1000;
    console.log(`faster display: ${displayRate.toFixed(1)} display frames/s, ${gameRate.toFixed(1)} game frames/s`);
    check(displayRate > 80, `faster display: only ${displayRate.toFixed(1)} display frames a second`);
    check(games.every(([, n]) => n === 1), 'faster display: a display frame ran more than one game frame');
    check(games.length <= span / 16 + 1, `faster display: ${games.length} game frames in ${span.toFixed(0)} ms`);
    // Each tick has its game frame at the first display frame after it,
    // unless the next tick comes first: as many game frames as 16 ms
    // stretches of the tick grid that hold a display frame. The grid's
    // phase is the game's own, so any phase bounds it.
    const stretches = [];
    for (let phase = 0; phase < 16; phase += 0.25)
      stretches.push(new Set(frames.map(([t]) => Math.floor((t - phase) / 16))).size);
    const [fewest, most] = [Math.min(...stretches), Math.max(...stretches)];
    check(games.length >= fewest - 2 && games.length <= most + 1,
      `faster display: ${games.length} game frames, where ${fewest} to ${most} ticks had a display frame`);
    noPageErrors(page, 'faster display');
    await context.close();
  } finally {
    await browser.close();
  }
}

await playCases([touchPlayLandscape, touchPlayPortrait, turningThePhone, fingersMoveNothing, desktopShowsNoControls,
  fasterDisplay], 'phone test');
