// How the page starts on a slow phone: headless Chromium with a phone's screen and 4x CPU throttling loads the
// page from our server on loopback, a first visit (a new browser profile) and a return visit (the same profile,
// a new browser, the installed worker's cache), each RUNS times, and reports
//   - the longest main-thread task from the start to two seconds after the first frame (the Long Tasks API),
//   - the longest wait between two animation frames before the first frame (the loader stands still so long),
//   - when the first frame is drawn, from the start of the navigation.
// Figures, not a test: they depend on the machine. Prints a Markdown table and the raw figures as JSON.
//
//   node measure.mjs [--runs N] [--rate R] [--label NAME] [--lighthouse] [--console]
//   HAYMAW_WEB_OUT=DIR          the built page (default build-web/out)
//   HAYMAW_CONFIG_SERVER=FILE   build/apps/haymaw-config-server
//   CHROMIUM=FILE               the browser (default: chromium on PATH)
// --console shows the page's console. --lighthouse also runs Lighthouse (mobile, its default preset) RUNS times and reports the median scores.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = process.env.HAYMAW_WEB_OUT || path.join(root, 'build-web/out');
const serverBinary = process.env.HAYMAW_CONFIG_SERVER || path.join(root, 'build/apps/haymaw-config-server');
const browserPath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const runs = +option('--runs', 3);
const rate = +option('--rate', 4);
const label = option('--label', path.basename(path.resolve(site, '..')) + '/' + path.basename(site));
const withLighthouse = args.includes('--lighthouse');
const showConsole = args.includes('--console');

const browserArgs = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-background-networking',
                     '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'];

function startServer() {
  // The configuration the page asks its server for, published as tools/web/serve.sh does.
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'haymaw-measure-config-'));
  const version = fs.readFileSync(path.join(root, 'Assets/Resources/Config/version'), 'utf8').trim().split('.')
    .slice(0, 2).join('.');
  const rules = fs.readFileSync(path.join(root, 'Assets/Resources/Config/GameConfig.xml'), 'utf8')
    .replace(/key="GetHashCodePath"><entry chars="[^"]*"/, 'key="GetHashCodePath"><entry chars="hash"')
    .replace(/key="ServersConfigFile"><entry chars="[^"]*"/, 'key="ServersConfigFile"><entry chars="files/"');
  fs.writeFileSync(path.join(config, `GameConfig_${version}.xml`), rules);
  fs.copyFileSync(path.join(root, 'Assets/Resources/Config/Localize.xml'), path.join(config, `Localize_${version}.xml`));
  return new Promise((resolve, reject) => {
    const server = spawn(serverBinary, ['--root', config, '--site', site, '--port', '0'],
                         { stdio: ['ignore', 'pipe', 'inherit'] });
    let seen = '';
    let done = false;
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const m = seen.match(/:\/\/[^:\s]+:(\d+)/);
      if (m && !done) {
        done = true;
        resolve({ server, origin: `http://127.0.0.1:${m[1]}`, config });
      }
    });
    server.on('exit', (code) => { if (!done) reject(new Error(`the config server ended (${code}): ${seen}`)); });
  });
}

// Installed before any script of the page: every long task and every animation frame from the very start.
function watchStart() {
  window.haymawLongTasks = [];
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.haymawLongTasks.push({ at: e.startTime, ms: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  } catch (e) { /* no Long Tasks API: the figure stays empty */ }
  // Up to the first animation frame after the game's first: the wait that ends with the first frame counts.
  window.haymawFrameGaps = { last: 0, longest: 0 };
  const tick = (now) => {
    const g = window.haymawFrameGaps;
    if (g.last) g.longest = Math.max(g.longest, now - g.last);
    g.last = now;
    if (!window.haymawFirstFrameAt) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

async function visit(profile, origin, firstVisit) {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath, args: browserArgs, viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
    hasTouch: true, isMobile: true });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.addInitScript(watchStart);
    if (showConsole) page.on('console', (m) => console.log(`  page: ${m.text()}`));
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    await page.goto(origin + '/', { waitUntil: 'commit' });
    await page.waitForFunction(() => window.haymawFirstFrameAt, null, { timeout: 120000, polling: 100 });
    await page.waitForTimeout(2000 * rate / 4);  // what the start leaves for the frames after the first
    const figures = await page.evaluate(() => ({
      firstFrameMs: window.haymawFirstFrameAt,
      longestTaskMs: Math.max(0, ...window.haymawLongTasks.map((t) => t.ms)),
      longTasks: window.haymawLongTasks.filter((t) => t.ms > 100).map((t) => `${Math.round(t.ms)}@${Math.round(t.at)}`),
      longestLoaderStillMs: window.haymawFrameGaps.longest,
      controlled: !!(navigator.serviceWorker && navigator.serviceWorker.controller),
    }));
    if (firstVisit) {
      // The return visit finds the installed worker's cache filled, as a player's does.
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      await page.waitForFunction(async () => {
        const r = navigator.serviceWorker && await navigator.serviceWorker.getRegistration();
        return !!(r && r.active);
      }, null, { timeout: 60000, polling: 200 });
    }
    return figures;
  } finally {
    await context.close();
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
}

// A browser of its own for each run, as Lighthouse expects: a new profile, its debugging port on loopback.
function launchForLighthouse() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'haymaw-lighthouse-'));
  const browser = spawn(browserPath, ['--headless=new', '--remote-debugging-port=0', `--user-data-dir=${profile}`, '--no-sandbox',
                                      ...browserArgs, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let seen = '';
    browser.stderr.on('data', (chunk) => {
      seen += chunk;
      const m = seen.match(/DevTools listening on ws:\/\/[^:]+:(\d+)\//);
      if (m) resolve({ port: +m[1], close: async () => {
        const ended = new Promise((done) => browser.once('exit', done));
        browser.kill('SIGTERM');
        await ended;
        fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
      } });
    });
    browser.once('exit', (code) => reject(new Error(`the browser ended (${code}): ${seen}`)));
  });
}

