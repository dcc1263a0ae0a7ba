// Debian's Firefox ESR, headless, driven by puppeteer-core over WebDriver
// BiDi; its fingers are BiDi's touch pointers. It wants a display for WebGL
// even headless (llvmpipe draws it).
import { join } from 'node:path';
import { libraryPage } from './library.mjs';
import { environmentIn } from './processes.mjs';

export const name = 'Firefox';

export const lacks = {
  slowerCPU: 'neither WebDriver BiDi nor Firefox can slow a page\'s CPU down',
  cancelTouch: 'WebDriver BiDi has no cancelled touch (its pointer actions end a touch only by lifting it)',
};
export const has = {
  fasterDisplay: 'refreshing at 240 Hz',
  hiding: 'a tab in front',
};

export async function launch(scratch, { fasterDisplay = false, viewport: standard, phone: phoneDevice }) {
  const { default: puppeteer } = await import('puppeteer-core');
  const environment = await environmentIn(scratch);
  const start = (prefs) => puppeteer.launch({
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
  const desktop = await start({});
  // A phone's main pointer is coarse. Firefox says so only for a whole
  // browser: the phone's contexts come from a browser of their own, started
  // for the first of them.
  let phoneBrowser = null;
  return {
    async close() {
      await desktop.close();
      if (phoneBrowser) await (await phoneBrowser).close();
    },
    async newContext({ viewport = standard, phone = false } = {}) {
      if (phone) phoneBrowser ??= start({ 'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1 });
      const context = await (phone ? await phoneBrowser : desktop).createBrowserContext();
      const pages = new Set();
      let offline = false;
      const device = phone ? phoneDevice : { deviceScaleFactor: 1 };
      return {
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
          await page.setViewport({ ...viewport, ...device });
          if (offline) await page.setOfflineMode(true);
          return libraryPage(page, {
            key: (key) => (key === 'Space' ? ' ' : key),
            screenshot: () => page.screenshot(),
            addInitScript: (fn) => page.evaluateOnNewDocument(fn),
            setViewportSize: (size) => page.setViewport({ ...size, ...device }),
            touches: async () => touchPointers(page),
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
        },
      };
    },
  };
}

// Fingers through WebDriver BiDi's touch pointers: each finger is a
// pointer of its own, lifted alone.
function touchPointers(page) {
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
    async tap(x, y) {
      await this.down(1, x, y);
      await this.up(1);
    },
  };
}
