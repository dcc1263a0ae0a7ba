// What every browser bench starts with: its page folder and how many
// rounds from the command line, and a scratch folder of its own for the
// browsers' files, removed when the bench ends however it ends.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// usage: node SCRIPT PAGE_FOLDER [COUNT]; `count` is COUNT's name in the
// usage line and `rounds` its default.
export function benchArguments(script, count, rounds) {
  const folder = process.argv[2];
  const given = Number(process.argv[3] || rounds);
  if (!folder || !(given > 0)) {
    console.error(`usage: node ${script} PAGE_FOLDER [${count}]`);
    process.exit(2);
  }
  const scratch = mkdtempSync(join(tmpdir(), 'qv-bench-'));
  process.env.TMPDIR = scratch;
  process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
  return { folder, rounds: given, scratch };
}
