// The page as a phone meets it on a slow or failing network, and put away
// mid-run: the title comes before the music, which plays once it is here
// and the player has touched, clicked or pressed a key; a music file that is
// missing, broken off or cut short leaves the game silent or shorter, never
// stuck; a program broken off half-way says so, with a way to try again
// that fetches it afresh, however long the server lets the browser keep
// it; a program served under another type plays all the same; and a page
// that is hidden (while loading, during the zoom, in flight, once or twice)
// waits: the run's clock and the music stand still until it is back. On a
// phone's slow CPU no frame after the title waits for the music. The test's
// server holds back, breaks off or retypes the files each case says.
//
//   node visit_test.mjs --serve PAGE_FOLDER [--engine chromium|firefox|webkit] [--only CASE]
import { countDisplayFrames, sleep, until } from './game.mjs';
import { runTest, table } from './fixture.mjs';

const music = '.ogg';

// The browsers' own line for a file the server would not give; the game's
// own where it has no music; the page's where it has no program.
const networkError = /Failed to load resource|NetworkError|network error|ERR_/i;
const noMusic = new RegExp(`${networkError.source}|quorvalindrex: no music`, 'i');
const noProgram = new RegExp(`${networkError.source}|^Quorvalindrex: `, 'i');

const loadingDoes = 'The title before the music, which plays once it is here after a click; the page kept for offline ' +
  'play only then; the music missing, broken off or cut short; `index.wasm` or `index.js` broken off, and Try again, ' +
  'also where the server lets the browser keep its files';

// What web-game sites send with the game's files: the browser may keep
// them a year without asking again.
const keptAYear = { 'Cache-Control': 'public, max-age=31536000' };
// The game's script as the version before had it: marked, to be told apart.
const markedEarlier = (bytes) => Buffer.concat([bytes, Buffer.from('\nwindow.qvEarlierScript = true;\n')]);

// The page told it is hidden, as the browser tells it, while it goes on
// showing: gives what tells it it is shown again.
async function toldHidden(game) {
  await game.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  return () => game.evaluate(() => {
    delete document.visibilityState;
    document.dispatchEvent(new Event('visibilitychange'));
  });
}

