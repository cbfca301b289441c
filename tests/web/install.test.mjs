// The page as an app a phone keeps: a return visit asks the server only whether the files changed, the browser
// can install it, it starts offline, and a new build is taken at the next start, never mixed with the old one.
//
//   HAYMAW_WEB_OUT=DIR          the built page (tools/web/build.sh with HAYMAW_WEB_CONFIG=tests/web/few-moves.xml)
//   HAYMAW_CONFIG_SERVER=FILE   build/apps/haymaw-config-server
//   HAYMAW_SHOTS=DIR            where the screenshots go (default: a temporary folder)
//   CHROMIUM=FILE               the browser (default: chromium on PATH)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const built = process.env.HAYMAW_WEB_OUT || path.join(root, 'build-web/test-out');
const serverBinary = process.env.HAYMAW_CONFIG_SERVER || path.join(root, 'build/apps/haymaw-config-server');
const shots = process.env.HAYMAW_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), 'haymaw-shots-'));
const browserPath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const browserArgs = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-background-networking',
                     '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'];
const phoneScreen = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };

// What may travel before the first frame: the whole first visit, and a return visit that only revalidates.
const FIRST_VISIT_LIMIT = 1200 * 1000;
const RETURN_VISIT_LIMIT = 10 * 1000;

// The page is served from a copy of the build, so that a test can put another build in its place.
const site = fs.mkdtempSync(path.join(os.tmpdir(), 'haymaw-site-'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'haymaw-install-'));
const metrics = {};
let server;
let origin;
let serverLog = '';

// A build of the page told apart from the others by a mark in its page and one in its script, each readable by
// the test: a start that mixes two builds shows two different marks.
function deploy(mark, { scriptMark = mark } = {}) {
  for (const name of fs.readdirSync(built)) {
    if (!name.endsWith('.gz') && !name.endsWith('.br')) fs.copyFileSync(path.join(built, name), path.join(site, name));
  }
  const page = path.join(site, 'index.html');
  fs.writeFileSync(page, fs.readFileSync(page, 'utf8').replace('<head>', `<head>\n<meta name="haymaw-build" content="${mark}">`));
  fs.appendFileSync(path.join(site, 'haymaw.js'), `\nwindow.haymawScriptBuild = ${JSON.stringify(scriptMark)};\n`);
  // The page knows each file's size as built, for its progress bar and to tell a cut download: the marked script
  // is longer.
  const script = fs.statSync(path.join(site, 'haymaw.js')).size;
  fs.writeFileSync(page, fs.readFileSync(page, 'utf8').replace(/"haymaw\.js": \d+/, `"haymaw.js": ${script}`));
  execFileSync(path.join(root, 'tools/web/package.py'), [site], { stdio: ['ignore', 'ignore', 'inherit'] });
}

function startServer() {
  const config = fs.mkdtempSync(path.join(work, 'config-'));
  return new Promise((resolve, reject) => {
    server = spawn(serverBinary, ['--root', config, '--site', site, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let seen = '';
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      serverLog += chunk;
      const m = seen.match(/:\/\/[^:\s]+:(\d+)/);
      if (m && !origin) {
        origin = `http://127.0.0.1:${m[1]}`;
        resolve();
      }
    });
    server.on('exit', (code) => { if (!origin) reject(new Error(`the config server ended (${code}): ${seen}`)); });
  });
}

before(async () => {
  assert.ok(fs.existsSync(path.join(built, 'index.html')), `no page in ${built}: run tools/web/build.sh first`);
  deploy('A');
  await startServer();
});

after(async () => {
  server?.kill('SIGTERM');
  fs.rmSync(site, { recursive: true, force: true });
  fs.rmSync(work, { recursive: true, force: true });
  console.log('measured: ' + JSON.stringify(metrics));
  console.log('screenshots: ' + shots);
});

async function phone(options = {}) {
  const context = await chromium.launchPersistentContext(fs.mkdtempSync(path.join(work, 'profile-')), {
    executablePath: browserPath, args: browserArgs, ...phoneScreen, ...options });
  const page = context.pages()[0] || await context.newPage();
  page.log = [];
  page.on('console', (m) => page.log.push(m.text()));
  page.on('pageerror', (e) => page.log.push('page error: ' + e.message));
  return { context, page };
}

