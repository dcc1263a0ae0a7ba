// The three browser engines the browser tests play the page in, behind one
// small API, so that each test keeps one set of steps:
//
//   Chromium   Debian's chromium, headless, driven by playwright-core over
//              the DevTools protocol;
//   Firefox    Debian's firefox-esr, headless, driven by puppeteer-core over
//              WebDriver BiDi;
//   WebKit     WebKitGTK's MiniBrowser, driven by WebKitWebDriver over
//              classic WebDriver (this build has no BiDi), through the small
//              client below.
//
// Firefox needs a display for WebGL even headless, and MiniBrowser needs
// one at all: each test run starts one private Xvfb for them and ends it,
// and every driver, at exit.
//
// A browser: newContext({ viewport, phone }) gives a context (a storage of
// its own); its newPage() a page; what an engine cannot do is in `lacks`,
// each with the reason, for the test to skip that case and say why.
//
// A page: goto, reload, evaluate(fn, arg), waitForFunction(fn, arg,
// { timeout }), waitForTimeout, addInitScript(fn) before its first goto,
// screenshot() of the viewport (PNG), keyboard.down/up/press(key) with the
// DOM's key names, mouse.click(x, y), touches(), setViewportSize, close,
// loseFocus() and hide() (each gives back what undoes it), and the page's
// errors and console lines. Positions are CSS pixels of the
// viewport.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { touchScreen } from './touch.mjs';

export const engines = { chromium: 'Chromium', firefox: 'Firefox', webkit: 'WebKit' };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ------------------------------------------------------------ processes

// A helper process must not outlive the test, however the test ends: a
// shell starts it and waits on a pipe from this process, and ends it when
// the pipe closes, as it does when this process exits or is killed.
const ender = '& child=$!; cat <&3 >/dev/null; kill $child 2>/dev/null; wait $child';

function daemon(command, args, env) {
  return spawn('sh', ['-c', `"$@" ${ender}`, 'daemon', command, ...args],
    { env, stdio: ['ignore', 'pipe', 'pipe', 'pipe'] });
}

// A private X display for the engines that need one, for the whole test.
let display = null;
async function privateDisplay(environment) {
  if (display) return display;
  display = (async () => {
    // Xvfb picks a free display and writes its number to fd 4.
    const child = spawn('sh', ['-c', `Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -noreset 4>&1 >/dev/null 2>&1 ${ender}`],
      { env: environment, stdio: ['ignore', 'pipe', 'ignore', 'pipe'] });
    const number = await new Promise((resolve, reject) => {
      let text = '';
      child.stdout.on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(text.trim());
      });
      child.on('exit', () => reject(new Error('Xvfb did not start')));
      setTimeout(() => reject(new Error('Xvfb gave no display within 20 s')), 20000);
    });
    return `:${number}`;
  })();
  return display;
}

