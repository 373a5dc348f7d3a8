// The preview page in the system's headless Chromium, driven by puppeteer-core: the first frame,
// dragging the centre (the rays must converge where the handle was let go, in the pixels the page
// drew), the panel rules, two keyframes and scrubbing, and the command line handed back, whose
// render must equal the frame the page saves byte for byte; partly transparent pixels as the canvas
// shows them, and the page once its server has stopped. A screenshot is kept as an artifact.
//
// node preview.test.mjs --lumivane PATH --artifacts DIR [--bench [--window WxH]]
// --bench measures instead, over 50 changes each, the time from an input event to its frame on the
// canvas, at full and at reduced resolution, on the 1920x1080 8-bit test card, in a browser window
// of 1280 x 800 (or --window's size).
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const options = { bench: false, window: '1280x800' };
for (let i = 2; i < process.argv.length; ++i) {
  const arg = process.argv[i];
  if (arg === '--bench') options.bench = true;
  else options[arg.replace(/^--/, '')] = process.argv[++i];
}
const lumivane = path.resolve(options.lumivane);
const artifacts = path.resolve(options.artifacts ?? '.');
fs.mkdirSync(artifacts, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumivane-preview-test-'));
const started = [];  // server processes to stop by id
const serverAt = new Map();  // the server process behind each address
let browser = null;

function check(condition, message) {
  if (!condition) throw new Error(`check failed: ${message}`);
}

// An 8-bit RGBA PNG whose pixel at x, y is colourAt(x, y), [r, g, b, a] with straight alpha.
function writePng(file, width, height, colourAt) {
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = table[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);  // 8-bit RGBA
  const rows = Buffer.alloc(height * (1 + width * 4));
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) rows.set(colourAt(x, y), y * (1 + width * 4) + 1 + x * 4);
  }
  fs.writeFileSync(file, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]));
}

// Starts `lumivane preview` and waits, at most 15 s, for the address it prints.
function startPreview(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(lumivane, ['preview', ...args, '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    started.push(child);
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`no address from lumivane preview within 15 s: ${err}`)), 15000);
    child.stdout.on('data', (data) => {
      out += data;
      const address = /http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/.exec(out);
      if (address) { clearTimeout(timer); serverAt.set(address[0], child); resolve(address[0]); }
    });
    child.stderr.on('data', (data) => { err += data; });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`lumivane preview exited (${code}): ${err}`)); });
  });
}

// Stops the server behind `address` as Ctrl-C does and waits, at most 15 s, for it to exit.
function stopPreview(address) {
  const child = serverAt.get(address);
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('lumivane preview did not stop within 15 s of SIGINT')), 15000);
    child.once('exit', () => { clearTimeout(timer); resolve(); });
    child.kill('SIGINT');
  });
}

async function openPage(address) {
  const page = await browser.newPage();
  const [width, height] = options.window.split('x').map(Number);
  await page.setViewport({ width, height });
  page.on('pageerror', (error) => { throw new Error(`page error: ${error.message}`); });
  await page.goto(address);
  await page.waitForFunction(() => window.lumivane && window.lumivane.drawnSequence() > 0, { timeout: 15000 });
  return page;
}

// Waits until the newest change's frame is on the canvas and the server's summary has arrived.
async function settle(page) {
  await page.waitForFunction(() => window.lumivane.drawnSequence() === window.lumivane.sequence(), { timeout: 15000 });
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
}

// The handle's position on the screen (CSS pixels) for a layer position.
async function screenPoint(page, x, y) {
  return page.evaluate((x, y) => {
    const viewer = window.lumivane.viewer;
    const box = viewer.canvas.getBoundingClientRect();
    const ratio = viewer.canvas.width / box.width;
    const p = viewer.toScreen(x, y);
    return { x: box.left + p.x / ratio, y: box.top + p.y / ratio };
  }, x, y);
}

async function handlePosition(page) {
  return page.evaluate(() => ({ ...window.lumivane.viewer.center }));
}

