// The exchange and swap screens of the built page against the real back end: every call the
// page posts goes to vorl-call (the window's own command registry), which reaches the fake node
// with a remembering order book (order_book_node) through the fake Tor network, and to the
// Esplora stand-in it runs beside the node (the swap states and the Bitcoin refund). Only the
// Bitcoin balance is answered here.
//   node exchange_page_test.mjs VORL_CALL ORDER_BOOK_NODE UI_DIST
// Runs in Debian's Chromium through the page's own test bench (ui/e2e/harness.mjs); nothing
// leaves loopback. Screenshots land in ui/test-artifacts/.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const [vorlCall, orderBookNode, uiDist] = process.argv.slice(2);
if (!vorlCall || !orderBookNode || !uiDist) {
  console.error('usage: node exchange_page_test.mjs VORL_CALL ORDER_BOOK_NODE UI_DIST');
  process.exit(2);
}
process.env.VORL_UI_DIST = uiDist;
const here = path.dirname(fileURLToPath(import.meta.url));
const { launchBrowser, openUnlocked, startServer } = await import(path.join(here, '../../ui/e2e/harness.mjs'));

const vectorsDir = process.env.VORL_TESTVECTORS_DIR ?? path.join(here, '../../../shared/testvectors');
// The swap secret is one zero byte: its BLAKE3 digest is the reference vector of input length 1.
const SECRET = '00';
const HASH = JSON.parse(fs.readFileSync(path.join(vectorsDir, 'blake3.json'), 'utf8'))
  .cases.find((c) => c.input_len === 1)
  .hash.slice(0, 64);
const REFUND_HASH = '5e11'.padEnd(64, '0');
// A swap whose seller never locked: the buyer's BTC wait in the contract for the lock to end.
const STALLED_HASH = 'a5a5'.padEnd(64, '0');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vorl-exchange-page-'));
const home = path.join(work, 'home');
fs.mkdirSync(home);
const swapsFile = path.join(work, 'swaps.json');
const ledgerFile = path.join(work, 'ledger.json');
const walletEnv = { ...process.env, HOME: home };
delete walletEnv.XDG_DATA_HOME;
const nodeLog = [];
let node;
let nodeOptions;
let esploraPort;
let server;
let browser;

// One call of the real back end, as the page's bridge wire form: {"ok":...} or {"error":"..."}.
function backend(text) {
  const { cmd, args } = JSON.parse(text);
  return new Promise((resolve) => {
    execFile(
      vorlCall,
      [...nodeOptions, cmd, JSON.stringify(args ?? {})],
      { env: walletEnv, maxBuffer: 64 << 20 },
      (err, stdout) => {
        const lines = stdout.trimEnd().split('\n');
        const last = lines[lines.length - 1];
        if (err && err.code !== 1) resolve(JSON.stringify({ error: `vorl-call ${cmd} failed: ${err.message}` }));
        else resolve(last);
      },
    );
  });
}
const call = async (cmd, args) => JSON.parse(await backend(JSON.stringify({ cmd, args })));
// A development control of the Esplora stand-in (funding from its faucet, mining).
async function esplora(path, body) {
  const r = await fetch(`http://127.0.0.1:${esploraPort}${path}`, { method: 'POST', body: JSON.stringify(body) });
  assert.equal(r.status, 200, await r.text());
}

// A ledger entry holding a lock of 2.000001 VORL under `hash` (its output stands for the seller's
// sealed coins: nothing here opens it).
const lockEntry = (hash, height) => ({
  height,
  timestamp: 1_700_000_000 + height,
  transaction: {
    tx_type: { HTLCLock: { hash, timeout_block: 144 } },
    inputs: [],
    outputs: [
      {
        stealth_address: 'pq_vorl_0123456789abcdef',
        kyber_capsule: 'c0'.repeat(1088),
        aes_vault: '00'.repeat(60),
        lattice_commitment: { a_matrix_seed: Array(32).fill(7), t_vector: [1, 2, 3, 4] },
      },
    ],
    fee: 1000,
    dilithium_signature: '00',
  },
});

const swap = (hash, over) => ({
  buyer_btc_address: 'tb1qstranger',
  buyer_btc_pubkey: '02' + '11'.repeat(32),
  seller_vorl_address: 'f0'.repeat(1184),
  seller_btc_pubkey: '03' + '22'.repeat(32),
  vorl_amount_flames: 2_000_001_000,
  btc_amount_sats: 100_000,
  htlc_secret: SECRET,
  htlc_hash: hash,
  ...over,
});

