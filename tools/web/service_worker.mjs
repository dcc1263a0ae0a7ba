// Finishes the page folder once its files are in place: writes into
// index.html the size of the program (index.wasm), which its progress bar
// counts towards, and then the page's service worker: the template
// (src/platform/web/sw.js) with every file of the page folder (but the
// worker itself) and its SHA-256, and the name of the cache that keeps
// them, made from those. Run by the build after each link:
//
//   node tools/web/service_worker.mjs TEMPLATE PAGE_FOLDER
//
// The same files give the same worker, byte for byte; one changed byte
// gives another cache.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

const placeholder = '/* the build writes the page\'s files here */ null';

export function writeServiceWorker(template, folder) {
  const files = {};
  for (const name of readdirSync(folder, { recursive: true }).map((n) => n.split(sep).join('/')).sort()) {
    if (name === 'sw.js' || !statSync(join(folder, name)).isFile()) continue;
    files[name] = createHash('sha256').update(readFileSync(join(folder, name))).digest('hex');
  }
  const version = createHash('sha256').update(JSON.stringify(files)).digest('hex').slice(0, 16);
  const source = readFileSync(template, 'utf8');
  if (!source.includes(placeholder)) throw new Error(`${template} has no place for the page's files`);
  const page = JSON.stringify({ cache: `quorvalindrex-${version}`, files }, null, 2);
  writeFileSync(join(folder, 'sw.js'), source.replace(placeholder, page));
  return { cache: `quorvalindrex-${version}`, files };
}

const programSize = '/* the build writes the program\'s size here */ 0';

export function writeProgramSize(folder) {
  const page = join(folder, 'index.html');
  const html = readFileSync(page, 'utf8');
  if (!html.includes(programSize)) throw new Error(`${page} has no place for the program's size`);
  writeFileSync(page, html.replace(programSize, String(statSync(join(folder, 'index.wasm')).size)));
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  if (process.argv.length !== 4) {
    console.error('usage: node service_worker.mjs TEMPLATE PAGE_FOLDER');
    process.exit(2);
  }
  writeProgramSize(process.argv[3]);
  writeServiceWorker(process.argv[2], process.argv[3]);
}
