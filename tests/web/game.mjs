// The game as its page shows it to a player, for the browser tests: its
// screens and buttons, the HUD's figures, its sound, its frames, its records
// and the page's own lines and buttons around it. Every point of the game's
// picture and every look into the page's `Module` that the tests make is
// here; a case speaks of START, the title and the run's cost.
//
// gamePage(page) wraps a page of an engine (engines/index.mjs) for one
// game; `until` is the one wait for anything to come true.
import { readFileSync } from 'node:fs';
import { decodePng, pixel } from './picture.mjs';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Asks `probe()` until it gives something truthy, and gives that; null once
// `seconds` have passed. A look that fails (a page between two documents
// answers nothing for a moment) counts as a no; the last failure is printed
// when the wait gives up, so that a probe that can never answer says why.
export async function until(probe, { seconds = 10, every = 100 } = {}) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    let failed = null;
    const value = await Promise.resolve().then(probe).catch((error) => { failed = error; });
    if (value) return value;
    if (Date.now() >= end) {
      if (failed) console.log(`gave up after ${seconds} s: ${String(failed.message ?? failed).split('\n')[0]}`);
      return null;
    }
    await sleep(every);
  }
}

// ------------------------------------------------------- the game's picture

// Where the game's buttons are, in its own 800 x 600 pixels; `middle` is
// where a click or a touch does nothing (the lander's sky in flight, the
// overview on the title).
const points = { START: [240, 516], QUIT: [560, 516], middle: [400, 300] };

// The title screen: the START button's blue, and no HUD. In flight the
// HUD's time panel is there, where the menus show empty sky. The HUD is
// drawn only once the zoom into flight is over.
const onTitle = (picture) => gamePixel(picture, 150, 500)[2] > 120 && gamePixel(picture, 390, 585)[2] <= 140;
const flying = (picture) => gamePixel(picture, 390, 585)[2] > 100 && gamePixel(picture, 150, 500)[2] <= 120;

// The zoom from the title into flight lasts two seconds of the game's
// clock, which is the page's.
const zoomMs = 2000;

// The pixel at the game's own (x, y) in a picture of the canvas at whatever
// size the page shows it.
function gamePixel(picture, x, y) {
  return pixel(picture, Math.floor((x + 0.5) * picture.width / 800), Math.floor((y + 0.5) * picture.height / 600));
}

// The planets of the menus' overview (centre 7200, 1800; zoom 0.05): the
// n-th of the catalogue lies at world (1600 n, 200 row) and its disc has the
// radius 512 size / 40. The 1024-pixel disc is drawn there at about a
// fiftieth of its size, so a pixel on its rim shows whichever texel its
// centre meets, and a GPU that places the corners with a coarser sub-pixel
// precision than the desktop's (as SwiftShader, which draws WebGL here,
// does) meets another one. Whether the title's pixel (x, y) lies within one
// and a half pixels of a rim.
const catalogue = [[14, 4], [8, 2], [18, 9], [20, 3], [9, 7], [12, 1], [13, 8], [10, 5], [15, 0], [11, 6]];
const overviewRims = catalogue.map(([size, row], n) => ({
  x: 400 + (1600 * n - 7200) * 0.05, y: 275 + (200 * row - 1800) * 0.05, r: 512 * (size / 40) * 0.05 }));
export const onAPlanetsRim = (x, y) =>
  overviewRims.some((p) => Math.abs(Math.hypot(x + 0.5 - p.x, y + 0.5 - p.y) - p.r) <= 1.5);

// ------------------------------------------------------------- the HUD

// The game's 8 x 16 font, glyphs 32 to 127 as 16 rows of 8 bits.
const font = readFileSync(new URL('../../src/platform/font8x16.inc', import.meta.url), 'utf8')
  .split('\n').filter((line) => line.startsWith('{'))
  .map((line) => line.match(/0x[0-9A-Fa-f]{2}/g).map((hex) => parseInt(hex, 16)));
const readable = ' 0123456789:.$-';
const figuresColour = [128, 255, 192];
// The HUD's run time ("M:SS.HH") and cost ("      123$"): where each text
// starts and how many glyphs it has, drawn at twice the font's size.
const hudTime = [224, 558, 7], hudCost = [412, 558, 10];
// Where the HUD's band begins.
const hudTop = 540;

