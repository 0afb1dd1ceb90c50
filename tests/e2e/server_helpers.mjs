// The real server for the browser walks: a migrated data home and
// `--manage runserver` on a free loopback port, its output in server.log;
// the headless browser, the walk's numbered steps and screenshots, the run of
// one walk with its tally, and the first run of a fresh data home.
import { spawn, spawnSync } from 'node:child_process';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Polls until the server answers; the minute is only a guard against a
// server that never comes up, long enough for a busy machine.
export async function waitUntilServing(base) {
  const deadline = Date.now() + 60000;
  while (Date.now() < deadline) {
    try {
      const answer = await fetch(base + '/favicon.ico');
      if (answer.ok) return;
    } catch { /* not yet */ }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('the server did not answer at ' + base);
}

// Segment names the documents-folder rules refuse, compared without case.
const refusedSegments = new Set(['tmp', 'temp', 'cache', 'program files', 'program files (x86)']);

function acceptable(folder) {
  let resolved = path.resolve(folder);
  // Links resolved as far as the path exists, as the rules resolve them.
  const missing = [];
  while (!fs.existsSync(resolved) && path.dirname(resolved) !== resolved) {
    missing.unshift(path.basename(resolved));
    resolved = path.dirname(resolved);
  }
  resolved = path.join(fs.realpathSync(resolved), ...missing);
  return !resolved.split(path.sep).some((s) => refusedSegments.has(s.toLowerCase()));
}

let walksRoot = null;

// Where this run makes its walk folders: <build>/test-homes/e2e when the
// build folder's path is one the documents-folder rules accept, else this
// process's own folder under the user's home, removed when the run ends.
function testHomesRoot(buildDir) {
  if (walksRoot) return walksRoot;
  const inBuild = path.join(buildDir, 'test-homes', 'e2e');
  const base = path.join(os.homedir(), '.tarvelo-test-homes');
  if (acceptable(inBuild) || !acceptable(base)) {
    walksRoot = inBuild;
    return walksRoot;
  }
  walksRoot = path.join(base, process.pid + '-' + crypto.randomBytes(8).toString('hex'));
  fs.mkdirSync(walksRoot, { recursive: true });
  const root = walksRoot;
  process.on('exit', () => {
    try {
      fs.rmSync(root, { recursive: true, force: true });
    } catch { /* a child still writing; the folder is the run's own */ }
  });
  return walksRoot;
}

// A fresh folder for one browser walk, <build>/test-homes/e2e/<name> (or
// under the user's home, see testHomesRoot), and its screenshot folder <build>/test-artifacts/<artifactsName>, with the
// environment the server runs in. Returns { root, artifacts, exe, env }.
export function prepareWalk(buildDir, name, artifactsName = name) {
  const root = path.join(testHomesRoot(buildDir), name);
  const artifacts = path.join(buildDir, 'test-artifacts', artifactsName);
  fs.rmSync(root, { recursive: true, force: true });
  fs.rmSync(artifacts, { recursive: true, force: true });
  fs.mkdirSync(path.join(root, 'user'), { recursive: true });
  fs.mkdirSync(artifacts, { recursive: true });
  const env = { ...process.env, TARVELO_DATA_HOME: path.join(root, 'data-home'),
                HOME: path.join(root, 'user'), LOG_LEVEL: 'WARNING' };
  delete env.ADMIN_ACCESS_CODE;
  return { root, artifacts, exe: path.join(buildDir, 'tarvelo'), env };
}

// Migrates, starts the server in its own process group and waits for its
// first answer. Returns { base, stop }.
export async function startServer(exe, env, root) {
  const migrated = spawnSync(exe, ['--manage', 'migrate', '--noinput'], { env, encoding: 'utf8' });
  assert.equal(migrated.status, 0, migrated.stdout + migrated.stderr);
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const log = fs.openSync(path.join(root, 'server.log'), 'w');
  const server = spawn(exe, ['--manage', 'runserver', `127.0.0.1:${port}`, '--noreload'],
                       { env, detached: true, stdio: ['ignore', log, log] });
  const stop = () => {
    try { process.kill(-server.pid, 'SIGTERM'); } catch { /* already gone */ }
    fs.closeSync(log);
  };
  try {
    await waitUntilServing(base);
  } catch (error) {
    stop();
    throw error;
  }
  return { base, stop };
}

// Headless Chromium with a profile of its own in the walk's folder.
export function openChromium(chromium, root, options = {}) {
  return chromium.launchPersistentContext(path.join(root, 'chromium-profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
    viewport: { width: 1200, height: 800 },
    ...options,
  });
}

// The walk's log: `step` runs one named step and counts it, `shot` keeps a
// full-page screenshot in the artifacts folder.
export function walkLog(artifacts) {
  const walk = { steps: 0 };
  walk.shot = (page, name) =>
    page.screenshot({ path: path.join(artifacts, name + '.png'), fullPage: true });
  walk.step = async (name, body) => {
    await body();
    walk.steps++;
    console.log('ok', walk.steps, name);
  };
  return walk;
}

// Runs one walk: a browser page whose console and page errors are collected
// (a script or style the Content-Security-Policy blocks shows up there),
// `body(page)` with its steps, then the check that the pages reported no
// error and the tally "N passed, 0 failed" (or "N passed, 1 failed", a
// failure screenshot and exit code 1). The browser is closed and the server
// stopped whatever happens.
export async function runWalk({ chromium, root, walk, stop, options = {} }, body) {
  let context;
  let page;
  const problems = [];
  try {
    context = await openChromium(chromium, root, options);
    page = context.pages()[0] || await context.newPage();
    page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
    page.on('pageerror', (e) => problems.push(String(e)));
    await body(page);
    assert.deepEqual(problems, [], 'the pages reported errors');
    console.log(`${walk.steps} passed, 0 failed`);
  } catch (error) {
    console.error(error);
    if (page) await walk.shot(page, 'failure').catch(() => {});
    console.log(`${walk.steps} passed, 1 failed`);
    process.exitCode = 1;
  } finally {
    if (context) await context.close();
    stop();
  }
}

// On the open first-run page: the administrator anna with `password` and
// the documents folder `folder`, until the recovery code page shows.
export async function createAdministrator(page, base, { password, folder }) {
  await page.fill('#id_username', 'anna');
  await page.fill('#id_password1', password);
  await page.fill('#id_password2', password);
  await page.fill('#id_documents_folder', folder);
  await page.getByRole('button', { name: 'Izveidot administratoru' }).click();
  await page.waitForURL(base + '/password-recovery/code/');
}

// The first run on a fresh data home: the administrator (createAdministrator),
// then logged in on the dashboard. Each of the two form submissions runs
// inside `around` (a walk that watches the requests a click sends wraps them).
export async function firstRun(page, base, { password, folder, around = (body) => body() }) {
  await page.goto(base + '/');
  await around(() => createAdministrator(page, base, { password, folder }));
  await page.goto(base + '/');
  await around(async () => {
    await page.fill('#id_username', 'anna');
    await page.fill('#id_password', password);
    await page.getByRole('button', { name: 'Pieslēgties' }).click();
    await page.waitForURL(base + '/dashboard/');
  });
}
