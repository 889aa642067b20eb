// The page in a real browser: Debian's Chromium, driven by playwright-core.
// A run with a fixed seed shows the floor and a tumbling die, leaves the main
// thread idle most of the time, shows the study view and hides it again on
// the page's own key and button, answers a key with the credits panel, fades
// to black and offers to run again. Screenshots of each step go to the
// folder given, to be looked at.
//   node browser_test.js PAGE_FOLDER SCREENSHOT_FOLDER
// Exit status 77: skipped (no Chromium, no playwright-core, no page).
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const skip_status = 77;
const [page_folder, shot_folder] = process.argv.slice(2);

function skip(reason) {
  console.log('SKIPPED: ' + reason);
  process.exit(skip_status);
}

function find_chromium() {
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch (error) {
    return '';
  }
}

let playwright;
try {
  playwright = require('playwright-core');
} catch (error) {
  skip('playwright-core is not installed: run tools/install-deps (npm ci in tests/web)');
}
const chromium_path = find_chromium();
if (!chromium_path) skip("Debian's chromium is not installed: run tools/install-deps");
if (!page_folder || !fs.existsSync(path.join(page_folder, 'dieroll.wasm')))
  skip('the web page is not built in ' + page_folder + ' (Emscripten missing?)');
const { serve } = require(path.join(__dirname, '../../tools/serve-web'));

// Rows 162..239 hold the floor, rows above it the sky; the die falls through
// the sky onto the floor.
const floor_top = 162;