// The texts at `places` ([x, y, glyphs]) in the figures' colour, read from
// one frame of the canvas of SDL's software renderer, whose pixels are the
// game's own. Null for a text with a glyph that is none of `readable`.
async function readTexts(evaluate, places) {
  const areas = await evaluate((places) => {
    const canvas = document.getElementById('canvas').getContext('2d');
    return places.map(([x, y, cells]) => Array.from(canvas.getImageData(x, y, cells * 16, 32).data));
  }, places);
  return areas.map((pixels, n) => {
    const width = places[n][2] * 16;
    const lit = (px, py) => figuresColour.every((value, k) => pixels[(py * width + px) * 4 + k] === value);
    let text = '';
    for (let cell = 0; cell < places[n][2]; ++cell) {
      let best = null, fewest = Infinity;
      for (const c of readable) {
        const glyph = font[c.charCodeAt(0) - 32];
        let wrong = 0;
        for (let row = 0; row < 16; ++row) for (let column = 0; column < 8; ++column)
          if (Boolean(glyph[row] & (0x80 >> column)) !== lit(cell * 16 + column * 2, row * 2)) ++wrong;
        if (wrong < fewest) [best, fewest] = [c, wrong];
      }
      if (fewest > 0) return null;
      text += best;
    }
    return text;
  });
}

// The seconds' tens of the run's clock ("0:0S.HH", from x 224) in any
// picture of the canvas, WebGL's too: which of the game's own pixels there
// are the text's pale green (the panel behind is blue, green about 150).
const clockTensIn = (picture) => {
  const pixels = [];
  for (let y = 558; y < 590; y += 2) for (let x = 256; x < 272; x += 2) pixels.push(gamePixel(picture, x, y)[1] > 200 ? 1 : 0);
  return pixels.join('');
};

// ------------------------------------------------------------ the records

// The record file's 8 bytes: the best time (ms) and the lowest cost, each
// 32 bits, least significant byte first.
export const recordBytes = (time, cost) =>
  [time, cost].flatMap((v) => [v & 255, (v >> 8) & 255, (v >> 16) & 255, v >>> 24]);
// What a first visit stores: 5:00.00 and 1000000$.
export const defaultRecords = recordBytes(300000, 1000000);

// ------------------------------------------------- scripts run in the page

// Before the page's own scripts: after each display frame, when it came and
// how many game frames it ran, in window.qvDisplay. The first game frame
// (the title's) is stamped for the browser's trace as 'qvTitle'.
export function countDisplayFrames() {
  const request = window.requestAnimationFrame.bind(window);
  window.qvDisplay = [];
  window.requestAnimationFrame = (callback) => request((time) => {
    const before = window.Module?.gameFrames ?? 0;
    const now = performance.now();
    callback(time);
    const ran = (window.Module?.gameFrames ?? 0) - before;
    if (ran > 0 && !window.qvDisplay.some(([, earlier]) => earlier > 0)) console.timeStamp?.('qvTitle');
    window.qvDisplay.push([now, ran]);
  });
}

// Before the page's own scripts: every audio context the page makes, SDL's
// and the page's own, in window.qvAudioContexts.
export function countAudioContexts() {
  window.qvAudioContexts = [];
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Made = window[name];
    if (typeof Made !== 'function') continue;
    window[name] = class extends Made {
      constructor(...given) {
        super(...given);
        window.qvAudioContexts.push(this);
      }
    };
  }
}

// Before the page's own scripts: the pictures the page gives its canvas,
// WebGL's draws and a 2D context's pixels put (the software renderer's
// picture), in window.qvDraws.
export function countDraws() {
  window.qvDraws = 0;
  const methods = [['WebGLRenderingContext', ['drawArrays', 'drawElements']],
    ['WebGL2RenderingContext', ['drawArrays', 'drawElements']], ['CanvasRenderingContext2D', ['putImageData']]];
  for (const [name, draws] of methods) {
    const made = window[name];
    if (typeof made !== 'function') continue;
    for (const draw of draws) {
      const real = made.prototype[draw];
      made.prototype[draw] = function (...given) {
        ++window.qvDraws;
        return real.apply(this, given);
      };
    }
  }
}

// -------------------------------------------------------------- the page

