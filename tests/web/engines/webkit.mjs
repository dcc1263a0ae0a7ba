// WebKitGTK's MiniBrowser, driven by WebKitWebDriver over classic WebDriver
// (this build has no BiDi), through the small client below. Classic
// WebDriver has no log and runs no script before a page's own: the page's
// errors and console lines are kept in the page itself, and a script that
// must come first is put into index.html by the test's server (serve.mjs).
import { initAddress } from '../serve.mjs';
import { daemon, environmentIn, freePort } from './processes.mjs';

export const name = 'WebKit';

export const lacks = {
  slowerCPU: 'neither classic WebDriver nor WebKitGTK can slow a page\'s CPU down',
  touch: 'its WebDriver makes touch pointers mouse events (no touch event reaches the page) and emulates no phone',
  fasterDisplay: 'MiniBrowser draws at the display\'s rate, which nothing here can raise',
};
// What the test's server does in its driver's stead, where the test serves
// the page.
export const byServer = {
  initScripts: 'classic WebDriver runs no script before a page\'s own: the test\'s server puts it into index.html',
  console: 'classic WebDriver has no log: the page\'s lines are kept in the page from a script the test\'s server ' +
    'puts first',
  offline: 'classic WebDriver has no offline switch: the test stops the page\'s server',
};
export const has = {
  hiding: 'its window minimised',
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Classic WebDriver's keys for the DOM's key names.
const webDriverKeys = {
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', Escape: '\uE00C',
  Enter: '\uE007', Space: ' ', ' ': ' ', PageUp: '\uE00E', PageDown: '\uE00F', Tab: '\uE004',
};

// WebKitWebDriver on a free port, and call(method, path, body) for its
// commands.
async function startDriver(environment) {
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
  return { call, stop: () => driver.stdio[3].end() };
}

export async function launch(scratch, { viewport: standard }) {
  const driver = await startDriver(await environmentIn(scratch));
  const { call } = driver;
  const miniBrowser = process.env.QV_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
  const sessions = new Set();
  return {
    async close() {
      for (const session of sessions) await call('DELETE', `/session/${session}`).catch(() => {});
      driver.stop();
    },
    // Each context is a session of its own: a MiniBrowser whose automation
    // profile is new and kept nowhere.
    async newContext({ viewport = standard } = {}) {
      const { sessionId } = await call('POST', '/session', {
        capabilities: { alwaysMatch: {
          'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] },
          timeouts: { script: 120000, pageLoad: 60000, implicit: 0 },
        } },
      });
      sessions.add(sessionId);
      const session = `/session/${sessionId}`;
      let current = await call('GET', `${session}/window`);
      // Whether it switched: a window switched to has its page, not a
      // frame, as the current context.
      const on = async (handle) => {
        if (current === handle) return false;
        await call('POST', `${session}/window`, { handle });
        current = handle;
        return true;
      };
      // A window no page uses: the session's first, and one whose page was
      // closed when it was the last (closing a session's last window ends
      // the session, so it is emptied in its stead).
      let spare = current;
      const windows = new Set();
      const context = {
        session, call, on,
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
          return webKitPage(context, handle, viewport);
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

async function webKitPage(context, handle, viewport) {
  const { session, call, on } = context;
  // Where commands go: the page itself, or the document of its frame.
  // Switching between the two makes the frame's window lose the focus and
  // take it back (which lets go of every key and click the game has not
  // read yet), so the commands stay in the frame once it has been looked
  // into, keys and clicks too, until the page itself is looked at; a page
  // that shows the game in a frame keeps it at the viewport's corner, where
  // a click's place is the same in either.
  let inFrame = false;
  let framed = false;
  const at = async (method, path, body) => {
    if (await on(handle)) inFrame = false;
    return call(method, `${session}${path}`, body);
  };
  const into = async (frame) => {
    if (await on(handle)) inFrame = false;
    if (frame === inFrame) return;
    await call('POST', `${session}${frame ? '/frame' : '/frame/parent'}`, frame ? { id: 0 } : {});
    inFrame = frame;
  };
  let init = null;
  const run = async (fn, arg, { frame = false } = {}) => {
    await into(frame);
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
  // The page's own errors and console lines, kept in the page from its
  // first script where the server puts one in, else from the moment the
  // driver gets the page back after a load; collected at each evaluate.
  const watch = () => run(watchThePage);
  // What the page kept since the last look (read, not taken: a look whose
  // answer is lost loses nothing). A page that loads anew (Play again
  // reloads it) starts its lists anew.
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
  let size = viewport;
  const sizeTo = async (wanted) => {
    // The window holds MiniBrowser's toolbar above the viewport.
    await at('POST', '/window/rect', { width: wanted.width, height: wanted.height });
    const [width, height] = await run(() => [innerWidth, innerHeight]);
    if (width !== wanted.width || height !== wanted.height)
      await at('POST', '/window/rect', { width: 2 * wanted.width - width, height: 2 * wanted.height - height });
  };
  const pointer = (actions) => at('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
  });
  // Classic WebDriver sends keys to the focused element of the current
  // context, which for a page that shows the game in its frame is the
  // <iframe> itself, where a keyboard's keys would go into the frame.
  const key = async (type, name) => {
    await into(framed);
    return at('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [{ type, value: webDriverKeys[name] ?? name }] }] });
  };
  const adapter = {
    errors: [],
    console: [],
    async goto(url) {
      await collect();
      await into(false);
      await at('POST', '/url', { url: init ? initAddress(url, `(${watchThePage})(); (${init})();`) : url });
      await watch();
    },
    async reload() {
      await collect();
      await into(false);
      await at('POST', '/refresh');
      await watch();
    },
    async evaluate(fn, arg) {
      const value = await run(fn, arg);
      await collect();
      return value;
    },
    // In the page's frame, the current context for that one command.
    evaluateInFrame(fn, arg) {
      framed = true;
      return run(fn, arg, { frame: true });
    },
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
      down: (x, y) => pointer([{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
        { type: 'pointerDown', button: 0 }]),
      up: () => pointer([{ type: 'pointerUp', button: 0 }]),
      move: (x, y) => pointer([{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' }]),
    },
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
  };
  await sizeTo(viewport);
  return adapter;
}
