// A static server for the page folder on 127.0.0.1, on a free port, with
// the types a browser needs (WebAssembly is compiled while it downloads
// only when served as application/wasm). With `gzip`, what compresses is
// sent gzip-encoded to a browser that takes it, as web-game sites send it.
//
// Under /qv-init/SOURCE/ (SOURCE a script in base64url) it serves the same
// folder, with that script put into index.html before the page's own: how
// a test runs a script first in a browser whose driver cannot (see
// withInit in engines.mjs).
//
// `answer(path, request, response)`, where given, sees each request first
// and answers it itself when it returns true: how a test holds a file back,
// or breaks it off half-way.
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

export function serveFolder(folder, port = 0, { gzip = false, answer = null } = {}) {
  const root = normalize(folder + sep);
  const server = createServer(async (request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const init = path.match(/^\/qv-init\/([A-Za-z0-9_-]+)(\/.*)$/);
    if (init) path = init[2];
    if (answer && await answer(path, request, response)) return;
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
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
    const headers = { 'Content-Type': types[extname(file)] || 'application/octet-stream' };
    if (gzip && compressible.has(extname(file)) && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      body = gzipSync(body, { level: 9 });
      headers['Content-Encoding'] = 'gzip';
      headers.Vary = 'Accept-Encoding';
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(body);
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}