// Every response the page gets, with what it cost on the wire, from the browser's own network log.
async function networkLog(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  const log = { requests: new Map(), clear() { this.requests.clear(); } };
  cdp.on('Network.responseReceived', (e) => {
    const headers = Object.fromEntries(Object.entries(e.response.headers).map(([k, v]) => [k.toLowerCase(), v]));
    log.requests.set(e.requestId, { url: e.response.url, status: e.response.status, encoding: headers['content-encoding'],
                                    fromServiceWorker: e.response.fromServiceWorker, bytes: 0 });
  });
  cdp.on('Network.loadingFinished', (e) => {
    const r = log.requests.get(e.requestId);
    if (r) r.bytes = e.encodedDataLength;
  });
  log.total = () => [...log.requests.values()].reduce((sum, r) => sum + r.bytes, 0);
  log.of = (name) => [...log.requests.values()].find((r) => new URL(r.url).pathname === '/' + name);
  log.cdp = cdp;
  return log;
}

const probe = (page) => page.evaluate(() => JSON.parse(UTF8ToString(_haymaw_probe())));

// Until the first frame, and the main menu in view after it; the page's and the script's build marks.
async function started(page) {
  await page.waitForFunction(() => window.haymawFirstFrameAt, null, { timeout: 60000 });
  const end = Date.now() + 30000;
  let state;
  while (Date.now() < end) {
    state = await probe(page);
    if (state.state === 'ShuffleState' && !state.pause && !state.gameOver) break;
    await page.waitForTimeout(100);
  }
  assert.equal(state.state, 'ShuffleState', `the main menu: ${JSON.stringify(state)}\n${page.log.join('\n')}`);
  return page.evaluate(() => ({ page: document.querySelector('meta[name="haymaw-build"]')?.content,
                                script: window.haymawScriptBuild }));
}

// The PNG's pixels as RGBA rows (8-bit RGB or RGBA, not interlaced: what Chromium writes).
function pixels(png) {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const channels = { 2: 3, 6: 4 }[png[25]];
  assert.ok(png[24] === 8 && channels && png[28] === 0, 'an 8-bit RGB or RGBA PNG');
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a
        : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      line[i] = (line[i] + [0, a, b, (a + b) >> 1, paeth][filter]) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 4; ++k) out[(y * width + x) * 4 + k] = k < channels ? line[x * channels + k] : 255;
    }
    previous = line;
  }
  return { width, height, data: out };
}

// The menu drawn on the canvas: many colours (art, texts, the board), not the browser's offline page or a blank.
async function drawsTheMenu(page, shot) {
  const file = path.join(shots, shot);
  const image = pixels(await page.locator('#canvas').screenshot({ path: file }));
  const colours = new Set();
  for (let i = 0; i < image.data.length; i += 4 * 7) colours.add(image.data.readUInt32BE(i) >>> 8);
  assert.ok(colours.size > 200, `the canvas shows the game (${colours.size} colours in ${file})`);
}

test('a return visit asks only whether the files changed: a few kilobytes before the first frame', async () => {
  // The browser's HTTP cache alone, as on a first visit or in a browser that keeps no service worker.
  const { context, page } = await phone({ serviceWorkers: 'block' });
  try {
    const network = await networkLog(page);
    await page.goto(origin + '/');
    await started(page);
    metrics.firstVisitBytes = network.total();
    metrics.firstVisit = Object.fromEntries(['index.html', 'haymaw.js', 'haymaw.wasm', 'haymaw.data']
      .map((name) => [name, network.of(name === 'index.html' ? '' : name)]).map(([n, r]) => [n, r && `${r.bytes} B ${r.encoding || 'raw'}`]));
    assert.ok(metrics.firstVisitBytes <= FIRST_VISIT_LIMIT,
              `the first visit transferred ${metrics.firstVisitBytes} B: ${JSON.stringify(metrics.firstVisit)}`);
    for (const name of ['haymaw.js', 'haymaw.wasm', 'haymaw.data']) {
      assert.equal(network.of(name)?.encoding, 'br', `${name} comes in brotli`);
    }
    // A browser that takes gzip alone downloads the gzip copies: within the same limit.
    metrics.firstVisitGzipBytes = ['index.html', 'haymaw.js', 'haymaw.wasm', 'haymaw.data']
      .reduce((sum, name) => sum + fs.statSync(path.join(site, name + '.gz')).size, 0);
    assert.ok(metrics.firstVisitGzipBytes <= FIRST_VISIT_LIMIT, `${metrics.firstVisitGzipBytes} B in gzip`);

    network.clear();
    const logAt = serverLog.length;
    await page.goto('about:blank');
    await page.goto(origin + '/');
    await started(page);
    metrics.returnVisitBytes = network.total();
    // The browser shows a revalidated file as the 200 it keeps; the server's log tells what it answered.
    const answered = serverLog.slice(logAt);
    for (const name of ['', 'haymaw.js', 'haymaw.wasm', 'haymaw.data']) {
      assert.match(answered, new RegExp(`GET /${name.replace('.', '\\.')} 304 `), `/${name} is revalidated, not sent again:\n${answered}`);
      assert.ok(network.of(name)?.bytes < 1000, `/${name}: ${JSON.stringify(network.of(name))}`);
    }
    assert.ok(metrics.returnVisitBytes <= RETURN_VISIT_LIMIT,
              `the return visit transferred ${metrics.returnVisitBytes} B: ${JSON.stringify([...network.requests.values()])}`);
  } finally {
    await context.close();
  }
});

