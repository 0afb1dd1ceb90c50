// The invoice editor: adds line rows, shows each line's total and the
// document totals as the user types (through invoice_arithmetic.js, the
// server's rules), fills a line from the chosen catalogue item, puts the
// chosen client's VAT treatment on the lines (and says which lines it
// changed and why), shows the VAT reference inputs where a 0 % or no-VAT
// option needs them, and asks to confirm a rate that contradicts the
// client's treatment or a basis that does not fit the buyer. The server
// computes and checks everything again on save.
(function () {
  'use strict';

  var WORD_OPTIONS = ['exempt', 'reverse_charge', 'non_taxable'];

  function readJson(id) {
    var node = document.getElementById(id);
    if (!node) return {};
    try { return JSON.parse(node.textContent || '{}'); } catch (e) { return {}; }
  }

  // The arithmetic is the server's own rules (invoice_arithmetic.js).
  var A = window.TarveloArithmetic;
  // What the arithmetic reads besides the rows: the catalogue items (their
  // default rate and category; see catalogueItem) and the VAT references'
  // meanings.
  var lineData = { catalogue: {}, references: {} };

  // A typed decimal with at most `places` decimals as a text with a point
  // ("1 234,5" reads "1234.5"), or null.
  function typed(text, places) {
    var value = String(text || '').replace(/[\s\u00a0\u202f]/g, '').replace(/,/g, '.');
    if (!/^\d+(\.\d*)?$|^\.\d+$/.test(value)) return null;
    return (value.split('.')[1] || '').length > places ? null : value;
  }

  function formatMoney(text) { return String(text).replace('.', ','); }

  function field(row, name) {
    return row.querySelector('[name="' + row.dataset.prefix + '-' + name + '"]');
  }

  function isDeleted(row) {
    var box = field(row, 'DELETE');
    return !!(box && box.checked);
  }

  // The net of returning `returned` of the row's original line, as the
  // server takes it: cumulative over the line's earlier returns; a stored
  // return an edit leaves as it was keeps its net.
  function returnNet(row, returned) {
    var kept = row.dataset.keptReturnQuantity, keptNet = row.dataset.keptReturnNet;
    if (kept !== undefined && keptNet !== undefined && A.equal(kept, returned)) return keptNet;
    return A.returnNet(row.dataset.originalPrice || '0', row.dataset.returnedBefore || '0', returned);
  }

  // The row as a line of the arithmetic: {net, rate, key} and, for a credit
  // row, its original's VAT group balance.
  function rowLine(row, index) {
    if (row.classList.contains('credit-line-row')) {
      var typeInput = field(row, 'credit_correction_type');
      var net = '0.00';
      if (typeInput && typeInput.value === 'price') {
        var percent = typed((field(row, 'credit_discount_percent') || {}).value, 2);
        if (percent !== null) net = A.discountNet(row.dataset.originalNet || '0', percent);
      } else {
        var returned = typed((field(row, 'credit_return_quantity') || {}).value, 3);
        if (returned !== null) net = returnNet(row, returned);
      }
      var data = row.dataset;
      var group = data.creditGroup;
      var balance = group && data.creditGroupTaxableLeft !== undefined &&
        data.creditGroupVatLeft !== undefined && data.creditGroupCreditedTaxable !== undefined &&
        data.creditGroupCreditedVat !== undefined
        ? { taxable_left: data.creditGroupTaxableLeft, vat_left: data.creditGroupVatLeft,
            credited_taxable: data.creditGroupCreditedTaxable,
            credited_vat: data.creditGroupCreditedVat }
        : null;
      // A row outside its original's groups keeps its own VAT.
      return { net: net, rate: data.originalRate || '0', key: balance ? group : 'own-' + index,
               credit: true, balance: balance };
    }
    var select = field(row, 'product_service');
    var vat = A.lineVat((field(row, 'vat_option') || {}).value,
                        select ? catalogueItem(select.value) : null);
    var quantity = typed((field(row, 'quantity') || {}).value, 3);
    var unitPrice = typed((field(row, 'unit_price') || {}).value, 2);
    var key = A.vatGroupKey({
      rate: vat.rate, category: vat.category,
      reference: (field(row, 'vat_reference') || {}).value,
      custom: (field(row, 'vat_reference_custom') || {}).value
    }, lineData.references).key;
    return {
      net: quantity !== null && unitPrice !== null
        ? A.lineAmounts(quantity, unitPrice, vat.rate).net : '0.00',
      rate: vat.rate, key: key, credit: false
    };
  }

  // Each line's total and the document's totals as the server stores them:
  // the VAT per group (category, rate and reason; a credit's per group of
  // its original) and each line's share of it. A deleted row, or a credit
  // row that credits nothing, shows its own amounts and adds nothing.
  function recalculate(form) {
    var entries = [], lines = [], balances = {}, credit = false;
    form.querySelectorAll('[data-line-row]').forEach(function (row, index) {
      var line = rowLine(row, index);
      var deleted = isDeleted(row);
      row.classList.toggle('opacity-50', deleted);
      var counted = !deleted && !(line.credit && A.equal(line.net, '0'));
      entries.push({ row: row, line: line, index: counted ? lines.length : -1 });
      if (!counted) return;
      lines.push(line);
      credit = credit || line.credit;
      if (line.balance) balances[line.key] = line.balance;
    });
    var figures = credit ? A.creditFigures(lines, balances) : A.documentFigures(lines);
    entries.forEach(function (entry) {
      var total = entry.row.querySelector('[data-line-total]');
      if (!total) return;
      total.textContent = formatMoney(entry.index >= 0 ? figures.lines[entry.index].total
        : A.amountsFromNet(entry.line.net, entry.line.rate).gross);
    });
    var set = function (id, amount) {
      var node = document.getElementById(id);
      if (node) node.textContent = formatMoney(amount);
    };
    set('invoice-subtotal', figures.subtotal);
    set('invoice-vat-total', figures.vat);
    set('invoice-total', figures.total);
  }

  // The reference select where the option needs or allows one; the custom
  // text only for the custom reference.
  function applyVatRules(row) {
    var option = field(row, 'vat_option');
    var reference = field(row, 'vat_reference');
    var custom = field(row, 'vat_reference_custom');
    if (!option || !reference || reference.type === 'hidden') return;
    var value = option.value;
    var needsReference = value === '0' || WORD_OPTIONS.indexOf(value) >= 0;
    reference.classList.toggle('d-none', !needsReference && !reference.value);
    if (custom) custom.classList.toggle('d-none', reference.value !== 'custom');
    // A long legal basis is cut in the narrow select: its title holds it whole.
    reference.title = reference.value ? selectedText(reference) : '';
    option.title = selectedText(option);
  }

  function selectedText(select) {
    var chosen = select && select.options && select.options[select.selectedIndex];
    return chosen ? chosen.text : '';
  }

  function ensureOption(select, value) {
    if (!select || !value) return;
    for (var i = 0; i < select.options.length; i++) if (select.options[i].value === value) return;
    var option = document.createElement('option');
    option.value = value;
    option.textContent = value + '%';
    select.appendChild(option);
  }

  // The chosen client's entry of the VAT defaults, or null. The page
  // carries the entry of the client it was shown with; another one is asked
  // of the server when the user picks that client, and answered before the
  // choice is handled (a local server answers in a few milliseconds), so
  // the lines take the client's treatment at once, as with the page's own.
  function chosenClient(form, clients) {
    var client = form.querySelector('[name="client"]');
    var id = client && client.value;
    return id ? entryOf(clients, form.dataset.clientVatDefaultsUrl, 'client', id) : null;
  }

  // A catalogue item's entry, or null: the page carries the items of its
  // stored lines; another one is asked of the server as a line picks it.
  function catalogueItem(id) {
    return id ? entryOf(lineData.catalogue, lineData.catalogueUrl, 'product_service', id) : null;
  }

  // The entry `id` of `entries`, asked of the server at `url` the first
  // time; null for one the server does not offer. One that could not be
  // asked is asked again next time.
  function entryOf(entries, url, parameter, id) {
    if (!Object.prototype.hasOwnProperty.call(entries, id)) {
      var fetched = fetchEntry(url, parameter, id);
      if (fetched === undefined) return null;
      entries[id] = fetched;
    }
    return entries[id] || null;
  }

  function fetchEntry(url, parameter, id) {
    if (!url) return null;
    try {
      var request = new XMLHttpRequest();
      request.open('GET', url + '?' + parameter + '=' + encodeURIComponent(id), false);
      request.setRequestHeader('X-Requested-With', 'XMLHttpRequest');
      request.send();
      if (request.status === 404) return null;
      if (request.status !== 200) return undefined;
      return JSON.parse(request.responseText)[id] || null;
    } catch (e) {
      return undefined;
    }
  }

  // Whether the client's lines carry no VAT of their own (reverse charge,
  // export, exempt, not subject).
  function clientWithoutVat(entry) {
    return !!(entry && (entry.without_vat || WORD_OPTIONS.indexOf(entry.vat_option) >= 0));
  }

  // Whether the client's basis goes on a line of `item` even over the item's
  // own exemption: a service for a business outside the EU
  // (services_take_client_basis of the client's entry).
  function clientBasisOverItem(entry, item) {
    return !!(entry && entry.services_take_client_basis && item && item.item_type !== 'goods');
  }

  // Whether the row's catalogue item is goods.
  function rowIsGoods(row) {
    var select = field(row, 'product_service');
    var item = select && catalogueItem(select.value);
    return !!(item && item.item_type === 'goods');
  }

  // The client's VAT option and reference on a row (a reference left from
  // another client or item would contradict the option); goods take the
  // client's goods treatment (an EU business: intra-Community supply).
  function setClientVat(row, entry, goods) {
    var option = field(row, 'vat_option');
    if (!option) return;
    var ownGoods = goods && entry.goods_vat_option !== undefined &&
                   entry.goods_vat_reference !== entry.vat_reference;
    var value = ownGoods ? entry.goods_vat_option : entry.vat_option;
    ensureOption(option, value);
    option.value = value;
    var reference = field(row, 'vat_reference');
    var custom = field(row, 'vat_reference_custom');
    if (reference && reference.type !== 'hidden') {
      reference.value = (ownGoods ? entry.goods_vat_reference : entry.vat_reference) || '';
      if (custom) custom.value = ownGoods ? '' : (entry.vat_reference_custom || '');
    }
  }

  // The item's own VAT option and reference on a row.
  function setItemVat(row, item) {
    var option = field(row, 'vat_option');
    ensureOption(option, item.vat_option);
    if (option && item.vat_option) option.value = item.vat_option;
    var reference = field(row, 'vat_reference');
    if (reference && reference.type !== 'hidden') reference.value = item.vat_reference || '';
    var custom = field(row, 'vat_reference_custom');
    if (custom) custom.value = item.vat_reference_custom || '';
  }

  // A row whose VAT the user can still choose (not a credit row, not an
  // issued document's locked line).
  function vatEditable(row) {
    var option = field(row, 'vat_option');
    return !!(option && option.type !== 'hidden' && !option.disabled);
  }

  // Whether the row's option is a rate above 0.
  function isTaxed(row) {
    var option = field(row, 'vat_option');
    return !!option && WORD_OPTIONS.indexOf(option.value) < 0 &&
           !A.equal(A.lineVat(option.value).rate, '0');
  }

  // Whether the row carries the no-VAT treatment `entry` gives its lines or
  // its goods, as setClientVat writes it.
  function carriesTreatment(row, entry) {
    if (!clientWithoutVat(entry)) return false;
    var option = (field(row, 'vat_option') || {}).value;
    var reference = (field(row, 'vat_reference') || {}).value || '';
    return (option === entry.vat_option && reference === (entry.vat_reference || '')) ||
           (option === entry.goods_vat_option && reference === (entry.goods_vat_reference || ''));
  }

  // The basis a row's reference or option gives it, as the e-invoice
  // category says: K, G, AE, the services basis of a business outside the
  // EU ('services'), or '' for any other.
  var REFERENCE_BASES = {
    eu_supply: 'K', export: 'G', reverse_charge: 'AE', service_outside_eu: 'services',
    education: ''
  };
  function rowBasis(row) {
    var option = (field(row, 'vat_option') || {}).value || '';
    var reference = (field(row, 'vat_reference') || {}).value || '';
    if (Object.prototype.hasOwnProperty.call(REFERENCE_BASES, reference)) {
      return REFERENCE_BASES[reference];
    }
    return option === 'reverse_charge' ? 'AE' : '';
  }

  var BASIS_NAMES = {
    K: 'ES preču piegāde', G: 'Preču eksports', AE: 'Nodokļa apgrieztā maksāšana',
    services: 'Pakalpojumu sniegšana ārpus ES'
  };

  // The warning the server gives at save for a basis that does not fit the
  // buyer (client_vat_basis.h), without the line's label; '' when it fits.
  function basisMisfit(row, entry) {
    if (!entry || isDeleted(row)) return '';
    var basis = rowBasis(row);
    if (!basis) return '';
    var country = String(entry.country_code || '').trim().toUpperCase();
    var inLatvia = country === 'LV';
    var inEu = !!entry.in_eu;
    var hasVat = String(entry.vat_number || '').trim() !== '';
    var buyer = '';
    if (basis === 'K' && inLatvia) buyer = 'klientam Latvijā';
    else if (basis === 'K' && !inEu) buyer = 'klientam ārpus ES';
    else if (basis === 'G' && inLatvia) buyer = 'klientam Latvijā';
    else if (basis === 'G' && inEu) buyer = 'klientam ES';
    else if (basis === 'services' && inLatvia) buyer = 'klientam Latvijā';
    else if (basis === 'services' && inEu) buyer = 'klientam ES';
    else if (basis === 'AE' && !inEu) buyer = 'klientam ārpus ES';
    else if (basis === 'AE' && !hasVat) buyer = 'klientam bez PVN numura';
    if (!buyer) return '';
    return 'PVN pamatojums \'' + BASIS_NAMES[basis] + '\' neatbilst ' + buyer +
           '. Pārbaudi rindas PVN pamatojumu.';
  }

  // One warning of a row by its data attribute: shown with `text`, removed
  // without.
  function setRowWarning(row, anchor, attribute, text) {
    var warning = row.querySelector('[' + attribute + ']');
    if (!text) {
      if (warning) warning.remove();
      return;
    }
    if (!warning) {
      warning = document.createElement('div');
      warning.className = 'form-text text-warning';
      warning.setAttribute(attribute, 'true');
      anchor.parentNode.appendChild(warning);
    }
    warning.textContent = text;
  }

  // A row whose rate contradicts a reverse-charge or export client, or whose
  // basis does not fit the buyer, is marked with the warning the server
  // gives at save.
  function showVatWarning(row, entry) {
    var option = field(row, 'vat_option');
    if (!option || option.type === 'hidden') return;
    var contradicts = clientWithoutVat(entry) && !isDeleted(row) && isTaxed(row);
    setRowWarning(row, option, 'data-vat-warning', contradicts
      ? 'Rindas PVN likme atšķiras no klienta kartītes noklusējuma PVN loģikas.' : '');
    setRowWarning(row, option, 'data-vat-basis-warning', basisMisfit(row, entry));
  }

  function prefillFromCatalogue(row, entry) {
    var select = field(row, 'product_service');
    var item = select && catalogueItem(select.value);
    if (!item) return;
    var description = field(row, 'description');
    var unit = field(row, 'unit');
    var unitCode = field(row, 'unit_code');
    var price = field(row, 'unit_price');
    var missing = (description && !description.value.trim()) || (unit && !unit.value.trim()) ||
                  (price && !price.value.trim());
    if (description && !description.value.trim()) description.value = item.name;
    if (unit && !unit.value.trim()) unit.value = item.display_unit;
    if (unitCode && !unitCode.value.trim()) unitCode.value = item.unit_code;
    if (price && !price.value.trim()) price.value = String(item.unit_price).replace('.', ',');
    if (missing) {
      setItemVat(row, item);
      // The client's treatment wins over a taxed item's rate; an item that is
      // itself exempt or not subject keeps its own option, unless it is a
      // service for a business outside the EU.
      if (clientWithoutVat(entry) &&
          (WORD_OPTIONS.indexOf(item.vat_option) < 0 || clientBasisOverItem(entry, item))) {
        setClientVat(row, entry, item.item_type === 'goods');
      }
    }
  }

  // A credit row edits either the returned quantity or the discount.
  function applyCreditType(row) {
    var type = field(row, 'credit_correction_type');
    if (!type) return;
    var returned = field(row, 'credit_return_quantity');
    var discount = field(row, 'credit_discount_percent');
    if (returned) returned.disabled = type.value === 'price';
    if (discount) discount.disabled = type.value !== 'price';
  }

  // The save asks to confirm a rate that contradicts a client treated
  // without VAT, or a basis that does not fit the buyer: the box shows while
  // some row does so, and a box no longer needed is cleared. With `keep`
  // (the page as the server sent it) a box the server asked for stays.
  function updateConfirmation(form, entry, keep) {
    var box = document.getElementById('client-vat-confirmation');
    if (!box) return;
    var needed = keep && !box.classList.contains('d-none');
    form.querySelectorAll('[data-line-row]').forEach(function (row) {
      if (!vatEditable(row) || isDeleted(row)) return;
      if ((clientWithoutVat(entry) && isTaxed(row)) || basisMisfit(row, entry)) needed = true;
    });
    box.classList.toggle('d-none', !needed);
    var input = box.querySelector('input[type="checkbox"]');
    if (input && !needed) input.checked = false;
  }

  // A row's VAT as the user sees it: option and reference.
  function rowVat(row) {
    return ((field(row, 'vat_option') || {}).value || '') + '|' +
           ((field(row, 'vat_reference') || {}).value || '') + '|' +
           ((field(row, 'vat_reference_custom') || {}).value || '');
  }

  // What a changed row now carries, as its selects read: "0%, Preču
  // eksports, ...".
  function rowVatText(row) {
    var option = field(row, 'vat_option');
    var reference = field(row, 'vat_reference');
    var text = selectedText(option);
    if (reference && reference.type !== 'hidden' && reference.value) {
      var basis = reference.value === 'custom'
        ? ((field(row, 'vat_reference_custom') || {}).value || '').trim()
        : selectedText(reference);
      if (basis) text += ', ' + basis;
    }
    return text;
  }

  // "1", "1 un 2", "1, 2 un 3".
  function numberList(numbers) {
    if (numbers.length < 2) return numbers.join('');
    return numbers.slice(0, -1).join(', ') + ' un ' + numbers[numbers.length - 1];
  }
  function linesPhrase(numbers) {
    return (numbers.length === 1 ? 'rindai ' : 'rindām ') + numberList(numbers);
  }

  // The one notice beside the lines that says which lines the client's
  // treatment changed and to what; hidden when a change of client changed
  // none. Text only: descriptions and bases never become markup.
  function showClientVatNotice(form, entry, changed) {
    var notice = document.getElementById('client-vat-lines-notice');
    if (!notice) {
      var table = form.querySelector('#invoice-lines');
      if (!table) return;
      var anchor = table.closest('.table-responsive') || table;
      notice = document.createElement('div');
      notice.id = 'client-vat-lines-notice';
      notice.className = 'alert alert-info py-2 mb-2';
      notice.setAttribute('role', 'status');
      notice.setAttribute('data-client-vat-lines-notice', 'true');
      anchor.parentNode.insertBefore(notice, anchor);
    }
    if (!changed.length) {
      notice.classList.add('d-none');
      notice.textContent = '';
      return;
    }
    var groups = [];
    changed.forEach(function (line) {
      var group = null;
      for (var i = 0; i < groups.length; i++) if (groups[i].text === line.text) group = groups[i];
      if (!group) groups.push(group = { text: line.text, numbers: [] });
      group.numbers.push(line.number);
    });
    var regime = entry && entry.transaction_vat_type_label
      ? 'Klienta PVN režīma (' + entry.transaction_vat_type_label + ') dēļ'
      : 'Klienta PVN režīma dēļ';
    // Lines that all took one treatment need it said once.
    var what = groups.length === 1 ? groups[0].text : groups.map(function (group) {
      return linesPhrase(group.numbers) + ' — ' + group.text;
    }).join('; ');
    notice.textContent = regime + ' mainīta PVN likme ' +
      linesPhrase(changed.map(function (line) { return line.number; })) + ': ' + what + '.';
    notice.classList.remove('d-none');
  }

  // The notice that the client's reverse charge waits for VIES, with the
  // way to its check.
  function showViesPending(entry) {
    var notice = document.getElementById('vies-pending-warning');
    if (!notice) return;
    var pending = !!(entry && entry.vies_pending);
    notice.classList.toggle('d-none', !pending);
    var link = notice.querySelector('[data-vies-check-link]');
    if (!link) return;
    if (pending && entry.vies_check_url) link.href = entry.vies_check_url;
    link.classList.toggle('d-none', !link.getAttribute('href'));
  }

  function setUpRow(row, form, clients) {
    applyVatRules(row);
    applyCreditType(row);
    showVatWarning(row, chosenClient(form, clients));
    row.addEventListener('input', function () { recalculate(form); });
    row.addEventListener('change', function (event) {
      var name = event.target.name || '';
      var entry = chosenClient(form, clients);
      if (/-product_service$/.test(name)) prefillFromCatalogue(row, entry);
      if (/-credit_correction_type$/.test(name)) applyCreditType(row);
      // The hidden XML code belongs to the unit chosen before; the server
      // takes the new unit's code.
      if (/-unit$/.test(name)) {
        var unitCode = field(row, 'unit_code');
        if (unitCode) unitCode.value = '';
      }
      applyVatRules(row);
      showVatWarning(row, entry);
      updateConfirmation(form, entry);
      recalculate(form);
    });
  }

  function addRow(form, clients) {
    var template = document.getElementById('invoice-line-template');
    var total = form.querySelector('[name="lines-TOTAL_FORMS"]');
    var body = form.querySelector('[data-line-rows]');
    if (!template || !total || !body) return;
    var index = parseInt(total.value, 10) || 0;
    var holder = document.createElement('tbody');
    holder.innerHTML = template.innerHTML.replace(/__prefix__/g, String(index));
    var row = holder.querySelector('[data-line-row]');
    if (!row) return;
    body.appendChild(row);
    total.value = String(index + 1);
    setUpRow(row, form, clients);
    var entry = chosenClient(form, clients);
    if (clientWithoutVat(entry)) setClientVat(row, entry, false);
    applyVatRules(row);
    recalculate(form);
    var first = row.querySelector('select, input[type="text"]');
    if (first) first.focus();
  }

  // The chosen client's treatment on the lines already there, as a line
  // added after the client was chosen would get it: a blank row takes it; a
  // taxed row, or one on the `previous` client's no-VAT treatment, takes a
  // no-VAT treatment; a row on the previous client's treatment goes back to
  // its item's VAT (or the client's rate) for a client with VAT. A row the
  // user made exempt or not subject keeps it.
  function applyClientDefaults(form, clients, previous) {
    var entry = chosenClient(form, clients);
    var changed = [];
    var number = 0;
    form.querySelectorAll('[data-line-row]').forEach(function (row) {
      if (!isDeleted(row)) number += 1;
      var before = rowVat(row);
      var described = !!((field(row, 'description') || {}).value || '').trim();
      if (entry && entry.vat_option && vatEditable(row)) {
        var description = field(row, 'description');
        var select = field(row, 'product_service');
        var item = select && catalogueItem(select.value);
        var goods = rowIsGoods(row);
        var fromPrevious = carriesTreatment(row, previous);
        // A service still on its item's own exemption is on a default, not a
        // choice of the user's.
        var onItemVat = !!(item && (field(row, 'vat_option') || {}).value === item.vat_option);
        if ((description && !description.value.trim()) ||
            (clientWithoutVat(entry) && (isTaxed(row) || fromPrevious)) ||
            (clientBasisOverItem(entry, item) && onItemVat)) {
          setClientVat(row, entry, goods);
        } else if (fromPrevious) {
          if (item && item.vat_option) setItemVat(row, item);
          else setClientVat(row, entry, goods);
        }
      }
      applyVatRules(row);
      showVatWarning(row, entry);
      // A blank row taking the client's default is no change worth telling.
      if (described && !isDeleted(row) && rowVat(row) !== before) {
        changed.push({ number: number, text: rowVatText(row) });
      }
    });
    showClientVatNotice(form, entry, changed);
    showViesPending(entry);
    updateConfirmation(form, entry);
    recalculate(form);
  }

  document.addEventListener('DOMContentLoaded', function () {
    var form = document.querySelector('[data-invoice-form]');
    if (!form) return;
    var clients = readJson('client-vat-defaults');
    lineData = { catalogue: readJson('product-service-defaults'),
                 catalogueUrl: form.dataset.productServiceDefaultsUrl,
                 references: readJson('vat-reference-meanings') };
    form.querySelectorAll('[data-line-row]').forEach(function (row) {
      setUpRow(row, form, clients);
    });
    var add = document.getElementById('add-line-button');
    if (add) add.addEventListener('click', function () { addRow(form, clients); });
    var client = form.querySelector('[name="client"]');
    var previous = chosenClient(form, clients);
    if (client) client.addEventListener('change', function () {
      applyClientDefaults(form, clients, previous);
      previous = chosenClient(form, clients);
    });
    showViesPending(previous);
    updateConfirmation(form, previous, true);
    recalculate(form);
  });
})();
