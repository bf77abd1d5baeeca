// Test bench for the built page: a loopback static server for dist/, Debian's
// Chromium driven by playwright-core, and a stand-in backend that records
// every call posted to the "ipc" handler.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { swapStatus } from '../test/fixtures/page_cases.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
// VORL_UI_DIST names another build output (the build folder's own copy of the page).
export const DIST = process.env.VORL_UI_DIST ? path.resolve(process.env.VORL_UI_DIST) : path.resolve(here, '../dist');
export const ARTIFACTS = path.resolve(here, '../test-artifacts');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
};

export function startServer() {
  if (!fs.existsSync(path.join(DIST, 'index.html'))) throw new Error('dist/index.html is missing: run npm run build first');
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const rel = url.pathname === '/' ? '/index.html' : decodeURIComponent(url.pathname);
    const file = path.resolve(DIST, '.' + rel);
    if (!file.startsWith(DIST + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end('not found');
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ url: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export async function launchBrowser() {
  // playwright gives every launch a new, empty --user-data-dir of its own
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
}

// ------------------------------------------------------------------ fixtures

export const KEYS = {
  mnemonic:
    'abaisser abandon abdiquer abeille abolir aborder aboutir aboyer abrasif abreuver abriter abroger abrupt absence absolu absurde abusif abyssal académie acajou acarien accabler accepter acclamer',
  btc_address: 'tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx',
  btc_pubkey_hex: '02' + '7b'.repeat(32),
  vorl_address: 'a1'.repeat(1184),
  master_seed_hex: '5e'.repeat(64),
  kyber_secret_hex: 'c4'.repeat(1200),
  dilithium_public_hex: 'd1'.repeat(976),
  dilithium_secret_hex: 'd5'.repeat(2000),
};

export const HISTORY = [
  {
    id: '#118',
    tx_type: 'receive',
    amount: 12.5,
    coin: 'VORL',
    date: '14/12/2026 21:04',
    status: 'Transfert (Disponible)',
    status_kind: 'transfer',
  },
  {
    id: '#97',
    tx_type: 'receive',
    amount: 50,
    coin: 'VORL',
    date: '12/12/2026 08:15',
    status: 'Récompense minage ⛏️ (Dépensé)',
    status_kind: 'reward_spent',
  },
  {
    id: '#0',
    tx_type: 'receive',
    amount: 0.000001,
    coin: 'VORL',
    date: 'En attente',
    status: 'Transfert (Disponible)',
    status_kind: 'transfer',
  },
];

export const ORDERS = [
  {
    id: '0a1b2c3d',
    order_type: 'buy',
    amount_flames: 10_000_000_000,
    price_sats: 10_000,
    btc_address: 'tb1qother',
    btc_pubkey: '03' + 'ee'.repeat(32),
    vorl_address: 'b2'.repeat(1184),
    expires_at: 1_900_000_000,
  },
  {
    id: 'deadbeef',
    order_type: 'sell',
    amount_flames: 2_500_000_000,
    price_sats: 12_345,
    btc_address: KEYS.btc_address,
    btc_pubkey: KEYS.btc_pubkey_hex,
    vorl_address: KEYS.vorl_address,
    expires_at: 1_900_000_000,
  },
];

const swap = (hash, over) => ({
  buyer_btc_address: 'tb1qstranger',
  buyer_btc_pubkey: '02' + '11'.repeat(32),
  seller_vorl_address: 'f0'.repeat(1184),
  seller_btc_pubkey: '03' + '22'.repeat(32),
  vorl_amount_flames: 2_000_000_000,
  btc_amount_sats: 100_000,
  htlc_secret: '5ec7e7'.padEnd(64, '0'),
  htlc_hash: hash.padEnd(64, '0'),
  ...over,
});

export const SWAPS = [
  swap('b0b0', { buyer_btc_address: KEYS.btc_address, buyer_btc_pubkey: KEYS.btc_pubkey_hex }),
  swap('5e11', { seller_vorl_address: KEYS.vorl_address, seller_btc_pubkey: KEYS.btc_pubkey_hex, htlc_secret: 'ab'.repeat(32) }),
  swap('0b5e', {}),
  swap('b07b', {
    buyer_btc_address: KEYS.btc_address,
    buyer_btc_pubkey: KEYS.btc_pubkey_hex,
    seller_vorl_address: KEYS.vorl_address,
    seller_btc_pubkey: KEYS.btc_pubkey_hex,
  }),
];

// What get_swap_status answers for SWAPS: the buyer's contract funded and waiting for the
// seller's VORL, the seller's VORL locked, the third not ours, the fourth past its lock.
const status = (swap, btc, vorl, role, next, next_action) =>
  swapStatus({ htlc_hash: swap.htlc_hash, role, btc: { address: 'tb1qhtlcaddress', ...btc }, vorl, next, next_action });
export const SWAP_STATUS = [
  status(
    SWAPS[0],
    { funded_sats: 100_000, confirmations: 7, unspent_sats: 100_000, refund_in_blocks: 137 },
    {},
    'buyer',
    "En attente du verrouillage des VORL par le vendeur. S'il ne les verrouille pas, remboursement BTC possible dans 137 blocs (environ 22 h 50 min).",
    'wait',
  ),
  status(
    SWAPS[1],
    { funded_sats: 100_000, confirmations: 12, unspent_sats: 100_000, refund_in_blocks: 132 },
    { locked: true, lock_height: 118, refund_in_blocks: 142 },
    'seller',
    'Réclamez vos BTC (étape 3) dans les 132 blocs (environ 22 h 00 min).',
    'claim_btc',
  ),
  status(SWAPS[2], {}, {}, 'observer', "Vous n'êtes pas partie à ce swap.", 'none'),
  status(
    SWAPS[3],
    { funded_sats: 100_000, confirmations: 150, unspent_sats: 100_000, refund_in_blocks: 0 },
    {},
    'buyer',
    'Le délai est passé : remboursez vos BTC.',
    'refund_btc',
  ),
];

export function defaultReplies() {
  return {
    vault_exists: { ok: true },
    get_version: { ok: '2.1.7' },
    get_network_settings: {
      ok: {
        settings: { node_host: '', esplora_primary: '', esplora_fallback: '', tor_mode: 'own', tor_socks: '', bridges: [] },
        defaults: {
          node_host: 'vorlxcqyyqhzkrjunzfbqgbdb7xblikymdnjk2dmh5xwn3nrbm4xc7ad.onion',
          esplora_primary: 'https://blockstream.info/testnet/api',
          esplora_fallback: 'https://mempool.space/testnet/api',
          tor_mode: 'own',
          tor_socks: '',
        },
        errors: [],
        bridge_programs: { obfs4: true, snowflake: false },
      },
    },
    get_tor_status: { ok: { state: 'connected', progress: 100, phase: 'Connecté au réseau Tor', reason: '' } },
    get_node_status: { ok: { state: 'reachable', reason: '', text: '' } },
    generate_pro_wallet: { ok: KEYS },
    encrypt_vault: { ok: null },
    unlock_vault: { ok: KEYS },
    phrase_restores_keys: { ok: true },
    destroy_vault: { ok: '💥 Coffre-fort pulvérisé.' },
    get_network_info: { ok: { blocks: 120, last_price_sats: 2500, peers: 3 } },
    get_vorl_balance: { ok: 42.5 },
    get_history: { ok: HISTORY },
    get_total_supply: { ok: 1_234_567_890_123_456 },
    get_current_jackpot: { ok: 150_000_000_000 },
    get_btc_balance: { ok: 0.0125 },
    get_lightning_balance: { ok: 250_000 },
    get_dark_pool: { ok: ORDERS },
    get_active_swaps: { ok: SWAPS },
    get_swap_status: { ok: SWAP_STATUS },
    refund_btc_swap: { ok: 'BTC remboursés. Tx diffusée : ' + 'ab'.repeat(32) + '\nVous avez récupéré 99740 sats.' },
    send_vorlcoin: { ok: '☢️ TX ZKP ENVOYÉE ! (1 entrées, 2 sorties)' },
    send_btc_direct: { ok: '✅ BTC envoyés ! TXID : abcd' },
    pay_lightning_invoice: { ok: '⚡ Paiement Lightning réussi !' },
    create_lightning_invoice: { ok: 'lnbcrt20n1p' + 'q'.repeat(200) },
    save_miner_script: { ok: '✅ Script sauvegardé dans Téléchargements' },
    submit_order: { ok: null },
    cancel_order: { ok: 'Ordre annulé avec succès' },
    create_btc_htlc: { ok: 'tb1qhtlcaddress' },
    send_btc_to_htlc: { ok: '✅ Contrat financé' },
    claim_vorlcoin_swap: { ok: '✅ VORL réclamés !' },
    claim_btc_swap: { ok: '✅ BTC réclamés !' },
    refund_vorlcoin_swap: { ok: '✅ Remboursement soumis' },
    buy_lottery_ticket: { ok: '🎟️ Ticket acheté pour le bloc 130 !' },
  };
}

// The stand-in backend, installed before the page's own script runs.
function mockBackend(replies) {
  const pending = [];
  const held = new Set();
  const mock = {
    calls: [],
    replies,
    set(cmd, reply) {
      this.replies[cmd] = reply;
    },
    hold(cmd) {
      held.add(cmd);
    },
    release(cmd) {
      held.delete(cmd);
      for (const p of pending.splice(0)) {
        if (p.cmd === cmd) p.answer();
        else pending.push(p);
      }
    },
    pendingCount(cmd) {
      return pending.filter((p) => p.cmd === cmd).length;
    },
  };
  window.__mock = mock;
  window.webkit = {
    messageHandlers: {
      ipc: {
        postMessage(text) {
          const msg = JSON.parse(text);
          mock.calls.push(msg);
          return new Promise((resolve) => {
            const answer = () => {
              let r = mock.replies[msg.cmd];
              if (Array.isArray(r)) r = r.length > 1 ? r.shift() : r[0];
              if (r === undefined && window.__vorlBackend) {
                // a real back end behind the test (openPage's `backend` option)
                window.__vorlBackend(text).then(resolve);
                return;
              }
              if (r === undefined) r = { error: `command ${msg.cmd} not found` };
              resolve(JSON.stringify(r));
            };
            if (held.has(msg.cmd)) pending.push({ cmd: msg.cmd, answer });
            else answer();
          });
        },
      },
    },
  };
}

export const PRICE = '97123.45678';

export async function openPage(browser, baseUrl, opts = {}) {
  const context = await browser.newContext({
    viewport: { width: 1200, height: 800 },
    locale: opts.locale ?? 'fr-FR',
    timezoneId: 'Europe/Paris',
  });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: baseUrl });
  const outside = [];
  const priceRequests = [];
  // Nothing leaves the machine: the price feed is answered here, anything
  // else off loopback is refused (and recorded, so a test can see it).
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === '127.0.0.1') return route.continue();
    outside.push(url.href);
    if (url.pathname === '/api/v3/ticker/price' && url.search === '?symbol=BTCUSDT') {
      priceRequests.push(url.href);
      if (opts.priceFails) return route.fulfill({ status: 503, body: 'down' });
      return route.fulfill({
        status: 200,
        contentType: 'application/json',
        headers: { 'access-control-allow-origin': '*' },
        body: JSON.stringify({ symbol: 'BTCUSDT', price: PRICE, ...(opts.developmentPrice ? { development: true } : {}) }),
      });
    }
    return route.abort();
  });
  // With `backend` (text of the call -> promise of the reply text) every command without a reply
  // in `replies` goes to it; the default replies are then left out.
  const replies = { ...(opts.backend ? {} : defaultReplies()), ...(opts.replies ?? {}) };
  if (opts.backend) await context.exposeFunction('__vorlBackend', opts.backend);
  await context.addInitScript(mockBackend, replies);
  const page = await context.newPage();
  if (opts.clock) {
    // fake timers that move only when a test says so
    await page.clock.install({ time: new Date('2026-12-15T10:00:00Z') });
    await page.clock.pauseAt(new Date('2026-12-15T10:00:01Z'));
  }
  if (opts.hold) {
    await context.addInitScript((cmds) => cmds.forEach((c) => window.__mock.hold(c)), opts.hold);
  }
  const logs = [];
  page.on('console', (m) => logs.push({ type: m.type(), text: m.text() }));
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  // the page never opens a browser dialog; one seen here fails the test at close()
  const dialogs = [];
  page.on('dialog', (d) => {
    dialogs.push({ type: d.type(), message: d.message() });
    void d.dismiss();
  });
  await page.goto(baseUrl + '/index.html');

  const h = {
    page,
    context,
    logs,
    dialogs,
    pageErrors,
    outside,
    priceRequests,
    // the backup check of a new wallet: types back the words asked, from `phrase`
    async typeAskedWords(phrase, wrongAt = -1) {
      await h.until(() => h.page.$('[data-word]'), 'asked words');
      const words = phrase.split(' ');
      const asked = await h.page.$$eval('[data-word]', (els) => els.map((e) => Number(e.getAttribute('data-word'))));
      for (const [i, n] of asked.entries()) await h.page.fill(`[data-word="${n}"]`, i === wrongAt ? 'faux' : words[n - 1]);
      return asked;
    },
    // the page's own confirmation dialog: waits for it, returns its text
    async confirmDialog() {
      await h.until(() => h.page.$('[data-testid=confirm-dialog]'), 'confirmation dialog');
      return h.text('#confirm-text');
    },
    // answers it: fills the password and the typed word when given, then "Confirmer" or "Annuler"
    async answerConfirm(yes, fill = {}) {
      const text = await h.confirmDialog();
      if (fill.password !== undefined) await h.page.fill('[data-testid=confirm-password]', fill.password);
      if (fill.word !== undefined) await h.page.fill('[data-testid=confirm-word]', fill.word);
      await h.page.click(`[data-testid=confirm-dialog] button[${yes ? 'data-confirm' : 'data-cancel'}]`);
      return text;
    },
    async confirmGone() {
      return h.until(async () => (await h.page.$('[data-testid=confirm-dialog]')) === null, 'dialog closed');
    },
    calls: () => page.evaluate(() => window.__mock.calls.map((c) => JSON.parse(JSON.stringify(c)))),
    async callsOf(cmd) {
      return (await h.calls()).filter((c) => c.cmd === cmd);
    },
    async clearCalls() {
      await page.evaluate(() => (window.__mock.calls.length = 0));
    },
    set: (cmd, reply) => page.evaluate(([c, r]) => window.__mock.set(c, r), [cmd, reply]),
    hold: (cmd) => page.evaluate((c) => window.__mock.hold(c), cmd),
    release: (cmd) => page.evaluate((c) => window.__mock.release(c), cmd),
    pendingCount: (cmd) => page.evaluate((c) => window.__mock.pendingCount(c), cmd),
    emit: (name, payload) => page.evaluate(([n, p]) => window.__vorlEmit(n, p), [name, payload ?? null]),
    notices: () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.notice')].map((n) => ({
          kind: n.getAttribute('data-kind'),
          text: n.querySelector('.notice-text').textContent,
        })),
      ),
    view: () => page.evaluate(() => document.querySelector('main')?.getAttribute('data-view') ?? null),
    text: (sel) => page.evaluate((s) => document.querySelector(s)?.textContent ?? null, sel),
    texts: (sel) => page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent), sel),
    bodyText: () => page.evaluate(() => document.body.textContent),
    async until(fn, what, ms = 15000) {
      const end = Date.now() + ms;
      let last;
      for (;;) {
        last = await fn();
        if (last) return last;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await new Promise((r) => setTimeout(r, 15));
      }
    },
    async untilText(t, ms) {
      return h.until(async () => (await h.bodyText()).includes(t), JSON.stringify(t), ms);
    },
    async untilNotice(t, kind) {
      return h.until(async () => (await h.notices()).find((n) => n.text === t && (!kind || n.kind === kind)), `notice ${t}`);
    },
    async settle() {
      // lets pending promise chains of the page run to their end
      for (let i = 0; i < 5; i++) await page.evaluate(() => new Promise((r) => queueMicrotask(r)));
    },
    async screenshot(name) {
      fs.mkdirSync(ARTIFACTS, { recursive: true });
      await page.screenshot({ path: path.join(ARTIFACTS, `${name}.png`) });
    },
    async close() {
      await context.close();
      if (dialogs.length > 0) throw new Error('a browser dialog was shown: ' + JSON.stringify(dialogs));
    },
  };
  return h;
}

/** Opens the page and unlocks the wallet; resolves on the dashboard. */
export async function openUnlocked(browser, baseUrl, opts = {}) {
  const h = await openPage(browser, baseUrl, opts);
  await h.until(() => h.page.$('input[placeholder="Mot de passe"]'), 'unlock view');
  await h.page.fill('input[placeholder="Mot de passe"]', 'hunter2');
  await h.page.press('input[placeholder="Mot de passe"]', 'Enter');
  await h.until(async () => (await h.view()) === 'dashboard', 'dashboard');
  // the immediate refresh of the dashboard runs to its end
  await h.until(
    async () => (await h.callsOf('get_network_info')).length >= 2 || h.logs.some((l) => l.text.startsWith('Erreur de sync temps réel :')),
    'first refresh',
  );
  return h;
}

export const tmpDir = () => fs.mkdtempSync(path.join(os.tmpdir(), 'vorl-ui-'));
