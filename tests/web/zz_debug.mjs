import { awaitTitle, centre, elementBox, gamePoint, launchBrowser, openPage, options } from './play.mjs';
import { serveFolder } from './serve.mjs';
const server = await serveFolder(options.serve);
const address = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchBrowser({ fasterDisplay: options.faster === '1' });
if (options.faster === '1') {
  const { page } = await openPage(browser, `${address}?renderer=software`, { viewport: { width: 480, height: 400 } });
  await awaitTitle(page);
  for (let i = 0; i < 8; ++i) {
    console.log(await page.evaluate(() => [Module.gameFrames, !!Module.SDL2, !!Module.SDL2?.audioContext, performance.now() | 0]));
    await page.waitForTimeout(4000);
  }
} else {
  const viewport = { width: 844, height: 390 };
  const { page } = await openPage(browser, address, { viewport, phone: true });
  await awaitTitle(page);
  await page.evaluate(() => {
    for (const element of [document.documentElement, document.body]) { element.style.height = 'auto'; element.style.overflow = 'visible'; }
    const tall = document.createElement('div'); tall.style.height = '4000px'; tall.style.width = '4000px'; document.body.appendChild(tall);
    window.qvLog = [];
    for (const t of ['scroll', 'mousedown', 'mouseup', 'click', 'touchstart', 'touchend', 'focus', 'keydown']) window.addEventListener(t, (e) => qvLog.push([t, window.scrollY | 0, e.target.id || e.target.nodeName]), true);
  });
  const screen = await page.touches();
  const state = async (what) => console.log(what, JSON.stringify(await page.evaluate(() => [window.scrollX, window.scrollY, qvLog.splice(0).slice(0, 12)])));
  await state('start');
  await screen.tap(...(await gamePoint(page, 400, 300)));
  await page.waitForTimeout(300);
  await state('after tap');
  const swipe = async (id, [x, y], dx, dy) => {
    await screen.down(id, x, y);
    for (let step = 1; step <= 10; ++step) await screen.move(id, x + dx * step / 10, y + dy * step / 10);
    await screen.up();
  };
  const [cx, cy] = centre(await elementBox(page, '#canvas'));
  const [lx, ly] = centre(await elementBox(page, '#touch-help'));
  console.log(cx, cy, lx, ly);
  await swipe(1, [cx, cy], 0, -150); await page.waitForTimeout(300); await state('swipe 1');
  await swipe(1, [cx, cy - 60], 0, 150); await page.waitForTimeout(300); await state('swipe 2');
  await swipe(1, [lx, ly], -150, -100); await page.waitForTimeout(300); await state('swipe 3');
  await swipe(1, [viewport.width - 5, viewport.height / 2], -200, 0); await page.waitForTimeout(300); await state('swipe 4');
  await screen.down(1, cx - 20, cy);
  await screen.down(2, cx + 20, cy);
  for (let step = 1; step <= 10; ++step) {
    await screen.move(1, cx - 20 - 12 * step, cy - 5 * step);
    await screen.move(2, cx + 20 + 12 * step, cy + 5 * step);
  }
  await screen.up(); await page.waitForTimeout(300); await state('pinch');
  for (let i = 0; i < 2; ++i) await screen.tap(lx, ly);
  await page.waitForTimeout(300); await state('double tap');
  await screen.down(1, lx, ly);
  await page.waitForTimeout(1000);
  await screen.up();
  await page.waitForTimeout(500); await state('long press');
}
await browser.close(); server.close(); process.exit(0);
