// The browser build on a phone: headless Chromium with a phone's screen and touch plays the tutorial and a
// short round by finger, and the saved data and the layout hold up across a reload and a resize.
//
//   HAYMAW_WEB_OUT=DIR          the built page (tools/web/build.sh with HAYMAW_WEB_CONFIG=tests/web/few-moves.xml)
//   HAYMAW_CONFIG_SERVER=FILE   build/apps/haymaw-config-server
//   HAYMAW_SHOTS=DIR            where the screenshots go (default: a temporary folder)
//   CHROMIUM=FILE               the browser (default: chromium on PATH)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import zlib from 'node:zlib';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { publishRules, startServer, playOut, probe, until, centre, cell, drag, atRest } from './page.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = process.env.HAYMAW_WEB_OUT || path.join(root, 'build-web/test-out');
const serverBinary = process.env.HAYMAW_CONFIG_SERVER || path.join(root, 'build/apps/haymaw-config-server');
const shots = process.env.HAYMAW_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), 'haymaw-shots-'));
const browserPath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
// A configuration the server publishes: the same rules as the page's own (the server addresses relative to
// the page, as the page's own are), but another ad id, which the page logs when it starts, so the next start
// shows that the update arrived and that the page still finds its server with it.
const publishedAdId = 'haymaw-vungle-from-the-server';

let server;
let origin;
let browserArgs;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'haymaw-browser-'));
const metrics = {};

