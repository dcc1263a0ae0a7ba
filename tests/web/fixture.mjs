// How a browser test plays its cases: its command line, its scratch folder,
// the page's server, the engine's browser, and the fixture around each case.
//
//   node TEST.mjs --serve PAGE_FOLDER [--engine chromium|firefox|webkit] [--only NAME,NAME] [--screenshot QV_SCREENSHOT]
//   node TEST.mjs --url http://127.0.0.1:PORT/ [--engine ENGINE] [--only NAME,NAME] [--screenshot QV_SCREENSHOT]
//
// --serve serves the folder on 127.0.0.1 itself; --url plays a page served by
// someone else. --engine is Chromium unless said otherwise. --only plays the
// cases (or the rows of a case) of those names, or of a table's name: while
// working on one. Everything the test and the browser write goes into one
// scratch folder, removed at the end.
//
// A test file lists its cases, `export const cases = [...]`, and ends with
// `await runTest(import.meta.url, 'NAME test', cases)`, which plays them
// when the file is run (and does nothing when another file imports it for
// its cases). A case is a record:
//
//   name    its name in the log and for --only; a table's rows are
//           TABLE/ROW (see `table`)
//   does    what it tests, as the engine table in the docs says it
//           (engine_table.mjs writes that table from these)
//   needs   what it needs of the engine or of the run, by the names of
//           `needs` below: where one is missing the case is skipped, with
//           the reason
//   page    the page the fixture opens for it before its steps (see `open`),
//           and waits for the title on unless it says `title: false`; none
//           where null
//   files   what the test's server does with some files from before the
//           page is opened ({ ENDING: RULE }, see serve.mjs), till the case
//           lets them go or ends
//   errors  the page errors the case expects, as a pattern: any other error
//           of any of its pages fails it
//   rows    where a case plays a table of steps in its one page: each
//           { name, needs, does, ... }; the case gets those that --only asks
//           for and the engine can do, the others said skipped
//   play(t) its steps, given `t` (see `playCase`)
//
// The fixture skips the case with the reason, opens its page, fails it on
// page errors and closes every page, browser, server and held file it had,
// whatever happens.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, realpathSync, rmSync, cpSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { engines, launchEngine } from './engines/index.mjs';
import { gamePage } from './game.mjs';
import { serveFolder, servePage, stopServer } from './serve.mjs';

// What a case may need. The engines say which of the first ones they lack
// (and why); the last ones depend on who serves the page.
export const needs = {
  touch: 'a phone\'s touch screen: touch events, a coarse pointer, two device pixels to the CSS pixel',
  liftOneFinger: 'one finger lifted while others rest',
  cancelTouch: 'a cancelled touch',
  hiding: 'a page really hidden, with no display frames',
  fasterDisplay: 'display frames far faster than 60 a second',
  offline: 'the network gone for a page',
  initScripts: 'a script of the test\'s run in the page before the page\'s own',
  slowerCPU: 'the page\'s CPU slowed down four times, as a phone\'s, and the CPU time of its tasks',
  console: 'the page\'s console from its first line',
  frameStorage: 'a frame of another site\'s page keeping its storage by the engine\'s defaults',
  server: 'the page served by the test, which holds back, breaks or changes its files',
};

// A table of cases that differ only in their row: each row { name, ... }
// becomes the case make(row), named TABLE/ROW.
export const table = (name, rows, make) => rows.map((row) => ({ ...make(row), name: `${name}/${row.name}` }));

// ------------------------------------------------------------ the run

function parseOptions() {
  const options = {};
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) options[args[i].replace(/^--/, '')] = args[i + 1];
  return options;
}

let failures = 0;
function fail(what) {
  ++failures;
  console.log(`FAIL: ${what}`);
}

// Whether --only asks for `name`: itself, or a table or case it is a row of.
const wanted = (only, name) => !only || only.some((each) => name === each || name.startsWith(`${each}/`));

// Where the engine lacks `need` for this run, why; null where it has it.
// What the test's server does in the driver's stead it can do only where
// the page is the test's to serve.
function gap(browser, need, ownServer) {
  const byServer = browser.byServer[need];
  if (byServer) return ownServer ? null : `${byServer}, and the page is served by someone else`;
  if (need === 'server' && !ownServer) return 'the page is served by someone else, not by the test';
  return browser.lacks[need] ?? null;
}

