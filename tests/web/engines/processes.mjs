// The processes an engine needs beside its driver library: a private X
// display, a driver started as a process of its own, a free port, and a
// home for the browser in the test's scratch folder. Firefox needs a
// display for WebGL even headless, and MiniBrowser needs one at all: a test
// run starts one private Xvfb for them, and it and every driver end with
// the test, however it ends.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';

// A helper process must not outlive the test, however the test ends: a
// shell starts it and waits on a pipe from this process, and ends it when
// the pipe closes, as it does when this process exits or is killed.
const ender = '& child=$!; cat <&3 >/dev/null; kill $child 2>/dev/null; wait $child';

// `command` with `args` as such a helper: its stdio[3] ended ends it.
export function daemon(command, args, env) {
  return spawn('sh', ['-c', `"$@" ${ender}`, 'daemon', command, ...args],
    { env, stdio: ['ignore', 'pipe', 'pipe', 'pipe'] });
}

// A private X display for the engines that need one, for the whole test.
let display = null;
export function privateDisplay(environment) {
  display ??= (async () => {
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

export const freePort = () => new Promise((resolve, reject) => {
  const server = createServer();
  server.on('error', reject);
  server.listen(0, '127.0.0.1', () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});

// The environment of a browser whose profile, caches and settings go into
// the scratch folder, on the private display.
export async function environmentIn(scratch) {
  const home = join(scratch, 'home');
  for (const folder of ['', 'cache', 'config', 'data']) mkdirSync(join(home, folder), { recursive: true });
  const environment = { ...process.env, HOME: home, XDG_CACHE_HOME: join(home, 'cache'), XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'), TMPDIR: scratch };
  environment.DISPLAY = await privateDisplay(environment);
  return environment;
}