async function lighthouse(origin) {
  const { default: run } = await import('lighthouse');
  const scores = [];
  for (let i = 0; i < runs; ++i) {
    const chrome = await launchForLighthouse();
    try {
      const result = await run(origin + '/', { port: chrome.port, output: 'json', logLevel: 'error' });
      const c = result.lhr.categories;
      const a = result.lhr.audits;
      const failing = Object.values(a).filter((x) => x.score !== null && x.score < 0.9 &&
        ['binary', 'numeric', 'metricSavings'].includes(x.scoreDisplayMode)).map((x) => x.id);
      scores.push({
        performance: Math.round(c.performance.score * 100), accessibility: Math.round(c.accessibility.score * 100),
        bestPractices: Math.round(c['best-practices'].score * 100), seo: Math.round(c.seo.score * 100),
        tbtMs: Math.round(a['total-blocking-time'].numericValue), ttiMs: Math.round(a.interactive.numericValue),
        lcpMs: Math.round(a['largest-contentful-paint'].numericValue), failing,
        consoleErrors: (a['errors-in-console'].details?.items || []).map((e) => `${e.source}: ${e.description} ${e.url || ''}`),
        fcpMs: Math.round(a['first-contentful-paint'].numericValue),
        observed: (({ observedFirstContentfulPaint: fcp, observedLargestContentfulPaint: lcp, observedLoad: load }) =>
          ({ fcp, lcp, load }))(a.metrics.details?.items?.[0] || {}),
        lcpElement: JSON.stringify(a['largest-contentful-paint-element'].details?.items?.[0]?.items?.[0]?.node?.snippet || '') });
    } finally {
      await chrome.close();
    }
  }
  return scores;
}

const { server, origin, config } = await startServer();
const result = { label, rate, first: [], back: [], lighthouse: [] };
try {
  for (let i = 0; i < runs; ++i) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'haymaw-measure-profile-'));
    try {
      result.first.push(await visit(profile, origin, true));
      result.back.push(await visit(profile, origin, false));
    } finally {
      fs.rmSync(profile, { recursive: true, force: true });
    }
  }
  if (withLighthouse) result.lighthouse = await lighthouse(origin);
} finally {
  server.kill('SIGTERM');
  fs.rmSync(config, { recursive: true, force: true });
}

const ms = (v) => `${Math.round(v)}`;
const list = (rows, key) => rows.map((r) => ms(r[key])).join(' / ');
console.log(`\n${label}, ${rate}x CPU, ${runs} runs (each run: value / value / ..., median in brackets)\n`);
console.log('| figure | first visit | return visit |');
console.log('|---|---|---|');
for (const [key, name] of [['longestTaskMs', 'longest main-thread task, ms'],
                           ['firstFrameMs', 'first frame, ms from navigation'],
                           ['longestLoaderStillMs', 'longest loader standstill before the first frame, ms']]) {
  console.log(`| ${name} | ${list(result.first, key)} (${ms(median(result.first.map((r) => r[key])))}) | ` +
              `${list(result.back, key)} (${ms(median(result.back.map((r) => r[key])))}) |`);
}
if (result.lighthouse.length) {
  console.log('\n| Lighthouse mobile run | performance | accessibility | best practices | SEO | TBT ms | TTI ms | LCP ms |');
  console.log('|---|---|---|---|---|---|---|---|');
  result.lighthouse.forEach((s, i) => console.log(
    `| ${i + 1} | ${s.performance} | ${s.accessibility} | ${s.bestPractices} | ${s.seo} | ${s.tbtMs} | ${s.ttiMs} | ${s.lcpMs} |`));
  const med = (k) => median(result.lighthouse.map((s) => s[k]));
  console.log(`| median | ${med('performance')} | ${med('accessibility')} | ${med('bestPractices')} | ${med('seo')} | ` +
              `${med('tbtMs')} | ${med('ttiMs')} | ${med('lcpMs')} |`);
}
console.log('\n' + JSON.stringify(result));
