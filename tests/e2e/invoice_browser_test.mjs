// Browser walk through the invoice pages in headless Chromium
// (playwright-core), against the real server on loopback: after the first
// run, the company and a client, a final invoice of two lines whose line and
// document totals the page script shows as they are typed, the save, the
// list and its search, the detail page with the PDF download and the XML
// export (against the shipped schemas beside the checkout), and a credit
// invoice of one line; a client outside the EU whose treatment (no Latvian
// VAT) stays on a line when a 21 % catalogue item is picked, and a client
// chosen after the item puts its own treatment on the line (a rate that
// contradicts it saved only once confirmed); items first, then an export
// client: one notice names the lines it changed and their new basis; an EU
// business not yet checked against VIES told that Latvian VAT applies; then
// the everyday
// task from the dashboard (an existing client, two catalogue items, the PDF)
// in 8 actions without a scroll at 1366x768, none under the save bar; and at the window's
// 1366x749 the add-line button in the save bar, over no line, up to five lines.
// Screenshots are kept in
// <build>/test-artifacts/invoices/.
// Usage: node invoice_browser_test.mjs <build-dir> [<shared-dir>]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { firstRun, prepareWalk, startServer, runWalk, walkLog } from './server_helpers.mjs';

const buildDir = path.resolve(process.argv[2] || 'build');
const { root, artifacts, exe, env } = prepareWalk(buildDir, 'invoice-browser', 'invoices');
const password = 'Zalais-kalns-2024';
const documents = path.join(root, 'Dokumenti');
// The rule files are test data beside the checkout; the EN 16931 stylesheet
// takes seconds a run and has its own tests.
const rules = path.join(process.argv[3] ||
  path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../../shared'), 'validation');
if (!fs.existsSync(path.join(rules, 'xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd'))) {
  console.log(`skipped: needs the e-invoice rule files, which are not in ${rules}`);
  process.exit(77);
}
env.UBL_INVOICE_XSD_PATH = path.join(rules, 'xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd');
env.UBL_CREDIT_NOTE_XSD_PATH = path.join(rules, 'xsd/ubl21/maindoc/UBL-CreditNote-2.1.xsd');
env.EN16931_SCHEMATRON_XSLT_PATH = '/nonexistent/en16931.xslt';
env.PEPPOL_BIS_RULESET_PATH =
  path.join(rules, 'schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch');

const walk = walkLog(artifacts);
const { shot, step } = walk;

const { base, stop } = await startServer(exe, env, root);
await runWalk({ chromium, root, walk, stop, options: { acceptDownloads: true } }, async (page) => {
  page.setDefaultTimeout(60000);

  await step('first run', () => firstRun(page, base, { password, folder: documents }));

  await step('the company and a client', async () => {
    await page.goto(base + '/company/');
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
    await page.getByRole('button', { name: 'Saglabāt uzņēmuma datus' }).click();
    await page.getByText('Uzņēmuma dati saglabāti.').waitFor();
    await page.goto(base + '/clients/add/');
    await page.fill('#id_name', 'SIA Ābols');
    await page.fill('#id_registration_number', '40003999999');
    await page.fill('#id_vat_number', 'LV40003999999');
    await page.fill('#id_address_line1', 'Lāčplēša iela 2');
    await page.fill('#id_postal_code', 'LV-1011');
    await page.fill('#id_city', 'Rīga');
    await page.getByRole('button', { name: 'Saglabāt klientu' }).click();
    await page.getByText('Klienta dati saglabāti.').waitFor();
  });

  let number = '';
  await step('an invoice of two lines with live totals', async () => {
    await page.getByRole('link', { name: 'Rēķini', exact: true }).first().click();
    await page.waitForURL(base + '/invoices/');
    await page.getByRole('link', { name: 'Jauns rēķins' }).click();
    await page.locator('[data-template-id="classic_latvian"]').click();
    await page.waitForURL(/\/invoices\/add\/\?template=classic_latvian$/);
    await page.selectOption('#id_client', { label: 'SIA Ābols' });
    await page.fill('#id_lines-0-description', 'Projektēšana');
    await page.fill('#id_lines-0-quantity', '2,5');
    await page.selectOption('#id_lines-0-unit', 'h');
    await page.fill('#id_lines-0-unit_price', '3,33');
    const totals = page.locator('[data-line-total]');
    await page.waitForFunction(() =>
      document.querySelector('[data-line-total]').textContent === '10,08');
    await page.getByRole('button', { name: 'Pievienot rindu' }).click();
    await page.locator('#id_lines-1-description').waitFor();
    await page.fill('#id_lines-1-description', 'Grāmata');
    await page.fill('#id_lines-1-quantity', '4');
    await page.selectOption('#id_lines-1-unit', 'gab.');
    await page.fill('#id_lines-1-unit_price', '50');
    await page.waitForFunction(() =>
      document.getElementById('invoice-total').textContent === '252,08');
    assert.deepEqual(await totals.allTextContents(), ['10,08', '242,00']);
    assert.equal(await page.textContent('#invoice-subtotal'), '208,33');
    assert.equal(await page.textContent('#invoice-vat-total'), '43,75');
    await shot(page, '01-invoice-form');
    await page.locator('#save-button').click();
    await page.locator('.alert-success', { hasText: 'Rēķins saglabāts.' }).waitFor();
    assert.match(page.url(), /\/invoices\/\d+\/$/);
    number = (await page.textContent('h1')).trim();
    assert.match(number, /^REK-\d{6}\/1$/);
    await shot(page, '02-invoice-saved');
  });

  await step('the list and its search', async () => {
    await page.getByRole('link', { name: 'Rēķini', exact: true }).first().click();
    await page.waitForURL(base + '/invoices/');
    await page.getByRole('link', { name: number }).waitFor();
    await page.getByRole('searchbox', { name: 'Meklēt' }).fill('ĀBOLS');
    await page.getByRole('button', { name: 'Meklēt' }).click();
    await page.waitForURL(/\?q=/);
    const rows = page.locator('#invoice-table tbody tr[data-invoice-id]');
    assert.equal(await rows.count(), 1);
    assert.match(await rows.first().textContent(), /252,08 EUR/);
    await shot(page, '03-invoice-search');
  });

  await step('the detail page and the PDF download', async () => {
    await page.getByRole('link', { name: number }).click();
    await page.waitForURL(/\/invoices\/\d+\/$/);
    const downloading = page.waitForEvent('download');
    await page.getByRole('link', { name: 'PDF latviski', exact: true }).click();
    const download = await downloading;
    const name = download.suggestedFilename();
    assert.match(name, /^REK-\d{6}-1_LV\.pdf$/);
    const bytes = fs.readFileSync(await download.path());
    assert.equal(bytes.subarray(0, 5).toString('latin1'), '%PDF-');
    assert.ok(fs.existsSync(path.join(documents, name)), 'the copy in the documents folder');
    await page.getByText('PDF kopija saglabāta nosūtīšanai.').waitFor();
    await page.getByText('Fails: ' + name).waitFor();
    assert.equal(await page.locator('#open-document-folder').count(), 0, 'no window, no folder button');
    await shot(page, '04-pdf-downloaded');
  });

  await step('the XML export', async () => {
    await page.getByRole('link', { name: 'XML e-rēķins' }).click();
    await page.getByText('XML fails sagatavots lejupielādei.').waitFor();
    assert.equal(await page.textContent('#xml-status-label'), 'Derīgs');
    const xml = fs.readFileSync(path.join(documents, number.replace('/', '-') + '.xml'), 'utf8');
    assert.match(xml, new RegExp(`<cbc:ID>${number}</cbc:ID>`));
    await shot(page, '05-xml-exported');
  });

  await step('in a browser the stored files are plain downloads', async () => {
    await page.reload();
    for (const [label, name] of [['Saglabātais PDF', number.replace('/', '-') + '_LV.pdf'],
                                 ['Saglabātais XML', number.replace('/', '-') + '.xml']]) {
      const downloading = page.waitForEvent('download');
      await page.getByRole('link', { name: label, exact: true }).click();
      assert.equal((await downloading).suggestedFilename(), name, label);
    }
    assert.ok(await page.locator('#document-action-result').isHidden(), 'no message: the browser has the file');
  });

  await step('in the window a saved file is named and opened where it is', async () => {
    // The window's bridge, as the desktop window hands it to the page (for
    // this step only); it records what the page asks it to open.
    await page.addInitScript(() => {
      if (!sessionStorage.getItem('as-in-the-window')) return;
      window.tarveloOpened = [];
      window.tarveloDesktop = {
        open_document_file: (p) => { window.tarveloOpened.push(['file', p]); return Promise.resolve({ success: true }); },
        open_document_folder: () => { window.tarveloOpened.push(['folder']); return Promise.resolve({ success: false, error: 'Mapi neizdevās atvērt.' }); },
      };
    });
    await page.evaluate(() => sessionStorage.setItem('as-in-the-window', '1'));
    await page.reload();
    const xmlName = number.replace('/', '-') + '.xml';
    await page.getByRole('link', { name: 'XML e-rēķins' }).click();
    await page.getByText('Fails: ' + path.join(documents, xmlName)).waitFor();
    await page.locator('#open-document-file').click();
    await page.locator('#open-document-folder').click();
    await page.getByText('Mapi neizdevās atvērt.').waitFor();
    assert.deepEqual(await page.evaluate(() => window.tarveloOpened),
                     [['file', path.join(documents, xmlName)], ['folder']]);
    // The PDF is not downloaded a second time: the documents-folder copy is it.
    let downloads = 0;
    page.on('download', () => { downloads += 1; });
    // A file of the PDF's name that is not its copy stays as it is: the page
    // names the copy made beside it, and opens that one.
    const pdfName = number.replace('/', '-') + '_LV.pdf';
    const ownName = number.replace('/', '-') + '_LV-2.pdf';
    fs.writeFileSync(path.join(documents, pdfName), 'cits fails');
    await page.getByRole('link', { name: 'PDF latviski', exact: true }).click();
    await page.getByText('Fails: ' + path.join(documents, ownName)).waitFor();
    await page.locator('#open-document-file').click();
    await page.waitForFunction(() => window.tarveloOpened.length === 3);
    assert.deepEqual((await page.evaluate(() => window.tarveloOpened))[2],
                     ['file', path.join(documents, ownName)]);
    assert.equal(fs.readFileSync(path.join(documents, pdfName), 'utf8'), 'cits fails');
    assert.equal(downloads, 0, 'no download beside the documents-folder copy');
    // So is a stored file: the page names its copy instead of downloading it.
    await page.getByRole('link', { name: 'Saglabātais XML', exact: true }).click();
    await page.getByText('XML kopija saglabāta nosūtīšanai.').waitFor();
    await page.getByText('Fails: ' + path.join(documents, xmlName)).waitFor();
    assert.equal(downloads, 0, 'no download of the stored file in the window');
    await shot(page, '05b-open-from-window');
    await page.evaluate(() => sessionStorage.removeItem('as-in-the-window'));
  });

  await step('a credit invoice of one line', async () => {
    await page.getByRole('link', { name: 'Kreditēt' }).click();
    await page.waitForURL(/\/kreditrekini\/add\/\d+\/$/);
    await page.selectOption('#id_credit_reason', 'return');
    await page.fill('#id_lines-1-credit_return_quantity', '1');
    await page.waitForFunction(() =>
      document.getElementById('invoice-total').textContent === '60,50');
    await shot(page, '06-credit-form');
    await page.locator('#save-button').click();
    await page.locator('.alert-success', { hasText: 'Kredītrēķins saglabāts.' }).waitFor();
    assert.match((await page.textContent('h1')).trim(), /^KRE-\d{6}\/1-1$/);
    await shot(page, '07-credit-saved');
  });

  await step('returns of a fractional quantity take their share of the line', async () => {
    // 2,5 h x 3,33 is 8,33: half an hour rounds to 1,67 alone, so the second
    // half hour takes 3,33 - 1,67 = 1,66, as the server will.
    for (const expected of ['1,67', '1,66']) {
      await page.goto(base + '/invoices/');
      await page.getByRole('link', { name: number, exact: true }).click();
      await page.getByRole('link', { name: 'Kreditēt' }).click();
      await page.waitForURL(/\/kreditrekini\/add\/\d+\/$/);
      await page.selectOption('#id_credit_reason', 'return');
      await page.fill('#id_lines-0-credit_return_quantity', '0,5');
      await page.waitForFunction((net) =>
        document.getElementById('invoice-subtotal').textContent === net, expected);
      await page.locator('#save-button').click();
      await page.locator('.alert-success', { hasText: 'Kredītrēķins saglabāts.' }).waitFor();
    }
  });

  await step('two catalogue items', async () => {
    for (const [type, name, unit, price] of [['service', 'Konsultācija', 'h', '100'],
                                             ['goods', 'Kabelis', 'gab.', '25,50']]) {
      await page.goto(base + '/produkti-pakalpojumi/add/?type=' + type);
      await page.fill('#id_name', name);
      await page.selectOption('#id_unit', unit);
      await page.fill('#id_default_unit_price', price);
      await page.getByRole('button', { name: 'Saglabāt', exact: true }).click();
      await page.getByText('Kataloga ieraksts saglabāts.').waitFor();
    }
  });

  // The pickers: a press on the client select opens its search, where the
  // start of the registration number finds the client and Enter picks it; a
  // word typed on a line's item select opens that line's search with it, in
  // capitals and without accents.
  await step('the pickers find a client by its number and an item by a word', async () => {
    await page.goto(base + '/invoices/add/?template=classic_latvian');
    const found = (list) => page.locator(list + ' [role="option"]:not([hidden])').allTextContents();
    await page.locator('#id_client').click();
    await page.locator('#client-list input').fill('40003999');
    assert.deepEqual(await found('#client-list'), ['SIA Ābols']);
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#client-list').count(), 0);
    assert.equal(await page.locator('#id_client option:checked').textContent(), 'SIA Ābols');
    await page.locator('#id_lines-0-product_service').focus();
    await page.keyboard.type('KONSULTACIJA');
    assert.equal(await page.inputValue('#item-list input'), 'KONSULTACIJA');
    assert.deepEqual(await found('#item-list'), ['Konsultācija']);
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#id_lines-0-product_service option:checked').textContent(),
      'Konsultācija');
    assert.equal(await page.inputValue('#id_lines-0-description'), 'Konsultācija');
  });

  // The everyday task as a user does it in a 1366x768 window: an existing
  // client, two catalogue items, the PDF. Every click must hit something in
  // view without scrolling.
  await step('the key task from the dashboard in 8 actions', async () => {
    await page.setViewportSize({ width: 1366, height: 768 });
    await page.goto(base + '/dashboard/');
    let clicks = 0;
    // In view with no scroll, and not under the invoice form's sticky save bar.
    const whole = async (locator, what) => {
      await locator.waitFor();
      const box = await locator.boundingBox();
      const seen = await locator.evaluate((element) => {
        const bar = document.querySelector('.invoice-form-actions');
        return { scrollY: window.scrollY,
                 bottom: bar && !bar.contains(element) ? bar.getBoundingClientRect().top : 768 };
      });
      assert.ok(box && box.y >= 0 && box.y + box.height <= seen.bottom && seen.scrollY === 0,
        `${what} is in view without scrolling (box ${JSON.stringify(box)}, ${JSON.stringify(seen)})`);
    };
    const inView = async (locator, what) => { await whole(locator, what); clicks += 1; };
    const press = async (locator, what) => { await inView(locator, what); await locator.click(); };
    const choose = async (selector, option, what) => {
      await inView(page.locator(selector), what);
      await page.selectOption(selector, option);
    };

    await press(page.getByRole('link', { name: 'Jauns rēķins' }), 'the dashboard action');
    await page.waitForURL(/\/invoices\/template-select\/$/);
    await shot(page, '08-layout-step');
    await press(page.locator('#template-continue'), 'the preselected layout');
    await page.waitForURL(/\/invoices\/add\/\?template=classic_latvian$/);
    await choose('#id_client', { label: 'SIA Ābols' }, 'the client');
    await choose('#id_lines-0-product_service', { label: 'Konsultācija' }, 'the first item');
    assert.equal(await page.inputValue('#id_lines-0-quantity'), '1');
    await press(page.getByRole('button', { name: 'Pievienot rindu' }), 'the line button');
    await choose('#id_lines-1-product_service', { label: 'Kabelis' }, 'the second item');
    await page.waitForFunction(() =>
      document.getElementById('invoice-total').textContent === '151,86');
    await whole(page.locator('#id_lines-1-unit_price'), 'the second price');
    await shot(page, '09-key-task-form');
    await press(page.locator('#save-button'), 'the save button');
    await page.locator('.alert-success', { hasText: 'Rēķins saglabāts.' }).waitFor();
    const downloading = page.waitForEvent('download');
    await press(page.getByRole('link', { name: 'PDF latviski', exact: true }), 'the PDF link');
    const download = await downloading;
    assert.match(download.suggestedFilename(), /^REK-\d{6}-2_LV\.pdf$/);
    await shot(page, '10-key-task-pdf');
    assert.equal(clicks, 8, `the key task took ${clicks} actions`);
  });

  // The invoice's delivery note: in a browser its PDF comes as a download and
  // the card says it was made, with no reload.
  await step('the delivery note of that invoice says its PDF was made', async () => {
    await page.getByRole('button', { name: 'Izveidot pavadzīmi' }).click();
    await page.locator('.alert-success', { hasText: 'Pavadzīme izveidota.' }).waitFor();
    const state = page.locator('#delivery-note-pdf-state');
    assert.equal(await state.textContent(), 'PDF vēl nav izveidots.');
    const downloading = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Lejupielādēt PDF' }).click();
    const download = await downloading;
    assert.match(download.suggestedFilename(), /PAV-\d{6}-2.*\.pdf$/);
    await page.waitForFunction(() =>
      document.getElementById('delivery-note-pdf-state').textContent.startsWith('PDF izveidots: '));
    assert.ok((await state.textContent()).includes(download.suggestedFilename()));
    await shot(page, '10b-delivery-note-pdf');
  });

  // The desktop window's client area: the add-line button stays in view in
  // the sticky save bar however many lines there are, so a click where it is
  // seen reaches it, and it never lies over a line's field.
  await step('the add-line button stays in the save bar at 1366x749', async () => {
    await page.setViewportSize({ width: 1366, height: 749 });
    await page.goto(base + '/invoices/add/');
    const add = page.locator('#add-line-button');
    for (let lines = 1; lines <= 5; lines += 1) {
      const seen = await add.evaluate((button) => {
        const box = button.getBoundingClientRect();
        const bar = document.querySelector('.invoice-form-actions').getBoundingClientRect();
        const x = box.left + box.width / 2, y = box.top + box.height / 2;
        const hit = document.elementFromPoint(x, y);
        const covered = [...document.querySelectorAll('#invoice-lines input, #invoice-lines select')]
          .filter((field) => field.offsetParent !== null)
          .filter((field) => {
            const f = field.getBoundingClientRect();
            const top = Math.max(f.top, box.top), bottom = Math.min(f.bottom, box.bottom, bar.top);
            return f.left < box.right && box.left < f.right && top < bottom;
          }).map((field) => field.id);
        return { x, y, top: box.top, bottom: box.bottom, barTop: bar.top, barBottom: bar.bottom,
                 covered, hit: hit === button || button.contains(hit) };
      });
      assert.ok(seen.top >= seen.barTop && seen.bottom <= seen.barBottom && seen.bottom <= 749 &&
                seen.hit && seen.covered.length === 0,
        `with ${lines} line(s) the button is in the bar, over no field: ${JSON.stringify(seen)}`);
      if (lines === 5) break;
      await page.mouse.click(seen.x, seen.y);  // where the user sees it: no scroll first
      await page.locator(`#id_lines-${lines}-description`).waitFor();
    }
    assert.equal(await page.locator('[data-line-row]').count(), 5);
    const sideways = await page.evaluate(() => {
      const holder = document.getElementById('invoice-lines').parentElement;
      return holder.scrollWidth - holder.clientWidth;
    });
    assert.equal(sideways, 0, 'the lines table does not scroll sideways');
    await shot(page, '11-five-lines-1366x749');
  });

  await step('a new issue date moves the due date and the number preview', async () => {
    await page.goto(base + '/invoices/add/');
    const issue = await page.inputValue('#id_issue_date');
    const due = await page.inputValue('#id_due_date');
    const term = (Date.parse(due) - Date.parse(issue)) / 86400000;
    await page.fill('#id_issue_date', '2027-01-05');
    await page.waitForFunction(() =>
      document.getElementById('id_invoice_number').value === 'REK-270105/1');
    const moved = new Date(Date.parse('2027-01-05') + term * 86400000).toISOString().slice(0, 10);
    assert.equal(await page.inputValue('#id_due_date'), moved);
  });

  await step('a catalogue pick keeps an export client\'s VAT treatment', async () => {
    await page.goto(base + '/produkti-pakalpojumi/add/');
    await page.fill('#id_name', 'Projekta konsultācija');
    await page.selectOption('#id_unit', 'h');
    await page.fill('#id_default_unit_price', '1600');
    await page.fill('#id_default_vat_rate', '21');
    await page.getByRole('button', { name: 'Saglabāt' }).click();
    await page.getByText('Kataloga ieraksts saglabāts.').waitFor();
    await page.goto(base + '/clients/add/');
    await page.fill('#id_name', 'Acme Ltd');
    await page.fill('#id_registration_number', 'GB-1001');
    await page.fill('#id_address_line1', '1 High Street');
    await page.fill('#id_city', 'London');
    await page.selectOption('#id_country_code', 'GB');
    await page.getByRole('button', { name: 'Saglabāt klientu' }).click();
    await page.getByText('Klienta dati saglabāti.').waitFor();

    await page.goto(base + '/invoices/add/');
    await page.selectOption('#id_client', { label: 'Acme Ltd' });
    // A blank line is zero-rated (as a service abroad); the item, goods, is
    // exported: zero-rated with the export reference.
    assert.equal(await page.inputValue('#id_lines-0-vat_option'), '0');
    assert.equal(await page.inputValue('#id_lines-0-vat_reference'), 'service_outside_eu');
    const item = await page.locator('#id_lines-0-product_service option', { hasText: 'Projekta konsultācija' })
      .getAttribute('value');
    await page.selectOption('#id_lines-0-product_service', item);
    await page.fill('#id_lines-0-quantity', '1');
    await page.waitForFunction(() =>
      document.getElementById('invoice-total').textContent === '1600,00');
    assert.equal(await page.inputValue('#id_lines-0-vat_option'), '0');
    assert.equal(await page.inputValue('#id_lines-0-vat_reference'), 'export');
    // Setting the line to 21 % by hand is marked as against the client's treatment.
    await page.selectOption('#id_lines-0-vat_option', '21');
    await page.locator('[data-vat-warning]').waitFor();
    await page.selectOption('#id_lines-0-vat_option', '0');
    assert.equal(await page.locator('[data-vat-warning]').count(), 0);
    await shot(page, '08-export-client-line');
    await page.locator('#save-button').click();
    await page.locator('.alert-success', { hasText: 'Rēķins saglabāts.' }).waitFor();
    assert.equal(await page.locator('.alert-warning').count(), 0);
  });

  await step('the client chosen after the item puts its treatment on the line', async () => {
    await page.goto(base + '/clients/add/');
    await page.fill('#id_name', 'Nord Reverse OÜ');
    await page.fill('#id_registration_number', 'EE-2001');
    await page.fill('#id_vat_number', 'EE123456789');
    await page.fill('#id_address_line1', 'Narva mnt 5');
    await page.fill('#id_city', 'Tallinn');
    await page.selectOption('#id_country_code', 'EE');
    await page.selectOption('#id_transaction_vat_type', 'manual');
    await page.fill('#id_default_vat_rate', '0');
    await page.fill('#id_default_vat_category', 'AE');
    await page.fill('#id_default_vat_reference', 'Reverse charge');
    await page.getByRole('button', { name: 'Saglabāt klientu' }).click();
    await page.getByText('Klienta dati saglabāti.').waitFor();

    await page.goto(base + '/invoices/add/');
    const item = await page.locator('#id_lines-0-product_service option', { hasText: 'Projekta konsultācija' })
      .getAttribute('value');
    await page.selectOption('#id_lines-0-product_service', item);
    assert.equal(await page.inputValue('#id_lines-0-vat_option'), '21');
    const vat = async () => [await page.inputValue('#id_lines-0-vat_option'),
                             await page.inputValue('#id_lines-0-vat_reference')];
    // Each client chosen puts its own treatment on the line, in any order.
    await page.selectOption('#id_client', { label: 'Nord Reverse OÜ' });
    assert.deepEqual(await vat(), ['reverse_charge', 'reverse_charge']);
    await page.selectOption('#id_client', { label: 'Acme Ltd' });
    assert.deepEqual(await vat(), ['0', 'export']);
    await page.selectOption('#id_client', { label: 'SIA Ābols' });
    assert.deepEqual(await vat(), ['21', '']);
    await page.selectOption('#id_client', { label: 'Nord Reverse OÜ' });
    assert.deepEqual(await vat(), ['reverse_charge', 'reverse_charge']);
    await page.waitForFunction(() =>
      document.getElementById('invoice-vat-total').textContent === '0,00');
    const confirmation = page.locator('#client-vat-confirmation');
    assert.equal(await confirmation.isVisible(), false);
    // 21 % kept by hand is saved only once the user confirms it.
    await page.selectOption('#id_lines-0-vat_option', '21');
    await page.selectOption('#id_lines-0-vat_reference', '');
    await confirmation.waitFor({ state: 'visible' });
    await page.check('#id_confirm_client_vat_rate');
    await shot(page, '12-client-vat-confirmation');
    await page.locator('#save-button').click();
    await page.locator('.alert-success', { hasText: 'Rēķins saglabāts.' }).waitFor();
    await page.locator('.alert-warning', { hasText: 'Rinda 1: PVN likme 21% neatbilst klienta PVN režīmam' })
      .waitFor();
  });

  // Items first, then an export client: the goods are exported, the service
  // takes the services basis, and one notice beside the lines says so.
  await step('an export client chosen after the items says which lines changed', async () => {
    await page.setViewportSize({ width: 1366, height: 768 });
    await page.goto(base + '/invoices/add/');
    await page.selectOption('#id_lines-0-product_service', { label: 'Kabelis' });
    await page.getByRole('button', { name: 'Pievienot rindu' }).click();
    await page.selectOption('#id_lines-1-product_service', { label: 'Konsultācija' });
    const vat = async (i) => [await page.inputValue(`#id_lines-${i}-vat_option`),
                              await page.inputValue(`#id_lines-${i}-vat_reference`)];
    assert.deepEqual([await vat(0), await vat(1)], [['21', ''], ['21', '']]);
    const notice = page.locator('#client-vat-lines-notice');
    assert.ok(await notice.isHidden(), 'no notice before a client changes a line');
    const linesTop = () => page.locator('#invoice-lines').evaluate((t) => t.getBoundingClientRect().top);
    const before = await linesTop();

    await page.selectOption('#id_client', { label: 'Acme Ltd' });
    assert.deepEqual([await vat(0), await vat(1)], [['0', 'export'], ['0', 'service_outside_eu']]);
    await notice.waitFor({ state: 'visible' });
    const exportBasis =
      'Preču eksports, Direktīvas 2006/112/EK 146. panta 1. punkta a) apakšpunkts - 0% PVN';
    const servicesBasis =
      'Pakalpojumu sniegšana ārpus ES, Direktīvas 2006/112/EK 44. pants - PVN nepiemēro';
    assert.equal(await notice.textContent(),
      'Klienta PVN režīma (Eksports ārpus ES) dēļ mainīta PVN likme rindām 1 un 2: ' +
      `rindai 1 — 0%, ${exportBasis}; rindai 2 — 0%, ${servicesBasis}.`);
    // Beside the lines, in their own card, whole (nothing of it scrolled out
    // of sight) and moving no line.
    assert.equal(await page.locator('#invoice-lines-heading ~ #client-vat-lines-notice').count(), 1);
    const fits = await notice.evaluate((n) => ({ text: n.scrollHeight, box: n.clientHeight, width: n.clientWidth }));
    assert.ok(fits.text <= fits.box + 1, `the notice is whole at 1366x768: ${JSON.stringify(fits)}`);
    assert.equal(await linesTop(), before, 'the lines stay where they were');
    // The chosen basis is there whole, however narrow its select.
    assert.equal(await page.getAttribute('#id_lines-0-vat_reference', 'title'), exportBasis);
    assert.equal(await page.getAttribute('#id_lines-1-vat_reference', 'title'), servicesBasis);
    await shot(page, '13-client-vat-lines-notice');

    // Back to a Latvian client: both lines go back to the items' 21 %, and
    // the notice says that instead.
    await page.selectOption('#id_client', { label: 'SIA Ābols' });
    assert.deepEqual([await vat(0), await vat(1)], [['21', ''], ['21', '']]);
    assert.equal(await notice.textContent(),
      'Klienta PVN režīma (Iekšzemes darījums) dēļ mainīta PVN likme rindām 1 un 2: 21%.');
    await page.selectOption('#id_client', { label: 'Acme Ltd' });
    // The other click order: a service picked once the client is chosen.
    await page.getByRole('button', { name: 'Pievienot rindu' }).click();
    await page.selectOption('#id_lines-2-product_service', { label: 'Konsultācija' });
    assert.deepEqual(await vat(2), ['0', 'service_outside_eu']);
    await page.locator('#save-button').click();
    await page.locator('.alert-success', { hasText: 'Rēķins saglabāts.' }).waitFor();
    assert.equal(await page.locator('.alert-warning').count(), 0);
  });

  // A course exempt at home and a service for a business outside the EU:
  // every service line takes the services basis, in either click order.
  await step('every service of a business outside the EU takes the services basis', async () => {
    await page.goto(base + '/produkti-pakalpojumi/add/?type=service');
    await page.fill('#id_name', 'Valodu kursi');
    await page.selectOption('#id_unit', 'h');
    await page.fill('#id_default_unit_price', '300');
    await page.fill('#id_default_vat_rate', '0');
    await page.selectOption('#id_default_vat_category', 'exempt');
    await page.selectOption('#id_default_vat_reference', 'education');
    await page.getByRole('button', { name: 'Saglabāt', exact: true }).click();
    await page.getByText('Kataloga ieraksts saglabāts.').waitFor();

    const vat = async (i) => [await page.inputValue(`#id_lines-${i}-vat_option`),
                              await page.inputValue(`#id_lines-${i}-vat_reference`)];
    const services = ['0', 'service_outside_eu'];
    await page.goto(base + '/invoices/add/');
    await page.selectOption('#id_lines-0-product_service', { label: 'Valodu kursi' });
    assert.deepEqual(await vat(0), ['exempt', 'education']);
    await page.selectOption('#id_client', { label: 'Acme Ltd' });
    assert.deepEqual(await vat(0), services);
    await page.getByRole('button', { name: 'Pievienot rindu' }).click();
    await page.selectOption('#id_lines-1-product_service', { label: 'Valodu kursi' });
    await page.getByRole('button', { name: 'Pievienot rindu' }).click();
    await page.selectOption('#id_lines-2-product_service', { label: 'Konsultācija' });
    assert.deepEqual([await vat(1), await vat(2)], [services, services]);
    // Back to a Latvian client the course is exempt again.
    await page.selectOption('#id_client', { label: 'SIA Ābols' });
    assert.deepEqual(await vat(0), ['exempt', 'education']);
    await page.selectOption('#id_client', { label: 'Acme Ltd' });
    assert.deepEqual(await vat(0), services);
    await page.locator('#save-button').click();
    await page.locator('.alert-success', { hasText: 'Rēķins saglabāts.' }).waitFor();
    assert.equal(await page.locator('.alert-warning').count(), 0);
  });

  await step('an EU business not yet checked is told Latvian VAT applies', async () => {
    const notice = 'līdz derīgai pārbaudei piemēro Latvijas PVN';
    await page.goto(base + '/clients/add/');
    await page.fill('#id_name', 'Muster GmbH');
    await page.fill('#id_registration_number', 'HRB-1001');
    await page.fill('#id_vat_number', 'DE123456789');
    await page.fill('#id_address_line1', 'Hauptstraße 1');
    await page.fill('#id_city', 'Berlin');
    await page.selectOption('#id_country_code', 'DE');
    await page.selectOption('#id_transaction_vat_type', 'eu_b2b_reverse_charge');
    await page.getByRole('button', { name: 'Saglabāt klientu' }).click();
    await page.getByText('Klienta dati saglabāti.').waitFor();
    await page.locator('#vies-pending-warning', { hasText: notice }).waitFor();
    const detail = new URL(page.url()).pathname;

    await page.goto(base + '/invoices/add/');
    const warning = page.locator('#vies-pending-warning');
    assert.equal(await warning.isVisible(), false);
    await page.selectOption('#id_client', { label: 'Muster GmbH' });
    await warning.waitFor({ state: 'visible' });
    assert.match(await warning.textContent(), new RegExp(notice));
    assert.equal(await warning.getByRole('link').getAttribute('href'), detail + '#vies-check');
    await shot(page, '14-vies-pending');
    await page.selectOption('#id_client', { label: 'SIA Ābols' });
    await warning.waitFor({ state: 'hidden' });
  });
});
