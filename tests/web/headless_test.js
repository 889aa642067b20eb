// The web build under Node, in virtual time with no display: the runs of the
// replay tests (tests/app/golden/cases.txt) must give the very frames of the
// native build, hash for hash.
//   node headless_test.js PAGE_FOLDER GOLDEN_FOLDER
// Exit status 77: skipped (the page is not built).
'use strict';
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

const [page_folder, golden_folder] = process.argv.slice(2);
const program = path.join(page_folder || '', 'dieroll.js');
if (!page_folder || !fs.existsSync(program)) {
  console.log('SKIPPED: the web page is not built in ' + page_folder + ' (Emscripten missing?)');
  process.exit(77);
}

const lines = (text) => text.split('\n').filter((line) => line !== '');
const cases = lines(fs.readFileSync(path.join(golden_folder, 'cases.txt'), 'utf8'))
  .filter((line) => !line.startsWith('#'))
  .map((line) => {
    const [name, seed, press_after, size] = line.split(/\s+/);
    return { name, args: ['--seed', seed, '--press-after', press_after, size] };
  });

let failed = false;
for (const c of cases) {
  // Node 20 would fetch the .wasm by its path and fail: read it as a file.
  const run = spawnSync(process.execPath,
                        ['--no-experimental-fetch', program, '--display=none', '--hash-frames=/dev/stdout', ...c.args],
                        { encoding: 'utf8', timeout: 120000, maxBuffer: 64 << 20 });
  const golden = lines(fs.readFileSync(path.join(golden_folder, c.name + '.txt'), 'utf8'));
  if (run.status !== 0) {
    console.log(c.name + ': the web build ended with ' + (run.error ? run.error.message : 'status ' + run.status) +
                '\n' + run.stderr);
    failed = true;
    continue;
  }
  const frames = lines(run.stdout);
  let same = 0;
  while (same < golden.length && same < frames.length && golden[same] === frames[same]) same++;
  if (same === golden.length && same === frames.length) {
    console.log(c.name + ': ' + frames.length + ' frames, all as in the native build');
    continue;
  }
  console.log(c.name + ': ' + frames.length + ' frames against ' + golden.length +
              ' of the native build; the first that differs is frame ' + (same + 1) +
              ' (native ' + (golden[same] || 'none') + ', web ' + (frames[same] || 'none') + ')');
  failed = true;
}
process.exit(failed || cases.length === 0 ? 1 : 0);
