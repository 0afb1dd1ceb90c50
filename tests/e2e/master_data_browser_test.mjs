// Browser walk through the company and client pages in headless Chromium
// (playwright-core), against the real server on loopback: the first run,
// editing the company with a bank account and a logo upload, adding a
// client, deactivating and restoring it. Screenshots are kept in
// <build>/test-artifacts/master-data/. Usage: node master_data_browser_test.mjs <build-dir>
import assert from 'node:assert/strict';
import path from 'node:path';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';
import { firstRun, prepareWalk, startServer, runWalk, walkLog } from './server_helpers.mjs';

const buildDir = path.resolve(process.argv[2] || 'build');
const { root, artifacts, exe, env } = prepareWalk(buildDir, 'master-data-browser', 'master-data');
const password = 'Zalais-kalns-2024';

// A 1600 x 400 RGB PNG with a gradient, made here (the logo to upload).
function gradientPng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc32 = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc32(body));
    return Buffer.concat([head, body, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;  // bit depth
  ihdr[9] = 2;  // RGB
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) {
      raw[row + 1 + x * 3] = 29;
      raw[row + 2 + x * 3] = Math.floor((x / width) * 200);
      raw[row + 3 + x * 3] = 122;
    }
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                        chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)),
                        chunk('IEND', Buffer.alloc(0))]);
}

const walk = walkLog(artifacts);
const { shot, step } = walk;

const { base, stop } = await startServer(exe, env, root);
await runWalk({ chromium, root, walk, stop }, async (page) => {
  await step('first run', () =>
    firstRun(page, base, { password, folder: path.join(root, 'Dokumenti') }));

  await step('edit the company with a bank account and a logo', async () => {
    await page.getByRole('link', { name: 'Uzņēmums', exact: true }).first().click();
    await page.waitForURL(base + '/company/');
    await shot(page, '01-company-empty');
    await page.fill('#id_name', 'SIA Tarvelo Demo');
    await page.fill('#id_registration_number', '40003000001');
    await page.fill('#id_vat_number', 'LV40003000001');
    await page.fill('#id_address_line1', 'Brīvības iela 1');
    await page.fill('#id_postal_code', 'LV-1010');
    await page.fill('#id_city', 'Rīga');
    await page.fill('#id_email', 'birojs@example.lv');
    await page.fill('#id_bank_accounts-0-label', 'Swedbank EUR');
    await page.fill('#id_bank_accounts-0-bank_name', 'Swedbank AS');
    await page.fill('#id_bank_accounts-0-iban', 'LV44HABA0551000000001');
    await page.setInputFiles('#id_logo', { name: 'logo.png', mimeType: 'image/png',
                                           buffer: gradientPng(1600, 400) });
    await page.getByRole('button', { name: 'Saglabāt uzņēmuma datus' }).click();
    await page.getByText('Uzņēmuma dati saglabāti.').waitFor();
    const logo = page.locator('img[alt="Uzņēmuma logo"]');
    await logo.waitFor();
    const size = await logo.evaluate((img) => [img.naturalWidth, img.naturalHeight]);
    assert.deepEqual(size, [1200, 300]);
    assert.equal(await page.inputValue('#id_bank_accounts-0-iban'), 'LV44HABA0551000000001');
    assert.ok(await page.isChecked('#id_bank_accounts-0-is_default'));
    await shot(page, '02-company-saved');
  });

  let detailUrl = '';
  await step('add a client', async () => {
    await page.getByRole('link', { name: 'Klienti', exact: true }).first().click();
    await page.waitForURL(base + '/clients/');
    await page.getByText('Pievieno pirmo klientu').waitFor();
    await page.getByRole('link', { name: 'Pievienot klientu' }).click();
    await page.waitForURL(base + '/clients/add/');
    await page.fill('#id_name', 'Muster GmbH');
    await page.fill('#id_registration_number', 'HRB 12345');
    await page.selectOption('#id_country_code', 'DE');
    await page.fill('#id_vat_number', 'de 123.456-789');
    await page.fill('#id_email', 'buchhaltung@muster.de');
    await shot(page, '03-client-form');
    await page.getByRole('button', { name: 'Saglabāt klientu' }).click();
    await page.getByText('Klienta dati saglabāti.').waitFor();
    detailUrl = page.url();
    assert.match(detailUrl, /\/clients\/\d+\/$/);
    await page.getByText('DE123456789', { exact: true }).first().waitFor();
    await shot(page, '04-client-detail');
  });

  await step('deactivate the client', async () => {
    await page.getByRole('button', { name: 'Deaktivizēt' }).click();
    await page.waitForURL(base + '/clients/');
    await page.getByText('Klients deaktivizēts. Vēsturiskie dokumenti ir saglabāti.').waitFor();
    assert.equal(await page.getByRole('link', { name: 'Muster GmbH' }).count(), 0);
    await page.selectOption('#client-status', 'inactive');
    await page.getByRole('button', { name: 'Rādīt' }).click();
    await page.getByRole('link', { name: 'Muster GmbH' }).waitFor();
    await shot(page, '05-inactive-clients');
  });

  await step('restore the client', async () => {
    await page.getByRole('link', { name: 'Muster GmbH' }).click();
    await page.getByRole('button', { name: 'Atjaunot' }).click();
    await page.getByText('Klients atjaunots. Tas atkal ir pieejams jauniem dokumentiem.').waitFor();
    assert.equal(page.url(), detailUrl);
    await shot(page, '06-client-restored');
  });
});