// Plays `cases` when `module` (the test file's import.meta.url) is the file
// node runs; `required` names the options it cannot do without;
// `titleSeconds` is how long a page may take to show its title.
export async function runTest(module, name, cases, { required = [], titleSeconds = 20 } = {}) {
  if (!process.argv[1] || realpathSync(resolve(process.argv[1])) !== realpathSync(fileURLToPath(module))) return;
  const options = parseOptions();
  const engine = options.engine ?? 'chromium';
  if (!(options.serve || options.url) || required.some((option) => !options[option]) || !engines[engine]) {
    const page = required.includes('serve') ? '--serve FOLDER' : '--serve FOLDER | --url URL';
    const more = required.filter((option) => option !== 'serve').map((option) => ` --${option} ${option.toUpperCase()}`).join('');
    console.error(`usage: node ${process.argv[1]} ${page}${more} [--engine chromium|firefox|webkit] [--only CASE,CASE]`);
    process.exit(2);
  }

  // The browser's profile and every temporary file go here, so nothing is
  // left behind even when a case fails or the browser crashes.
  const scratch = mkdtempSync(join(tmpdir(), 'qv-browser-'));
  process.env.TMPDIR = scratch;
  process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
  for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(1));
  // Killed outright (a test runner's timeout), it runs no handler at all.
  spawnSync('sh', [fileURLToPath(new URL('../watch_scratch.sh', import.meta.url)), String(process.pid), scratch],
    { stdio: 'ignore' });

  const only = options.only?.split(',');
  const started = Date.now();
  const seconds = () => ((Date.now() - started) / 1000).toFixed(0);
  let server = null;
  let browser = null;
  try {
    let address = options.url;
    if (options.serve) {
      server = await serveFolder(options.serve);
      address = `http://127.0.0.1:${server.address().port}/`;
    }
    browser = await launchEngine(engine, scratch);
    console.log(`${name} in ${browser.name} (${seconds()} s to start it)`);
    const run = { options, engine, scratch, address, server, browser, titleSeconds };
    for (const each of cases) {
      const rows = (each.rows ?? []).filter((row) => wanted(only, `${each.name}/${row.name}`));
      if (!wanted(only, each.name) && rows.length === 0) continue;
      console.log(`-- ${each.name} (${seconds()} s in)`);
      await playCase(run, each, wanted(only, each.name) ? each.rows ?? [] : rows);
    }
  } catch (error) {
    fail(`${name}: ${error.stack || error}`);
  } finally {
    await browser?.close().catch(() => {});
    if (server) await stopServer(server);
  }
  if (failures > 0) {
    console.log(`${failures} checks failed`);
    process.exit(1);
  }
  console.log(`${name} in ${engines[engine]} passed in ${seconds()} s`);
  // Whatever a case left listening or connected ends with the test.
  process.exit(0);
}

// ----------------------------------------------------------- the fixture

// A case that hangs fails after this long, and the others still run.
const caseSeconds = 150;