// The game in `page`, which shows it with SDL's software renderer when
// `software` (its address asks for ?renderer=software): then the canvas
// holds the game's own pixels and the HUD's figures read exactly. Where
// `framed`, `page` is another site's that shows the game's page in its
// <iframe>, as web-game sites do: every look into the game's page is made
// in the frame, and positions are the viewport's, frame and all.
export function gamePage(page, { software = false, framed = false } = {}) {
  const evaluate = framed ? (fn, arg) => page.evaluateInFrame(fn, arg) : (fn, arg) => page.evaluate(fn, arg);

  // The viewport's CSS position of the game's page's top left corner: the
  // frame's, inside its border. The page around a frame is the test's own,
  // which never moves it (its scroll is checked), and a look at it between
  // two looks into the frame can cost the game its focus (WebKit's
  // driver), so it is looked at once.
  let corner = framed ? null : [0, 0];
  const pageCorner = async () => (corner ??= await page.evaluate(() => {
    const frame = document.querySelector('iframe');
    const box = frame.getBoundingClientRect();
    return [box.left + frame.clientLeft, box.top + frame.clientTop];
  }));
  // The canvas's box: its CSS box, and the device pixels the browser
  // snapped it to on the screen (where an element's own screenshot would
  // cut it at its fractional CSS position).
  const canvasBox = async () => {
    const [x, y] = await pageCorner();
    const { left: l, top: t, right: r, bottom: b, scale } = await evaluate(() => {
      const { left, top, right, bottom } = document.getElementById('canvas').getBoundingClientRect();
      return { left, top, right, bottom, scale: window.devicePixelRatio };
    });
    const [left, top] = [Math.round((x + l) * scale), Math.round((y + t) * scale)];
    return { x: x + l, y: y + t, width: r - l, height: b - t, scale,
      device: { left, top, width: Math.round((x + r) * scale) - left, height: Math.round((y + b) * scale) - top } };
  };

  // The canvas as the screen shows it, cut from a picture of the viewport.
  async function picture() {
    const { device } = await canvasBox();
    const screen = decodePng(await page.screenshot());
    const rgb = new Uint8Array(device.width * device.height * 3);
    for (let y = 0; y < device.height; ++y) {
      const from = ((device.top + y) * screen.width + device.left) * 3;
      rgb.set(screen.rgb.subarray(from, from + device.width * 3), y * device.width * 3);
    }
    return { width: device.width, height: device.height, rgb };
  }
  // A page between two documents (a reload, Play again) has no canvas for a
  // moment: it is looked at again.
  const showing = (holds, seconds) => until(async () => {
    const seen = await picture();
    return holds(seen) && seen;
  }, { seconds });

  // The page position (CSS pixels) of the game's pixel (x, y), or of a
  // point by its name, wherever and however large the canvas is.
  async function point(where) {
    const [x, y] = typeof where === 'string' ? points[where] : where;
    const box = await canvasBox();
    return [box.x + (x + 0.5) * box.width / 800, box.y + (y + 0.5) * box.height / 600];
  }

  // An element's box in CSS pixels, and whether it shows; `which` is a CSS
  // selector, or { button: NAME } for the button of that accessible name
  // (its aria-label or its text).
  const box = (which) => evaluate((which) => {
    const element = typeof which === 'string' ? document.querySelector(which)
      : [...document.querySelectorAll('button')].find((button) =>
        (button.getAttribute('aria-label') ?? button.textContent).trim() === which.button);
    if (!element) return null;
    const rect = element.getBoundingClientRect();
    const shown = element.checkVisibility({ visibilityProperty: true }) && rect.width > 0 && rect.height > 0;
    return { x: rect.x, y: rect.y, width: rect.width, height: rect.height, shown };
  }, which);

  const frameCount = () => evaluate(() => window.Module?.gameFrames ?? 0);
  const figures = async () => {
    const [time, cost] = await readTexts(evaluate, [hudTime, hudCost]);
    const clock = time && time.match(/^(\d+):(\d\d)\.(\d\d)$/);
    const dollars = cost && cost.match(/^ *(\d+)\$$/);
    if (!clock || !dollars) return null;
    return { time: Number(clock[1]) * 60000 + Number(clock[2]) * 1000 + Number(clock[3]) * 10, cost: Number(dollars[1]) };
  };

  const game = {
    page,
    evaluate,
    closed: false,
    async close() {
      game.closed = true;
      await page.close();
    },
    canvasBox,
    picture,
    box,
    point,
    centre: (b) => [b.x + b.width / 2, b.y + b.height / 2],

    // --------------------------------------------------------- screens

    // The title screen's picture once it is up; null after `seconds`.
    title: (seconds = 10) => showing(onTitle, seconds),
    // Whether the flight with its HUD comes within `seconds`.
    flight: async (seconds = 5) => Boolean(await showing(flying, seconds)),

    // A click (or with `screen`, a tap of a finger) at a named point of the
    // game or the game's pixel [x, y].
    click: async (where) => page.mouse.click(...(await point(where))),
    // The mouse button pressed at that point and held: gives what lets it go.
    async pressDown(where) {
      await page.mouse.down(...(await point(where)));
      return () => page.mouse.up();
    },
    tap: async (screen, where) => screen.tap(...(await point(where))),
    // The mouse moved there, no button pressed.
    hover: async (where) => page.mouse.move(...(await point(where))),

    // A run started by `press` (a click on START unless said otherwise):
    // whether it came, past the zoom, within `seconds`.
    async start(press = () => game.click('START'), seconds = 10) {
      const since = Date.now();
      await press();
      return game.pastZoom({ since, seconds });
    },
    // Whether the run is past the zoom into flight within `seconds`: the
    // HUD, which the game draws only then, on the screen. With the software
    // renderer its figures read exactly; elsewhere the picture is looked at
    // again once the zoom must be over (two seconds after `since`, when the
    // player started the run, or else after the HUD was first seen), lest a
    // planet passing where the HUD will be pass for it.
    async pastZoom({ since = null, seconds = 10 } = {}) {
      if (!(await game.flight(seconds))) return false;
      if (software) return Boolean(await until(figures, { seconds }));
      await sleep(Math.max(0, (since ?? Date.now()) + zoomMs + 200 - Date.now()));
      await game.frames(2);
      return game.flight(seconds);
    },

    // ------------------------------------------------------------- HUD

    // The run's time (ms, to the hundredth of a second the HUD shows) and
    // cost, with the software renderer; null where the HUD shows none.
    figures,
    cost: async () => (await figures())?.cost ?? null,
    // Waits `ms` and says how many jets fired on average in each
    // millisecond of the run's time (three for Thrust alone, which fires the
    // steering jets too, two for Thrust and a turn, one for a turn), from
    // the HUD's time and cost.
    async jetsFiring(ms) {
      const before = await figures();
      await sleep(ms);
      const after = await figures();
      if (!before || !after) return null;
      if (after.time === before.time) return after.cost === before.cost ? 0 : Infinity;
      // One sub-step more than the milliseconds of each frame: about 1/16 more.
      return Math.round((after.cost - before.cost) / (after.time - before.time) / 1.035);
    },
    // The seconds' tens of the run's clock as its pixels, in any renderer.
    clockTens: async () => clockTensIn(await picture()),
    // The run's time on the HUD (ms, with the software renderer) as a game
    // frame drew it, and the page's performance.now() just before that
    // frame's display frame callback, where the game reads its clock: a
    // reading that a loaded machine's slow frame or late look cannot put
    // apart. Null where no game frame comes within 5 s (a hidden page) or
    // the HUD shows no time.
    async runClock() {
      const seen = await evaluate((place) => new Promise((resolve) => {
        // The game asks for its next display frame in each one: from its
        // next ask on, its callbacks are timed, until one runs a game frame.
        const request = window.requestAnimationFrame;
        let done = false;
        const finish = (value) => {
          if (done) return;
          done = true;
          window.requestAnimationFrame = request;
          resolve(value);
        };
        setTimeout(() => finish(null), 5000);
        window.requestAnimationFrame = (callback) => request.call(window, (time) => {
          const now = performance.now();
          const before = window.Module?.gameFrames ?? 0;
          callback(time);
          if (done || (window.Module?.gameFrames ?? 0) === before) return;
          const [x, y, cells] = place;
          const pixels = document.getElementById('canvas').getContext('2d').getImageData(x, y, cells * 16, 32).data;
          finish({ now, pixels: Array.from(pixels) });
        });
      }), hudTime);
      if (!seen) return null;
      const [time] = await readTexts(async () => [seen.pixels], [hudTime]);
      const clock = time && time.match(/^(\d+):(\d\d)\.(\d\d)$/);
      return clock && { time: Number(clock[1]) * 60000 + Number(clock[2]) * 1000 + Number(clock[3]) * 10, now: seen.now };
    },
    // From now on the page notes each change of its visibility, as soon as
    // it can tell: at the browser's event, or at the start of the first
    // display frame that sees it, should the event come later (WebKit's
    // does, after the first frames of a window shown again). Gives a
    // function that says how long (ms, by performance.now()) the page was
    // hidden between two of its times.
    async watchVisibility() {
      await evaluate(() => {
        window.qvVisibility = [[document.visibilityState, performance.now()]];
        const note = (at) => {
          const state = document.visibilityState;
          if (state !== window.qvVisibility[window.qvVisibility.length - 1][0]) window.qvVisibility.push([state, at]);
        };
        document.addEventListener('visibilitychange', () => note(performance.now()));
        const everyFrame = (time) => {
          note(time);
          requestAnimationFrame(everyFrame);
        };
        requestAnimationFrame(everyFrame);
      });
      return async (from, to) => {
        const changes = await evaluate(() => window.qvVisibility);
        let hidden = 0;
        changes.forEach(([state, at], i) => {
          if (state !== 'hidden') return;
          const until = i + 1 < changes.length ? changes[i + 1][1] : Infinity;
          hidden += Math.max(0, Math.min(until, to) - Math.max(at, from));
        });
        return hidden;
      };
    },
    // The HUD's band at the bottom of the picture as it shows now, in any
    // renderer (a text to compare with another look).
    async hudBand() {
      const seen = await picture();
      const top = Math.round(hudTop * seen.height / 600);
      return Buffer.from(seen.rgb.subarray(top * seen.width * 3)).toString('base64');
    },

    // ---------------------------------------------------------- frames

    frameCount,
    // Waits for the game to run `count` more frames (input reaches the game
    // only in its next frame, and a loaded machine may leave long gaps
    // between frames); whether they came within `seconds`.
    async frames(count, seconds = 10) {
      const target = (await frameCount()) + count;
      return Boolean(await until(async () => (await frameCount()) >= target, { seconds, every: 10 }));
    },
    // What countDisplayFrames has counted since the last look.
    displayFrames: () => evaluate(() => window.qvDisplay.splice(0)),
    // From the first game frame (the title's) on, as countDisplayFrames
    // counts them without taking them: how long ago it came (ms), the
    // display frames since, and the waits for the next one longer than
    // `over` ms (the wait since the last one counted too), each { wait, at }
    // with when it began (ms after the title), longest first.
    frameGaps: (over = 100) => evaluate((over) => {
      const title = window.qvDisplay.findIndex(([, ran]) => ran > 0);
      if (title < 0) return null;
      const times = window.qvDisplay.slice(title).map(([at]) => at);
      times.push(performance.now());
      const waits = [];
      for (let i = 1; i < times.length; ++i) {
        if (times[i] - times[i - 1] > over) waits.push({ wait: times[i] - times[i - 1], at: times[i - 1] - times[0] });
      }
      waits.sort((a, b) => b.wait - a.wait);
      return { since: times[times.length - 1] - times[0], frames: times.length - 2, waits };
    }, over),
    // Whether no game frame runs for `ms` (an ended game, a hidden page).
    async framesStandStill(ms = 300) {
      const before = await frameCount();
      await sleep(ms);
      return (await frameCount()) === before;
    },

    // ----------------------------------------------------------- sound

    // The game's audio: the state of the browser's audio context ('none'
    // before there is one), and whether the game's music feeds it (SDL's
    // audio node, made when the music is ready).
    sound: () => evaluate(() => ({
      context: window.Module?.SDL2?.audioContext?.state ?? 'none',
      music: Boolean(window.Module?.SDL2?.audio?.scriptProcessorNode),
    })),
    // The audio context running, and with `music` the music feeding it.
    async sounding({ music = false } = {}) {
      const now = await game.sound();
      return now.context === 'running' && (!music || now.music);
    },
    // The music decoded and handed to SDL, whether or not it plays yet.
    musicReady: async () => (await game.sound()).music,
    // An audio context made, whatever its state.
    soundMade: async () => (await game.sound()).context !== 'none',
    // No sound any more: the game has closed its audio, or never had any.
    soundEnded: async () => ['none', 'closed'].includes((await game.sound()).context),
    // The state of every audio context the page has made (countAudioContexts).
    audioContexts: () => evaluate(() => window.qvAudioContexts.map((context) => context.state)),

    // ------------------------------------------------- downloads, storage

    // No download of the game's under way (the music here or given up).
    downloadsOver: () => evaluate(() =>
      Object.values(window.Module?.qvDownloads ?? {}).every((download) => download.state !== 1)),
    // The records' storage loaded (as it is before the first frame).
    storageReady: () => evaluate(() => window.Module?.qvStorage === 'ready'),
    // Whether the browser refused the page's storage (the game then keeps
    // the records for the visit alone).
    storageRefused: () => evaluate(() => window.Module?.qvStorage === 'none'),
    // How far the storage is: 'loading', 'ready' or 'none' (refused).
    storageState: () => evaluate(() => window.Module?.qvStorage ?? null),
    // The line under the picture that says the records last for this visit
    // only: whether it shows, and its link's address, target and rel, with
    // the address of the game's page for comparison.
    async storageLine() {
      const shown = Boolean((await box('#storage'))?.shown);
      const link = await evaluate(() => {
        const anchor = document.querySelector('#storage a');
        return anchor && { href: anchor.href, target: anchor.target, rel: anchor.rel, page: location.href.split('#')[0] };
      });
      return { shown, link };
    },

    // The stored record file's bytes in the page origin's storage (IDBFS),
    // or null where there is none.
    records: () => evaluate(() => new Promise((resolve, reject) => {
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
    })),
    // Puts `bytes` into the stored record file, as another visit would have.
    storeRecords: (bytes) => evaluate((bytes) => new Promise((resolve, reject) => {
      const open = indexedDB.open('/records');
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const store = open.result.transaction('FILE_DATA', 'readwrite').objectStore('FILE_DATA');
        const put = store.put({ timestamp: new Date(), mode: 0o100644, contents: new Uint8Array(bytes) }, '/records/hs.dat');
        put.onsuccess = () => resolve();
        put.onerror = () => reject(put.error);
      };
    }), bytes),
    // Whether the stored records come to be `expected` within `seconds`.
    hasRecords: async (expected, seconds = 5) => Boolean(await until(async () =>
      JSON.stringify(await game.records()) === JSON.stringify(expected), { seconds })),

    // ----------------------------------------------- the page around it

    // Waits up to `seconds` for the page to show `text`; whether it did.
    says: async (text, seconds = 5) =>
      Boolean(await until(() => evaluate((text) => document.body.innerText.includes(text), text), { seconds })),
    // The page's console lines so far that match `pattern` (a look at the
    // page first: a driver may read them only there).
    async said(pattern) {
      await evaluate(() => true);
      return page.console.filter((line) => pattern.test(line));
    },
    // The game's end, as the page says it.
    ended: (seconds = 5) => game.says('The game has ended.', seconds),
    // Clicks the shown button of that name; false where there is none.
    async clickButton(name) {
      const found = await box({ button: name });
      if (!found?.shown) return false;
      await page.mouse.click(...game.centre(found));
      return true;
    },
    scroll: () => evaluate(() => [window.scrollX, window.scrollY]),
    // The scroll of the page that shows the game in its frame.
    hostScroll: () => page.evaluate(() => [window.scrollX, window.scrollY]),
    // The keys that reach the game's page from now on, each as [key,
    // whether the page kept the browser from acting on it]: gives a
    // function that takes those seen since it last did.
    async watchKeys() {
      await evaluate(() => {
        window.qvKeysSeen = [];
        window.addEventListener('keydown', (event) => window.qvKeysSeen.push([event.key, event.defaultPrevented]));
      });
      return () => evaluate(() => window.qvKeysSeen.splice(0));
    },
    // Makes the page one that could scroll (the game's page never can), so
    // that a key or a finger that scrolled it would show.
    makeScrollable: () => evaluate(() => {
      for (const element of [document.documentElement, document.body]) {
        element.style.height = 'auto';
        element.style.overflow = 'visible';
      }
      document.body.style.display = 'block';
      const tall = document.createElement('div');
      tall.style.height = '4000px';
      tall.style.width = '4000px';
      document.body.appendChild(tall);
      return document.documentElement.scrollHeight > window.innerHeight;
    }),
    // The page kept for offline play: a service worker registered.
    keptForOffline: () => evaluate(async () =>
      'serviceWorker' in navigator && (await navigator.serviceWorker.getRegistrations()).length > 0),

    // The page's calls of the game's key entry from now on, in order, as
    // [key, down]: gives a function that takes those made since it last did.
    async recordKeys() {
      await until(() => evaluate(() => typeof window.Module?._qvPageKey === 'function'), { seconds: 20 });
      await evaluate(() => {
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
      return () => evaluate(() => window.qvKeys.splice(0));
    },
  };
  return game;
}