let keys;
before(async () => {
  fs.writeFileSync(ledgerFile, JSON.stringify([lockEntry(HASH, 3), lockEntry(REFUND_HASH, 4)]));
  node = spawn(orderBookNode, ['--swaps', swapsFile, '--ledger', ledgerFile, '--esplora'], { stdio: ['ignore', 'pipe', 'pipe'] });
  readline.createInterface({ input: node.stderr }).on('line', (l) => nodeLog.push(l));
  const first = await new Promise((resolve, reject) => {
    node.once('exit', (code) => reject(new Error(`order_book_node exited ${code}`)));
    readline.createInterface({ input: node.stdout }).once('line', resolve);
  });
  const where = JSON.parse(first);
  nodeOptions = ['--tor-socks', where.socks, '--node-host', where.node_host, '--esplora', where.esplora.join(',')];
  esploraPort = where.esplora_port;

  // A real wallet, locked in a real vault under this test's HOME.
  const made = await call('generate_pro_wallet', { phraseOption: null });
  assert.ok(made.ok, JSON.stringify(made));
  keys = made.ok;
  // The lock the user refunds is its own, sealed to its key as a seller's lock is: the refund
  // takes only a lock the user's key opens (anyone may lock under a swap's public hash).
  const sealed = JSON.parse(execFileSync(orderBookNode, ['--sealed-output', keys.vorl_address, '2000001000']).toString());
  const ownLock = lockEntry(REFUND_HASH, 4);
  ownLock.transaction.outputs = [sealed];
  fs.writeFileSync(ledgerFile, JSON.stringify([lockEntry(HASH, 3), ownLock]));
  assert.deepEqual(await call('encrypt_vault', { password: 'hunter2', keysJsonString: JSON.stringify(keys) }), { ok: null });
  // The stalled swap's seller: another real wallet, for a real key in the contract.
  const other = await call('generate_pro_wallet', { phraseOption: null });
  assert.ok(other.ok, JSON.stringify(other));
  const stalled = swap(STALLED_HASH, {
    buyer_btc_address: keys.btc_address,
    buyer_btc_pubkey: keys.btc_pubkey_hex,
    seller_btc_pubkey: other.ok.btc_pubkey_hex,
    htlc_secret: 'cd'.repeat(32),
  });
  // The buyer locked 0.001 BTC in its contract 144 blocks ago: the refund is open.
  const htlc = await call('create_btc_htlc', {
    buyerPubkeyHex: stalled.buyer_btc_pubkey,
    sellerPubkeyHex: stalled.seller_btc_pubkey,
    secretHex: stalled.htlc_secret,
    locktime: 144,
  });
  assert.ok(htlc.ok, JSON.stringify(htlc));
  await esplora('/dev/btc/fund', { address: htlc.ok, sats: 100_000 });
  await esplora('/dev/btc/mine', { blocks: 143 });
  fs.writeFileSync(
    swapsFile,
    JSON.stringify([
      swap(HASH, { buyer_btc_address: keys.btc_address, buyer_btc_pubkey: keys.btc_pubkey_hex }),
      swap(REFUND_HASH, { seller_vorl_address: keys.vorl_address, seller_btc_pubkey: keys.btc_pubkey_hex, htlc_secret: 'ab'.repeat(32) }),
      swap('0b5e'.padEnd(64, '0'), { buyer_btc_pubkey: keys.btc_pubkey_hex }),
      swap('b07b'.padEnd(64, '0'), { buyer_btc_address: keys.btc_address, seller_vorl_address: keys.vorl_address }),
      stalled,
    ]),
  );

  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (node && node.exitCode === null) {
    const gone = new Promise((r) => node.once('exit', r));
    node.kill('SIGTERM');
    await gone;
  }
  fs.rmSync(work, { recursive: true, force: true });
});

const unlocked = () => openUnlocked(browser, server.url, { backend, replies: { get_btc_balance: { ok: 1 } } });
const bookRows = (h) => h.page.$$eval('.book tbody tr', (rs) => rs.map((r) => [...r.children].map((c) => c.textContent)));