// Plays one case, `rows` being those of its rows it is to play. Its steps
// get `t`:
//   t.game           the game in the page the fixture opened for the case
//   t.open(how)      another page: how = { at, query, viewport, phone,
//                    init, title, beside, browser, frame } (see `open`);
//                    gives its game
//   t.check(ok, what) a check of the case's: false fails it, saying `what`
//   t.rows           the rows to play
//   t.address        the page's address
//   t.files          the test's server's rules for its files (serve.mjs):
//                    hold one back, break it off, give it another type
//   t.site()         a copy of the page folder on a server of its own, an
//                    origin of its own, to change and stop, with that
//                    server's `files` (--url: the page given, which can be
//                    none of these)
//   t.goOffline(site, game)  the network gone for that page
//   t.hostPage(html) a page of `html` on another site (localhost, where the
//                    game's is 127.0.0.1), to hold the game's page in a
//                    frame: its address
//   t.launch(how)    another browser of the engine (engines/index.mjs)
//   t.browser, t.scratch, t.options
async function playCase(run, kase, rows) {
  const { browser, options } = run;
  const ownServer = Boolean(options.serve);
  const skipped = (what, need) => console.log(`skipped in ${browser.name}: ${what}: ${gap(browser, need, ownServer)}`);
  const missing = (kase.needs ?? []).find((need) => gap(browser, need, ownServer));
  if (missing) return skipped(kase.name, missing);

  const contexts = [], games = [], browsers = [], servers = [];
  const declared = (need) => (kase.needs ?? []).includes(need);
  const check = (ok, what) => {
    if (!ok) fail(`${kase.name}: ${what}`);
    return Boolean(ok);
  };

  // A page of the game at the page's address (or `at`) with `query`
  // (e.g. 'renderer=software'); in a context of its own (a storage of its
  // own) of `viewport` CSS pixels, a phone's where `phone`, of the test's
  // browser or `browser`, unless `beside` another game, whose context it
  // shares. `init` runs in the page before its own scripts, at every load.
  // `slower` slows its CPU down that many times from before it loads.
  // Waits `title` seconds for the title (the test's time unless said; none
  // where false), and fails the case where it does not come: the game has
  // the title's picture as `titled`. With `frame`, the page at `at` (a
  // host page's) shows the game in its <iframe>, whose address has the
  // query `frame.query`.
  async function open({ at = run.address, query = '', viewport, phone = false, init, slower, title, beside, browser: other, frame } = {}) {
    for (const [given, need] of [[init, 'initScripts'], [phone, 'touch'], [slower, 'slowerCPU']])
      if (given && !declared(need)) throw new Error(`a page of ${kase.name} wants ${need}, which the case does not declare`);
    // A driver that reads the console in the page (WebKit's) reads it from
    // the page's first script on only where a script of the test's is put
    // before the page's own: one that does nothing.
    if (declared('console')) init ??= () => {};
    let context = beside?.context;
    if (!context) {
      context = await (other ?? browser).newContext({ viewport, phone });
      contexts.push(context);
    }
    const page = await context.newPage();
    if (init) await page.addInitScript(init);
    if (slower) await page.slowDown(slower);
    const game = gamePage(page, { software: /\brenderer=software\b/.test(frame ? frame.query ?? '' : query), framed: Boolean(frame) });
    game.context = context;
    games.push(game);
    await page.goto(query ? `${at}?${query}` : at);
    if (title !== false) {
      const seconds = title ?? run.titleSeconds;
      game.titled = await game.title(seconds);
      check(game.titled, `no title screen within ${seconds} s`);
    }
    return game;
  }

  const t = {
    check, open, rows: [],
    address: run.address, files: run.server?.files, browser, scratch: run.scratch, options,
    async site() {
      if (!ownServer) return { address: run.address, folder: null, files: null, stop: async () => {} };
      const folder = mkdtempSync(join(run.scratch, 'site-'));
      cpSync(options.serve, folder, { recursive: true });
      const server = await serveFolder(folder);
      servers.push(server);
      return { address: `http://127.0.0.1:${server.address().port}/`, folder, files: server.files, stop: () => stopServer(server) };
    },
    // The network gone for the page of `game` at `site`: its server stopped
    // where it is the test's, and the browser's own switch where the engine
    // has one.
    async goOffline(site, game) {
      await site.stop();
      if (!browser.lacks.offline && !browser.byServer.offline) await game.context.setOffline(true);
    },
    async hostPage(html) {
      const server = await servePage(html);
      servers.push(server);
      return `http://localhost:${server.address().port}/`;
    },
    async launch(how) {
      const other = await launchEngine(run.engine, run.scratch, how);
      browsers.push(other);
      return other;
    },
  };
  for (const row of rows) {
    const lacking = (row.needs ?? []).find((need) => gap(browser, need, ownServer));
    if (lacking) skipped(`${kase.name}/${row.name}`, lacking);
    else t.rows.push(row);
  }

  let timer = null;
  try {
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`still not done after ${caseSeconds} s`)), caseSeconds * 1000);
    });
    await Promise.race([(async () => {
      if (kase.files && !declared('server')) throw new Error(`${kase.name} has files served its way, and does not declare the server`);
      for (const [ending, rule] of Object.entries(kase.files ?? {})) run.server.files.set(ending, rule);
      if (kase.page !== null) {
        t.game = await open(kase.page);
        if (kase.page?.title !== false && !t.game.titled) return;
      }
      await kase.play(t);
    })(), late]);
  } catch (error) {
    check(false, error.stack || error);
  } finally {
    clearTimeout(timer);
    for (const game of games) {
      // What a page still open said last (WebKit's are read in the page).
      if (!game.closed) await game.page.evaluate(() => true).catch(() => {});
      const errors = game.page.errors.filter((error) => !kase.errors?.test(error));
      check(errors.length === 0, `page errors: ${errors.join(' | ')}`);
    }
    run.server?.files.reset();
    for (const context of contexts) await context.close().catch(() => {});
    for (const other of browsers) await other.close().catch(() => {});
    for (const server of servers) await stopServer(server);
  }
}
