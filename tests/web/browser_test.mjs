// Plays the browser build in a browser engine (Chromium, Firefox or
// WebKit: see engines/index.mjs) as a player would: the title picture
// against the headless game's, START, every key the game reads and Escape,
// the records in the page origin's storage across reloads, QUIT and playing
// again, a page smaller than the game, no page scrolling, a browser that
// refuses storage or has no WebGL or no WebAssembly, and the page in a frame
// of another site's page, as web-game sites show it.
//
//   node browser_test.mjs --serve PAGE_FOLDER --screenshot QV_SCREENSHOT [--engine ENGINE] [--only CASE]
//   node browser_test.mjs --url http://127.0.0.1:PORT/ --screenshot QV_SCREENSHOT [--engine ENGINE]
//
// QV_SCREENSHOT is the host build's qv_screenshot, which draws the expected
// pictures headless.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { compare, readPpm } from './picture.mjs';
import { countAudioContexts, countDraws, defaultRecords, onAPlanetsRim, recordBytes, sleep, until } from './game.mjs';
import { runTest, table } from './fixture.mjs';

// A record kept from an earlier visit: 1:23.45 and 12345$.
const someRecords = recordBytes(83450, 12345);

// The title as the headless game draws it, with `records` in its record
// file (none: a first start's).
function headlessTitle({ options, scratch }, records = null) {
  const name = records ? records.join('-') : 'defaults';
  const picture = join(scratch, `title-${name}.ppm`);
  const args = ['title', picture];
  if (records) {
    writeFileSync(join(scratch, `hs-${name}.dat`), Buffer.from(records));
    args.push(join(scratch, `hs-${name}.dat`));
  }
  execFileSync(options.screenshot, args, { stdio: ['ignore', 'ignore', 'ignore'] });
  return readPpm(picture);
}

// The native window's own tolerance against the headless picture.
const windowTolerance = 4;

function samePicture(check, seen, expected, tolerance, what, skip) {
  const result = compare(seen, expected, tolerance, skip);
  console.log(`${what}: ${result.differing} pixels differ, ${result.beyond} beyond ${tolerance}, largest ${result.largest}`);
  return check(result.beyond === 0, `${what} differs from the headless picture: ${JSON.stringify(result)}`);
}

const software = 'renderer=software';

// The storage line as game.storageLine() gives it: showing where `shown`,
// with its link to the game's own page in a new tab, and none where not.
function checkStorageLine(check, line, shown, what) {
  if (!check(line.shown === shown, `${what}: the storage line ${line.shown ? 'shows' : 'does not show'}`) || !shown) return;
  const { link } = line;
  check(link && link.href === link.page && link.target === '_blank' && link.rel.split(' ').includes('noopener'),
    `${what}: the storage line's link is ${JSON.stringify(link)}`);
}
const titleDoes = 'The title: the software renderer\'s pixel for pixel, WebGL\'s within 4 levels off the planets\' rims';
const recordsDoes = 'The records in IndexedDB across reloads, a damaged file repaired, storage refused';
const idleDoes = 'An idle title drawn once and shown on with no draw (WebGL or software), drawn again when the pointer lights START';
const playDoes = 'START, the keys, Escape, the music from the first click, QUIT and Escape ending the game and its sound ' +
  'for good, Play again';
const pageDoes = 'A page smaller than the game, no scrolling, no WebGL, no WebAssembly';
const frameDoes = 'In another site\'s frame: START clicked, the keys, no scrolling of the site\'s page, Escape; the storage line only where the engine refuses the frame its storage';
const frameRecordsDoes = 'In another site\'s frame: the records across a reload of the site\'s page';

