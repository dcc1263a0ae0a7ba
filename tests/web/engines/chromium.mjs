// Debian's Chromium, headless, driven by playwright-core over the DevTools
// protocol; its fingers are the protocol's touch events.
import { libraryPage } from './library.mjs';

export const name = 'Chromium';

export const lacks = {
  liftOneFinger: 'the DevTools protocol lifts every finger at once (a touchEnd carries no touch points)',
  hiding: 'under its driver every page shows, with its display frames: a tab behind another, a minimised window',
};
export const has = {
  fasterDisplay: 'its frame-rate limit lifted',
  slowerCPU: 'the DevTools protocol\'s CPU throttling, as page-speed audits slow it for a phone, and its trace',
  frameStorage: 'a browser of its own with a player\'s Chrome\'s third-party storage partitioning, which playwright ' +
    'turns off; without it Chromium refuses such a frame storage, and the storage line shows',
};

// playwright's own --disable-features but ThirdPartyStoragePartitioning
// (chromiumSwitches in the pinned playwright-core): Chromium takes the
// last switch of a name whole, so this one turns the partitioning back on.
const playwrightsButPartitioning = ['AvoidUnnecessaryBeforeUnloadCheckSync', 'DestroyProfileOnBrowserClose',
  'HttpsUpgrades', 'HttpsFirstBalancedModeAutoEnable', 'LensOverlay', 'MediaRouter', 'PaintHolding',
  'SuppressFullscreenFromUnfocusedView', 'AvoidCorsURLLoaderRestartOnRedirect', 'TcpPortRandomizationWin',
  'OptimizationHints', 'NetworkTimeServiceQuerying', 'AimEnabled', 'PreconnectToSearch'];

const flags = ['--no-sandbox', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--autoplay-policy=user-gesture-required'];

export async function launch(scratch, { fasterDisplay = false, frameStorage = false, viewport: standard, phone: phoneDevice }) {
  const { chromium } = await import('playwright-core');
  const faster = fasterDisplay ? ['--disable-frame-rate-limit', '--disable-gpu-vsync', '--disable-gpu'] : [];
  const partitioned = frameStorage ? [`--disable-features=${playwrightsButPartitioning.join(',')}`] : [];
  const browser = await chromium.launch({ executablePath: process.env.QV_CHROMIUM || '/usr/bin/chromium',
    args: [...flags, ...faster, ...partitioned] });
  return {
    close: () => browser.close(),
    async newContext({ viewport = standard, phone = false } = {}) {
      const context = await browser.newContext({ viewport, ...(phone ? phoneDevice : { deviceScaleFactor: 1 }) });
      return {
        setOffline: (offline) => context.setOffline(offline),
        close: () => context.close(),
        async newPage() {
          const page = await context.newPage();
          return libraryPage(page, {
            key: (key) => (key === ' ' ? 'Space' : key),
            screenshot: () => page.screenshot({ animations: 'allow', caret: 'initial' }),
            addInitScript: (fn) => page.addInitScript(fn),
            setViewportSize: (size) => page.setViewportSize(size),
            async slowDown(rate) {
              const cdp = await context.newCDPSession(page);
              await cdp.send('Emulation.setCPUThrottlingRate', { rate });
              const events = [];
              cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
              await cdp.send('Tracing.start', {
                categories: 'toplevel,devtools.timeline,disabled-by-default-devtools.timeline', transferMode: 'ReportEvents' });
              // The trace's tasks of the thread that made the time stamp.
              this.tasks = async (stamp) => {
                const over = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
                await cdp.send('Tracing.end');
                await over;
                const mark = events.find((e) => e.name === 'TimeStamp' && e.args?.data?.message === stamp);
                if (!mark) return null;
                return events.filter((e) => e.name === 'RunTask' && e.ph === 'X' && e.pid === mark.pid && e.tid === mark.tid)
                  .map((e) => ({ at: (e.ts - mark.ts) / 1000, wall: e.dur / 1000, cpu: (e.tdur ?? e.dur) / 1000 }));
              };
            },
            touches: () => touchScreen(page),
            // Another page of the context in front, with the focus: this
            // page loses it as a window does (the driver otherwise has every
            // page act focused).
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
          });
        },
      };
    },
  };
}

// Fingers on a playwright page through the DevTools protocol's touch
// events, as a touch screen sends them: each call gives every finger down
// now, and the browser makes the touchstart, touchmove and touchend events
// of what changed. Positions are the page's CSS pixels. (The web benchmark
// touches the page with it too.)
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
