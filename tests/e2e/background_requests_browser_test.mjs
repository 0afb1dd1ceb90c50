// Browser walk that opening a page changes nothing: every request other than
// GET that a page sends must come from a click of this walk. A dev build with
// the admin surface on opens pages and a user's delete confirmation, which
// must leave the user in place; a commercial build opens its login page.
// Screenshots are kept in <build>/test-artifacts/background-requests/.
// Usage: node background_requests_browser_test.mjs <build-dir>
import assert from 'node:assert/strict';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { firstRun, prepareWalk, startServer, runWalk, walkLog } from './server_helpers.mjs';

const buildDir = path.resolve(process.argv[2] || 'build');
const password = 'Zalais-kalns-2024';
const accessCode = 'pareizais-kods-123';

// Watches a page: `click(body)` allows the requests that body's click makes;
// `quiet(url)` opens a page, waits until its scripts have had their say and
// fails on any request other than GET that came meanwhile.
function requestWatch(page, base) {
  let clicking = false;
  const unexpected = [];
  page.on('request', (request) => {
    if (request.method() === 'GET' || clicking) return;
    unexpected.push(`${request.method()} ${request.url().replace(base, '')}`);
  });
  return {
    async click(body) {
      clicking = true;
      try { await body(); } finally { clicking = false; }
    },
    async quiet(url) {
      const before = unexpected.length;
      await page.goto(base + url);
      await page.waitForLoadState('networkidle');
      assert.deepEqual(unexpected.slice(before), [], `opening ${url} sent requests`);
    },
  };
}

// The first administrator, then logged in, each submission a watched click.
function firstRunWatched(page, base, watch, root) {
  return firstRun(page, base, { password, folder: path.join(root, 'Dokumenti'),
                                around: (body) => watch.click(body) });
}

// The dev build: the admin surface on, a second user to delete.
{
  const { root, artifacts, exe, env } = prepareWalk(buildDir, 'background-requests-dev',
                                                    'background-requests');
  env.APP_BUILD_CHANNEL = 'dev';
  env.ADMIN_ACCESS_CODE = accessCode;
  const walk = walkLog(artifacts);
  const { base, stop } = await startServer(exe, env, root);
  await runWalk({ chromium, root, walk, stop }, async (page) => {
    const watch = requestWatch(page, base);
    await walk.step('dev: first run', () => firstRunWatched(page, base, watch, root));

    await walk.step('dev: pages send nothing of their own', async () => {
      for (const url of ['/dashboard/', '/clients/', '/invoices/', '/produkti-pakalpojumi/',
                         '/company/', '/settings/', '/updates/', '/reports/', '/backups/',
                         '/admin-access/'])
        await watch.quiet(url);
    });

    await walk.step('dev: a second user through the admin site', async () => {
      await watch.click(async () => {
        await page.fill('#id_verification_code', accessCode);
        await page.getByRole('button', { name: 'Apstiprināt' }).click();
        await page.waitForURL(base + '/admin/');
      });
      await watch.quiet('/admin/auth/user/add/');
      await watch.click(async () => {
        await page.fill('#id_username', 'berta');
        await page.fill('#id_password1', password);
        await page.fill('#id_password2', password);
        await page.getByRole('button', { name: 'Saglabāt', exact: true }).click();
        await page.waitForLoadState('networkidle');
      });
      await watch.quiet('/admin/auth/user/');
      await page.getByRole('link', { name: 'berta' }).waitFor();
    });

    await walk.step('dev: opening a delete confirmation deletes nothing', async () => {
      await watch.quiet('/admin/auth/user/2/delete/');
      await walk.shot(page, 'dev-delete-confirmation');
      await watch.quiet('/admin/auth/user/');
      await page.getByRole('link', { name: 'berta' }).waitFor();
    });
  });
}

// The commercial build: its login page sends no request of its own.
{
  const { root, artifacts, exe, env } = prepareWalk(buildDir, 'background-requests-commercial',
                                                    'background-requests');
  env.APP_BUILD_CHANNEL = 'commercial';
  const walk = walkLog(artifacts);
  const { base, stop } = await startServer(exe, env, root);
  await runWalk({ chromium, root, walk, stop }, async (page) => {
    const watch = requestWatch(page, base);
    await walk.step('commercial: first run, then out', async () => {
      await firstRunWatched(page, base, watch, root);
      await watch.click(async () => {
        await page.goto(base + '/dashboard/');
        await page.getByRole('button', { name: 'Iziet' }).click();
        await page.waitForURL(base + '/');
      });
    });

    await walk.step('commercial: the login page sends nothing', async () => {
      for (const url of ['/', '/terms/', '/documentation/', '/privacy-policy/'])
        await watch.quiet(url);
      await page.goto(base + '/');
      await page.getByRole('heading', { name: 'Pieslēgšanās' }).waitFor();
      await walk.shot(page, 'commercial-login');
      assert.equal(await page.locator('[data-startup-update-check]').count(), 0);
    });
  });
}
