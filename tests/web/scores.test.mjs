// A round played in the page goes to the world leaderboard of the server the page came from: the server plays the
// round's replay again and lists it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { publishRules, startServer, playOut, until, centre, cell, drag, atRest } from './page.mjs';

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
function serve() {
  const config = path.join(work, 'published');
  fs.mkdirSync(config);
  publishRules(config);
  return startServer(serverBinary, ['--root', config, '--site', site, '--scores', path.join(work, 'scores.db')]);
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no page in ${site}: run tools/web/build.sh first`);
  ({ server, origin } = await serve());
});

after(() => {
  server?.kill('SIGTERM');
  fs.rmSync(work, { recursive: true, force: true });
});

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
  state = await playOut(page, state, 11);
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
