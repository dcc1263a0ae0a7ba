// The page API (see index.mjs) over a page of a driver library:
// playwright-core's for Chromium, puppeteer-core's for Firefox. Their pages
// differ little; what does differ each engine gives as `own`:
//   key(name)              the library's name for a DOM key name
//   screenshot()           a PNG of the viewport
//   addInitScript(fn)      fn run before the page's own scripts
//   setViewportSize(size)  the viewport resized
//   loseFocus(), touches(), hide(), slowDown(rate), tasks(stamp)  as index.mjs says, where the engine has them
// The page's errors and console lines are collected as they come.
export function libraryPage(page, own) {
  const key = (name) => own.key(name);
  const adapter = {
    errors: [],
    console: [],
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    async evaluateInFrame(fn, arg) {
      const frame = page.frames().find((each) => each.parentFrame() === page.mainFrame());
      if (!frame) throw new Error('the page holds no frame');
      return frame.evaluate(fn, arg);
    },
    keyboard: {
      down: (name) => page.keyboard.down(key(name)),
      up: (name) => page.keyboard.up(key(name)),
      press: (name) => page.keyboard.press(key(name)),
    },
    mouse: {
      click: (x, y) => page.mouse.click(x, y),
      move: (x, y) => page.mouse.move(x, y),
      async down(x, y) {
        await page.mouse.move(x, y);
        await page.mouse.down();
      },
      up: () => page.mouse.up(),
    },
    close: () => page.close(),
    ...own,
  };
  delete adapter.key;
  page.on('pageerror', (error) => adapter.errors.push(String(error)));
  page.on('console', (message) => {
    adapter.console.push(message.text());
    if (message.type() === 'error') adapter.errors.push(message.text());
  });
  return adapter;
}
