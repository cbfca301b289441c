// What the page's tests share: the server that serves the page, the page's probe, and a finger on the board.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

// The test page's own short rules, published in `folder` as the server names them, with the addresses relative to
// the page as its build writes them in; `adjust` may change the text further.
export function publishRules(folder, adjust = (rules) => rules) {
  const rules = fs.readFileSync(path.join(here, 'few-moves.xml'), 'utf8')
    .replace(/key="GetHashCodePath"><entry chars="[^"]*"/, 'key="GetHashCodePath"><entry chars="hash"')
    .replace(/key="ServersConfigFile"><entry chars="[^"]*"/, 'key="ServersConfigFile"><entry chars="files/"');
  const version = fs.readFileSync(path.join(root, 'Assets/Resources/Config/version'), 'utf8').trim().split('.').slice(0, 2).join('.');
  fs.writeFileSync(path.join(folder, `GameConfig_${version}.xml`), adjust(rules));
}

// Starts the configuration server `binary` with `args` on a free port: its process and the origin it serves.
export function startServer(binary, args) {
  return new Promise((resolve, reject) => {
    const server = spawn(binary, [...args, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let seen = '';
    let origin;
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const m = seen.match(/:\/\/[^:\s]+:(\d+)/);
      if (m && !origin) {
        origin = `http://127.0.0.1:${m[1]}`;
        resolve({ server, origin });
      }
    });
    server.on('exit', (code) => { if (!origin) reject(new Error(`the server ended (${code}): ${seen}`)); });
  });
}

export const probe = (page) => page.evaluate(() => JSON.parse(UTF8ToString(_haymaw_probe())));

// The page's state once `check` holds, polled every 100 ms; the test fails with the last state after `timeout`.
export async function until(page, what, check, timeout = 30000) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    last = await probe(page);
    if (check(last)) return last;
    await page.waitForTimeout(100);
  }
  assert.fail(`${what} did not happen in ${timeout} ms; last state ${JSON.stringify(last)}\n${page.log.join('\n')}`);
}

export const centre = (r) => ({ x: r.x + r.w / 2, y: r.y + r.h / 2 });
// Cell X, Y (Y = 0 is the bottom row) of the board, in CSS pixels.
export function cell(state, x, y) {
  const r = state.boardRect;
  return { x: r.x + (x + 0.5) * r.w / 5, y: r.y + (4 - y + 0.5) * r.h / 5 };
}

// A finger drag through the browser's own touch events, in small steps as a real finger moves.
export async function drag(page, from, to, steps = 12) {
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

export const atRest = (s) => (s.state === 'ShuffleState' || s.state === 'GameOverState');

// The rest of a round from `state`: drags of rows and columns chosen by `seed`, each once the board is at rest,
// until no moves are left. The state with the game over popup in view.
export async function playOut(page, state, seed) {
  const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  for (let i = 0; i < 12 && state.state !== 'GameOverState'; ++i) {
    const line = random(5);
    const cells = 1 + random(3);
    const [from, to] = random(2)
      ? [cell(state, 0, line), cell(state, cells, line)]
      : [cell(state, line, 4), cell(state, line, 4 - cells)];
    await drag(page, from, to);
    const before = state.moves;
    state = await until(page, 'the board at rest', (s) => atRest(s) && (s.moves < before || s.state === 'GameOverState'));
  }
  return until(page, 'the game over popup', (s) => s.gameOver);
}
