// A round played in the page goes to the world leaderboard of the server the page came from: the server plays the
// round's replay again and lists it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = process.env.HAYMAW_WEB_OUT || path.join(root, 'build-web/test-out');
const serverBinary = process.env.HAYMAW_CONFIG_SERVER || path.join(root, 'build/apps/haymaw-config-server');
const browserPath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();

let server;
let origin;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'haymaw-web-scores-'));
const profile = path.join(work, 'browser');

// The test page's own rules, as its build writes them in: the server checks the round with that configuration.
function startServer() {
  const config = path.join(work, 'published');
  fs.mkdirSync(config);
  const rules = fs.readFileSync(path.join(here, 'few-moves.xml'), 'utf8')
    .replace(/key="GetHashCodePath"><entry chars="[^"]*"/, 'key="GetHashCodePath"><entry chars="hash"')
    .replace(/key="ServersConfigFile"><entry chars="[^"]*"/, 'key="ServersConfigFile"><entry chars="files/"');
  const version = fs.readFileSync(path.join(root, 'Assets/Resources/Config/version'), 'utf8').trim().split('.').slice(0, 2).join('.');
  fs.writeFileSync(path.join(config, `GameConfig_${version}.xml`), rules);
  return new Promise((resolve, reject) => {
    server = spawn(serverBinary, ['--root', config, '--site', site, '--port', '0', '--scores', path.join(work, 'scores.db')],
                   { stdio: ['ignore', 'pipe', 'inherit'] });
    let seen = '';
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const m = seen.match(/:\/\/[^:\s]+:(\d+)/);
      if (m && !origin) {
        origin = `http://127.0.0.1:${m[1]}`;
        resolve();
      }
    });
    server.on('exit', (code) => { if (!origin) reject(new Error(`the server ended (${code}): ${seen}`)); });
  });
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no page in ${site}: run tools/web/build.sh first`);
  await startServer();
});

after(() => {
  server?.kill('SIGTERM');
  fs.rmSync(work, { recursive: true, force: true });
});

const probe = (page) => page.evaluate(() => JSON.parse(UTF8ToString(_haymaw_probe())));

async function until(page, what, check, timeout = 30000) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    last = await probe(page);
    if (check(last)) return last;
    await page.waitForTimeout(100);
  }
  assert.fail(`${what} did not happen in ${timeout} ms; last state ${JSON.stringify(last)}\n${page.log.join('\n')}`);
}

const centre = (r) => ({ x: r.x + r.w / 2, y: r.y + r.h / 2 });
function cell(state, x, y) {
  const r = state.boardRect;
  return { x: r.x + (x + 0.5) * r.w / 5, y: r.y + (4 - y + 0.5) * r.h / 5 };
}

async function drag(page, from, to, steps = 12) {
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, p) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x: p.x, y: p.y, id: 1 }] });
  await touch('touchStart', from);
  for (let i = 1; i <= steps; ++i) {
    await touch('touchMove', { x: from.x + (to.x - from.x) * i / steps, y: from.y + (to.y - from.y) * i / steps });
    await page.waitForTimeout(16);
  }
  await page.waitForTimeout(50);
  await touch('touchEnd', to);
  await cdp.detach();
}

const atRest = (s) => (s.state === 'ShuffleState' || s.state === 'GameOverState');

test('a round played in the page is on the world list once the server has replayed it', async () => {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    args: ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'],
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
  const page = context.pages()[0] || await context.newPage();
  page.log = [];
  page.on('console', (m) => page.log.push(m.text()));
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForFunction(() => window.haymawFirstFrameAt, null, { timeout: 60000 });
  let state = await until(page, 'the main menu', (s) => s.state === 'ShuffleState' && !s.pause && !s.gameOver);

  // The first launch teaches two drags, then the round goes on until no moves are left.
  await page.touchscreen.tap(centre(state.playButton).x, centre(state.playButton).y);
  const readLesson = async () => {
    await until(page, 'the lesson in view', (s) => s.lesson);
    await page.touchscreen.tap(195, 60);
    return until(page, 'the lesson read', (s) => !s.lesson);
  };
  state = await readLesson();
  await drag(page, cell(state, 1, 3), cell(state, 2, 3));
  await until(page, 'the second lesson', (s) => s.tutorialStep === 1 && s.state === 'ShuffleState');
  state = await readLesson();
  await drag(page, cell(state, 2, 3), cell(state, 2, 1));
  state = await until(page, 'the end of the tutorial', (s) => s.tutorialStep === 2 && atRest(s));
  let seed = 11;
  const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  for (let i = 0; i < 12 && state.state !== 'GameOverState'; ++i) {
    const line = random(5);
    const cells = 1 + random(3);
    const [from, to] = random(2)
      ? [cell(state, 0, line), cell(state, cells, line)]
      : [cell(state, line, 4), cell(state, line, 4 - cells)];
    await drag(page, from, to);
    state = await until(page, 'the board at rest', (s) => atRest(s) && (s.moves < state.moves || s.state === 'GameOverState'));
  }
  state = await until(page, 'the game over popup', (s) => s.gameOver);
  assert.ok(state.score > 0);

  // Sent in the background: the list has it once the server has played it again.
  const end = Date.now() + 60000;
  let top = [];
  while (Date.now() < end && top.length === 0) {
    top = (await (await fetch(origin + '/scores/top?n=10')).json()).top;
    if (top.length === 0) await new Promise((r) => setTimeout(r, 200));
  }
  assert.equal(top.length, 1, 'the round is on the list:\n' + page.log.join('\n'));
  assert.equal(top[0].score, state.score);
  // The list names no player by id: the page's id stays the page's.
  assert.deepEqual(Object.keys(top[0]).sort(), ['name', 'rank', 'score']);
  assert.match(top[0].name, /^[A-Z][a-z]+ [A-Z][a-z]+$/);
  await context.close();
});