function serve() {
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'haymaw-web-config-'));
  publishRules(config, (rules) => rules.replace(/key="AndroidIdVungle"><entry chars="[^"]*"/,
                                                `key="AndroidIdVungle"><entry chars="${publishedAdId}"`));
  return startServer(serverBinary, ['--root', config, '--site', site]);
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no page in ${site}: run tools/web/build.sh first`);
  ({ server, origin } = await serve());
  browserArgs = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
                // As on a phone, sound may start only after the player touches the page (headless Chromium
                // lets it start anyway, so the test can only see that sound runs once the page was touched).
                '--autoplay-policy=user-gesture-required'];
});

after(async () => {
  server?.kill('SIGTERM');
  fs.rmSync(profile, { recursive: true, force: true });
  console.log('measured: ' + JSON.stringify(metrics));
  console.log('screenshots: ' + shots);
});

// A phone's browser with a profile of its own that outlives the browser, so that a restart finds what the
// page saved.
async function phone() {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath, args: browserArgs, viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
    hasTouch: true, isMobile: true });
  const page = context.pages()[0] || await context.newPage();
  page.log = [];
  page.on('console', (m) => page.log.push(m.text()));
  page.on('pageerror', (e) => page.log.push('page error: ' + e.message));
  return { context, page };
}

async function load(page) {
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForFunction(() => window.haymawFirstFrameAt, null, { timeout: 60000 });
  // The menu is in view once the popups were put away at the end of the first frame.
  return until(page, 'the main menu', (s) => s.state === 'ShuffleState' && !s.pause && !s.gameOver);
}

// A phone's browser (390 x 844 at three pixels a point, touch) with the page's console kept in page.log.
async function onPhone(play) {
  const browser = await chromium.launch({ executablePath: browserPath, args: browserArgs });
  try {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                               hasTouch: true, isMobile: true });
    const page = await context.newPage();
    page.log = [];
    page.on('console', (m) => page.log.push(m.text()));
    await play(page, context);
  } finally {
    await browser.close();
  }
}

async function tap(page, point) {
  await page.touchscreen.tap(point.x, point.y);
}

async function idbHolds(page, file, text) {
  return page.evaluate(([file, text]) => new Promise((resolve) => {
    const open = indexedDB.open('/data');
    open.onerror = () => resolve(false);
    open.onsuccess = () => {
      try {
        const get = open.result.transaction('FILE_DATA').objectStore('FILE_DATA').get(file);
        get.onsuccess = () => {
          const entry = get.result;
          resolve(!!entry && !!entry.contents && new TextDecoder().decode(entry.contents).includes(text));
        };
        get.onerror = () => resolve(false);
      } catch (e) {
        resolve(false);
      }
    };
  }), [file, text]);
}

async function untilStored(page, file, text) {
  const end = Date.now() + 20000;
  while (Date.now() < end) {
    if (await idbHolds(page, file, text)) return;
    await page.waitForTimeout(100);
  }
  assert.fail(`${file} never held "${text}" in IndexedDB`);
}

test('a phone plays the tutorial and a round by touch, and the page keeps its data and layout', async () => {
  const { context, page } = await phone();
  let transferred = 0;
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  cdp.on('Network.loadingFinished', (e) => { transferred += e.encodedDataLength; });

  let state = await load(page);
  metrics.firstFrameMs = Math.round(await page.evaluate(() => window.haymawFirstFrameAt));
  metrics.transferBytes = transferred;
  assert.equal(state.tutorialSeen, 1, 'the first launch marks the tutorial as seen');
  assert.equal(state.language, 'en', "an English browser's game is in English");
  await page.screenshot({ path: path.join(shots, '1-menu.png') });

  // Play opens the tutorial on the first launch.
  await tap(page, centre(state.playButton));
  state = await until(page, 'the first lesson', (s) => s.tutorialStep === 0 && s.state === 'ShuffleState');
  assert.equal(await page.evaluate(() => Module.SDL2.audioContext.state), 'running', 'sound runs once the page was touched');
  await until(page, 'the lesson in view', (s) => s.lesson);
  await page.screenshot({ path: path.join(shots, '2-tutorial-first.png') });

  // Each lesson's text goes away with a tap anywhere.
  const readLesson = async () => {
    await until(page, 'the lesson in view', (s) => s.lesson);
    await tap(page, { x: 195, y: 60 });
    return until(page, 'the lesson read', (s) => !s.lesson);
  };

  // First lesson: the fourth row from the bottom, one cell to the right.
  state = await readLesson();
  const before = state.board;
  await drag(page, cell(state, 1, 3), cell(state, 2, 3));
  state = await until(page, 'the second lesson', (s) => s.tutorialStep === 1 && s.state === 'ShuffleState');
  assert.notDeepEqual(state.board, before, 'the board changed');
  assert.ok(state.score > 0, 'the first lesson scored');
  await page.screenshot({ path: path.join(shots, '3-tutorial-second.png') });

  // Second lesson: the middle column, two cells down.
  state = await readLesson();
  await drag(page, cell(state, 2, 3), cell(state, 2, 1));
  state = await until(page, 'the end of the tutorial', (s) => s.tutorialStep === 2 && atRest(s));
  const scoreAfterTutorial = state.score;
  assert.ok(scoreAfterTutorial > 0);

  // The rest of the round: drags of random rows and columns until no moves are left.
  state = await playOut(page, state, 7);
  assert.equal(state.moves, 0);
  assert.ok(state.best >= state.score && state.best > 0, 'the best score is kept');
  const best = state.best;
  metrics.stepMedianMs = state.stepMedianMs;
  await page.screenshot({ path: path.join(shots, '4-game-over.png') });

  // The configuration update came from the page's own origin and is in the browser's storage.
  await untilStored(page, '/data/GameConfig_1.0.xml', publishedAdId);
  await untilStored(page, '/data/store.txt', `BestScore`);

  // A reload finds the best score and the tutorial flag, and starts with the
  // configuration the server published.
  await page.reload();
  page.log.length = 0;
  await page.waitForFunction(() => window.haymawFirstFrameAt, null, { timeout: 60000 });
  metrics.firstFrameAfterReloadMs = Math.round(await page.evaluate(() => window.haymawFirstFrameAt));
  state = await until(page, 'the main menu after the reload', (s) => s.state === 'ShuffleState');
  assert.equal(state.best, best);
  assert.equal(state.tutorialSeen, 1);
  assert.ok(page.log.some((l) => l.includes(publishedAdId)), 'the published configuration is in use:\n' + page.log.join('\n'));
  // Both digests are asked for at once, at the same address; the server publishes no Localize.
  await until(page, 'the digests asked again', () => page.log.some((l) => l.includes('MD5 of Localize_1.0.xml')));
  assert.ok(!page.log.some((l) => l.includes('MD5 of GameConfig_1.0.xml could not be fetched')),
            'the page still reaches its server:\n' + page.log.join('\n'));
  await tap(page, centre(state.playButton));
  const inside = (b, size) => b && b.x >= 0 && b.y >= 0 && b.x + b.w <= size.width && b.y + b.h <= size.height;
  state = await until(page, 'the game without the tutorial',
                      (s) => s.tutorialStep === 3 && inside(s.pauseButton, { width: 390, height: 844 }));

  // A page sent to the background comes back paused, and stays paused until the player resumes.
  const setHidden = (hidden) => page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await setHidden(false);
  state = await until(page, 'the pause popup after the page was hidden', (s) => s.pause);
  await page.waitForTimeout(300);
  assert.ok((await probe(page)).pause, 'still paused once the page is shown again');
  await page.screenshot({ path: path.join(shots, '5-paused-after-hidden.png') });

  // Rotated, and with the browser's bars taking height: the pause button stays on screen.
  for (const size of [{ width: 844, height: 390 }, { width: 390, height: 700 }, { width: 390, height: 844 }]) {
    await page.setViewportSize(size);
    await page.waitForTimeout(1000);
    state = await probe(page);
    assert.ok(inside(state.pauseButton, size),
              `the pause button ${JSON.stringify(state.pauseButton)} is inside ${size.width}x${size.height}`);
    await page.screenshot({ path: path.join(shots, `6-resized-${size.width}x${size.height}.png`) });
  }
  await context.close();

  // A browser restart finds them too.
  const again = await phone();
  state = await load(again.page);
  assert.equal(state.best, best, 'the best score after a browser restart');
  assert.equal(state.tutorialSeen, 1, 'the tutorial flag after a browser restart');
  await again.context.close();
});

test('a browser that keeps no storage still plays, and says that it forgets', async () => {
  const browser = await chromium.launch({ executablePath: browserPath, args: browserArgs });
  try {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                               hasTouch: true, isMobile: true, locale: 'de-DE' });
    const page = await context.newPage();
    await page.addInitScript(() => Object.defineProperty(window, 'indexedDB', { value: undefined }));
    page.log = [];
    page.on('console', (m) => page.log.push(m.text()));
    const state = await load(page);
    assert.match(await page.evaluate(() => document.getElementById('message').textContent), /forgets its best score/);
    assert.equal(state.language, 'de', "the game speaks the browser's language");
    await tap(page, centre(state.playButton));
    await until(page, 'the first lesson', (s) => s.tutorialStep === 0);
  } finally {
    await browser.close();
  }
});

// A redirect from the page's server to another origin that lets any page read it: the browser follows it, and
// the page refuses what comes back, so the other server's configuration never takes the place of ours.
test('the page takes no answer from another server that a redirect names', async () => {
  const elsewhere = fs.mkdtempSync(path.join(os.tmpdir(), 'haymaw-web-elsewhere-'));
  const version = fs.readFileSync(path.join(root, 'Assets/Resources/Config/version'), 'utf8').trim().split('.').slice(0, 2).join('.');
  const rules = fs.readFileSync(path.join(here, 'few-moves.xml'), 'utf8')
    .replace(/key="AndroidIdVungle"><entry chars="[^"]*"/, 'key="AndroidIdVungle"><entry chars="haymaw-vungle-from-elsewhere"');
  fs.writeFileSync(path.join(elsewhere, `GameConfig_${version}.xml`), rules);
  const { server: other, origin: otherOrigin } = await startServer(serverBinary, ['--root', elsewhere, '--allow-origin', '*']);
  const browser = await chromium.launch({ executablePath: browserPath, args: browserArgs });
  try {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                               hasTouch: true, isMobile: true });
    const page = await context.newPage();
    page.log = [];
    page.on('console', (m) => page.log.push(m.text()));
    await page.route((url) => url.origin === origin && (url.pathname === '/hash' || url.pathname.startsWith('/files/')),
      (route) => route.fulfill({ status: route.request().method() === 'POST' ? 307 : 302,
                                 headers: { Location: otherOrigin + new URL(route.request().url()).pathname } }));
    await load(page);
    const refused = () => page.log.some((l) => l.includes('MD5 of GameConfig_1.0.xml could not be fetched (the answer came from another server'));
    const end = Date.now() + 30000;
    while (!refused() && Date.now() < end) await page.waitForTimeout(100);
    assert.ok(refused(), `the digest from elsewhere is refused\n${page.log.join('\n')}`);
    assert.ok(!page.log.some((l) => l.includes('replace config')), page.log.join('\n'));
  } finally {
    await browser.close();
    other.kill('SIGTERM');
    fs.rmSync(elsewhere, { recursive: true, force: true });
  }
});

// The first lesson of the tutorial scores the same on every first launch: a round with a score to keep.
async function scoreInFirstLesson(page) {
  let state = await load(page);
  await tap(page, centre(state.playButton));
  await until(page, 'the lesson in view', (s) => s.tutorialStep === 0 && s.lesson);
  await tap(page, { x: 195, y: 60 });
  state = await until(page, 'the lesson read', (s) => !s.lesson);
  await drag(page, cell(state, 1, 3), cell(state, 2, 3));
  state = await until(page, 'the first lesson scored', (s) => s.tutorialStep === 1 && s.score > 0);
  assert.equal(state.best, 0, 'nothing is kept as the best before the player leaves');
  return state.score;
}

const keptInLocalStorage = (page) => page.evaluate(() => Number(localStorage.getItem('haymaw.best')));

// Leaving for real: Back to the page before the game, and a closed tab. Neither draws another frame of the game.
test('a score made before leaving by Back or by closing the tab is the best score on the next visit', async () => {
  const browser = await chromium.launch({ executablePath: browserPath, args: browserArgs });
  const phoneContext = () => browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                                  hasTouch: true, isMobile: true });
  const watch = (page) => {
    page.log = [];
    page.on('console', (m) => page.log.push(m.text()));
    return page;
  };
  try {
    const ways = [
      ['Back', async (context, page) => {
        await page.goBack({ waitUntil: 'load' });
        assert.equal(page.url(), origin + '/blank', 'Back left the game');
        return page;
      }],
      ['closing the tab', async (context, page) => {
        await page.close({ runBeforeUnload: true });
        return watch(await context.newPage());
      }],
    ];
    for (const [way, leave] of ways) {
      const context = await phoneContext();
      // The page the player came from, so that Back leaves the game.
      await context.route(origin + '/blank', (route) => route.fulfill({ contentType: 'text/html', body: '<p>elsewhere</p>' }));
      let page = watch(await context.newPage());
      await page.goto(origin + '/blank');
      const score = await scoreInFirstLesson(page);
      page = await leave(context, page);
      const state = await load(page);
      assert.equal(state.best, score, `the best score after leaving by ${way}\n${page.log.join('\n')}`);
      assert.equal(await keptInLocalStorage(page), score, `the best score in localStorage after leaving by ${way}`);
      await context.close();
    }
  } finally {
    await browser.close();
  }
});

test('a browser whose storage is full says so, and the game plays on', () => onPhone(async (page, context) => {
    // The quota holds for an origin the browser has met already.
    await context.route(origin + '/blank', (route) => route.fulfill({ contentType: 'text/html', body: '<p>elsewhere</p>' }));
    await page.goto(origin + '/blank');
    const cdp = await context.newCDPSession(page);
    await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1 });
    const state = await load(page);
    // The first launch saves the tutorial flag, which the browser refuses to store.
    await page.waitForFunction(() => /no room left/.test(document.getElementById('message').textContent), null,
                               { timeout: 20000 }).catch(() => assert.fail('no word of the full storage:\n' + page.log.join('\n')));
    await tap(page, centre(state.playButton));
    await until(page, 'the first lesson', (s) => s.tutorialStep === 0);
}));

// Each of the three files the first frame needs, failing as a network fails: missing, cut off, or stalled for
// longer than the page waits (made short here). The page says so in one sentence, and Retry starts the game.
test('a download that fails, is cut off or stalls says so in a sentence, and Retry starts the game', async () => {
  const browser = await chromium.launch({ executablePath: browserPath, args: browserArgs });
  const stallMs = 1500;
  const faults = [
    { file: 'haymaw.js', fault: 'missing', act: (route) => route.fulfill({ status: 404, body: 'Not Found' }),
      says: /missing from the site/ },
    { file: 'haymaw.wasm', fault: 'cut off', act: (route) => route.abort('connectionreset'),
      says: /could not finish downloading/ },
    { file: 'haymaw.data', fault: 'stalled', act: () => {}, says: /could not finish downloading/ },
    { file: 'haymaw.wasm', fault: 'missing', act: (route) => route.fulfill({ status: 404, body: 'Not Found' }),
      says: /missing from the site/ },
  ];
  try {
    for (const { file, fault, act, says } of faults) {
      const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                                 hasTouch: true, isMobile: true });
      const page = await context.newPage();
      page.log = [];
      page.on('console', (m) => page.log.push(m.text()));
      await page.addInitScript((ms) => { window.haymawStallMs = ms; }, stallMs);
      const url = origin + '/' + file;
      await page.route(url, act);
      const started = Date.now();
      await page.goto(origin + '/', { waitUntil: 'load' });
      const retry = page.locator('#retry');
      await retry.waitFor({ state: 'visible', timeout: 10000 })
        .catch(() => assert.fail(`no Retry when ${file} is ${fault}:\n${page.log.join('\n')}`));
      const text = await page.locator('#message-text').textContent();
      assert.match(text, says, `what the page says when ${file} is ${fault}`);
      assert.equal(text.split(/[.!?](\s|$)/).filter((s) => s && s.trim()).length, 2, `two short sentences at most: ${text}`);
      assert.doesNotMatch(text, /ASSERTIONS|Build with|HTTP|\.wasm|\.data|\.js|abort/i, `no build words: ${text}`);
      if (fault === 'stalled') assert.ok(Date.now() - started < stallMs + 8000, 'the stall ends in about the limit');
      const box = await retry.boundingBox();
      assert.ok(box.width >= 44 && box.height >= 44, `Retry is large enough to tap: ${JSON.stringify(box)}`);
      await page.unroute(url);
      await tap(page, { x: box.x + box.width / 2, y: box.y + box.height / 2 });
      await page.waitForFunction(() => window.haymawFirstFrameAt, null, { timeout: 60000 })
        .catch(() => assert.fail(`Retry did not start the game after ${file} was ${fault}:\n${page.log.join('\n')}`));
      await until(page, 'the main menu after Retry', (s) => s.state === 'ShuffleState');
      await context.close();
    }
  } finally {
    await browser.close();
  }
});

// The bar counts the script, the code and the resources, so it ends full only once all of them are here.
test('the loading bar counts every file the first frame needs', async () => {
  const browser = await chromium.launch({ executablePath: browserPath, args: browserArgs });
  try {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
    const page = await context.newPage();
    // The resources wait until the rest has arrived: the bar then shows that it has counted them.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route(origin + '/haymaw.data', async (route) => { await held; await route.continue(); });
    const sizes = Object.fromEntries(['haymaw.js', 'haymaw.wasm', 'haymaw.data'].map(
      (f) => [f, fs.statSync(path.join(site, f)).size]));
    const all = sizes['haymaw.js'] + sizes['haymaw.wasm'] + sizes['haymaw.data'];
    // The bar's last fifth is the game preparing its first picture, frame by frame, once every file is here.
    await page.addInitScript(() => {
      window.barSeen = [];
      const look = () => {
        const w = parseFloat(document.getElementById('fill')?.style.width);
        if (w && w !== window.barSeen[window.barSeen.length - 1]) window.barSeen.push(w);
        if (!window.haymawFirstFrameAt) requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    await page.goto(origin + '/', { waitUntil: 'load' });
    const expected = 0.8 * (sizes['haymaw.js'] + sizes['haymaw.wasm']) / all;
    await page.waitForFunction((e) => {
      const f = document.getElementById('fill');
      return Math.abs(parseFloat(f.style.width) / 100 - e) < 0.01;
    }, expected, { timeout: 20000 }).catch(async () => assert.fail(
      `the bar shows ${await page.evaluate(() => document.getElementById('fill').style.width)} with the script and the code in, not ${Math.round(expected * 100)}%`));
    assert.match(await page.locator('#status').textContent(), new RegExp(`of ${Math.round(all / 104857.6) / 10} MB`));
    release();
    await page.waitForFunction(() => window.haymawFirstFrameAt, null, { timeout: 60000 });
    // The window, the sound, the scene and the art are each made in frames of their own: the bar was seen at
    // several places of its last fifth, each in an animation frame of its own, so the loader moved meanwhile.
    const seen = await page.evaluate(() => window.barSeen);
    const preparing = seen.filter((w) => w > 80 && w < 100);
    assert.ok(preparing.length >= 3, `the bar moves while the game prepares: ${JSON.stringify(seen)}`);
    assert.deepEqual(preparing, [...preparing].sort((a, b) => a - b), 'the bar only goes forward');
  } finally {
    await browser.close();
  }
});

// The colour of the top left pixel of a PNG screenshot: the first pixel of the first row is stored as it is,
// whatever the row's filter.
function firstPixel(png) {
  const parts = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('ascii', at + 4, at + 8) === 'IDAT') parts.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(parts));
  return raw[1] + raw[2] + raw[3];
}

// From a small phone to a tablet held either way: the buttons are a finger's size, or the page asks the player
// to turn the phone upright. Under a popup the scene beside the game is dimmed as the game is.
test('every window from 360x640 to 1024x768 has buttons a finger can hit, or asks to turn the phone', async () => {
  const browser = await chromium.launch({ executablePath: browserPath, args: browserArgs });
  try {
    const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, deviceScaleFactor: 1,
                                               hasTouch: true, isMobile: true });
    const page = await context.newPage();
    page.log = [];
    page.on('console', (m) => page.log.push(m.text()));
    let state = await load(page);
    const side = { x: 30, y: 400, width: 1, height: 1 };
    const bright = firstPixel(await page.screenshot({ clip: side }));
    await tap(page, centre(state.playButton));
    await until(page, 'the lesson in view', (s) => s.tutorialStep === 0 && s.lesson);
    await tap(page, { x: 512, y: 60 });
    state = await until(page, 'the round in view', (s) => !s.lesson && s.pauseButtonShown && s.pauseButton.y > 0);
    await tap(page, centre(state.pauseButton));
    await until(page, 'the pause popup', (s) => s.pause);
    await page.waitForTimeout(500);  // the popup's veil fades in
    const dimmed = firstPixel(await page.screenshot({ clip: side }));
    assert.ok(dimmed < bright * 0.8, `the scene beside the game is dimmed under the popup (${bright} -> ${dimmed})`);

    const hinted = () => page.evaluate(() => getComputedStyle(document.getElementById('rotate')).display !== 'none');
    const sizes = [
      // width, height, the rotate hint
      [360, 640, false], [640, 360, true], [412, 732, false], [732, 412, true], [600, 800, false],
      [800, 600, false], [768, 768, false], [1024, 600, false], [1024, 768, false],
    ];
    for (const [width, height, hint] of sizes) {
      await page.setViewportSize({ width, height });
      const end = Date.now() + 10000;
      let box, shown;
      do {
        await page.waitForTimeout(300);
        box = (await probe(page)).pauseButton;
        shown = await hinted();
      } while (Date.now() < end && (shown !== hint || (!hint && Math.min(box.w, box.h) < 44)));
      assert.equal(shown, hint, `the rotate hint at ${width}x${height} (pause button ${JSON.stringify(box)})`);
      if (!hint) assert.ok(Math.min(box.w, box.h) >= 44, `the pause button at ${width}x${height}: ${JSON.stringify(box)}`);
      else await page.screenshot({ path: path.join(shots, `7-turn-${width}x${height}.png`) });
    }
  } finally {
    await browser.close();
  }
});

// The page mixes its sound between frames: a long frame (40-70 ms on a slow phone) must not outlast what the
// browser has buffered. A callback is late when more time passed since the one before than the node holds
// (two of its buffers), which the listener hears as a gap.
test('sound holds through long frames', async () => {
  const browser = await chromium.launch({ executablePath: browserPath, args: browserArgs });
  try {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    await load(page);
    await tap(page, { x: 195, y: 60 });  // sound starts with a touch
    await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', null, { timeout: 10000 });
    const heard = await page.evaluate((frameMs) => new Promise((resolve) => {
      const node = Module.SDL2.audio.scriptProcessorNode;
      const held = 2 * node.bufferSize / Module.SDL2.audioContext.sampleRate * 1000;
      const mix = node.onaudioprocess;
      let calls = 0, late = 0, last = 0;
      node.onaudioprocess = (e) => {
        const now = performance.now();
        if (last && now - last > held) ++late;
        last = now;
        ++calls;
        mix.call(node, e);
      };
      const end = performance.now() + 2500;
      const longFrame = () => {
        const start = performance.now();
        while (performance.now() - start < frameMs) { /* a slow phone's frame */ }
        if (performance.now() < end) requestAnimationFrame(longFrame);
        else resolve({ calls, late, held });
      };
      requestAnimationFrame(longFrame);
    }), 70);
    metrics.audio = heard;
    assert.ok(heard.calls > 0, 'the sound was mixed');
    assert.equal(heard.late, 0, `late sound callbacks during 70 ms frames: ${JSON.stringify(heard)}`);
  } finally {
    await browser.close();
  }
});

// A page that can be zoomed (a player who needs it keeps it), while a pinch or a double tap on the game never
// zooms it: the game's surface takes those touches itself. And the page says what it is to a screen reader and
// to a search engine.
test('the page may be zoomed but the game never is, and it names itself', () => onPhone(async (page, context) => {
    await load(page);
    const facts = await page.evaluate(() => ({
      viewport: document.querySelector('meta[name="viewport"]')?.content || '',
      description: document.querySelector('meta[name="description"]')?.content || '',
      lang: document.documentElement.lang,
      title: document.title,
      canvasRole: document.getElementById('canvas').getAttribute('role'),
      canvasLabel: document.getElementById('canvas').getAttribute('aria-label') || '',
    }));
    assert.doesNotMatch(facts.viewport, /user-scalable\s*=\s*(no|0)/i, 'the page does not forbid zoom');
    const most = facts.viewport.match(/maximum-scale\s*=\s*([\d.]+)/i);
    assert.ok(!most || +most[1] >= 5, `zoom may go to 5x at least: ${facts.viewport}`);
    assert.ok(facts.description.length >= 50 && facts.description.length <= 160, `a description: ${facts.description}`);
    assert.equal(facts.lang, 'en');
    assert.equal(facts.title, 'Haymaw');
    assert.equal(facts.canvasRole, 'img');
    assert.match(facts.canvasLabel, /Haymaw/);

    // Two fingers spreading apart, through the browser's own touch events (the browser zooms on this itself).
    const pinch = async (target, at) => {
      const cdp = await context.newCDPSession(target);
      const fingers = (type, d) => cdp.send('Input.dispatchTouchEvent', {
        type, touchPoints: type === 'touchEnd' ? [] : [{ x: at.x, y: at.y - d, id: 1 }, { x: at.x, y: at.y + d, id: 2 }] });
      await fingers('touchStart', 40);
      for (let i = 1; i <= 20; ++i) {
        await fingers('touchMove', 40 + i * 8);
        await target.waitForTimeout(16);
      }
      await fingers('touchEnd', 0);
      await cdp.detach();
      await target.waitForTimeout(300);
      return target.evaluate(() => window.visualViewport.scale);
    };
    // The middle of the window: the game's canvas fills it.
    const middle = { x: 195, y: 422 };
    assert.equal(await pinch(page, middle), 1, 'a pinch on the game leaves it unzoomed');
    await page.touchscreen.tap(middle.x, middle.y);
    await page.waitForTimeout(60);
    await page.touchscreen.tap(middle.x, middle.y);
    await page.waitForTimeout(400);
    assert.equal(await page.evaluate(() => window.visualViewport.scale), 1, 'so does a double tap');
    await until(page, 'the game going on after the pinch', (s) => s.state === 'ShuffleState');

    // The same fingers zoom a page with our viewport and nothing that takes them: the pinch above was a real one.
    const plain = await context.newPage();
    await plain.setContent(`<meta name="viewport" content="${facts.viewport}"><p style="font-size:40px">${'Haymaw '.repeat(200)}</p>`);
    assert.ok(await pinch(plain, middle) > 1.5, 'the viewport lets a page be zoomed');
}));

// The first WebGL context a page makes starts the browser's graphics and holds the thread that makes it for half a
// second on a slow phone: the page asks a worker whether WebGL is there, and its own thread makes only the game's
// context, which then draws at the screen's own pixels.
test('the page asks a worker for WebGL and makes only the game\'s context itself', () => onPhone(async (page) => {
    await page.addInitScript(() => {
      window.contextsMade = [];
      const made = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        if (/webgl/.test(kind)) window.contextsMade.push(`${kind} on ${this.id || 'a canvas of its own'}`);
        return made.call(this, kind, ...rest);
      };
    });
    await load(page);
    const seen = await page.evaluate(() => ({
      contexts: window.contextsMade, width: document.getElementById('canvas').width,
      cssWidth: document.getElementById('canvas').clientWidth }));
    assert.ok(seen.contexts.length >= 1, 'the game draws through WebGL');
    assert.deepEqual(seen.contexts.filter((c) => !/ on canvas$/.test(c)), [],
                     `no context but the game's on the page's thread: ${JSON.stringify(seen.contexts)}`);
    assert.ok(seen.width >= 2.5 * seen.cssWidth, `the game draws at the screen's pixels: ${JSON.stringify(seen)}`);
}));