const freePort = () => new Promise((resolve, reject) => {
  const server = createServer();
  server.on('error', reject);
  server.listen(0, '127.0.0.1', () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});

// Where an engine's profile, caches and settings go: the scratch folder.
function environmentIn(scratch, extra = {}) {
  const home = join(scratch, 'home');
  for (const folder of ['', 'cache', 'config', 'data']) mkdirSync(join(home, folder), { recursive: true });
  return { ...process.env, HOME: home, XDG_CACHE_HOME: join(home, 'cache'), XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'), TMPDIR: scratch, ...extra };
}

// --------------------------------------------------------------- shared

// Every page collects its errors and, for the cases that read it, its
// console.
function watched(page) {
  page.errors = [];
  page.console = [];
  return page;
}

// Polls `fn(arg)` in the page until it is truthy; its value, or a throw
// after `timeout` ms.
async function poll(page, fn, arg, { timeout = 30000, polling = 100 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await page.evaluate(fn, arg).catch((error) => {
      // A page between two documents answers nothing for a moment.
      if (/context|navigat|destroyed|detached|unload/i.test(String(error))) return undefined;
      throw error;
    });
    if (value) return value;
    if (Date.now() > end) throw new Error(`waited ${timeout} ms for ${String(fn).slice(0, 80)}`);
    await sleep(polling);
  }
}

// ------------------------------------------------------------- Chromium

const chromiumFlags = ['--no-sandbox', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--autoplay-policy=user-gesture-required'];

async function launchChromium(scratch, { fasterDisplay = false } = {}) {
  const { chromium } = await import('playwright-core');
  const flags = fasterDisplay ? ['--disable-frame-rate-limit', '--disable-gpu-vsync', '--disable-gpu'] : [];
  const browser = await chromium.launch({ executablePath: process.env.QV_CHROMIUM || '/usr/bin/chromium',
    args: [...chromiumFlags, ...flags] });
  return {
    name: 'Chromium',
    lacks: {
      oneFinger: 'the DevTools protocol lifts every finger at once (a touchEnd carries no touch points)',
      hiding: 'Chromium under this driver shows every page: a tab behind another and a minimised window stay ' +
        'visible, with their display frames',
    },
    close: () => browser.close(),
    async newContext({ viewport = { width: 1000, height: 700 }, phone = false } = {}) {
      const device = phone ? { deviceScaleFactor: 2, isMobile: true, hasTouch: true } : { deviceScaleFactor: 1 };
      const context = await browser.newContext({ viewport, ...device });
      return {
        setOffline: (offline) => context.setOffline(offline),
        close: () => context.close(),
        async newPage() {
          const page = await context.newPage();
          const adapter = watched({
            goto: (url) => page.goto(url),
            reload: () => page.reload(),
            evaluate: (fn, arg) => page.evaluate(fn, arg),
            waitForFunction: (fn, arg, how) => poll(adapter, fn, arg, how),
            waitForTimeout: (ms) => page.waitForTimeout(ms),
            addInitScript: (fn) => page.addInitScript(fn),
            screenshot: () => page.screenshot({ animations: 'allow', caret: 'initial' }),
            keyboard: {
              down: (key) => page.keyboard.down(key === ' ' ? 'Space' : key),
              up: (key) => page.keyboard.up(key === ' ' ? 'Space' : key),
              press: (key) => page.keyboard.press(key === ' ' ? 'Space' : key),
            },
            mouse: { click: (x, y) => page.mouse.click(x, y) },
            // The DevTools protocol lifts no finger alone: up() lifts them all.
            touches: () => touchScreen(page),
            setViewportSize: (size) => page.setViewportSize(size),
            close: () => page.close(),
            // Another page of the context in front, with the focus: this
            // page loses it as a window does (the driver otherwise has every
            // page act focused). Returns what gives it back.
            async loseFocus() {
              const cdp = await context.newCDPSession(page);
              await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
              const other = await context.newPage();
              await other.bringToFront();
              return async () => {
                await other.close();
                await page.bringToFront();
                await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true });
                await cdp.detach();
              };
            },
            hide: null,
          });
          page.on('pageerror', (error) => adapter.errors.push(String(error)));
          page.on('console', (message) => {
            adapter.console.push(message.text());
            if (message.type() === 'error') adapter.errors.push(message.text());
          });
          return adapter;
        },
      };
    },
  };
}

// -------------------------------------------------------------- Firefox

async function launchFirefox(scratch, { fasterDisplay = false } = {}) {
  const { default: puppeteer } = await import('puppeteer-core');
  const environment = environmentIn(scratch);
  // WebGL wants a display even headless (llvmpipe draws it).
  environment.DISPLAY = await privateDisplay(environment);
  const launch = (prefs) => puppeteer.launch({
    browser: 'firefox', executablePath: process.env.QV_FIREFOX || '/usr/bin/firefox-esr', headless: true,
    userDataDir: join(scratch, `firefox-${Date.now()}-${Math.random().toString(36).slice(2)}`), env: environment,
    protocolTimeout: 120000,
    extraPrefsFirefox: {
      'webgl.force-enabled': true,
      'dom.w3c_touch_events.enabled': 1,
      // No sound device here: Firefox's stand-in for one, without which an
      // audio context never runs. Sound only after a click or a key.
      'media.cubeb.force_mock_context': true,
      'media.autoplay.default': 1,
      'media.autoplay.block-webaudio': true,
      'browser.shell.checkDefaultBrowser': false,
      // A display far faster than 60 Hz.
      ...(fasterDisplay ? { 'layout.frame_rate': 240 } : {}),
      ...prefs,
    },
  });
  const desktop = await launch({});
  // A phone's main pointer is coarse. Firefox says so only for a whole
  // browser: the phone's contexts come from a browser of their own, started
  // for the first of them.
  let phone = null;
  const phoneBrowser = () => (phone ??= launch({ 'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1 }));
  return {
    name: 'Firefox',
    lacks: {
      oneFinger: null,
      cancel: 'WebDriver BiDi has no cancelled touch (its pointer actions end a touch only by lifting it)',
    },
    async close() {
      await desktop.close();
      if (phone) await (await phone).close();
    },
    async newContext({ viewport = { width: 1000, height: 700 }, phone: onAPhone = false } = {}) {
      const context = await (onAPhone ? await phoneBrowser() : desktop).createBrowserContext();
      const pages = new Set();
      let offline = false;
      const device = onAPhone ? { deviceScaleFactor: 2, isMobile: true, hasTouch: true } : { deviceScaleFactor: 1 };
      let size = viewport;
      const contextApi = {
        async setOffline(value) {
          offline = value;
          for (const page of pages) await page.setOfflineMode(value);
        },
        close: () => context.close(),
        // Each page in a window of its own, so that every page of the
        // context shows and draws, as Chromium's do.
        async newPage() {
          const page = await context.newPage({ type: 'window' });
          pages.add(page);
          page.on('close', () => pages.delete(page));
          await page.setViewport({ ...size, ...device });
          if (offline) await page.setOfflineMode(true);
          const adapter = watched({
            goto: (url) => page.goto(url),
            reload: () => page.reload(),
            evaluate: (fn, arg) => page.evaluate(fn, arg),
            waitForFunction: (fn, arg, how) => poll(adapter, fn, arg, how),
            waitForTimeout: (ms) => sleep(ms),
            addInitScript: (fn) => page.evaluateOnNewDocument(fn),
            screenshot: () => page.screenshot(),
            keyboard: {
              down: (key) => page.keyboard.down(key === 'Space' ? ' ' : key),
              up: (key) => page.keyboard.up(key === 'Space' ? ' ' : key),
              press: (key) => page.keyboard.press(key === 'Space' ? ' ' : key),
            },
            mouse: { click: (x, y) => page.mouse.click(x, y) },
            touches: async () => firefoxTouches(page),
            async setViewportSize(wanted) {
              size = wanted;
              await page.setViewport({ ...wanted, ...device });
            },
            close: () => page.close(),
            // A window of its own in front: this one keeps showing, but
            // loses the focus.
            async loseFocus() {
              const other = await context.newPage({ type: 'window' });
              return async () => {
                await other.close();
                await page.bringToFront();
              };
            },
            // A tab in front of this one, in its window: this page goes to
            // the background, hidden, with no display frames.
            async hide() {
              const other = await context.newPage({ type: 'tab' });
              await other.bringToFront();
              return async () => {
                await other.close();
                await page.bringToFront();
              };
            },
          });
          page.on('pageerror', (error) => adapter.errors.push(String(error)));
          page.on('console', (message) => {
            adapter.console.push(message.text());
            if (message.type() === 'error') adapter.errors.push(message.text());
          });
          return adapter;
        },
      };
      return contextApi;
    },
  };
}

// Fingers through WebDriver BiDi's touch pointers: each finger is a
// pointer of its own, lifted alone. BiDi cancels no touch.
function firefoxTouches(page) {
  const fingers = new Map();
  return {
    down: async (id, x, y) => { fingers.set(id, await page.touchscreen.touchStart(x, y)); },
    move: (id, x, y) => fingers.get(id).move(x, y),
    async up(id) {
      for (const [each, finger] of [...fingers]) {
        if (id !== undefined && each !== id) continue;
        fingers.delete(each);
        await finger.end();
      }
    },
    cancel: null,
    async tap(x, y) {
      await this.down(1, x, y);
      await this.up(1);
    },
  };
}

// --------------------------------------------------------------- WebKit

// Classic WebDriver's keys for the DOM's key names.
const webDriverKeys = {
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', Escape: '\uE00C',
  Enter: '\uE007', Space: ' ', ' ': ' ', PageUp: '\uE00E', PageDown: '\uE00F', Tab: '\uE004',
};

async function launchWebKit(scratch) {
  const environment = environmentIn(scratch);
  environment.DISPLAY = await privateDisplay(environment);
  const port = await freePort();
  const driver = daemon(process.env.QV_WEBKITWEBDRIVER || '/usr/bin/WebKitWebDriver', [`--port=${port}`], environment);
  let log = '';
  const keep = (chunk) => { log = (log + chunk).slice(-4000); };
  driver.stdout.on('data', keep);
  driver.stderr.on('data', keep);
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const started = Date.now();
    // A command that hangs is named, so that a case that runs out of time
    // says where.
    const slow = setInterval(() => console.log(`WebDriver: ${method} ${path} waiting for ${Math.round((Date.now() - started) / 1000)} s`), 20000);
    try {
      // No command waits for ever: a script has its own timeout (120 s),
      // anything else two minutes at most.
      const response = await fetch(base + path, {
        method, headers: { 'Content-Type': 'application/json; charset=utf-8' },
        body: method === 'POST' ? JSON.stringify(body ?? {}) : undefined,
        signal: AbortSignal.timeout(path.endsWith('/execute/async') ? 130000 : 120000),
      }).catch((error) => {
        throw new Error(`WebDriver ${method} ${path}: no answer (${error.name})`);
      });
      const answer = await response.json().catch(() => ({}));
      if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
      return answer.value;
    } finally {
      clearInterval(slow);
    }
  };

  for (let i = 0; ; ++i) {
    if (await fetch(`${base}/status`).then((r) => r.ok, () => false)) break;
    if (i > 100) throw new Error(`WebKitWebDriver did not start: ${log}`);
    await sleep(100);
  }
  const miniBrowser = process.env.QV_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
  const sessions = new Set();
  return {
    name: 'WebKit',
    lacks: {
      touch: 'WebKitGTK\'s WebDriver makes touch pointers mouse events: the page gets no touch event at all ' +
        '(\'ontouchstart\' in window is false)',
      phone: 'WebKitGTK\'s WebDriver emulates no phone (no coarse pointer, no device pixel ratio) and sends no touches',
      fasterDisplay: 'MiniBrowser draws at the display\'s rate, which nothing here can raise',
      offlineSwitch: 'classic WebDriver has no offline switch',
      initScripts: null,
    },
    // Classic WebDriver runs no script before a page's own: the page's
    // server puts it into index.html (see servedWithInit).
    initByServer: true,
    async close() {
      for (const session of sessions) await call('DELETE', `/session/${session}`).catch(() => {});
      driver.stdio[3].end();
    },
    // Each context is a session of its own: a MiniBrowser whose automation
    // profile is new and kept nowhere.
    async newContext({ viewport = { width: 1000, height: 700 } } = {}) {
      const { sessionId } = await call('POST', '/session', {
        capabilities: { alwaysMatch: {
          'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] },
          timeouts: { script: 120000, pageLoad: 60000, implicit: 0 },
        } },
      });
      sessions.add(sessionId);
      const session = `/session/${sessionId}`;
      let current = await call('GET', `${session}/window`);
      const on = async (handle) => {
        if (current !== handle) await call('POST', `${session}/window`, { handle });
        current = handle;
      };
      // A window no page uses: the session's first, and one whose page was
      // closed when it was the last (closing a session's last window ends
      // the session, so it is emptied in its stead).
      let spare = current;
      const windows = new Set();
      const context = {
        session, on,
        setOffline: null,
        async close() {
          sessions.delete(sessionId);
          await call('DELETE', session).catch(() => {});
        },
        async newPage() {
          let handle = spare;
          if (handle) {
            spare = null;
          } else {
            handle = (await call('POST', `${session}/window/new`, { type: 'window' })).handle;
          }
          windows.add(handle);
          return webKitPage(call, context, handle, viewport);
        },
        async closeWindow(handle) {
          windows.delete(handle);
          await on(handle);
          if (windows.size > 0 || spare) {
            await call('DELETE', `${session}/window`);
            current = null;
          } else {
            await call('POST', `${session}/url`, { url: 'about:blank' });
            spare = handle;
          }
        },
      };
      return context;
    },
  };
}

// Runs in a WebKit page: keeps its errors and console lines for the test.
function watchThePage() {
  if (window.qvWatched) return;
  window.qvWatched = [];
  window.qvConsole = [];
  window.qvWatchedPage = `${Date.now()} ${Math.random()}`;
  window.addEventListener('error', (event) => window.qvWatched.push(String(event.error || event.message)));
  window.addEventListener('unhandledrejection', (event) => window.qvWatched.push(`unhandled: ${event.reason}`));
  for (const kind of ['error', 'warn', 'log', 'info']) {
    const write = console[kind].bind(console);
    console[kind] = (...args) => {
      (kind === 'error' ? window.qvWatched : window.qvConsole).push(args.join(' '));
      write(...args);
    };
  }
}

async function webKitPage(call, context, handle, viewport) {
  const { session, on } = context;
  const at = async (method, path, body) => {
    await on(handle);
    return call(method, `${session}${path}`, body);
  };
  let init = null;
  const run = async (fn, arg) => {
    const answer = await at('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn})(arguments[0]))
          .then((value) => done({ value: value === undefined ? null : value }),
                (error) => done({ error: String(error && error.stack || error) }));`,
      args: [arg === undefined ? null : arg],
    });
    if (answer && 'error' in answer) throw new Error(`in the page: ${answer.error}`);
    return answer?.value;
  };
  // The page's own errors and console errors, kept in the page (classic
  // WebDriver has no log), from its first script where the server puts one
  // in, else from the moment the driver gets the page back after a load;
  // collected at each evaluate.
  const watch = () => run(watchThePage);
  // What the page kept since the last look (read, not taken: a look whose
  // answer is lost loses nothing).
  // A page that loads anew (Play again reloads it) starts its lists anew.
  let looked = { page: null, errors: 0, lines: 0 };
  const collect = async () => {
    const seen = await run((looked) => {
      const from = window.qvWatchedPage === looked.page ? looked : { errors: 0, lines: 0 };
      return { page: window.qvWatchedPage ?? null, errors: window.qvWatched?.slice(from.errors) ?? [],
        lines: window.qvConsole?.slice(from.lines) ?? [], from };
    }, looked).catch(() => null);
    if (!seen) return;
    looked = { page: seen.page, errors: seen.from.errors + seen.errors.length, lines: seen.from.lines + seen.lines.length };
    adapter.errors.push(...seen.errors);
    adapter.console.push(...seen.errors, ...seen.lines);
  };
  const loaded = () => watch();
  const sizeTo = async (wanted) => {
    // The window holds MiniBrowser's toolbar above the viewport.
    await at('POST', '/window/rect', { width: wanted.width, height: wanted.height });
    const [width, height] = await run(() => [innerWidth, innerHeight]);
    if (width !== wanted.width || height !== wanted.height)
      await at('POST', '/window/rect', { width: 2 * wanted.width - width, height: 2 * wanted.height - height });
  };
  const address = (url) => (init ? withInit(url, `(${watchThePage})(); (${init})();`) : url);
  const pointer = (actions) => at('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
  });
  const key = (type, name) => at('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type, value: webDriverKeys[name] ?? name }] }],
  });
  const adapter = watched({
    async goto(url) {
      await collect();
      await at('POST', '/url', { url: address(url) });
      await loaded();
    },
    async reload() {
      await collect();
      await at('POST', '/refresh');
      await loaded();
    },
    async evaluate(fn, arg) {
      const value = await run(fn, arg);
      await collect();
      return value;
    },
    waitForFunction: (fn, arg, how) => poll(adapter, fn, arg, how),
    waitForTimeout: (ms) => sleep(ms),
    addInitScript(fn) {
      init = fn;
    },
    screenshot: async () => Buffer.from(await at('GET', '/screenshot'), 'base64'),
    keyboard: {
      down: (name) => key('keyDown', name),
      up: (name) => key('keyUp', name),
      async press(name) {
        await key('keyDown', name);
        await key('keyUp', name);
      },
    },
    mouse: {
      click: (x, y) => pointer([{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
        { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]),
    },
    touches: null,
    async setViewportSize(wanted) {
      size = wanted;
      await sizeTo(wanted);
    },
    async close() {
      await collect();
      await context.closeWindow(handle);
    },
    // Another window in front, with the focus: this one keeps showing.
    async loseFocus() {
      const other = (await call('POST', `${session}/window/new`, { type: 'window' })).handle;
      await on(other);
      return async () => {
        await on(other);
        await call('DELETE', `${session}/window`);
        await on(handle);
      };
    },
    // The window minimised: its page is hidden, with no display frames,
    // until the window has its size again.
    async hide() {
      await at('POST', '/window/minimize', {});
      return () => sizeTo(size);
    },
  });
  let size = viewport;
  await sizeTo(viewport);
  return adapter;
}

// A page whose server puts `script` into its index.html before the page's own
// scripts: the address of the same page under a folder /qv-init/SOURCE/ that
// the test's server (serve.mjs) maps to the page folder. Its service worker
// never installs (its index.html is not the file the worker lists), so every
// visit of such a page comes from the server, with the script.
export function withInit(url, script) {
  const page = new URL(url);
  const source = Buffer.from(script).toString('base64url');
  page.pathname = page.pathname.replace(/\/[^/]*$/, `/qv-init/${source}/`) + (page.pathname.match(/[^/]*$/)[0]);
  return page.href;
}

// ---------------------------------------------------------------- entry

export async function launchEngine(engine, scratch, how = {}) {
  if (engine === 'chromium') return launchChromium(scratch, how);
  if (engine === 'firefox') return launchFirefox(scratch, how);
  if (engine === 'webkit') return launchWebKit(scratch, how);
  throw new Error(`no engine ${engine}: ${Object.keys(engines).join(', ')}`);
}