describe('exchange and swaps on the real back end', () => {
  it('places an order, lists it as ours, cancels it', async () => {
    const h = await unlocked();
    await h.page.click('[data-nav=dex]');
    await h.untilText('Placer un ordre furtif');
    await h.until(async () => (await h.callsOf('get_dark_pool')).length >= 1, 'first book');
    assert.deepEqual(await bookRows(h), []);

    await h.page.fill('input[placeholder="Ex: 10"]', '10');
    await h.page.fill('input[placeholder="Ex: 0.001"]', '0.001');
    await h.page.click('[data-testid=submit-order]');
    await h.untilNotice('Ordre ajouté au Dark Pool !', 'success');
    await h.until(async () => (await bookRows(h)).length === 1, 'the order in the book');
    assert.deepEqual(await bookRows(h), [['Achat', '10', '0.00010000', 'Annuler']]);
    await h.screenshot('real-01-dex-order');
    assert.ok(nodeLog.includes('POST /order'), nodeLog.join('\n'));

    await h.page.click('text=Annuler');
    await h.untilNotice('Ordre retiré avec succès !', 'success');
    await h.until(async () => (await bookRows(h)).length === 0, 'an empty book');
    const deleted = nodeLog.filter((l) => l.startsWith('DELETE '));
    assert.equal(deleted.length, 1);
    assert.match(deleted[0], /^DELETE \/order\/[0-9a-f]{8}$/);
    assert.deepEqual(h.pageErrors, []);
    await h.close();
  });

  it('lists our swaps for both roles, then claims and refunds the VORL', async () => {
    const h = await unlocked();
    await h.page.click('[data-nav=swaps]');
    await h.untilText('Exécution des Swaps (Cross-Chain)');
    await h.until(() => h.page.$(`tr[data-swap="${HASH}"]`), 'swap rows');
    const rows = await h.page.$$eval('table.swaps tbody tr', (rs) =>
      rs.map((r) => ({ role: r.querySelector('.badge').textContent, hash: r.children[1].textContent, vorl: r.children[2].textContent })),
    );
    // The contract that only carries our public key is not ours: the back end drops it.
    assert.deepEqual(rows, [
      { role: 'Acheteur VORL', hash: HASH.slice(0, 16) + '...', vorl: '2.000001' },
      { role: 'Vendeur VORL', hash: REFUND_HASH.slice(0, 16) + '...', vorl: '2.000001' },
      // our addresses with strangers' keys: not ours either (funding it would pay their contract)
      { role: 'Observateur', hash: 'b07b'.padEnd(16, '0') + '...', vorl: '2.000001' },
      { role: 'Acheteur VORL', hash: 'a5a5'.padEnd(16, '0') + '...', vorl: '2.000001' },
    ]);
    await h.screenshot('real-02-swaps');

    await h.page.click(`tr[data-swap="${HASH}"] >> text=4. Réclamer VORL`);
    await h.untilNotice('🎉 ATOMIC SWAP RÉUSSI ! Le secret a débloqué les fonds (Frais réseau payés : 1000 Flames).', 'success');
    await h.page.click(`tr[data-swap="${REFUND_HASH}"] >> text=5. Refund VORL`);
    await h.untilNotice('🔙 DEMANDE DE REMBOURSEMENT ENVOYÉE ! (Frais réseau payés : 1000 Flames).', 'success');
    await h.untilNotice("N'oubliez pas de miner un bloc pour récupérer vos VORL.", 'success');
    await h.screenshot('real-03-swaps-claimed');
    assert.equal(nodeLog.filter((l) => l === 'POST /send_tx').length, 2);
    assert.deepEqual(h.pageErrors, []);
    await h.close();
  });

  it('shows what both chains say of each swap, and refunds the stalled buyer\'s BTC once the lock is over', async () => {
    const h = await unlocked();
    await h.page.click('[data-nav=swaps]');
    const row = `tr[data-swap="${STALLED_HASH}"]`;
    await h.until(() => h.page.$(`${row} .swap-next`), 'the État column', 60_000);
    const cell = (r) => h.page.$$eval(`${r} .swap-state > div`, (ds) => ds.map((d) => d.textContent));
    assert.deepEqual(await cell(row), [
      'BTC : 0.001 BTC verrouillés (144 confirmations)',
      'VORL : non verrouillés',
      'Le délai est passé : remboursez vos BTC.',
    ]);
    // the swap whose VORL are locked on the ledger (height 3), with nothing in its contract
    assert.deepEqual((await cell(`tr[data-swap="${HASH}"]`)).slice(1), ['VORL : verrouillés (bloc 3)', 'Verrouillez vos BTC (étape 1).']);
    assert.equal(await h.page.isDisabled(`[data-refund-btc="${HASH}"]`), true);
    assert.equal(await h.page.isDisabled(`[data-refund-btc="${STALLED_HASH}"]`), false);
    assert.equal(await h.page.$eval(`[data-refund-btc="${STALLED_HASH}"]`, (b) => b.classList.contains('next-step')), true);
    await h.page.$eval(row, (r) => r.scrollIntoView({ block: 'center' }));
    await h.screenshot('real-04-swaps-state');

    await h.page.click(`[data-refund-btc="${STALLED_HASH}"]`);
    const done = await h.until(
      async () => (await h.notices()).find((n) => n.kind === 'success' && n.text.startsWith('BTC remboursés. Tx diffusée : ')),
      'the refund notice',
      60_000,
    );
    assert.match(done.text, /^BTC remboursés\. Tx diffusée : [0-9a-f]{64}\nVous avez récupéré \d+ sats\.$/);
    // mined, and seen as a refund at the next refresh
    await esplora('/dev/btc/mine', { blocks: 1 });
    await h.emit('network-update', { height: 5 });
    await h.until(async () => (await cell(row))[0] === "BTC : remboursés à l'acheteur", 'the refund seen', 60_000);
    assert.equal((await cell(row))[2], 'BTC remboursés : ce swap est clos.');
    await h.page.$eval(row, (r) => r.scrollIntoView({ block: 'center' }));
    await h.screenshot('real-05-swaps-refunded');
    assert.deepEqual(h.pageErrors, []);
    await h.close();
  });
});