async function setInput(page, selector, value, events = ['change']) {
  await page.evaluate((selector, value, events) => {
    const input = document.querySelector(selector);
    input.value = value;
    for (const type of events) input.dispatchEvent(new Event(type, { bubbles: true }));
  }, selector, value, events);
}

// "lumivane render 'a b' -o x" as its words, the way a POSIX shell reads single quotes.
function shellWords(line) {
  const words = [];
  let word = null;
  for (let i = 0; i < line.length; ++i) {
    const c = line[i];
    if (c === "'") {
      const end = line.indexOf("'", i + 1);
      word = (word ?? '') + line.slice(i + 1, end);
      i = end;
    } else if (c === '\\') {
      word = (word ?? '') + line[++i];
    } else if (c === ' ') {
      if (word !== null) words.push(word);
      word = null;
    } else {
      word = (word ?? '') + c;
    }
  }
  if (word !== null) words.push(word);
  return words;
}

async function functionalTest(address) {
  const page = await openPage(address);
  const row = (option) => `[data-option="${option}"]`;

  // Transfer Mode None: over the white layer the rays alone, brightest where they converge.
  await page.select(`${row('transfer-mode')} select`, 'none');
  await settle(page);
  const commandBefore = await page.evaluate(() => window.lumivane.command());

  // Drag the cross-hair to a new place in a few steps.
  const start = await handlePosition(page);
  const target = { x: 231, y: 62 };
  const from = await screenPoint(page, start.x, start.y);
  const to = await screenPoint(page, target.x, target.y);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let step = 1; step <= 8; ++step) {
    await page.mouse.move(from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8);
  }
  await page.mouse.up();
  await settle(page);
  const center = await handlePosition(page);
  check(Math.abs(center.x - target.x) < 1.5 && Math.abs(center.y - target.y) < 1.5,
        `the handle was let go near ${target.x},${target.y}, is at ${center.x},${center.y}`);
  // Where the rays converge: the middle of the brightest patch (the alpha is symmetric about the
  // centre there, so its centroid is the centre whatever the falloff).
  const peak = await page.evaluate(() => {
    const image = window.lumivane.viewer.frameImageData();
    let top = 0;
    for (let i = 3; i < image.data.length; i += 4) top = Math.max(top, image.data[i]);
    let sum = 0;
    let sx = 0;
    let sy = 0;
    for (let y = 0; y < image.height; ++y) {
      for (let x = 0; x < image.width; ++x) {
        const alpha = image.data[4 * (y * image.width + x) + 3];
        if (alpha >= top * 0.5) { sum += 1; sx += x; sy += y; }
      }
    }
    return { x: sx / sum, y: sy / sum, pixels: sum, width: image.width };
  });
  check(peak.width === 320, `the frame drawn is the full-resolution one (width ${peak.width})`);
  check(Math.abs(peak.x - center.x) <= 1 && Math.abs(peak.y - center.y) <= 1,
        `the rays converge at the handle ${center.x},${center.y}; the brightest patch (${peak.pixels} pixels) ` +
        `is centred at ${peak.x.toFixed(2)},${peak.y.toFixed(2)}`);
  const commandAfter = await page.evaluate(() => window.lumivane.command());
  check(commandAfter !== commandBefore && commandAfter.includes(`--set center=${center.x},${center.y}`),
        `the command names the new centre: ${commandAfter}`);

  // The panel rules come from the effect: "Color from Source" off enables "Color", disables
  // "Allow Brightening", and back.
  const greyed = () => page.evaluate(() => ({
    color: document.querySelector('[data-option="color"]').classList.contains('disabled'),
    brightening: document.querySelector('[data-option="allow-brightening"]').classList.contains('disabled'),
  }));
  check(JSON.stringify(await greyed()) === '{"color":true,"brightening":false}', 'panel as registered');
  // A checkbox registered with a label and no name of its own shows the label once.
  const checkboxRow = await page.$eval(row('color-from-source'), (root) => root.textContent);
  check(checkboxRow.split('Color from Source').length === 2, `the checkbox row names itself once: "${checkboxRow}"`);
  await page.click(`${row('color-from-source')} input[type=checkbox]`);
  await settle(page);
  check(JSON.stringify(await greyed()) === '{"color":false,"brightening":true}', 'Color from Source off');
  await page.click(`${row('color-from-source')} input[type=checkbox]`);
  await settle(page);
  check(JSON.stringify(await greyed()) === '{"color":true,"brightening":false}', 'Color from Source on again');

  // Two keyframes on Radius (40 at frame 0, 80 at frame 12), then scrub to frame 6.
  await page.click(`${row('radius')} .key`);
  await settle(page);
  await setInput(page, '#frame-number', '12');
  await settle(page);
  await setInput(page, `${row('radius')} input[type=number]`, '80');
  await settle(page);
  await setInput(page, '#scrub', '6', ['input', 'change']);
  await settle(page);
  const radius = await page.$eval(`${row('radius')} input[type=number]`, (input) => input.value);
  check(Number(radius) === 60, `radius halfway between its keys at frame 6, shows ${radius}`);
  const ticks = await page.$$eval('#ticks .tick', (list) => list.length);
  check(ticks === 2, `two keyframe ticks, found ${ticks}`);
  const command = await page.evaluate(() => window.lumivane.command());
  check(command.includes('--set radius@0=40') && command.includes('--set radius@0.5=80') && command.includes('--time 0.25'),
        `keyframes and time in the command: ${command}`);

  // Copy the command, save the frame, render the command: the same bytes.
  await browser.defaultBrowserContext().overridePermissions(new URL(address).origin, ['clipboard-read', 'clipboard-write']);
  await page.click('#copy');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  check(copied === command, `the clipboard holds the command: ${copied}`);

  const downloads = path.join(work, 'downloads');
  fs.mkdirSync(downloads);
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click('#save');
  const saved = path.join(downloads, 'preview.png');
  for (let waited = 0; !fs.existsSync(saved); waited += 50) {
    check(waited < 15000, 'the saved frame arrives within 15 s');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('saved'));

  const words = shellWords(copied);
  check(words[0] === 'lumivane' && words[1] === 'render', `a render command: ${copied}`);
  const rendered = path.join(work, 'rendered');
  fs.mkdirSync(rendered);
  execFileSync(lumivane, [...words.slice(1), '--quiet'], { cwd: rendered, stdio: 'inherit' });
  const fromCommand = fs.readFileSync(path.join(rendered, 'preview.png'));
  const fromPage = fs.readFileSync(saved);
  check(Buffer.compare(fromCommand, fromPage) === 0,
        `the command's PNG (${fromCommand.length} bytes) equals the saved frame (${fromPage.length} bytes)`);

  // Reloaded, the page is a new one to the server, numbering its changes from 1, and draws its frame.
  await page.reload();
  const drawn = await page.waitForFunction(() => window.lumivane && window.lumivane.drawnSequence() > 0,
                                           { timeout: 15000 }).then(() => true, () => false);
  check(drawn, 'the reloaded page draws its first frame within 15 s');

  // The link opened a second time, while the first tab's numbers run ahead of the second's: each
  // tab's changes are drawn in turn.
  const radiusBox = '[data-option="radius"] input[type=number]';
  for (const value of ['31', '32', '33', '34', '35']) {
    await setInput(page, radiusBox, value);
    await settle(page);
  }
  const second = await openPage(address);
  for (const [tab, name, value] of [[second, 'second', '36'], [page, 'first', '37'], [second, 'second', '38']]) {
    await tab.bringToFront();  // as the user switches tabs (a tab behind gets no animation frames)
    await setInput(tab, radiusBox, value);
    const shown = await tab.waitForFunction(() => window.lumivane.drawnSequence() === window.lumivane.sequence(),
                                            { timeout: 15000, polling: 50 }).then(() => true, () => false);
    check(shown, `the ${name} tab draws its change of Radius to ${value} within 15 s`);
  }
  await second.close();
  await page.close();
}

