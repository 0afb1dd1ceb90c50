// Browser walk through the shell in headless Chromium (playwright-core):
// first run, the one-time recovery code, login, logout, login again and the
// settings page, against the real server on loopback. Screenshots are kept
// in <build>/test-artifacts/browser/. Usage: node browser_test.mjs <build-dir>
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { createAdministrator, prepareWalk, startServer, runWalk, walkLog }
  from './server_helpers.mjs';

const buildDir = path.resolve(process.argv[2] || 'build');
const { root, artifacts, exe, env } = prepareWalk(buildDir, 'browser');
const password = 'Zalais-kalns-2024';

const walk = walkLog(artifacts);
const { shot, step } = walk;

const { base, stop } = await startServer(exe, env, root);
await runWalk({ chromium, root, walk, stop }, async (page) => {
  const folder = path.join(root, 'Dokumenti');
  let code = '';

  await step('first run', async () => {
    await page.goto(base + '/');
    await page.getByRole('heading', { name: 'Laipni lūgti Tarvelo' }).waitFor();
    await shot(page, '01-first-run');
    await createAdministrator(page, base, { password, folder });
    assert.ok(fs.statSync(folder).isDirectory());
  });

  await step('recovery code shown once', async () => {
    await page.getByText('Pirmais administrators izveidots.').waitFor();
    code = (await page.textContent('[data-recovery-code]')).trim();
    assert.equal(code.length, 43);
    await shot(page, '02-recovery-code');
    await page.reload();
    await page.waitForURL(base + '/');
  });

  const logIn = async () => {
    await page.fill('#id_username', 'anna');
    await page.fill('#id_password', password);
    await page.getByRole('button', { name: 'Pieslēgties' }).click();
    await page.waitForURL(base + '/dashboard/');
    await page.getByText('Pieslēgšanās veiksmīga.').waitFor();
  };

  await step('login', async () => {
    await page.getByRole('heading', { name: 'Pieslēgšanās' }).waitFor();
    await shot(page, '03-login');
    await logIn();
    await shot(page, '04-dashboard');
  });

  await step('logout', async () => {
    await page.getByRole('button', { name: 'Iziet' }).click();
    await page.waitForURL(base + '/');
    await page.getByText('Izrakstīšanās veiksmīga.').waitFor();
    await shot(page, '05-logged-out');
  });

  await step('login again, with the last name offered', async () => {
    const list = await page.getAttribute('#id_username', 'list');
    assert.equal(list, 'last-successful-username-options');
    await logIn();
  });

  await step('settings page', async () => {
    await page.getByRole('link', { name: 'Iestatījumi', exact: true }).first().click();
    await page.waitForURL(base + '/settings/');
    await page.getByText(folder).first().waitFor();
    await shot(page, '06-settings');
    const refused = path.join(root, 'tmp', 'docs');
    await page.fill('#id_documents_folder', refused);
    await page.getByRole('button', { name: 'Saglabāt mapi' }).click();
    await page.getByText('Izvēlies lietotāja profila dokumentu mapi, nevis Program Files, pagaidu vai cache mapi.').waitFor();
    await shot(page, '07-settings-refused');
    const other = path.join(root, 'Rēķini');
    await page.fill('#id_documents_folder', other);
    await page.getByRole('button', { name: 'Saglabāt mapi' }).click();
    await page.getByText('Lejupielādēto dokumentu mape atjaunināta.').waitFor();
    await page.getByText(other).first().waitFor();
    await shot(page, '08-settings-saved');
  });
});