export const cases = [
  // The title does not wait for the music, nor does the page keep its
  // files for offline play before the music is here (a first visit's
  // network is the game's). The player's first click or touch, the touch
  // controls' too (whose touches never become clicks), starts the sound
  // before the music is here, so that the music plays when it comes (some
  // browsers start only an audio context made or resumed in answer to the
  // player).
  ...table('musicHeldBack', [
    { name: 'click', does: loadingDoes, needs: [], act: (game) => game.start(), failed: 'START did not bring the flight' },
    { name: 'touchOfThrust', does: 'A touch of Thrust starts the music', needs: ['touch'], viewport: { width: 740, height: 360 },
      async act(game) {
        const thrust = await game.box({ button: 'Thrust' });
        if (!thrust?.shown) return false;
        const screen = await game.page.touches();
        await screen.down(1, ...game.centre(thrust));
        await sleep(200);
        await screen.up(1);
        return true;
      },
      failed: 'no Thrust control' },
  ], (row) => ({
    does: row.does,
    needs: ['server', ...row.needs],
    files: { [music]: 'hold' },
    page: { viewport: row.viewport, phone: row.needs.includes('touch') },
    async play({ game, check, files }) {
      const before = await game.sound();
      check(!before.music, 'the game plays music it does not have');
      check(before.context === 'none', `an audio context before the player's first ${row.name} (${before.context})`);
      check(!(await game.keptForOffline()), 'the page is kept for offline play while the music downloads');
      if (!check(await row.act(game), row.failed)) return;
      check(await until(() => game.sounding(), { seconds: 5 }),
        `the ${row.name} did not start the sound (${JSON.stringify(await game.sound())})`);
      files.letGo(music);
      check(await until(() => game.sounding({ music: true }), { seconds: 20 }),
        `the music does not play once here, after the ${row.name} (${JSON.stringify(await game.sound())})`);
      const kept = await until(() => game.keptForOffline(), { seconds: 20 });
      check(kept || !(await game.evaluate(() => 'serviceWorker' in navigator)),
        'the page is not kept for offline play once the music is here');
    },
  })),

  // A music file the server lacks, breaks off or has cut short: the game
  // plays all the same, with one line in the console where it has no music.
  ...table('musicThatFails', [
    { name: 'missing', rule: 'missing', saysNoMusic: true },
    { name: 'brokenOff', rule: 'broken off', saysNoMusic: true },
    { name: 'cutShort', rule: 'cut short', saysNoMusic: false },
  ], (row) => ({
    does: loadingDoes,
    needs: ['server', 'console'],
    files: { [music]: row.rule },
    errors: noMusic,
    async play({ game, check }) {
      check(await game.start(), 'START did not bring the flight');
      if (row.saysNoMusic) {
        await until(() => game.downloadsOver(), { seconds: 20 });
        await sleep(1000);
        const said = (await game.said(/quorvalindrex: no music/)).length;
        check(said === 1, `${said} console lines say there is no music, not one`);
      }
      await game.page.keyboard.press('Escape');
      check(await game.title(5), 'Escape did not return to the title');
    },
  })),

  // The program or the page's script broken off half-way (the network gone
  // on a first visit): the page says so, and Try again plays once the
  // network is back. It fetches them afresh, also from a server that lets
  // the browser keep its files for a year, as web-game sites do: a browser
  // may keep the half it got as the whole file, and would otherwise run it
  // again; and the script that came whole may be of the version before,
  // the site updated meanwhile (marked here), which must not be run with
  // the new program.
  ...table('programBrokenOff', [
    { name: 'index.wasm', file: 'index.wasm' },
    { name: 'index.js', file: 'index.js' },
    { name: 'index.wasmKeptAYear', file: 'index.wasm', headers: keptAYear, earlierScript: true },
    { name: 'index.jsKeptAYear', file: 'index.js', headers: keptAYear },
  ], ({ file, headers, earlierScript }) => ({
    does: loadingDoes,
    needs: ['server'],
    files: !headers ? { [`/${file}`]: 'broken off' } : {
      [`/${file}`]: { rule: 'broken off', headers },
      ...(earlierScript ? { '/index.js': { headers, edit: markedEarlier } } : {}),
      '': { headers },
    },
    errors: noProgram,
    page: { title: false },
    async play({ game, check, files }) {
      check(await game.says('The game could not be downloaded.', 30), 'the page does not say so');
      files.letGo(`/${file}`);
      if (earlierScript) files.letGo('/index.js');
      // The page loads anew once the files are fetched afresh; it is looked
      // at then (a screenshot taken across the reload waits out its timeout).
      await game.evaluate(() => { window.qvBeforeTryingAgain = true; });
      if (!check(await game.clickButton('Try again'), 'no Try again')) return;
      await until(() => game.evaluate(() => !window.qvBeforeTryingAgain), { seconds: 20 });
      check(await game.title(20), 'Try again did not bring the title');
      if (earlierScript) {
        check(!(await game.evaluate(() => window.qvEarlierScript)),
          'Try again ran the script the browser kept from before, not the server\'s');
      }
    },
  })),

  // A server that calls the program something other than WebAssembly, as
  // older hosts do: the browser will not compile it while it arrives, and
  // the page has it compiled whole once it is here.
  {
    name: 'programWithAnotherType',
    does: '`index.wasm` served under another type than WebAssembly\'s',
    needs: ['server'],
    files: { '/index.wasm': { type: 'application/octet-stream' } },
    async play({ game, check }) {
      check(await game.start(), 'START did not bring the flight');
    },
  },

  // A first visit on a phone's CPU, four times slower: from the first title
  // frame on, for 25 s, while the music arrives, is decoded and made ready,
  // no display frame waits for the game's own work, on the idle title or in
  // a run started at once (the lander flown in bursts). A wait for the next
  // display frame longer than 150 ms (what a phone may wait at most) is a
  // freeze where a task of the page's took more than those 150 ms of the
  // slowed CPU in it, Chromium's trace says: the page's own work alone held
  // the frame up. (Handing the music over converted whole took 200 to
  // 500 ms, and held the page up for a second and more; the longest tasks
  // now, the audio context's making among them, take about 100 ms.) On a
  // machine busy with other work a page may wait a second with no such
  // task: the machine's wait, not the page's. A wait of five seconds fails
  // whatever it holds.
  ...table('noFreezeOnASlowPhone', [
    { name: 'title' },
    { name: 'run', async act(game, check) {
      if (!check(await game.start(undefined, 20), 'START did not bring the flight')) return;
      for (let burst = 0; burst < 8 && await game.musicReady() === false; ++burst) {
        await game.page.keyboard.down('ArrowUp');
        await sleep(150);
        await game.page.keyboard.up('ArrowUp');
        await sleep(1500);
      }
    } },
  ], (row) => ({
    does: 'No display frame held up over 150 ms after the title by the page\'s own work on a phone\'s CPU, while the music ' +
      'arrives, is decoded and made ready: on the title and in a run',
    needs: ['slowerCPU', 'initScripts'],
    page: { slower: 4, init: countDisplayFrames, title: 40 },
    async play({ game, check }) {
      await row.act?.(game, check);
      const ready = await until(() => game.musicReady(), { seconds: 40 });
      check(ready, 'the music was never made ready');
      await until(async () => (await game.frameGaps()).since >= 25000, { seconds: 40 });
      const gaps = await game.frameGaps(150);
      const tasks = await game.page.tasks('qvTitle');
      const after = (tasks ?? []).filter(({ at }) => at > 0).sort((a, b) => b.cpu - a.cpu);
      if (!check(after.length > 0, 'no trace of the page\'s tasks after the title')) return;
      const inside = ({ wait, at }) => tasks.filter((task) => task.at < at + wait && task.at + task.wall > at)
        .reduce((a, b) => (b.cpu > a.cpu ? b : a), { cpu: 0, at });
      const said = (ms) => `${(ms / 1000).toFixed(1)} s`;
      console.log(`${row.name}: ${gaps.frames} display frames in ${said(gaps.since)} after the title; the page's ` +
        `longest task ${after[0]?.cpu.toFixed(0)} ms CPU at ${said(after[0]?.at ?? 0)}; the longest waits: ` +
        `${gaps.waits.slice(0, 5).map(({ wait, at }) => `${wait.toFixed(0)} ms at ${said(at)}`).join(', ') || 'none'}`);
      for (const gap of gaps.waits) {
        const task = inside(gap);
        check(task.cpu <= 150 && gap.wait < 5000, `a display frame waited ${gap.wait.toFixed(0)} ms, ${said(gap.at)} ` +
          `after the title, on a task of ${task.cpu.toFixed(0)} ms CPU`);
      }
    },
  })),
  // Start-up computes every picture in short steps: the bar moves on
  // through them, past the program's download, and the cover over the
  // canvas goes only with the first picture. Each change of the bar and
  // the cover is noted with the game frames run by then.
  {
    name: 'barThroughStartUp',
    does: 'The progress bar moves through start-up, and the first picture takes its place',
    needs: ['initScripts'],
    page: {
      init: () => {
        window.qvBar = [];
        new MutationObserver(() => {
          const bar = document.querySelector('#bar > div');
          const cover = document.getElementById('cover');
          if (!bar || !cover) return;
          const seen = [parseFloat(bar.style.width) || 0, cover.hidden, (window.Module && Module.gameFrames) || 0];
          const last = window.qvBar[window.qvBar.length - 1];
          if (!last || last[0] !== seen[0] || last[1] !== seen[1]) window.qvBar.push(seen);
        }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['style', 'hidden'] });
      },
    },
    async play({ game, check }) {
      const seen = await game.evaluate(() => window.qvBar);
      const covered = seen.filter(([, hidden]) => !hidden);
      const shown = seen.findIndex(([, hidden]) => hidden);
      // Past the download's share (the first 60 %), before the first frame.
      const steps = new Set(covered.filter(([width, , frames]) => width > 60 && width <= 100 && frames === 0).map(([w]) => w));
      check(steps.size >= 5, `the bar moved through start-up in ${steps.size} steps: ${JSON.stringify(seen)}`);
      check(covered.every(([, , frames]) => frames === 0), `a game frame ran under the cover: ${JSON.stringify(seen)}`);
      check(shown > 0 && seen[shown][2] >= 1, `the cover went before the first picture: ${JSON.stringify(seen)}`);
    },
  },

  // A page that is really hidden (behind another tab, or its window
  // minimised) gets no frames: while loading, during the zoom into flight
  // and in flight, it goes on from where it was when it is back, the run's
  // clock as it was and the music with it.
  {
    name: 'hiddenPage',
    does: 'A page really hidden while loading, during the zoom and in flight: no frames, the run\'s clock and the music ' +
      'standing still',
    needs: ['hiding'],
    page: { title: false },
    async play({ game, check }) {
      const { page } = game;
      // Hidden while it loads: it is back with the title.
      let show = await page.hide();
      check(await game.evaluate(() => document.visibilityState) === 'hidden', 'the page put away is not hidden');
      await sleep(3000);
      await show();
      check(await game.title(20), 'hidden while loading: no title once shown');
      check(await until(() => game.downloadsOver(), { seconds: 20 }), 'hidden while loading: the music never came');

      // Hidden during the zoom from the title into flight, once the game
      // has had the click (a window left before its next frame drops what it
      // holds). A tick already due when the page goes may still have its
      // frame, at the hidden page's next display frame: Firefox gives a
      // hidden page one a second.
      await game.click('START');
      await game.frames(2);
      show = await page.hide();
      await sleep(1500);
      check(await game.framesStandStill(2500), 'a hidden page runs game frames');
      await show();
      check(await game.pastZoom(), 'hidden during the zoom: no flight once shown');

      // A short burst of thrust starts the run's clock; hidden for 12 s, the
      // clock still shows less than ten seconds when the page is back.
      await page.keyboard.down('ArrowUp');
      await sleep(300);
      await page.keyboard.up('ArrowUp');
      const musicPlays = await until(() => game.sounding(), { seconds: 10 });
      check(musicPlays, `in flight: no music (${JSON.stringify(await game.sound())})`);
      const before = await game.clockTens();
      check(before.includes('1'), 'in flight: no digit where the run\'s clock shows its seconds\' tens');
      show = await page.hide();
      await sleep(1000);
      const whileHidden = await game.sound();
      check(!musicPlays || whileHidden.context === 'suspended', `hidden in flight: the music plays on (${whileHidden.context})`);
      await sleep(11000);
      await show();
      // The window's picture once the page draws again.
      await sleep(500);
      const after = await game.clockTens();
      check(await game.flight(1), 'hidden in flight: the run did not go on');
      check(after === before, 'hidden in flight for 12 s: the run\'s clock has moved on by ten seconds or more');
      if (musicPlays) {
        check(await until(() => game.sounding(), { seconds: 5 }),
          `shown again: the music does not go on (${JSON.stringify(await game.sound())})`);
      }
    },
  },

  // Put away in flight, once for long, or twice: the run's clock goes on
  // from where it was, to within a few frames, and the frames at once. The
  // clock must hear of the hiding when it happens: a hidden page may still
  // get the odd display frame (Firefox gives one a second), or none, and
  // either would fly some of the absence. A second absence is taken off
  // with the first: the clock run back by the first would have the game
  // wait that long with no frames, run on would fly it. The HUD's time,
  // read exactly with the software renderer, is set against the time the
  // page was shown by its own clock, the hidden time as the page heard of
  // it taken off. Where the engine cannot hide a page, the page is told it
  // is hidden, as the browser would tell it, while it goes on showing.
  ...table('hiddenInFlight', [
    { name: 'once', absences: [12000], needs: ['hiding'], hide: (game) => game.page.hide() },
    { name: 'twice', absences: [4000, 4000], needs: ['hiding'], hide: (game) => game.page.hide() },
    { name: 'toldTwice', absences: [4000, 4000], needs: [], hide: toldHidden },
  ], (row) => ({
    does: row.needs.length ? 'A page put away in flight for 12 s, or twice: the run\'s clock on from where it was to ' +
      'within a few frames, the frames at once' : 'A page told it is hidden in flight, twice, as it goes on showing: ' +
      'the run\'s clock on from where it was to within a few frames, the frames at once',
    needs: row.needs,
    page: { query: 'renderer=software' },
    async play({ game, check }) {
      const { page } = game;
      if (!check(await game.start(), 'START did not bring the flight')) return;
      // A short burst of thrust starts the run's clock.
      await page.keyboard.down('ArrowUp');
      await sleep(300);
      await page.keyboard.up('ArrowUp');
      const hiddenBetween = await game.watchVisibility();
      for (const [n, absence] of row.absences.entries()) {
        const what = `absence ${n + 1} of ${row.absences.length} (${absence / 1000} s)`;
        const before = await game.runClock();
        if (!check(before?.time > 0, `${what}: the run's clock does not run (${JSON.stringify(before)})`)) return;
        const show = await row.hide(game);
        await sleep(absence);
        await show();
        const back = Date.now();
        // Within 3 s, less than an absence, on a machine however busy.
        const framesGoOn = await game.frames(3, 3);
        check(framesGoOn, `${what}: no game frames within 3 s of the page shown again`);
        if (!framesGoOn) await game.frames(3, 20);
        const after = await game.runClock();
        if (!check(after, `${what}: no run's clock once shown again`)) return;
        const hidden = await hiddenBetween(before.now, after.now);
        check(hidden >= absence - 1000, `${what}: the page was hidden ${hidden.toFixed(0)} ms by its own clock`);
        const shown = after.now - before.now - hidden;
        const flown = after.time - before.time;
        console.log(`${what}: ${flown} ms flown in ${shown.toFixed(0)} ms shown (hidden ${hidden.toFixed(0)} ms); ` +
          `frames again ${Date.now() - back} ms after the page was back`);
        check(Math.abs(flown - shown) <= 50, `${what}: the run's clock moved ${flown} ms while the page was shown ` +
          `${shown.toFixed(0)} ms of ${(after.now - before.now).toFixed(0)} ms`);
      }
    },
  })),
];

await runTest(import.meta.url, 'visit test', cases, { required: ['serve'] });