// Partly transparent pixels as the canvas shows them. The layer's upper half is orange at half
// alpha, (240, 120, 60, 128); its lower half alternates opaque orange and clear white columns. With
// Intensity 0 the frame is the layer (clear pixels black). In the 1280 x 800 window the frame comes
// averaged down to the picture's size on the screen, each pixel a box of 2 or 3 columns: in the
// upper half (240, 120, 60, 128) again; in the lower half orange again, since the colour is weighted
// by alpha (a plain mean would mix in the black), at alpha 128 (one of two columns opaque), 85 or
// 170 (one or two of three). Read back from the canvas, which keeps colour multiplied by alpha, the
// colour is within 2 of that. Over the grey checkerboard, whatever its grey, red minus green is
// 120 x alpha and red minus blue 180 x alpha: 60.2 and 90.4 at alpha 128, two to three in any case.
async function alphaTest(address) {
  const page = await openPage(address);
  await setInput(page, '[data-option="intensity"] input[type=number]', '0');
  await settle(page);
  const shown = await page.evaluate(() => {
    const viewer = window.lumivane.viewer;
    const image = viewer.frameImageData();
    const frameAt = (x, y) => {
      const at = 4 * (Math.floor(y * image.height) * image.width + Math.floor(x * image.width));
      return Array.from(image.data.subarray(at, at + 4));
    };
    const screenAt = (x, y) => {
      const p = viewer.toScreen(x, y);
      return Array.from(viewer.context.getImageData(Math.floor(p.x), Math.floor(p.y), 1, 1).data);
    };
    return { width: image.width, view: viewer.viewSize().width,
             frame: { upper: frameAt(0.6, 0.25), lower: [0.6, 0.61, 0.62, 0.63].map((x) => frameAt(x, 0.75)) },
             screen: { upper: screenAt(1200, 270), lower: screenAt(1200, 810) } };
  });
  check(shown.width < 1920 && shown.width >= shown.view,
        `the frame comes averaged down to the view (${shown.width} pixels across for a view of ${shown.view})`);
  const near = (value, expected, within) => Math.abs(value - expected) <= within;
  const orange = (pixel) => near(pixel[0], 240, 2) && near(pixel[1], 120, 2) && near(pixel[2], 60, 2);
  check(orange(shown.frame.upper) && shown.frame.upper[3] === 128,
        `the upper half's frame pixel is (240, 120, 60, 128) straight, read back ${shown.frame.upper}`);
  for (const pixel of shown.frame.lower) {
    check(orange(pixel) && [85, 128, 170].includes(pixel[3]),
          `the lower half's frame pixel is orange at alpha 85, 128 or 170, read back ${pixel}`);
  }
  const upper = shown.screen.upper;
  check(near(upper[0] - upper[1], 60.2, 2) && near(upper[0] - upper[2], 90.4, 2),
        `over the checkerboard the upper half shows orange at half alpha, read back ${upper}`);
  const lower = shown.screen.lower;
  check(lower[0] - lower[2] > 20 && near((lower[0] - lower[1]) / (lower[0] - lower[2]), 2 / 3, 0.06),
        `over the checkerboard the lower half shows orange, read back ${lower}`);

  // Once the server has stopped (Ctrl-C), a change says so instead of failing unseen.
  await stopPreview(address);
  await setInput(page, '[data-option="intensity"] input[type=number]', '50');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('stopped?'), { timeout: 15000 });
  await page.close();
}