async function registration(page) {
  return page.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    return { active: r?.active?.state, waiting: r?.waiting?.state, installing: r?.installing?.state,
             controlled: !!navigator.serviceWorker.controller };
  });
}

async function until(what, check, timeout = 60000) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    last = await check();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.fail(`${what} did not happen in ${timeout} ms`);
}

test('the browser can install the game, and it starts and plays offline', async () => {
  const { context, page } = await phone();
  try {
    const cdp = await context.newCDPSession(page);
    await page.goto(origin + '/');
    await started(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], 'nothing keeps the browser from installing the game');
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, [], manifest.data);
    const parsed = JSON.parse(manifest.data);
    assert.match(parsed.display, /^(standalone|fullscreen)$/);
    assert.equal(parsed.orientation, 'portrait');
    assert.ok(parsed.theme_color && parsed.background_color);
    const sizes = parsed.icons.map((i) => `${i.sizes} ${i.purpose || 'any'}`);
    for (const wanted of ['192x192 any', '512x512 any', '512x512 maskable']) assert.ok(sizes.includes(wanted), wanted);
    for (const icon of parsed.icons) {
      const got = await page.request.get(new URL(icon.src, origin + '/').href);
      const png = await got.body();
      assert.equal(got.status(), 200, icon.src);
      assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes, `${icon.src} is drawn at its size`);
    }
    await until('the offline copy ready', async () => (await registration(page)).active === 'activated');

    await context.setOffline(true);
    const network = await networkLog(page);
    await page.reload();
    const marks = await started(page);
    assert.deepEqual(marks, { page: 'A', script: 'A' });
    await drawsTheMenu(page, 'offline-menu.png');
    for (const name of ['', 'haymaw.js', 'haymaw.wasm', 'haymaw.data']) {
      assert.ok(network.of(name)?.fromServiceWorker, `/${name} came from the offline copy`);
    }
    // It plays: Play starts a round (or its lesson).
    const state = await probe(page);
    await page.touchscreen.tap(state.playButton.x + state.playButton.w / 2, state.playButton.y + state.playButton.h / 2);
    await until('a round under way offline', async () => (await probe(page)).pauseButtonShown, 30000);
  } finally {
    await context.close();
  }
});

test('a new build is taken at the next start, whole, and a half-copied one never', async () => {
  deploy('A');
  const { context, page } = await phone();
  const starts = [];
  const start = async (how) => {
    await how();
    const marks = await started(page);
    starts.push(marks);
    assert.equal(marks.page, marks.script, `one build per start: ${JSON.stringify(starts)}`);
    return marks.page;
  };
  const reload = () => start(() => page.reload());
  try {
    assert.equal(await start(() => page.goto(origin + '/')), 'A');
    await until('the offline copy of A', async () => (await registration(page)).active === 'activated');
    assert.equal(await reload(), 'A');

    // The server now has B: this start still runs A, whole, and B waits ready for the next one.
    deploy('B');
    assert.equal(await reload(), 'A');
    await until('B ready', async () => (await registration(page)).waiting === 'installed');
    assert.equal(await reload(), 'B');
    assert.equal(await reload(), 'B');

    // A deploy copied half way: the new worker's list names C's script, the server still sends B's. The
    // worker refuses it and B goes on; once the copy is complete, C comes.
    const bScript = fs.readFileSync(path.join(site, 'haymaw.js'));
    deploy('C');
    const cScript = fs.readFileSync(path.join(site, 'haymaw.js'));
    fs.writeFileSync(path.join(site, 'haymaw.js'), bScript);
    for (const ending of ['.gz', '.br']) fs.rmSync(path.join(site, 'haymaw.js' + ending));
    for (let i = 0; i < 3; ++i) {
      assert.equal(await reload(), 'B', `a half-copied build is never taken: ${JSON.stringify(starts)}`);
      const r = await registration(page);
      assert.equal(r.waiting, undefined, 'no worker waits with a build the server could not send whole');
    }
    fs.writeFileSync(path.join(site, 'haymaw.js'), cScript);
    assert.equal(await reload(), 'B');
    await until('C ready', async () => (await registration(page)).waiting === 'installed');
    assert.equal(await reload(), 'C');
    assert.ok(await page.evaluate(async () => (await caches.keys()).length === 1), 'the old builds\' files are gone');
  } finally {
    await context.close();
  }
});
