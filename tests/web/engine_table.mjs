// The docs' table of what the browser tests play in which engine, made from
// the cases themselves: a row for each thing tested (a case's or a row's
// `does`), and for each engine "yes", with how where it does it its own
// way (the engine's `has`), or "no" with the reason (its `lacks`), as a
// case that needs what it lacks is skipped. The table is the one in
// `tableFile`, the lines starting with `|` after the marker line below; a
// case's needs and the engines' gaps live in the code alone.
//
//   node tests/web/engine_table.mjs           prints the table
//   node tests/web/engine_table.mjs --check   fails where the docs' table is not the cases' (a test of make test)
//   node tests/web/engine_table.mjs --write   writes the cases' table into the docs
//
// The cases are those of every *_test.mjs beside this file, as the test's
// own server serves the page (as CTest runs them).
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { abilities } from './engines/index.mjs';
import { needs } from './fixture.mjs';

const tableFile = new URL('../../docs/testing.md', import.meta.url);
const marker = '<!-- engine table: tests/web/engine_table.mjs writes it from the cases -->';

const here = new URL('./', import.meta.url);
const testFiles = readdirSync(here).filter((name) => name.endsWith('_test.mjs')).sort();

// What is tested, with what it needs: a case's, and its rows' that say
// what they test.
const items = [];
const problems = [];
for (const file of testFiles) {
  const { cases } = await import(new URL(file, here));
  for (const each of cases) {
    if (!each.does) problems.push(`${file}: ${each.name} does not say what it tests (does)`);
    for (const does of [each.does ?? []].flat()) items.push({ does, needs: each.needs ?? [], from: `${file}: ${each.name}` });
    for (const row of each.rows ?? []) {
      if (row.does) items.push({ does: row.does, needs: [...(each.needs ?? []), ...(row.needs ?? [])], from: `${file}: ${each.name}/${row.name}` });
      else if (row.needs?.length) problems.push(`${file}: ${each.name}/${row.name} needs more than its case and does not say what it tests`);
    }
  }
}
for (const { needs: wants, from } of items)
  for (const need of wants) if (!needs[need]) problems.push(`${from}: no such need: ${need}`);
for (const engine of Object.values(abilities))
  for (const kind of ['lacks', 'byServer', 'has'])
    for (const need of Object.keys(engine[kind])) if (!needs[need]) problems.push(`${engine.name}'s ${kind}: no such need: ${need}`);

// An engine's cell for something that needs `wants`.
function cell(engine, wants) {
  const lacking = wants.filter((need) => !engine.byServer[need] && engine.lacks[need]);
  if (lacking.length > 0) return `no: ${[...new Set(lacking.map((need) => engine.lacks[need]))].join('; ')}`;
  const how = [...new Set(wants.map((need) => engine.has[need]).filter(Boolean))];
  return how.length > 0 ? `yes (${how.join('; ')})` : 'yes';
}

// The rows, in the order the tests first tell of them; the things a row
// tells of must play in the same engines, or the row says more than the
// table can.
const rows = new Map();
for (const item of items) {
  const cells = Object.values(abilities).map((engine) => cell(engine, item.needs));
  const row = rows.get(item.does);
  if (!row) rows.set(item.does, { cells, from: item.from });
  else if (JSON.stringify(row.cells) !== JSON.stringify(cells))
    problems.push(`"${item.does}": ${row.from} and ${item.from} play in other engines: say each in a row of its own`);
}
if (problems.length > 0) {
  console.error(problems.join('\n'));
  process.exit(1);
}
const table = [
  `| What is tested | ${Object.values(abilities).map((engine) => engine.name).join(' | ')} |`,
  `| --- |${' --- |'.repeat(Object.keys(abilities).length)}`,
  ...[...rows].map(([does, { cells }]) => `| ${does} | ${cells.join(' | ')} |`),
];

const mode = process.argv[2];
if (!mode) {
  console.log(table.join('\n'));
  process.exit(0);
}
const file = fileURLToPath(tableFile);
const lines = readFileSync(file, 'utf8').split('\n');
const start = lines.findIndex((line) => line.trim() === marker);
if (start < 0) {
  console.error(`${file} has no line ${marker}`);
  process.exit(1);
}
const indent = lines[start].match(/^ */)[0];
let end = start + 1;
while (end < lines.length && lines[end].trimStart().startsWith('|')) ++end;
const written = lines.slice(start + 1, end).map((line) => line.trim());
if (mode === '--write') {
  lines.splice(start + 1, end - start - 1, ...table.map((line) => indent + line));
  writeFileSync(file, lines.join('\n'));
  console.log(`wrote the engine table into ${file}`);
} else if (JSON.stringify(written) !== JSON.stringify(table)) {
  console.error(`The engine table in ${file} is not the one the browser tests' cases make. Theirs:\n\n${table.join('\n')}\n\n` +
    'node tests/web/engine_table.mjs --write puts it there.');
  process.exit(1);
} else {
  console.log(`the engine table in ${file} is the cases' (${rows.size} rows)`);
}