async function screenshot(address) {
  const page = await openPage(address);
  // Wide, strong rays from a centre dragged off the middle, and the wipe showing the layer on the right.
  for (const [option, value] of [['intensity', '200'], ['radius', '100'], ['warp-softness', '20']]) {
    await setInput(page, `[data-option="${option}"] input[type=number]`, value);
  }
  await settle(page);
  const from = await screenPoint(page, ...Object.values(await handlePosition(page)));
  const to = await screenPoint(page, 1060, 470);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 6 });
  await page.mouse.up();
  await setInput(page, '#wipe', '78', ['input']);
  await settle(page);
  await page.screenshot({ path: path.join(artifacts, 'preview-screenshot.png') });
  await page.close();
}

// Median and 95th percentile of the whole latency, and the medians of its parts: the request
// (render on the server and transfer), drawing on the canvas, and within the request the server's
// own time, the wait for the answer's headers and the body's arrival.
function summary(entries) {
  const quantile = (values, q) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  };
  const ms = entries.map((entry) => entry.ms);
  const result = { count: ms.length, median: quantile(ms, 0.5), p95: quantile(ms, 0.95) };
  for (const part of ['fetch', 'draw', 'server', 'headers', 'body']) {
    result[`${part}_median`] = quantile(entries.map((entry) => entry[part]), 0.5);
  }
  return result;
}