// Inside the page: what the canvas shows, reduced to what the checks need.
function read_canvas(floor_top) {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const colour_at = (x, y) => {
    const i = (y * canvas.width + x) * 4;
    return (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
  };
  const row_colours = (y) => new Set(Array.from({ length: canvas.width }, (_, x) => colour_at(x, y)));
  const above = new Set();
  for (let y = 0; y < floor_top; ++y) for (const c of row_colours(y)) above.add(c);
  let black = true;
  for (let i = 0; i < data.length && black; i += 4) black = (data[i] | data[i + 1] | data[i + 2]) === 0;
  // One colour across a row, but for two columns at each side (the panel's
  // bevelled edges).
  const single = (y) => {
    const colours = new Set(Array.from({ length: canvas.width - 4 }, (_, x) => colour_at(x + 2, y)));
    return colours.size === 1 ? [...colours][0] : null;
  };
  return {
    width: canvas.width, height: canvas.height,
    bottom_row: single(canvas.height - 1), panel_edges: [224, 225, 238, 239].map(single),
    colours_above_floor: above.size, black: black,
    button_shown: !document.getElementById('again').hidden,
    message: document.getElementById('message-text').textContent,
    first_frame_ms: window.dierollFirstFrameMs,
  };
}

async function wait_for(page, what, timeout_ms, test) {
  const start = Date.now();
  let last;
  while (Date.now() - start < timeout_ms) {
    last = await page.evaluate(read_canvas, floor_top);
    if (test(last)) return last;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const file = path.join(shot_folder, 'failed.png');
  await page.screenshot({ path: file });
  throw new Error('no ' + what + ' within ' + timeout_ms + ' ms; the canvas last showed ' + JSON.stringify(last) +
                  ' (see ' + file + ')');
}

// Inside the page: the study view's canvas, by the regions of its layout.
function read_study() {
  const canvas = document.getElementById('study');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const colours = (x1, y1, x2, y2) => {
    const found = new Set();
    for (let y = y1; y <= y2; ++y)
      for (let x = x1; x <= x2; ++x) {
        const i = (y * canvas.width + x) * 4;
        found.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      }
    return found;
  };
  // The picture's bottom row, left of the panels, as one colour (the floor).
  const bottom = colours(2, 239, 317, 239);
  return {
    // On the page at all: laid out with a size.
    shown: canvas.getBoundingClientRect().width > 0,
    picture_shown: document.getElementById('screen').getBoundingClientRect().width > 0,
    width: canvas.width, height: canvas.height, box_width: canvas.getBoundingClientRect().width,
    picture_box_width: document.getElementById('screen').getBoundingClientRect().width,
    dac_colours: colours(329, 113, 440, 224).size,
    page_colours: [0, 1, 2].map((p) => colours(328 + p * 84, 12, 328 + p * 84 + 79, 71).size),
    picture_bottom: bottom.size === 1 ? [...bottom][0] : null,
  };
}

async function wait_study(page, what, timeout_ms, test) {
  const start = Date.now();
  let last;
  while (Date.now() - start < timeout_ms) {
    last = await page.evaluate(read_study);
    if (test(last)) return last;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await page.screenshot({ path: path.join(shot_folder, 'failed.png') });
  throw new Error('no ' + what + ' within ' + timeout_ms + ' ms; it last showed ' + JSON.stringify(last));
}

async function main() {
  fs.mkdirSync(shot_folder, { recursive: true });
  const server = await new Promise((resolve) => serve(page_folder, 0, (s, url) => resolve({ s, url })));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
  const browser = await playwright.chromium.launch({ executablePath: chromium_path, args: args, timeout: 30000 });
  try {
    const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    const shot = async (name) => {
      const file = path.join(shot_folder, name + '.png');
      await page.screenshot({ path: file });
      console.log('screenshot ' + file);
    };

    await page.goto(server.url + '?seed=3&size=12');
    let seen = await wait_for(page, 'floor below row 162', 5000, (c) => c.bottom_row !== null && c.bottom_row !== 0);
    console.log('floor colour #' + seen.bottom_row.toString(16).padStart(6, '0') + ', first frame shown ' +
                seen.first_frame_ms.toFixed(0) + ' ms after the page began to load');
    seen = await wait_for(page, 'die above the floor', 10000, (c) => c.colours_above_floor >= 3);
    console.log(seen.colours_above_floor + ' colours above the floor');
    await shot('1-die');
    // The picture follows the window: the largest whole scale that fits, centred.
    for (const [width, height, scale] of [[1000, 740, 3], [700, 500, 2], [800, 600, 2]]) {
      await page.setViewportSize({ width, height });
      await page.waitForFunction(([w, h]) => {
        const box = document.getElementById('screen').getBoundingClientRect();
        return box.width === w && box.height === h;
      }, [320 * scale, 240 * scale], { timeout: 2000 }).catch(async () => {
        const box = await page.evaluate(() => JSON.stringify(document.getElementById('screen').getBoundingClientRect()));
        throw new Error('in ' + width + ' x ' + height + ' the canvas is ' + box + ', not scaled by ' + scale);
      });
    }
    const seed_text = await page.textContent('#seed');
    if (seed_text.trim() !== 'seed 3') throw new Error('the page shows "' + seed_text + '" for seed 3');

    // The main thread's share of time in tasks while the die tumbles.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const metric = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      const value = (name) => metrics.find((m) => m.name === name).value;
      return { tasks: value('TaskDuration'), at: value('Timestamp') };
    };
    const before = await metric();
    await new Promise((resolve) => setTimeout(resolve, 5000));
    const after = await metric();
    const busy = (after.tasks - before.tasks) / (after.at - before.at);
    console.log('main thread busy ' + (busy * 100).toFixed(1) + ' % of ' + (after.at - before.at).toFixed(1) + ' s');
    // Idle most of the time: a page that waited by spinning would keep it
    // busy nearly all the time. Drawing takes 5-10 % of it, as the machine's
    // speed goes, so the bound leaves room above that.
    if (!(busy < 0.25)) throw new Error('the main thread was busy ' + (busy * 100).toFixed(1) + ' % of the time');
    await shot('2-tumbling');

    // The study view: the page's key shows it in place of the picture, the
    // button hides it again, and neither reaches the program.
    await page.keyboard.press('Alt+Shift+KeyS');
    const study = await wait_study(page, 'study view with its panels', 5000, (s) =>
      s.shown && s.dac_colours >= 100 && s.page_colours.every((n) => n >= 2) && s.picture_bottom === seen.bottom_row);
    console.log('study view: ' + study.dac_colours + ' colours in the DAC grid, ' + study.page_colours.join('/') +
                ' in the three pages, ' + study.width + ' x ' + study.height + ' at ' + study.box_width + ' px wide');
    if (study.box_width % study.width !== 0 || study.picture_box_width !== 0)
      throw new Error('the study view is ' + study.box_width + ' px wide, the picture beside it ' + study.picture_box_width);
    await shot('2-study');
    await page.click('#study-toggle');
    await wait_study(page, 'picture again after the Study button', 2000, (s) => !s.shown && s.picture_shown);

    await page.keyboard.press('Space');
    // Risen to its place at rows 224..239: its top and bottom edges, two
    // shades each, in rows where the floor would be one colour.
    seen = await wait_for(page, 'credits panel', 5000, (c) => {
      const [top_outer, top_inner, bottom_inner, bottom_outer] = c.panel_edges;
      return c.panel_edges.every((e) => e !== null) && top_outer !== top_inner && bottom_inner !== bottom_outer &&
             top_outer !== bottom_outer;
    });
    await shot('3-credits');
    // The credits stay about 5 s, then the palette fades to black.
    seen = await wait_for(page, 'black canvas after the fade', 15000, (c) => c.black);
    seen = await wait_for(page, 'run-again button', 5000, (c) => c.button_shown);
    if (seen.message !== 'The run is over.') throw new Error('the page ends with "' + seen.message + '"');
    await shot('4-end');
    // Asked for after the run, the study view shows its end: every entry faded to black.
    await page.keyboard.press('Alt+Shift+KeyS');
    await wait_study(page, 'study view after the run', 2000, (s) => s.shown && s.dac_colours >= 3 && s.picture_bottom === 0);
    await shot('5-study-end');
    if (errors.length) throw new Error('errors on the page: ' + errors.join('; '));

    // The address goes through the command line's rules, refusals included.
    await page.goto(server.url + '?seed=abc');
    await page.waitForSelector('#again', { state: 'visible', timeout: 10000 });
    const refusal = await page.textContent('#message-text');
    if (!refusal.includes("invalid value 'abc' for --seed")) throw new Error('?seed=abc gives "' + refusal + '"');
  } finally {
    await browser.close();
  }

  // Without WebAssembly (a browser with its JIT off has none) the page says so.
  const plain = await playwright.chromium.launch({ executablePath: chromium_path, timeout: 30000,
                                                   args: args.concat(['--js-flags=--jitless']) });
  try {
    const page = await plain.newPage();
    await page.goto(server.url + '?seed=3');
    const text = await page.textContent('#message-text');
    if (!text.includes('needs WebAssembly')) throw new Error('without WebAssembly the page says "' + text + '"');
  } finally {
    await plain.close();
    server.s.close();
  }
  console.log('PASSED');
}

// Bounded whatever the browser does.
setTimeout(() => {
  console.error('FAILED: the browser test took over 90 s');
  process.exit(1);
}, 90000).unref();

main().catch((error) => {
  console.error('FAILED: ' + error.message);
  process.exit(1);
});
