// The three browser engines the browser tests play the page in, behind one
// small API, so that each case keeps one set of steps:
//
//   Chromium  Debian's chromium, headless, driven by playwright-core over the
//             DevTools protocol (chromium.mjs);
//   Firefox   Debian's firefox-esr, headless, driven by puppeteer-core over
//             WebDriver BiDi (firefox.mjs);
//   WebKit    WebKitGTK's MiniBrowser, driven by WebKitWebDriver over
//             classic WebDriver through a small client of our own
//             (webkit.mjs).
//
// Chromium's and Firefox's pages share one adapter over their libraries'
// pages (library.mjs); processes.mjs starts the private display and the
// drivers each test run needs.
//
// Each engine says once what it cannot do, as `lacks` (a need's name, see
// `needs` in ../fixture.mjs, and the reason), what the test's server does
// in its stead where the test serves the page, as `byServer`, and how it
// does what it does its own way, as `has`; the fixture skips a case that
// needs what the engine lacks, and engine_table.mjs writes the docs' table
// from the three. Nothing an engine lacks is in its API.
//
// A browser: newContext({ viewport, phone }) gives a context (a storage of
// its own; `phone` a phone's touch screen, where the engine has `touch`),
// and close(). A context: newPage(), setOffline(offline) (where the engine
// has `offline`), close().
//
// A page: goto(url), reload(), evaluate(fn, arg), evaluateInFrame(fn, arg)
// (in the document of the page's first <iframe>), addInitScript(fn) before
// its first goto, screenshot() of the viewport (PNG), keyboard.down/up/
// press(key) with the DOM's key names ('Space' too), mouse.click(x, y),
// mouse.down(x, y) and mouse.up() (a press held), mouse.move(x, y),
// setViewportSize(size), close(), loseFocus() (another window in front,
// with the focus), and where the engine has them touches(), hide() (the
// page really hidden) and slowDown(rate) (its CPU that many times slower,
// before it loads, its main thread traced: then tasks(stamp) ends the trace
// and gives each task of the thread that made console.timeStamp(stamp), as
// { at, wall, cpu } in ms, `at` from the stamp); loseFocus and hide give
// back what undoes them. Its
// `errors` and `console` collect the page's errors and console lines.
// Positions are CSS pixels of the viewport.
//
// Fingers (touches()): down(id, x, y), move(id, x, y), up(id) (up() lifts
// every finger; one alone where the engine has `liftOneFinger`), cancel()
// (where it has `cancelTouch`), tap(x, y).
import * as chromium from './chromium.mjs';
import * as firefox from './firefox.mjs';
import * as webkit from './webkit.mjs';

const all = { chromium, firefox, webkit };

// Each engine's name, by its name on the command line.
export const engines = Object.fromEntries(Object.entries(all).map(([key, engine]) => [key, engine.name]));

// What each engine can do and cannot (without launching it).
export const abilities = Object.fromEntries(Object.entries(all).map(([key, engine]) =>
  [key, { name: engine.name, lacks: engine.lacks ?? {}, byServer: engine.byServer ?? {}, has: engine.has ?? {} }]));

// A page's viewport unless a case says otherwise, and a phone's device.
const viewport = { width: 1000, height: 700 };
const phone = { deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// The engine's browser; `how.fasterDisplay` lifts its display frame rate,
// `how.frameStorage` gives a frame of another site a storage of its own
// where the engine does so only when asked (`has.frameStorage`).
export async function launchEngine(engine, scratch, how = {}) {
  if (!all[engine]) throw new Error(`no engine ${engine}: ${Object.keys(all).join(', ')}`);
  const browser = await all[engine].launch(scratch, { ...how, viewport, phone });
  return { ...abilities[engine], ...browser };
}