async function benchmark(address) {
  const page = await openPage(address);
  // Full resolution: 50 typed changes of Radius, each drawn before the next.
  const full = await page.evaluate(async () => {
    const input = document.querySelector('[data-option="radius"] input[type=number]');
    const first = window.lumivane.latencies.length;
    for (let i = 0; i < 50; ++i) {
      input.value = String(41 + i);
      input.dispatchEvent(new Event('change', { bubbles: true }));
      while (window.lumivane.drawnSequence() !== window.lumivane.sequence()) {
        await new Promise((resolve) => requestAnimationFrame(resolve));
      }
    }
    return window.lumivane.latencies.slice(first);
  });
  // Reduced resolution: 50 steps of dragging the handle, each drawn before the next.
  const start = await handlePosition(page);
  const from = await screenPoint(page, start.x, start.y);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  const first = await page.evaluate(() => window.lumivane.latencies.length);
  for (let i = 1; i <= 50; ++i) {
    await page.mouse.move(from.x + 3 * i, from.y + 1.5 * i);
    await page.waitForFunction(() => window.lumivane.drawnSequence() === window.lumivane.sequence());
  }
  const reduced = await page.evaluate((first) =>
    window.lumivane.latencies.slice(first).filter((entry) => entry.draft), first);
  await page.mouse.up();
  await page.close();
  const results = { layer: '1920x1080 8-bit test card', window: options.window, full: summary(full),
                    reduced: summary(reduced) };
  fs.writeFileSync(path.join(artifacts, 'preview-latency.json'), JSON.stringify(results, null, 2));
  console.log('input event to frame on the canvas, 50 changes each (ms)');
  console.log('resolution   median    p95   (request median: server, headers, body; draw median)');
  for (const [name, s] of [['full', results.full], ['reduced', results.reduced]]) {
    console.log(`${name.padEnd(10)} ${s.median.toFixed(1).padStart(8)} ${s.p95.toFixed(1).padStart(6)}   ` +
                `(${s.fetch_median.toFixed(1)}: ${s.server_median.toFixed(1)}, ${s.headers_median.toFixed(1)}, ` +
                `${s.body_median.toFixed(1)}; ${s.draw_median.toFixed(1)})`);
  }
}

async function main() {
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(work, 'profile')}`];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');  // root in a container
  browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', headless: true,
                                     args: flags, timeout: 30000 });
  if (options.bench) {
    await benchmark(await startPreview([]));
  } else {
    // An opaque white layer: over it the rays' alpha is largest at the centre and falls off around it.
    const white = path.join(work, 'white.png');
    writePng(white, 320, 180, () => [255, 255, 255, 255]);
    // A half-transparent layer the size of the test card (see alphaTest).
    const half = path.join(work, 'half.png');
    writePng(half, 1920, 1080, (x, y) => (y < 540 ? [240, 120, 60, 128]
                                                  : x % 2 === 0 ? [240, 120, 60, 255] : [255, 255, 255, 0]));
    const [checks, card, halfLayer] = await Promise.all([startPreview([white]), startPreview([]), startPreview([half])]);
    await functionalTest(checks);
    await alphaTest(halfLayer);
    await screenshot(card);
    console.log('preview browser test passed; screenshot in', path.join(artifacts, 'preview-screenshot.png'));
  }
}

try {
  await main();
} finally {
  if (browser) await browser.close();
  for (const child of started) {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  }
  fs.rmSync(work, { recursive: true, force: true });
}
