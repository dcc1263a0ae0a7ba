// A static server for the page folder on 127.0.0.1, on a free port, with
// the types a browser needs (WebAssembly is compiled while it downloads
// only when served as application/wasm). With `gzip`, what compresses is
// sent gzip-encoded to a browser that takes it, as web-game sites send it.
//
// Under /qv-init/SOURCE/ (SOURCE a script in base64url, see `initAddress`)
// it serves the same folder, with that script put into index.html before
// the page's own: how a test runs a script first in a browser whose driver
// cannot.
//
// Its `files` say what it does with the files whose path ends in a given
// way, until the test says otherwise:
//   files.set(ending, rule)  rule: 'hold' (answered once let go), 'missing'
//                            (404), 'broken off' (the connection ends half-way
//                            through), 'cut short' (half the file, served as
//                            if whole), or { type, headers, rule, edit }
//                            (served with that Content-Type, those headers
//                            added, edit(bytes) for its bytes, and whole
//                            unless `rule` is one of the others);
//                            a file takes the first rule set whose ending
//                            it has
//   files.letGo(ending)      serves what is held back of it, and from now on
//                            serves it as it is
//   files.reset()            lets go of everything, every rule gone
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { gzipSync } from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.ogg': 'audio/ogg',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
};
const compressible = new Set(['.html', '.js', '.wasm', '.ico', '.txt', '.webmanifest']);

// The address of the page at `url` with `script` put into its index.html by
// this server: the same page under a folder /qv-init/SOURCE/. Its service
// worker never installs (its index.html is not the file the worker lists),
// so every visit of such a page comes from the server, with the script.
export function initAddress(url, script) {
  const page = new URL(url);
  const source = Buffer.from(script).toString('base64url');
  page.pathname = page.pathname.replace(/\/[^/]*$/, `/qv-init/${source}/`) + (page.pathname.match(/[^/]*$/)[0]);
  return page.href;
}

function fileRules() {
  const rules = new Map();
  const held = [];
  return {
    set: (ending, rule) => rules.set(ending, rule),
    // The rule for `path`, if any.
    of: (path) => [...rules].find(([ending]) => path.endsWith(ending))?.[1],
    hold: (path) => new Promise((resolve) => held.push({ path, resolve })),
    letGo(ending) {
      rules.delete(ending);
      for (const each of held.filter(({ path }) => path.endsWith(ending))) {
        held.splice(held.indexOf(each), 1);
        each.resolve();
      }
    },
    reset() {
      rules.clear();
      held.splice(0).forEach(({ resolve }) => resolve());
    },
  };
}

export function serveFolder(folder, port = 0, { gzip = false } = {}) {
  const root = normalize(folder + sep);
  const files = fileRules();
  const server = createServer(async (request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const init = path.match(/^\/qv-init\/([A-Za-z0-9_-]+)(\/.*)$/);
    if (init) path = init[2];
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    const ruleOf = () => {
      const given = files.of(path);
      return given && typeof given === 'object' ? given : { rule: given };
    };
    let { rule, type, headers: added, edit } = ruleOf();
    if (rule === 'hold') {
      await files.hold(path);
      ({ rule, type, headers: added, edit } = ruleOf());
    }
    if (rule === 'missing') {
      response.writeHead(404).end();
      return;
    }
    let body;
    try {
      body = await readFile(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    if (init && file.endsWith('index.html')) {
      const script = `<script>${Buffer.from(init[1], 'base64url').toString().replace(/<\//g, '<\\/')}</script>`;
      body = Buffer.from(body.toString().replace('</head>', `${script}\n</head>`));
    }
    if (edit) body = edit(body);
    const headers = { 'Content-Type': type ?? (types[extname(file)] || 'application/octet-stream'), ...added };
    const half = body.subarray(0, body.length >> 1);
    if (rule === 'cut short') {
      response.writeHead(200, { ...headers, 'Content-Length': half.length }).end(half);
      return;
    }
    if (rule === 'broken off') {
      response.writeHead(200, { ...headers, 'Content-Length': body.length });
      response.write(half, () => setTimeout(() => response.destroy(), 100));
      return;
    }
    if (gzip && compressible.has(extname(file)) && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      body = gzipSync(body, { level: 9 });
      headers['Content-Encoding'] = 'gzip';
      headers.Vary = 'Accept-Encoding';
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(body);
  });
  server.files = files;
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

// One page of `html` at every path, on a free port: another origin than
// the page folder's server, to hold the game's page in a frame.
export function servePage(html) {
  const server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(html);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Stops a server at once, open connections and held files too.
export function stopServer(server) {
  server.files?.reset();
  server.closeAllConnections();
  return new Promise((resolve) => server.close(() => resolve()));
}