// A web-game site's page showing the game's page at `address` in a frame
// of 800 x 700 CSS pixels (the picture's 800 x 600 and the lines under
// it), with far more of the page below it, so that it scrolls.
const framingPage = (address) => `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Games</title>
<style>body { margin: 0; background: #333; } iframe { display: block; width: 800px; height: 700px; border: 0; }</style>
</head><body><iframe src="${address}" allow="autoplay; fullscreen; gamepad"></iframe><div style="height: 4000px"></div></body></html>`;

export const cases = [
  // The first visit stores the default records; a record kept from an
  // earlier visit shows on the title, as the desktop game draws it; a
  // damaged record file is repaired on the title's first frame.
  {
    name: 'firstVisitAndRecords',
    does: [titleDoes, recordsDoes],
    page: { query: software },
    async play(t) {
      const { game, check } = t;
      samePicture(check, game.titled, headlessTitle(t), 0, 'title, software renderer');
      check(await game.hasRecords(defaultRecords),
        `first visit: the stored hs.dat is ${JSON.stringify(await game.records())}, not the default records`);

      await game.storeRecords(someRecords);
      await game.page.reload();
      const withRecords = await game.title();
      if (check(withRecords, 'after a reload: no title screen'))
        samePicture(check, withRecords, headlessTitle(t, someRecords), 0, 'title with stored records');
      check(await game.hasRecords(someRecords), 'the stored records did not survive their own rewrite');

      await game.storeRecords([0x01, 0x02, 0x03]);
      await game.page.reload();
      check(await game.title(), 'with a damaged record file: no title screen');
      check(await game.hasRecords(defaultRecords),
        `a 3-byte stored hs.dat was rewritten as ${JSON.stringify(await game.records())}`);
    },
  },

  // WebGL draws the title within the window's tolerance but along the
  // planets' rims (see onAPlanetsRim).
  {
    name: 'webglTitle',
    does: titleDoes,
    async play(t) {
      const { game, check } = t;
      check(await game.evaluate(() => document.getElementById('canvas').getContext('2d') === null),
        'the page did not draw with WebGL');
      const expected = headlessTitle(t);
      const all = compare(game.titled, expected, windowTolerance);
      console.log(`title, WebGL, everywhere: ${all.differing} pixels differ, ${all.beyond} beyond ${windowTolerance}, largest ${all.largest}`);
      samePicture(check, game.titled, expected, windowTolerance, 'title, WebGL, off the planets\' rims', onAPlanetsRim);
    },
  },

  // An idle title is the same picture frame after frame: the page draws it
  // and then shows it on with no draw at all (WebGL's, or the software
  // renderer's pixels put to the canvas), until the picture changes. The
  // pointer over START lights it, and off it the plain title comes back.
  ...table('idleTitleDrawsOnce', [
    { name: 'webgl', query: '', tolerance: windowTolerance, skip: onAPlanetsRim },
    { name: 'software', query: software, tolerance: 0 },
  ], ({ query, tolerance, skip }) => ({
    does: idleDoes,
    needs: ['initScripts'],
    page: { init: countDraws, query },
    async play(t) {
      const { game, check } = t;
      const draws = () => game.evaluate(() => window.qvDraws);
      // Twenty game frames with no draw; the records' loading may change
      // the title once before.
      const idle = async () => until(async () => {
        const before = await draws();
        await game.frames(20);
        return (await draws()) === before;
      }, { seconds: 10 });
      const expected = headlessTitle(t);
      if (!check(await idle(), `the idle title is drawn again and again (${await draws()} draws)`)) return;
      await sleep(500);
      samePicture(check, await game.picture(), expected, tolerance, 'the idle title, half a second on', skip);

      const before = await draws();
      await game.hover('START');
      const lit = await until(async () => {
        const seen = await game.picture();
        return compare(seen, expected, tolerance, skip).beyond > 0 && seen;
      }, { seconds: 5 });
      check(lit && (await draws()) > before, 'the pointer over START did not light it');
      await game.hover('middle');
      check(await idle(), 'the title is drawn again and again after the pointer left START');
      samePicture(check, await game.picture(), expected, tolerance, 'the title, the pointer off START again', skip);
    },
  })),

  // START and the keys as a player presses them, the music from the first
  // click; QUIT, and Escape on the title, end the game: the loop and the
  // music stop, and the page says so with a way to play again.
  {
    name: 'playAndQuit',
    does: playDoes,
    async play({ game, check }) {
      const before = await game.sound();
      check(before.context !== 'running', `the music plays before any click or key (${before.context})`);
      if (!check(await game.start(), 'START did not bring the flight and its HUD')) return;
      const resting = await game.hudBand();
      await game.page.keyboard.down('ArrowUp');
      await game.page.keyboard.down('ArrowLeft');
      await sleep(800);
      await game.page.keyboard.up('ArrowLeft');
      await game.page.keyboard.up('ArrowUp');
      check((await game.hudBand()) !== resting, 'holding Up and Left did not change the HUD');
      // The music is decoded (and may be fetched) after the title: its
      // audio context comes when it is ready.
      check(await until(() => game.sounding(), { seconds: 15 }),
        `the music does not play after the first click (${JSON.stringify(await game.sound())})`);

      await game.page.keyboard.press('Escape');
      check(await game.title(5), 'Escape did not return to the title');
      check(JSON.stringify(await game.scroll()) === '[0,0]', 'the page scrolled');

      for (const [how, end] of [['QUIT', () => game.click('QUIT')], ['Escape', () => game.page.keyboard.press('Escape')]]) {
        await end();
        check(await game.ended(), `${how} on the title left no message`);
        check(await game.framesStandStill(300), `${how}: the frames go on after the end`);
        check(await game.soundEnded(), `${how}: the music goes on after the end (${(await game.sound()).context})`);
        if (!check(await game.clickButton('Play again'), `${how} left no way to play again`)) break;
        check(await game.title(), `${how}: Play again did not bring the title back`);
        await game.click('middle');  // a click, so that the music may play again
      }
    },
  },

  // The game ends at the next frame after the press on QUIT, while the
  // player's button is still down. Its release, and any click or key on the
  // ended page, are what a browser lets a page start its sound in answer
  // to: none of them makes a new audio context, and every one the page made
  // is closed.
  {
    name: 'quitLeavesNoSound',
    does: playDoes,
    needs: ['initScripts'],
    page: { init: countAudioContexts },
    async play({ game, check }) {
      await game.click('middle');
      check(await until(() => game.sounding(), { seconds: 15 }),
        `no sound after the first click (${JSON.stringify(await game.sound())})`);
      const release = await game.pressDown('QUIT');
      check(await game.ended(), 'QUIT held down did not end the game');
      await release();
      // On the message's cover, away from Play again.
      await game.click([100, 100]);
      await game.page.keyboard.press('ArrowUp');
      await sleep(500);
      const contexts = await game.audioContexts();
      check(contexts.length > 0 && contexts.every((state) => state === 'closed'),
        `after QUIT the page's audio contexts are ${JSON.stringify(contexts)}, not all closed`);
    },
  },

  // Every key the game reads, as a player presses it: Enter on the title
  // starts a run; Left and Right fire a steering jet each, Up the main
  // engine and both steering jets (read as the jets firing per millisecond
  // off the HUD's time and cost, exactly, with SDL's software renderer);
  // Escape abandons the run for the title.
  {
    name: 'everyKey',
    does: playDoes,
    page: { query: software },
    async play({ game, check }) {
      if (!check(await game.start(() => game.page.keyboard.press('Enter')), 'Enter on the title did not start a run')) return;
      // The run's clock starts with the engine; the turns follow, off the
      // ground.
      for (const [key, jets] of [['ArrowUp', 3], ['ArrowLeft', 1], ['ArrowRight', 1]]) {
        await game.page.keyboard.down(key);
        await sleep(100);
        const firing = await game.jetsFiring(300);
        await game.page.keyboard.up(key);
        await sleep(100);
        check(firing === jets, `${key} held fires ${firing} jets a millisecond, not ${jets}`);
        const still = await game.jetsFiring(200);
        check(still === 0, `with ${key} let go ${still} jets fire`);
      }
      await game.page.keyboard.press('Escape');
      check(await game.title(5), 'Escape in flight did not return to the title');
    },
  },

  // The keys the game reads never scroll the page, even a page that could
  // scroll; a page smaller than the game shows all of it, and clicks still
  // land on its buttons.
  {
    name: 'smallScrollablePage',
    does: pageDoes,
    page: { viewport: { width: 520, height: 420 } },
    async play({ game, check }) {
      const box = await game.canvasBox();
      check(box.width <= 520 && box.height <= 420 && Math.abs(box.width / box.height - 4 / 3) < 0.01,
        `the canvas is ${box.width} x ${box.height}`);
      check(await game.makeScrollable(), 'the page could not scroll, so the keys were not put to the test');
      await game.click('START');
      check(await game.flight(), 'a click on START did not start the flight');
      for (const key of ['ArrowDown', 'ArrowUp', 'ArrowRight', 'ArrowLeft', 'Space', 'PageDown', 'Escape'])
        await game.page.keyboard.press(key);
      const scrolled = await game.scroll();
      check(scrolled[0] === 0 && scrolled[1] === 0, `the game's keys scrolled the page to ${scrolled}`);
    },
  },

  // Where the browser keeps nothing the game plays with this visit's
  // records and says so once on the console, and on the page in a line
  // under the picture, with a link to the game's own page in a new tab;
  // the line's room is there from the start, so a page beside it, which
  // keeps its storage and shows no such line, is laid out the same.
  {
    name: 'storageRefused',
    does: recordsDoes,
    needs: ['initScripts', 'console'],
    page: {
      query: software,
      init: () => Object.defineProperty(window, 'indexedDB', { get() { throw new DOMException('refused', 'SecurityError'); } }),
    },
    async play(t) {
      const { game, check } = t;
      samePicture(check, game.titled, headlessTitle(t), 0, 'title, no storage');
      await until(async () => (await game.said(/records/)).length > 0, { seconds: 3 });
      const said = await game.said(/records/);
      check(said.length === 1, `the console said ${JSON.stringify(said)}`);
      checkStorageLine(check, await game.storageLine(), true, 'storage refused');

      const keeping = await t.open({ query: software, beside: game });
      check(await keeping.storageReady(), 'the page beside it has no storage');
      checkStorageLine(check, await keeping.storageLine(), false, 'storage kept');
      for (const element of ['#canvas', '#controls', '#storage']) {
        const [refused, kept] = [await game.box(element), await keeping.box(element)];
        check(JSON.stringify({ ...refused, shown: 0 }) === JSON.stringify({ ...kept, shown: 0 }),
          `${element} is at ${JSON.stringify(refused)} with storage refused, ${JSON.stringify(kept)} with it kept`);
      }
    },
  },

  // Web-game sites show the game in a frame of a page of theirs, another
  // site's. A click into the frame starts a run; the game's keys reach it
  // and never scroll the site's page, which could scroll; Escape returns to
  // the title. Where the engine refuses the frame its storage, the storage
  // line says so, and it shows nowhere else. The records survive a reload
  // of the site's page where the frame has a storage of its own: by the
  // engine's defaults, or in a browser of the engine's that has it as a
  // player's would (Chromium's: see its `has`).
  {
    name: 'inAnotherSitesFrame',
    does: frameDoes,
    page: null,
    rows: [
      { name: 'startKeysEscape' },
      { name: 'recordsAcrossReload', needs: ['frameStorage'], does: frameRecordsDoes },
      { name: 'storageLine' },
    ],
    async play(t) {
      const { check } = t;
      const host = await t.hostPage(framingPage(`${t.address}?${software}`));
      const game = await t.open({ at: host, frame: { query: software } });
      if (!game.titled) return;
      samePicture(check, game.titled, headlessTitle(t), 0, 'title in a frame');
      const steps = {
        async startKeysEscape() {
          check(await game.page.evaluate(() => document.documentElement.scrollHeight > innerHeight),
            'the site\'s page cannot scroll, so the keys were not put to the test');
          if (!check(await game.start(), 'a click on START in the frame did not start a run')) return;
          const keysSeen = await game.watchKeys();
          for (const [key, jets] of [['ArrowUp', 3], ['ArrowLeft', 1], ['ArrowRight', 1]]) {
            await game.page.keyboard.down(key);
            await sleep(100);
            const firing = await game.jetsFiring(300);
            await game.page.keyboard.up(key);
            check(firing === jets, `${key} held in the frame fires ${firing} jets a millisecond, not ${jets}`);
          }
          for (const key of ['ArrowDown', 'Space', 'PageDown']) await game.page.keyboard.press(key);
          const seen = await keysSeen();
          const pressed = ['ArrowUp', 'ArrowLeft', 'ArrowRight', 'ArrowDown', ' ', 'PageDown'];
          check(JSON.stringify(seen) === JSON.stringify(pressed.map((key) => [key, true])),
            `the game's page saw the keys ${JSON.stringify(seen)}, not ${JSON.stringify(pressed)}, each kept from the browser`);
          const scrolled = await game.hostScroll();
          check(scrolled[0] === 0 && scrolled[1] === 0, `the game's keys scrolled the site's page to ${scrolled}`);
          await game.page.keyboard.press('Escape');
          check(await game.title(5), 'Escape in the frame did not return to the title');
          await game.click('middle');  // the pointer off START, which it would light
        },
        async recordsAcrossReload() {
          const keeping = !t.browser.has.frameStorage ? game
            : await t.open({ at: host, frame: { query: software }, browser: await t.launch({ frameStorage: true }) });
          if (!check(keeping.titled, 'no title in a frame')) return;
          if (!check(await keeping.storageReady(), `the frame's storage is ${await keeping.storageState()}`)) return;
          await keeping.storeRecords(someRecords);
          await keeping.page.reload();
          const again = await keeping.title();
          if (check(again, 'after a reload of the site\'s page: no title screen'))
            samePicture(check, again, headlessTitle(t, someRecords), 0, 'title in a frame after a reload');
          check(await keeping.hasRecords(someRecords), 'the stored records did not survive a reload of the site\'s page');
          checkStorageLine(check, await keeping.storageLine(), false, 'in another site\'s frame with a storage');
        },
        async storageLine() {
          const refused = await game.storageRefused();
          console.log(`${t.browser.name} ${refused ? 'refuses' : 'keeps'} a frame of another site its storage`);
          checkStorageLine(check, await game.storageLine(), refused, 'in another site\'s frame');
        },
      };
      for (const row of t.rows) await steps[row.name]();
    },
  },

  // A browser without WebGL gets SDL's software renderer, the headless
  // picture.
  {
    name: 'withoutWebGL',
    does: pageDoes,
    needs: ['initScripts'],
    page: {
      init: () => {
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
        };
      },
    },
    async play(t) {
      samePicture(t.check, t.game.titled, headlessTitle(t), 0, 'title without WebGL');
    },
  },

  // One without WebAssembly gets a plain message and no errors.
  {
    name: 'withoutWebAssembly',
    does: pageDoes,
    needs: ['initScripts'],
    page: { init: () => { delete window.WebAssembly; }, title: false },
    async play({ game, check }) {
      check(await game.says('This browser cannot run the game: it has no WebAssembly.'),
        'without WebAssembly the page does not say so');
    },
  },
];

await runTest(import.meta.url, 'browser test', cases, { required: ['screenshot'], titleSeconds: 10 });
