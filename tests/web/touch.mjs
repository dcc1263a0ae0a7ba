// A phone's touch screen in Chromium for the browser tests (engines.mjs
// gives each engine's), and the game's HUD figures read off the picture.
import { readFileSync } from 'node:fs';

// Fingers on the page through the DevTools protocol's touch events, as a
// touch screen sends them: each call gives every finger down now, and the
// browser makes the touchstart, touchmove and touchend events of what
// changed. Positions are the page's CSS pixels.
export async function touchScreen(page) {
  const cdp = await page.context().newCDPSession(page);
  const fingers = new Map();
  const send = (type) => cdp.send('Input.dispatchTouchEvent', {
    type,
    touchPoints: [...fingers].map(([id, { x, y }]) => ({ id, x, y, radiusX: 4, radiusY: 4, force: 1 })),
  });
  return {
    down: (id, x, y) => {
      fingers.set(id, { x, y });
      return send('touchStart');
    },
    move: (id, x, y) => {
      fingers.set(id, { x, y });
      return send('touchMove');
    },
    // Every finger up at once: the protocol lifts no finger alone. With
    // none down (a cancel took them) there is nothing to lift.
    up: () => {
      if (fingers.size === 0) return Promise.resolve();
      fingers.clear();
      return send('touchEnd');
    },
    cancel: () => {
      if (fingers.size === 0) return Promise.resolve();
      fingers.clear();
      return send('touchCancel');
    },
    async tap(x, y) {
      await this.down(1, x, y);
      await this.up();
    },
  };
}

// The game's 8 x 16 font, glyphs 32 to 127 as 16 rows of 8 bits.
const font = readFileSync(new URL('../../src/platform/font8x16.inc', import.meta.url), 'utf8')
  .split('\n').filter((line) => line.startsWith('{'))
  .map((line) => line.match(/0x[0-9A-Fa-f]{2}/g).map((hex) => parseInt(hex, 16)));
const readable = ' 0123456789:.$-';

// The texts the HUD draws at twice the font's size in its figures' colour,
// each from the game's (x, y) and `cells` glyphs long, read from one frame
// of the canvas of SDL's software renderer, whose pixels are the game's
// own. Null for a text with a glyph that is none of `readable`.
const figuresColour = [128, 255, 192];
async function readTexts(page, places) {
  const areas = await page.evaluate((places) => {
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

// The run's time (ms, to the hundredth of a second the HUD shows) and
// cost, from the HUD of one frame; null where the HUD does not show them.
export async function runFigures(page) {
  const [time, cost] = await readTexts(page, [[224, 558, 7], [412, 558, 10]]);
  const clock = time && time.match(/^(\d+):(\d\d)\.(\d\d)$/);
  const dollars = cost && cost.match(/^ *(\d+)\$$/);
  if (!clock || !dollars) return null;
  return { time: Number(clock[1]) * 60000 + Number(clock[2]) * 1000 + Number(clock[3]) * 10, cost: Number(dollars[1]) };
}

// Waits `ms` and says how many jets fired on average in each
// millisecond of the run's time (three for Thrust alone, which fires the
// steering jets too, two for Thrust and a turn, one for a turn), from the
// HUD's time and cost.
export async function jetsFiring(page, ms) {
  const before = await runFigures(page);
  await page.waitForTimeout(ms);
  const after = await runFigures(page);
  if (!before || !after) return null;
  if (after.time === before.time) return after.cost === before.cost ? 0 : Infinity;
  // One sub-step more than the milliseconds of each frame: about 1/16 more.
  return Math.round((after.cost - before.cost) / (after.time - before.time) / 1.035);
}
