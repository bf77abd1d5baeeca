import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { HISTORY, KEYS, ORDERS, PRICE, SWAPS, SWAP_STATUS, launchBrowser, openPage, openUnlocked, startServer } from './harness.mjs';
import { REFRESH_ORDER } from '../test/fixtures/page_cases.mjs';

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const open = (opts) => openPage(browser, server.url, opts);
const unlocked = (opts) => openUnlocked(browser, server.url, opts);
const fr = (n, min, max = min) => n.toLocaleString('fr-FR', { minimumFractionDigits: min, maximumFractionDigits: max });
const consoleHas = (h, type, prefix) => h.logs.some((l) => l.type === type && l.text.startsWith(prefix));
const SENDER = {
  senderDilithiumSecretHex: KEYS.dilithium_secret_hex,
  senderDilithiumPublicHex: KEYS.dilithium_public_hex,
  senderKyberSecretHex: KEYS.kyber_secret_hex,
  senderKyberPublicHex: KEYS.vorl_address,
};

describe('start-up and entry', () => {
  it('shows loading until vault_exists answers, then onboarding; asks the version and the price once', async () => {
    const h = await open({ hold: ['vault_exists'], replies: { vault_exists: { ok: false } } });
    await h.untilText('Chargement...');
    await h.screenshot('01-loading');
    await h.release('vault_exists');
    await h.untilText('Nouveau Sanctuaire');
    await h.screenshot('02-onboarding');
    const calls = await h.calls();
    assert.deepEqual(
      calls.map((c) => c.cmd),
      ['vault_exists', 'get_version'],
    );
    assert.deepEqual(calls[0].args, {});
    assert.equal(h.priceRequests.length, 1);
    assert.ok(h.priceRequests[0].endsWith('/api/v3/ticker/price?symbol=BTCUSDT'));
    const body = await h.bodyText();
    for (const t of ['VORLCOIN', 'Créez un nouveau coffre cryptographique quantique.', 'Créer / Restaurer le Coffre'])
      assert.ok(body.includes(t), t);
    // the phrase first, in a multi-line field; the password only once the phrase is kept
    assert.ok(await h.page.$('textarea[placeholder="Phrase de restauration (Laisser vide pour créer)"]'));
    assert.equal(await h.page.$('input[type=password]'), null);
    assert.equal(await h.page.getAttribute('link[rel=icon]', 'href'), '/icon.svg');
    await h.close();
  });

  it('goes to unlock with a vault, stays on loading when vault_exists fails; start-up failures only reach the console', async () => {
    const a = await open({});
    await a.untilText('Déchiffrement');
    assert.ok(await a.page.$('input[type=password][placeholder="Mot de passe"]'));
    assert.ok((await a.bodyText()).includes('Ouvrir le Coffre'));
    await a.screenshot('03-unlock');
    await a.close();

    const b = await open({ replies: { vault_exists: { error: 'boom' }, get_version: { error: 'nope' } }, priceFails: true });
    await b.until(
      () => consoleHas(b, 'error', 'Impossible de lire la version') && consoleHas(b, 'error', 'Erreur Prix USD:'),
      'console errors',
    );
    await b.settle();
    assert.ok((await b.bodyText()).includes('Chargement...'));
    assert.deepEqual(await b.notices(), []);
    await b.close();
  });

  it('creates a wallet: the 24 words, three of them typed back, the password twice, then sync to the dashboard', async () => {
    const h = await open({ replies: { vault_exists: { ok: false } }, hold: ['get_network_info'] });
    await h.untilText('Nouveau Sanctuaire');
    await h.page.click('text=Créer / Restaurer le Coffre');
    await h.untilText('Votre phrase de récupération');
    const words = KEYS.mnemonic.split(' ');
    const grid = await h.page.$$eval('[data-testid=word-grid] li', (lis) =>
      lis.map((li) => [li.querySelector('.word-no').textContent, li.querySelector('.word').textContent]),
    );
    assert.deepEqual(
      grid,
      words.map((w, i) => [String(i + 1), w]),
    );
    assert.ok(
      (await h.bodyText()).includes('Ces 24 mots, et eux seuls, restaurent tout votre portefeuille (VORL et BTC). Écrivez-les sur papier'),
    );
    assert.equal((await h.callsOf('encrypt_vault')).length, 0);
    await h.screenshot('04a-backup-words');
    // "Retour" drops the record, nothing written; the next one is a new record
    await h.page.click('text=Retour');
    await h.untilText('Nouveau Sanctuaire');
    await h.page.click('text=Créer / Restaurer le Coffre');
    await h.untilText('Votre phrase de récupération');
    assert.equal((await h.callsOf('generate_pro_wallet')).length, 2);
    await h.page.click("text=J'ai noté les 24 mots");

    await h.untilText('Vérification de la sauvegarde');
    const asked = await h.typeAskedWords(KEYS.mnemonic, 1);
    assert.equal(asked.length, 3);
    assert.equal(new Set(asked).size, 3);
    assert.ok(asked.every((n) => n >= 1 && n <= 24));
    assert.deepEqual(
      await h.texts('.asked-word span'),
      asked.map((n) => `Mot n°${n}`),
    );
    await h.page.click('text=Vérifier');
    await h.untilNotice(
      `Mot n°${asked[1]} incorrect : relisez la phrase que vous avez notée. Sans elle, votre portefeuille ne pourra pas être restauré.`,
      'error',
    );
    assert.ok((await h.bodyText()).includes('Vérification de la sauvegarde'));
    await h.page.waitForTimeout(400); // the notice's fade-in, for the picture
    await h.screenshot('04b-backup-wrong-word');
    // accents and case do not count; Enter checks
    const n = asked[1];
    await h.page.fill(`[data-word="${n}"]`, ' ' + words[n - 1].normalize('NFD').replace(/\p{M}/gu, '').toUpperCase() + ' ');
    await h.page.press(`[data-word="${n}"]`, 'Enter');

    await h.untilText('Mot de passe du coffre');
    assert.equal((await h.callsOf('encrypt_vault')).length, 0);
    await h.page.fill('input[placeholder="Nouveau mot de passe"]', 'correct horse');
    await h.page.fill('input[placeholder="Confirmer le mot de passe"]', 'correct horse');
    await h.screenshot('04c-password');
    await h.page.click('text=Chiffrer le Coffre');
    await h.untilText('Initialisation');
    await h.untilText('Connexion au réseau furtif en cours...');
    assert.ok((await h.bodyText()).includes("Routage asynchrone via le réseau Tor. L'anonymat prend quelques secondes."));
    await h.screenshot('04-syncing');
    await h.release('get_network_info');
    await h.until(async () => (await h.view()) === 'dashboard', 'dashboard');
    await h.untilNotice('Synchronisation terminée, coffre ouvert !', 'success');
    await h.until(async () => (await h.callsOf('get_lightning_balance')).length === 1, 'lightning');
    const calls = await h.calls();
    const gen = calls.find((c) => c.cmd === 'generate_pro_wallet');
    assert.deepEqual(gen.args, { phraseOption: null });
    const enc = calls.find((c) => c.cmd === 'encrypt_vault');
    assert.deepEqual(enc.args, { password: 'correct horse', keysJsonString: JSON.stringify(KEYS) });
    // (the synchronisation screen's Tor bar reads Tor's status meanwhile: not part of the sync)
    const sync = calls
      .slice(calls.indexOf(enc) + 1)
      .map((c) => c.cmd)
      .filter((c) => c !== 'get_tor_status');
    assert.deepEqual(sync.slice(0, 5), ['get_network_info', 'get_vorl_balance', 'get_history', 'get_total_supply', 'get_current_jackpot']);
    const bal = calls.find((c) => c.cmd === 'get_vorl_balance');
    assert.deepEqual(bal.args, { keys: KEYS });
    assert.deepEqual((await h.callsOf('get_btc_balance'))[0].args, { masterSeedHex: KEYS.master_seed_hex });
    assert.deepEqual((await h.callsOf('get_lightning_balance'))[0].args, { masterSeedHex: KEYS.master_seed_hex });
    // a record just made restores from its phrase: nothing to check
    assert.equal((await h.callsOf('phrase_restores_keys')).length, 0);
    await h.close();
  });

  it('the password: empty or different is refused and nothing is written; a short one needs the user to insist', async () => {
    const h = await open({ replies: { vault_exists: { ok: false } } });
    await h.untilText('Nouveau Sanctuaire');
    await h.page.click('text=Créer / Restaurer le Coffre');
    await h.page.click("text=J'ai noté les 24 mots");
    await h.typeAskedWords(KEYS.mnemonic);
    await h.page.click('text=Vérifier');
    await h.untilText('Mot de passe du coffre');
    const p1 = 'input[placeholder="Nouveau mot de passe"]';
    const p2 = 'input[placeholder="Confirmer le mot de passe"]';
    await h.page.click('text=Chiffrer le Coffre');
    await h.untilNotice('Le mot de passe ne peut pas être vide.', 'error');
    await h.page.fill(p1, 'un long mot de passe');
    await h.page.fill(p2, 'un long mot de passf');
    await h.page.press(p2, 'Enter');
    await h.untilNotice('Les deux mots de passe ne correspondent pas.', 'error');
    assert.equal((await h.callsOf('encrypt_vault')).length, 0);

    await h.page.fill(p1, 'court');
    await h.page.fill(p2, 'court');
    await h.untilText('Moins de 8 caractères : un mot de passe plus long protège mieux le coffre.');
    await h.page.click('text=Chiffrer le Coffre');
    const warning = await h.confirmDialog();
    assert.ok(warning.startsWith('Ce mot de passe a moins de 8 caractères'), warning);
    await h.screenshot('04d-short-password');
    await h.answerConfirm(false);
    await h.confirmGone();
    await h.settle();
    assert.equal((await h.callsOf('encrypt_vault')).length, 0);
    assert.ok((await h.bodyText()).includes('Mot de passe du coffre'));
    await h.page.click('text=Chiffrer le Coffre');
    await h.answerConfirm(true);
    await h.until(async () => (await h.view()) === 'dashboard', 'dashboard');
    assert.deepEqual(
      (await h.callsOf('encrypt_vault')).map((c) => c.args.password),
      ['court'],
    );
    await h.close();
  });

  it('restores from a phrase (Enter submits); a failure shows "Erreur de création : " and stays', async () => {
    const h = await open({
      replies: {
        vault_exists: { ok: false },
        generate_pro_wallet: [{ error: '🔒 Erreur Cryptographique : Phrase invalide' }, { ok: KEYS }],
      },
    });
    await h.untilText('Nouveau Sanctuaire');
    const field = 'textarea[placeholder="Phrase de restauration (Laisser vide pour créer)"]';
    await h.page.fill(field, KEYS.mnemonic.replace(/ /g, '\n'));
    await h.page.press(field, 'Enter');
    await h.untilNotice('Erreur de création : 🔒 Erreur Cryptographique : Phrase invalide', 'error');
    assert.ok((await h.bodyText()).includes('Nouveau Sanctuaire'));
    assert.equal((await h.callsOf('encrypt_vault')).length, 0);
    await h.screenshot('05a-restore-phrase');
    await h.page.click('text=Créer / Restaurer le Coffre');
    // a restored phrase is already written down: straight to the password
    await h.untilText('Mot de passe du coffre');
    assert.equal(await h.page.$('[data-testid=word-grid]'), null);
    await h.page.fill('input[placeholder="Nouveau mot de passe"]', 'un long mot de passe');
    await h.page.fill('input[placeholder="Confirmer le mot de passe"]', 'un long mot de passe');
    await h.page.press('input[placeholder="Confirmer le mot de passe"]', 'Enter');
    await h.until(async () => (await h.view()) === 'dashboard', 'dashboard');
    const gens = await h.callsOf('generate_pro_wallet');
    const typed = KEYS.mnemonic.replace(/ /g, '\n');
    assert.deepEqual(
      gens.map((g) => g.args),
      [{ phraseOption: typed }, { phraseOption: typed }],
    );
    assert.deepEqual((await h.callsOf('encrypt_vault'))[0].args.password, 'un long mot de passe');
    await h.close();
  });

  it('warns once per session when the phrase of the vault opened does not restore its VORL keys', async () => {
    const h = await open({ replies: { phrase_restores_keys: { ok: false } } });
    await h.until(() => h.page.$('input[placeholder="Mot de passe"]'), 'unlock');
    await h.page.fill('input[placeholder="Mot de passe"]', 'pw');
    await h.page.press('input[placeholder="Mot de passe"]', 'Enter');
    const text = await h.confirmDialog();
    assert.ok(text.startsWith('La phrase de récupération de ce coffre ne restaure que vos BTC'), text);
    assert.ok(text.includes('créez un nouveau portefeuille (sa phrase restaurera tout) et envoyez-y vos VORL'));
    assert.ok(text.includes('.vorlcoin_vault'));
    assert.deepEqual(await h.texts('[data-testid=confirm-dialog] button'), ["J'ai compris"]);
    assert.deepEqual(
      (await h.callsOf('phrase_restores_keys')).map((c) => c.args),
      [{ keys: KEYS }],
    );
    await h.until(async () => (await h.view()) === 'dashboard', 'dashboard');
    await h.screenshot('05b-phrase-misses-keys');
    await h.page.click('[data-testid=confirm-dialog] button');
    await h.confirmGone();
    await h.page.click('[data-nav=lock]');
    await h.page.fill('input[placeholder="Mot de passe"]', 'pw');
    await h.page.press('input[placeholder="Mot de passe"]', 'Enter');
    await h.until(async () => (await h.view()) === 'dashboard', 'dashboard');
    await h.settle();
    assert.equal(await h.page.$('[data-testid=confirm-dialog]'), null);
    await h.close();
  });

  it('unlocks with Enter; a failed unlock shows the text as received and keeps the password', async () => {
    const h = await open({ replies: { unlock_vault: [{ error: '🏦 Erreur Coffre-Fort : Mot de passe incorrect' }, { ok: KEYS }] } });
    await h.until(() => h.page.$('input[placeholder="Mot de passe"]'), 'unlock');
    await h.page.fill('input[placeholder="Mot de passe"]', 'wrong');
    await h.page.press('input[placeholder="Mot de passe"]', 'Enter');
    await h.untilNotice('🏦 Erreur Coffre-Fort : Mot de passe incorrect', 'error');
    assert.equal(await h.page.inputValue('input[placeholder="Mot de passe"]'), 'wrong');
    await h.page.fill('input[placeholder="Mot de passe"]', 'right');
    await h.page.click('text=Ouvrir le Coffre');
    await h.until(async () => (await h.view()) === 'dashboard', 'dashboard');
    assert.deepEqual(
      (await h.callsOf('unlock_vault')).map((c) => c.args),
      [{ password: 'wrong' }, { password: 'right' }],
    );
    await h.close();
  });

  it('retries the synchronisation every 5 s with the warning and reaches the dashboard when the node answers', async () => {
    const err = { error: '❌ [TOR] Abandon de la mission.' };
    const h = await open({ clock: true, replies: { get_vorl_balance: [err, err, { ok: 42.5 }] } });
    await h.until(() => h.page.$('input[placeholder="Mot de passe"]'), 'unlock');
    await h.page.fill('input[placeholder="Mot de passe"]', 'x');
    await h.page.press('input[placeholder="Mot de passe"]', 'Enter');
    const warn = '⚠️ Tor est très lent ou le Nœud est hors ligne. Nouvelle tentative...';
    await h.untilText(warn);
    await h.screenshot('05-syncing-retry');
    assert.ok(consoleHas(h, 'error', 'Erreur de sync initiale:'));
    assert.deepEqual(await h.notices(), []);
    assert.equal((await h.callsOf('get_network_info')).length, 1);
    await h.page.clock.runFor(4900);
    assert.equal((await h.callsOf('get_network_info')).length, 1);
    await h.page.clock.runFor(200);
    await h.until(async () => (await h.callsOf('get_vorl_balance')).length === 2, 'second attempt');
    await h.untilText(warn);
    await h.page.clock.runFor(5100);
    await h.until(async () => (await h.view()) === 'dashboard', 'dashboard');
    assert.equal((await h.callsOf('get_network_info')).length >= 3, true);
    await h.close();
  });
});

describe('background calls', () => {
  it('keeps failed background balances in the console and a missing node price at 0', async () => {
    const h = await unlocked({
      replies: {
        get_btc_balance: { error: '❌ Esplora injoignable' },
        get_lightning_balance: { error: '❌ LND hors ligne' },
        get_network_info: { ok: { blocks: 7 } },
      },
    });
    await h.until(() => consoleHas(h, 'warning', 'Erreur BTC L1 :') && consoleHas(h, 'warning', 'Erreur Lightning :'), 'warnings');
    await h.until(() => consoleHas(h, 'error', 'Erreur de sync temps réel :'), 'refresh error');
    await h.settle();
    assert.deepEqual(
      (await h.notices()).map((n) => n.kind),
      ['success'],
    );
    const body = await h.bodyText();
    assert.ok(body.includes('Prix : $0.0000 / VORL'));
    assert.ok(body.includes('≈ $0,00 USD'));
    await h.close();
  });
});

describe('live refresh', () => {
  it('refreshes in order on entering a live view, on each network-update, and never on settings', async () => {
    const h = await unlocked();
    await h.clearCalls();
    await h.page.click('[data-nav=history]');
    await h.until(async () => (await h.callsOf('get_network_info')).length === 1, 'refresh');
    const order = (await h.calls()).map((c) => c.cmd);
    assert.deepEqual(order, REFRESH_ORDER);
    const calls = await h.calls();
    assert.deepEqual(calls[4].args, { btcAddress: KEYS.btc_address, vorlAddress: KEYS.vorl_address });
    assert.deepEqual(calls[2].args, { masterSeedHex: KEYS.master_seed_hex });
    assert.deepEqual(JSON.parse(await h.page.evaluate(() => localStorage.getItem('my_swaps'))), SWAPS);

    await h.clearCalls();
    await h.emit('network-update', { height: 121 });
    await h.until(async () => (await h.callsOf('get_network_info')).length === 1, 'event refresh');

    await h.page.click('[data-nav=settings]');
    // the network panel reads its settings once as it opens: that read is not a refresh
    await h.until(async () => (await h.callsOf('get_network_settings')).length === 1, 'network panel');
    await h.settle();
    await h.clearCalls();
    await h.emit('network-update', { height: 122 });
    await h.settle();
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(await h.calls(), []);
    await h.close();
  });

  it('runs one refresh at a time and keeps background failures in the console', async () => {
    const h = await unlocked();
    await h.hold('get_vorl_balance');
    await h.clearCalls();
    await h.emit('network-update', 1);
    await h.emit('network-update', 2);
    await h.emit('network-update', 3);
    await h.settle();
    assert.equal((await h.callsOf('get_vorl_balance')).length, 1);
    await h.set('get_history', { error: '❌ [TOR] Abandon de la mission.' });
    await h.release('get_vorl_balance');
    await h.until(() => consoleHas(h, 'error', 'Erreur de sync temps réel :'), 'console');
    const cmds = (await h.calls()).map((c) => c.cmd);
    assert.deepEqual(cmds, ['get_vorl_balance', 'get_history']);
    assert.equal((await h.notices()).filter((n) => n.kind === 'error').length, 0);
    // the guard is released after a failure
    await h.set('get_history', { ok: HISTORY });
    await h.emit('network-update', 4);
    await h.until(async () => (await h.callsOf('get_network_info')).length === 1, 'next refresh');
    await h.close();
  });

  it('polls the order book every 10 s only on dex; leaving stops it', async () => {
    const h = await unlocked({ clock: true });
    await h.page.click('[data-nav=dex]');
    await h.until(async () => (await h.callsOf('get_dark_pool')).length >= 2, 'dex refresh');
    await h.until(async () => (await h.callsOf('get_network_info')).length >= 3, 'dex refresh end');
    await h.clearCalls();
    await h.page.clock.runFor(9_900);
    assert.equal((await h.callsOf('get_dark_pool')).length, 0);
    await h.page.clock.runFor(200);
    await h.until(async () => (await h.callsOf('get_dark_pool')).length === 1, 'poll');
    assert.deepEqual(
      (await h.calls()).map((c) => c.cmd),
      ['get_dark_pool'],
    );
    await h.set('get_dark_pool', { error: 'down' });
    await h.page.clock.runFor(10_000);
    await h.until(async () => (await h.callsOf('get_dark_pool')).length === 2, 'second poll');
    await h.settle();
    assert.equal((await h.notices()).filter((n) => n.kind === 'error').length, 0);
    await h.set('get_dark_pool', { ok: ORDERS });
    await h.page.click('[data-nav=dashboard]');
    await h.until(async () => (await h.callsOf('get_network_info')).length === 1, 'dashboard refresh');
    await h.clearCalls();
    await h.page.clock.runFor(30_000);
    await h.settle();
    assert.equal((await h.callsOf('get_dark_pool')).length, 0);
    await h.close();
  });
});

describe('wallet screens', () => {
  it('shows the dashboard figures in their formats', async () => {
    const h = await unlocked();
    await h.until(async () => (await h.text('[data-testid=btc-balance]')) === '0.01250000 BTC', 'btc balance');
    await h.until(async () => (await h.text('[data-testid=ln-balance]')) === `${(250000).toLocaleString('fr-FR')} SATS`, 'ln');
    await h.screenshot('06-dashboard');
    const btc = Number(PRICE);
    const vorlUsd = (2500 / 1e8) * btc;
    const total = 42.5 * vorlUsd + 0.0125 * btc + (250000 / 1e8) * btc;
    assert.equal(await h.text('[data-testid=total-usd]'), fr(total, 2));
    assert.equal(await h.text('[data-testid=vorl-balance]'), '42.500000000 VORL');
    assert.equal(await h.text('[data-testid=supply]'), `${fr(1234567.890123456, 9)} VORL`);
    assert.equal(await h.text('[data-testid=dash-jackpot]'), `${fr(150, 9)} VORL`);
    const body = await h.bodyText();
    for (const t of [
      'Valeur totale du coffre',
      `Prix : $${vorlUsd.toFixed(4)} / VORL`,
      `Prix : $${fr(btc, 0, 2)} / BTC`,
      'Réseau L1 Furtif',
      'Testnet L1',
      'Layer 2 • Instantané',
      KEYS.vorl_address.slice(0, 16) + '...',
      KEYS.btc_address,
      `≈ $${fr(42.5 * vorlUsd, 2)} USD`,
      `≈ $${fr(150 * vorlUsd, 2)} USD`,
      'Supply Totale',
      'Jackpot L1',
      'v2.1.7',
    ])
      assert.ok(body.includes(t), t);
    assert.ok(!body.includes(KEYS.vorl_address.slice(0, 17) + '.'));
    await h.close();
  });

  it('copies the whole VORL address without opening the dialog and shows the mark for 2 s', async () => {
    const h = await unlocked({ clock: true });
    await h.page.click('[data-copy=vorl]');
    await h.untilNotice('Copié dans le presse-papier !', 'success');
    const clip = await h.page.evaluate(() => navigator.clipboard.readText());
    assert.equal(clip.length, 2368);
    assert.equal(clip, KEYS.vorl_address);
    assert.equal(await h.page.$('[role=dialog]'), null);
    assert.ok(await h.page.$('[data-copy=vorl] .lucide-check'));
    await h.page.clock.runFor(2100);
    await h.until(async () => !(await h.page.$('[data-copy=vorl] .lucide-check')), 'mark gone');
    await h.close();
  });

  it('sends VORL: busy labels, arguments, immediate balance drop, closed dialog; failures keep it open', async () => {
    const h = await unlocked();
    await h.page.click('[data-card=vorl]');
    await h.untilText('Envoyer VORL');
    assert.ok((await h.bodyText()).includes('Solde : 42.500000000 VORL'));
    await h.page.fill('input[placeholder="Adresse VORL du destinataire"]', 'ab'.repeat(1184));
    await h.page.fill('input[placeholder="Montant en VORL"]', '2.5');
    await h.screenshot('07-send-vorl');
    await h.hold('send_vorlcoin');
    await h.page.click('text=Signer & Envoyer');
    await h.untilText('⏳ Chiffrement...');
    await h.untilNotice('Signature et routage Tor en cours...', 'progress');
    assert.ok((await h.bodyText()).includes('⚡ Création de la preuve ZKP Lattice en cours...'));
    assert.equal(await h.page.isDisabled('.modal .btn'), true);
    await h.screenshot('08-send-vorl-busy');
    await h.release('send_vorlcoin');
    await h.untilNotice('☢️ TX ZKP ENVOYÉE ! (1 entrées, 2 sorties)', 'success');
    assert.equal(
      (await h.notices()).some((n) => n.kind === 'progress'),
      false,
    );
    assert.equal(await h.page.$('[role=dialog]'), null);
    assert.equal(await h.text('[data-testid=vorl-balance]'), '40.000000000 VORL');
    const [call] = await h.callsOf('send_vorlcoin');
    assert.deepEqual(call.args, { recipientKyberHex: 'ab'.repeat(1184), amount: 2.5, ...SENDER, htlcHashHex: null, htlcTimeout: null });

    // failure: the dialog and the fields stay
    await h.set('send_vorlcoin', { error: 'Fonds insuffisants' });
    await h.page.click('[data-card=vorl]');
    assert.equal(await h.page.inputValue('input[placeholder="Montant en VORL"]'), '');
    await h.page.fill('input[placeholder="Adresse VORL du destinataire"]', 'cd');
    await h.page.fill('input[placeholder="Montant en VORL"]', '1');
    await h.page.click('text=Signer & Envoyer');
    await h.untilNotice('Fonds insuffisants', 'error');
    assert.equal(await h.page.inputValue('input[placeholder="Montant en VORL"]'), '1');
    // closing without sending keeps the fields
    await h.page.click('[data-testid=close]');
    await h.page.click('[data-card=vorl]');
    assert.equal(await h.page.inputValue('input[placeholder="Adresse VORL du destinataire"]'), 'cd');
    await h.page.mouse.click(10, 10);
    assert.equal(await h.page.$('[role=dialog]'), null);
    await h.close();
  });

  it('sends BTC with send_btc_direct, ignores empty fields and leaves the BTC balance', async () => {
    const h = await unlocked();
    await h.until(async () => (await h.text('[data-testid=btc-balance]')) === '0.01250000 BTC', 'btc');
    await h.page.click('[data-card=btc]');
    await h.untilText('Solde : 0.01250000 BTC');
    await h.page.click('text=Signer & Envoyer');
    await h.settle();
    assert.equal((await h.callsOf('send_btc_direct')).length, 0);
    await h.page.fill('input[placeholder="Adresse BTC du destinataire"]', 'tb1qdest');
    await h.page.fill('input[placeholder="Montant en BTC"]', '0.001');
    await h.screenshot('09-send-btc');
    await h.page.click('text=Signer & Envoyer');
    await h.untilNotice('✅ BTC envoyés ! TXID : abcd', 'success');
    assert.deepEqual((await h.callsOf('send_btc_direct'))[0].args, {
      masterSeedHex: KEYS.master_seed_hex,
      recipientAddress: 'tb1qdest',
      amountBtc: 0.001,
    });
    assert.equal(await h.text('[data-testid=btc-balance]'), '0.01250000 BTC');
    await h.close();
  });

  it('pays and creates Lightning invoices', async () => {
    const h = await unlocked();
    await h.page.click('[data-card=lightning]');
    await h.untilText('Lightning L2');
    assert.ok((await h.bodyText()).includes(`Capacité : ${(250000).toLocaleString('fr-FR')} SATS`));
    assert.equal(await h.page.isDisabled('text=Payer la facture'), true);
    await h.page.fill('textarea[placeholder="Collez une facture Lightning (lnbcrt...)"]', 'lnbcrt1invoice');
    await h.screenshot('10-lightning-send');
    await h.page.click('text=Payer la facture');
    await h.untilNotice('⚡ Paiement Lightning réussi !', 'success');
    assert.deepEqual((await h.callsOf('pay_lightning_invoice'))[0].args, {
      masterSeedHex: KEYS.master_seed_hex,
      invoice: 'lnbcrt1invoice',
    });
    assert.equal(await h.page.$('[role=dialog]'), null);

    await h.page.click('[data-card=lightning]');
    await h.page.click('.ln-tabs >> text=Recevoir');
    await h.page.fill('input[placeholder="Montant à recevoir (en Sats)"]', '2.7');
    await h.page.click('text=Créer la facture');
    await h.untilNotice('Facture prête !', 'success');
    assert.deepEqual((await h.callsOf('create_lightning_invoice'))[0].args, {
      masterSeedHex: KEYS.master_seed_hex,
      amountSats: 2,
      description: 'Paiement depuis Vorlcoin Wallet',
    });
    assert.ok((await h.text('[data-testid=invoice]')).startsWith('lnbcrt20n1p'));
    await h.screenshot('11-lightning-receive');
    await h.page.click('text=Copier BOLT11');
    await h.untilNotice('Copié dans le presse-papier !');
    assert.ok((await h.page.evaluate(() => navigator.clipboard.readText())).startsWith('lnbcrt20n1p'));
    // a negative amount goes to the backend, whose refusal becomes a notice
    await h.set('create_lightning_invoice', { error: 'invalid args `amountSats` for command `create_lightning_invoice`: negative' });
    await h.page.fill('input[placeholder="Montant à recevoir (en Sats)"]', '-1');
    await h.page.click('text=Créer la facture');
    await h.untilNotice('invalid args `amountSats` for command `create_lightning_invoice`: negative', 'error');
    assert.equal((await h.callsOf('create_lightning_invoice'))[1].args.amountSats, -1);
    await h.close();
  });

  it('lists the history, red when spent', async () => {
    const h = await unlocked();
    await h.page.click('[data-nav=history]');
    await h.untilText('Historique Cryptographique');
    await h.screenshot('12-history');
    const rows = await h.page.$$eval('.hist-row', (rs) =>
      rs.map((r) => ({ text: r.textContent, color: getComputedStyle(r.querySelector('.hist-status')).color })),
    );
    assert.equal(rows.length, 3);
    assert.ok(
      rows[0].text.includes('Reçu') && rows[0].text.includes('14/12/2026 21:04 • #118') && rows[0].text.includes('+12.500000000 VORL'),
    );
    assert.ok(rows[2].text.includes('+0.000001000 VORL'));
    assert.equal(rows[1].color, 'rgb(239, 68, 68)');
    assert.equal(rows[0].color, 'rgb(100, 116, 139)');
    await h.set('get_history', { ok: [] });
    await h.emit('network-update');
    await h.untilText('Aucune transaction détectée sur la blockchain.');
    await h.close();
  });

  it('settings: reveals the phrase, writes miner scripts, destroys the vault only when confirmed', async () => {
    const h = await unlocked();
    await h.page.click('[data-nav=settings]');
    await h.untilText('Poste de Commandement');
    await h.screenshot('13-settings');
    await h.page.click('text=Déchiffrer la Phrase Secrète');
    // the password first, checked on the stored vault: a wrong one shows its text and nothing else
    await h.set('unlock_vault', { error: '🏦 Erreur Coffre-Fort : Mot de passe incorrect ou coffre altéré.' });
    await h.answerConfirm(true, { password: 'faux' });
    await h.untilText('🏦 Erreur Coffre-Fort : Mot de passe incorrect ou coffre altéré.');
    assert.equal(await h.page.$('[data-testid=mnemonic]'), null);
    assert.equal(await h.page.inputValue('[data-testid=confirm-password]'), '');
    await h.screenshot('13b-reveal-wrong-password');
    await h.set('unlock_vault', { ok: KEYS });
    await h.answerConfirm(true, { password: 'hunter2' });
    await h.confirmGone();
    assert.equal(await h.text('[data-testid=mnemonic]'), KEYS.mnemonic);
    // hidden again once the user leaves the settings
    await h.page.click('[data-nav=dashboard]');
    await h.page.click('[data-nav=settings]');
    await h.untilText('Déchiffrer la Phrase Secrète');
    assert.equal(await h.page.$('[data-testid=mnemonic]'), null);
    await h.page.click('text=Déchiffrer la Phrase Secrète');
    await h.answerConfirm(true, { password: 'hunter2' });
    await h.confirmGone();
    assert.equal(await h.text('[data-testid=mnemonic]'), KEYS.mnemonic);
    assert.deepEqual(
      (await h.callsOf('unlock_vault')).slice(-3).map((c) => c.args),
      [{ password: 'faux' }, { password: 'hunter2' }, { password: 'hunter2' }],
    );
    await h.page.click('text=🐧 Générer start_miner.sh (Linux)');
    await h.untilNotice('✅ Script sauvegardé dans Téléchargements', 'success');
    await h.set('save_miner_script', { error: '💾 Erreur Disque/Fichier : refusé' });
    await h.page.click('text=🪟 Générer start_miner.bat (Windows)');
    await h.untilNotice('💾 Erreur Disque/Fichier : refusé', 'error');
    assert.deepEqual(
      (await h.callsOf('save_miner_script')).map((c) => c.args),
      [
        { os: 'linux', address: KEYS.vorl_address },
        { os: 'windows', address: KEYS.vorl_address },
      ],
    );
    await h.screenshot('14-settings-revealed');

    await h.page.click('text=Dynamiter le Coffre-Fort');
    assert.ok((await h.answerConfirm(false)).startsWith('⚠️ Êtes-vous ABSOLUMENT certain de vouloir détruire ce coffre ?'));
    await h.confirmGone();
    // a wrong password destroys nothing
    await h.clearCalls();
    await h.set('unlock_vault', { error: '🏦 Erreur Coffre-Fort : Mot de passe incorrect ou coffre altéré.' });
    await h.page.click('text=Dynamiter le Coffre-Fort');
    await h.answerConfirm(true, { password: 'faux', word: 'DÉTRUIRE' });
    await h.untilText('🏦 Erreur Coffre-Fort : Mot de passe incorrect ou coffre altéré.');
    // without the typed word "Confirmer" does nothing
    await h.page.fill('[data-testid=confirm-word]', 'oui');
    await h.page.fill('[data-testid=confirm-password]', 'hunter2');
    assert.equal(await h.page.getAttribute('[data-confirm]', 'aria-disabled'), 'true');
    await h.page.click('[data-confirm]', { force: true });
    await h.settle();
    assert.deepEqual(
      (await h.calls()).map((c) => c.cmd),
      ['vault_exists', 'unlock_vault'],
    );
    await h.screenshot('14b-destroy-dialog');
    await h.page.keyboard.press('Escape');
    await h.confirmGone();
    assert.equal((await h.callsOf('destroy_vault')).length, 0);

    await h.set('unlock_vault', { ok: KEYS });
    await h.set('destroy_vault', { error: '🏦 Erreur Coffre-Fort : verrou' });
    await h.page.click('text=Dynamiter le Coffre-Fort');
    await h.answerConfirm(true, { password: 'hunter2', word: 'detruire' });
    await h.untilNotice('Erreur : 🏦 Erreur Coffre-Fort : verrou', 'error');
    assert.equal(await h.view(), 'settings');

    await h.set('destroy_vault', { ok: 'Le coffre est détruit' });
    await h.page.click('text=Dynamiter le Coffre-Fort');
    await h.answerConfirm(true, { password: 'hunter2', word: 'DÉTRUIRE' });
    await h.untilText('Nouveau Sanctuaire');
    await h.untilNotice('Coffre détruit.', 'success');
    assert.ok(!(await h.notices()).some((n) => n.text === 'Le coffre est détruit'));
    await h.close();
  });

  it('locks: forgets the record, clears the password and shows "Coffre verrouillé"', async () => {
    const h = await unlocked();
    await h.page.click('[data-nav=lock]');
    await h.untilText('Déchiffrement');
    await h.untilNotice('Coffre verrouillé', 'success');
    assert.equal(await h.page.inputValue('input[placeholder="Mot de passe"]'), '');
    await h.clearCalls();
    await h.emit('network-update');
    await h.settle();
    assert.deepEqual(await h.calls(), []);
    await h.close();
  });
});

describe('notices', () => {
  it('keeps success 5 s, error 8 s, progress until replaced in place', async () => {
    const h = await unlocked({ clock: true });
    await h.untilNotice('Synchronisation terminée, coffre ouvert !');
    await h.page.clock.runFor(5100);
    await h.until(async () => (await h.notices()).length === 0, 'success gone');
    await h.page.click('[data-nav=casino]');
    await h.set('get_vorl_balance', { ok: 1 });
    await h.emit('network-update');
    await h.until(async () => (await h.text('[data-testid=jackpot]'))?.includes('150'), 'casino');
    await h.until(async () => (await h.callsOf('get_network_info')).length >= 4, 'refreshed');
    await h.page.click('text=🎟️ Acheter un ticket (10 VORL)');
    await h.untilNotice('Fonds insuffisants ! Il vous faut 10 VORL.', 'error');
    await h.page.clock.runFor(7900);
    assert.equal((await h.notices()).length, 1);
    await h.page.clock.runFor(200);
    await h.until(async () => (await h.notices()).length === 0, 'error gone');

    await h.page.click('[data-nav=dex]');
    await h.hold('cancel_order');
    await h.until(() => h.page.$('text=Annuler'), 'cancel button');
    await h.page.click('text=Annuler');
    await h.untilNotice("Annulation de l'ordre...", 'progress');
    const el = await h.page.$('.notice');
    await h.page.clock.runFor(60_000);
    assert.equal((await h.notices())[0].kind, 'progress');
    await h.release('cancel_order');
    await h.untilNotice('Ordre retiré avec succès !', 'success');
    assert.equal(await el.evaluate((n) => n.isConnected && n.textContent), 'Ordre retiré avec succès !');
    await h.close();
  });
});

describe('order book', () => {
  it('shows the book, the form estimates and the implied price; sends the order', async () => {
    const h = await unlocked();
    await h.page.click('[data-nav=dex]');
    await h.untilText('Placer un ordre furtif');
    const rows = await h.page.$$eval('.book tbody tr', (rs) => rs.map((r) => [...r.children].map((c) => c.textContent)));
    assert.deepEqual(rows, [
      ['Achat', '10', '0.00010000', 'Anonyme'],
      ['Vente', '2.5', '0.00012345', 'Annuler'],
    ]);
    assert.equal(await h.text('[data-testid=amount-usd]'), '≈ $0.00');
    assert.ok((await h.bodyText()).includes('Total à payer (BTC)'));
    assert.ok((await h.bodyText()).includes('⏳ En attente du prochain bloc...'));
    await h.page.fill('input[placeholder="Ex: 10"]', '10');
    assert.equal(await h.page.$('[data-testid=implied]'), null);
    await h.page.fill('input[placeholder="Ex: 0.001"]', '0.001');
    assert.equal(await h.text('[data-testid=implied]'), '0.00010000 BTC');
    const btc = Number(PRICE);
    assert.equal(await h.text('[data-testid=amount-usd]'), `≈ $${(10 * (2500 / 1e8) * btc).toFixed(2)}`);
    assert.equal(await h.text('[data-testid=total-usd]'), `≈ $${(0.001 * btc).toFixed(2)}`);
    await h.screenshot('15-dex');
    await h.page.click('[data-testid=submit-order]');
    await h.untilNotice('Ordre ajouté au Dark Pool !', 'success');
    assert.deepEqual((await h.callsOf('submit_order'))[0].args, {
      orderType: 'buy',
      amount: 10,
      price: 0.0001,
      btcAddress: KEYS.btc_address,
      btcPubkey: KEYS.btc_pubkey_hex,
      vorlAddress: KEYS.vorl_address,
    });
    assert.equal(await h.page.inputValue('input[placeholder="Ex: 10"]'), '');

    await h.page.click('text=Vente');
    assert.ok((await h.bodyText()).includes('Total à recevoir (BTC)'));
    await h.screenshot('16-dex-sell');
    await h.page.click('text=Annuler');
    await h.untilNotice('Ordre retiré avec succès !', 'success');
    assert.deepEqual((await h.callsOf('cancel_order'))[0].args, { orderId: 'deadbeef' });
    await h.set('cancel_order', { error: '❌ [TOR] Abandon de la mission.' });
    await h.page.click('text=Annuler');
    await h.untilNotice('Erreur : ❌ [TOR] Abandon de la mission.', 'error');
    await h.close();
  });

  it('refuses bad orders in the page and sends nothing', async () => {
    const h = await unlocked();
    await h.page.click('[data-nav=dex]');
    await h.untilText('Placer un ordre furtif');
    const cases = [
      ['buy', '0', '0.001', 'Les montants doivent être supérieurs à zéro.'],
      ['buy', '10', '1', 'Fonds BTC insuffisants !'],
      ['sell', '50', '0.001', 'Fonds VORL insuffisants !'],
    ];
    for (const [side, amount, total, text] of cases) {
      await h.page.click(side === 'buy' ? 'text=Achat' : 'text=Vente');
      await h.page.fill('input[placeholder="Ex: 10"]', amount);
      await h.page.fill('input[placeholder="Ex: 0.001"]', total);
      await h.page.click('[data-testid=submit-order]');
      await h.untilNotice(text, 'error');
    }
    // an empty field makes the button ignore clicks
    await h.page.fill('input[placeholder="Ex: 0.001"]', '');
    await h.page.click('[data-testid=submit-order]');
    await h.settle();
    assert.equal((await h.callsOf('submit_order')).length, 0);
    assert.equal((await h.notices()).filter((n) => n.kind === 'error').length, 3);
    await h.close();
  });
});

describe('swaps', () => {
  const hashOf = (i) => SWAPS[i].htlc_hash;
  // The chains before any step: nothing funded, nothing locked (the default status has steps
  // 1 and 2 done, which the page then offers no more).
  const FRESH = SWAP_STATUS.map((st) => ({
    ...st,
    btc: { ...st.btc, funded_sats: 0, unspent_sats: 0, confirmations: null, refund_in_blocks: null },
    vorl: { ...st.vorl, locked: false, lock_height: null, refund_in_blocks: null },
    next_action: st.role === 'buyer' ? 'lock_btc' : st.role === 'seller' ? 'wait' : 'none',
  }));
  const fresh = (opts = {}) => unlocked({ ...opts, replies: { get_swap_status: { ok: FRESH }, ...(opts.replies ?? {}) } });

  it('shows roles and the numbered buttons per role', async () => {
    const h = await fresh();
    await h.page.click('[data-nav=swaps]');
    await h.untilText('Exécution des Swaps (Cross-Chain)');
    await h.screenshot('17-swaps');
    const rows = await h.page.$$eval('table.swaps tbody tr', (rs) =>
      rs.map((r) => ({
        role: r.querySelector('.badge').textContent,
        hash: r.children[1].textContent,
        vorl: r.children[2].textContent,
        btc: r.children[3].textContent,
        buttons: [...r.querySelectorAll('button')].map((b) => b.textContent),
      })),
    );
    const buyer = ['1. Verrouiller BTC (L1)', '4. Réclamer VORL', 'Rembourser BTC', 'Cacher le Swap'];
    const seller = ['2. Verrouiller VORL', '3. Réclamer BTC (L1)', '5. Refund VORL', 'Cacher'];
    assert.deepEqual(rows, [
      { role: 'Acheteur VORL', hash: hashOf(0).slice(0, 16) + '...', vorl: '2', btc: '0.001', buttons: buyer },
      { role: 'Vendeur VORL', hash: hashOf(1).slice(0, 16) + '...', vorl: '2', btc: '0.001', buttons: seller },
      { role: 'Observateur', hash: hashOf(2).slice(0, 16) + '...', vorl: '2', btc: '0.001', buttons: [] },
      { role: 'Acheteur VORL', hash: hashOf(3).slice(0, 16) + '...', vorl: '2', btc: '0.001', buttons: [...buyer, ...seller] },
    ]);
    const opacity = await h.page.$eval(`[data-hide="${hashOf(0)}"]`, (b) => getComputedStyle(b).opacity + ' ' + getComputedStyle(b).cursor);
    assert.equal(opacity, '0.4 not-allowed');
    await h.set('get_active_swaps', { ok: [] });
    await h.emit('network-update');
    await h.untilText('Aucun contrat en attente de votre signature.');
    await h.close();
  });

  it("buyer: confirmation, declined = 'Échange annulé.', then lock BTC and claim VORL with their arguments", async () => {
    const h = await fresh();
    await h.page.click('[data-nav=swaps]');
    const row = `tr[data-swap="${hashOf(0)}"]`;
    await h.until(() => h.page.$(row), 'row');
    await h.page.click(`[data-hide="${hashOf(0)}"]`);
    await h.untilNotice("🚨 Action requise ! Effectuez une transaction (Réclamation ou Refund) avant d'effacer ce contrat.", 'error');

    await h.page.click(`${row} >> text=1. Verrouiller BTC (L1)`);
    assert.equal(
      await h.answerConfirm(false),
      "🚨 VÉRIFICATION DE SÉCURITÉ 🚨\n\nLe Nœud Relais propose l'échange suivant :\n- Vous envoyez : 0.00100000 BTC\n- Vous recevrez : 2 VORL\nPrix unitaire : 0.00050000 BTC/VORL\n\nEst-ce bien le prix que vous aviez demandé ?",
    );
    await h.untilNotice('Échange annulé.', 'error');
    assert.equal((await h.callsOf('create_btc_htlc')).length, 0);

    await h.hold('send_btc_to_htlc');
    await h.page.click(`${row} >> text=1. Verrouiller BTC (L1)`);
    await h.answerConfirm(true);
    await h.untilNotice('Création & Envoi au contrat BTC...', 'progress');
    await h.until(async () => (await h.pendingCount('send_btc_to_htlc')) === 1, 'send pending');
    // busy: every step button is disabled
    assert.equal(await h.page.isDisabled(`${row} >> text=4. Réclamer VORL`), true);
    await h.screenshot('18-swaps-busy');
    await h.release('send_btc_to_htlc');
    await h.untilNotice('BTC envoyés au contrat !', 'success');
    assert.deepEqual((await h.callsOf('create_btc_htlc'))[0].args, {
      buyerPubkeyHex: SWAPS[0].buyer_btc_pubkey,
      sellerPubkeyHex: SWAPS[0].seller_btc_pubkey,
      secretHex: SWAPS[0].htlc_secret,
      locktime: 144,
    });
    assert.deepEqual((await h.callsOf('send_btc_to_htlc'))[0].args, {
      masterSeedHex: KEYS.master_seed_hex,
      htlcAddress: 'tb1qhtlcaddress',
      amountBtc: 0.001,
    });

    await h.page.click(`${row} >> text=4. Réclamer VORL`);
    await h.untilNotice('✅ VORL réclamés !', 'success');
    assert.deepEqual((await h.callsOf('claim_vorlcoin_swap'))[0].args, {
      secret: SWAPS[0].htlc_secret,
      hash: SWAPS[0].htlc_hash,
      vorlAddress: KEYS.vorl_address,
      amount: 2,
    });

    // acted: the hide button works and rewrites my_swaps
    assert.equal(await h.page.$eval(`[data-hide="${hashOf(0)}"]`, (b) => getComputedStyle(b).opacity), '1');
    await h.page.click(`[data-hide="${hashOf(0)}"]`);
    await h.untilNotice("Swap nettoyé de l'interface !", 'success');
    assert.equal(await h.page.$(row), null);
    const stored = JSON.parse(await h.page.evaluate(() => localStorage.getItem('my_swaps')));
    assert.deepEqual(
      stored.map((s) => s.htlc_hash),
      [hashOf(1), hashOf(2), hashOf(3)],
    );
    await h.close();
  });

  it('shows what both chains say in the État column, highlights the next step, refunds the BTC once the lock is over', async () => {
    const h = await unlocked();
    await h.page.click('[data-nav=swaps]');
    await h.until(() => h.page.$(`tr[data-swap="${hashOf(3)}"] .swap-next`), 'the État column');
    assert.deepEqual(await h.page.$$eval('table.swaps thead th', (ths) => ths.map((t) => t.textContent)), [
      'Votre Rôle',
      'Hash HTLC',
      'VORL',
      'BTC',
      'État',
      "Actions Requises (Dans l'ordre)",
    ]);
    assert.deepEqual((await h.callsOf('get_swap_status'))[0].args, {
      swaps: SWAPS,
      btcPubkeyHex: KEYS.btc_pubkey_hex,
      vorlAddress: KEYS.vorl_address,
      kyberSecretHex: KEYS.kyber_secret_hex,
    });
    const states = await h.page.$$eval('table.swaps tbody tr', (rs) =>
      rs.map((r) => [...r.children[4].querySelectorAll('.swap-state > div')].map((d) => d.textContent)),
    );
    assert.deepEqual(states, [
      ['BTC : 0.001 BTC verrouillés (7 confirmations)', 'VORL : non verrouillés', SWAP_STATUS[0].next],
      ['BTC : 0.001 BTC verrouillés (12 confirmations)', 'VORL : verrouillés (bloc 118)', SWAP_STATUS[1].next],
      ['BTC : contrat non financé', 'VORL : non verrouillés', "Vous n'êtes pas partie à ce swap."],
      ['BTC : 0.001 BTC verrouillés (150 confirmations)', 'VORL : non verrouillés', 'Le délai est passé : remboursez vos BTC.'],
    ]);
    // the button of the next step stands out; the refund is open only where the wait is over
    const highlighted = await h.page.$$eval('button.next-step', (bs) => bs.map((b) => [b.closest('tr').dataset.swap, b.textContent]));
    assert.deepEqual(highlighted, [
      [hashOf(1), '3. Réclamer BTC (L1)'],
      [hashOf(3), 'Rembourser BTC'],
    ]);
    assert.equal(await h.page.isDisabled(`[data-refund-btc="${hashOf(0)}"]`), true);
    assert.equal(await h.page.isDisabled(`[data-refund-btc="${hashOf(3)}"]`), false);
    await h.screenshot('21-swaps-state');

    const row = `tr[data-swap="${hashOf(3)}"]`;
    await h.hold('refund_btc_swap');
    await h.page.click(`[data-refund-btc="${hashOf(3)}"]`);
    await h.untilNotice('Remboursement des BTC en cours...', 'progress');
    await h.until(async () => (await h.pendingCount('refund_btc_swap')) === 1, 'refund pending');
    assert.equal(await h.page.isDisabled(`${row} >> text=4. Réclamer VORL`), true);
    assert.equal(await h.page.isDisabled(`[data-refund-btc="${hashOf(3)}"]`), true);
    await h.release('refund_btc_swap');
    await h.untilNotice('BTC remboursés. Tx diffusée : ' + 'ab'.repeat(32) + '\nVous avez récupéré 99740 sats.', 'success');
    assert.deepEqual((await h.callsOf('refund_btc_swap'))[0].args, {
      masterSeedHex: KEYS.master_seed_hex,
      htlcAddress: 'tb1qhtlcaddress',
      secretHex: SWAPS[3].htlc_secret,
      buyerPubkeyHex: SWAPS[3].buyer_btc_pubkey,
      sellerPubkeyHex: SWAPS[3].seller_btc_pubkey,
    });
    // acted: its hide button is live
    assert.equal(await h.page.$eval(`[data-hide="${hashOf(3)}"]`, (b) => getComputedStyle(b).opacity), '1');

    // a refusal is shown as it comes
    await h.set('refund_btc_swap', { error: 'Remboursement possible dans 1 bloc (environ 0 h 10 min).' });
    await h.page.click(`[data-refund-btc="${hashOf(3)}"]`);
    await h.untilNotice('Remboursement possible dans 1 bloc (environ 0 h 10 min).', 'error');
    assert.deepEqual(h.pageErrors, []);
    await h.close();
  });

  it('the confirmation is an in-page dialog: Escape cancels, Enter confirms, Tab stays inside it', async () => {
    const h = await fresh();
    await h.page.click('[data-nav=swaps]');
    const row = `tr[data-swap="${hashOf(1)}"]`;
    await h.until(() => h.page.$(row), 'row');
    const inside = () => h.page.evaluate(() => !!document.activeElement?.closest('[data-testid=confirm-dialog]'));
    const focused = () => h.page.evaluate(() => document.activeElement?.textContent ?? '');

    await h.page.click(`${row} >> text=2. Verrouiller VORL`);
    await h.confirmDialog();
    assert.deepEqual(await h.texts('[data-testid=confirm-dialog] button'), ['Annuler', 'Confirmer']);
    assert.equal(await h.page.getAttribute('[data-testid=confirm-dialog]', 'aria-modal'), 'true');
    assert.equal(await focused(), 'Confirmer');
    for (let i = 0; i < 5; i++) {
      await h.page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
      assert.ok(await inside(), 'focus left the dialog');
    }
    await h.screenshot('18b-swap-confirmation');
    await h.page.keyboard.press('Escape');
    await h.confirmGone();
    // Enter on "Annuler" cancels too
    await h.page.click(`${row} >> text=2. Verrouiller VORL`);
    await h.confirmDialog();
    await h.page.keyboard.press('Tab');
    assert.equal(await focused(), 'Annuler');
    await h.page.keyboard.press('Enter');
    await h.confirmGone();
    await h.settle();
    assert.equal((await h.callsOf('send_vorlcoin')).length, 0);

    await h.page.click(`${row} >> text=2. Verrouiller VORL`);
    await h.confirmDialog();
    await h.page.keyboard.press('Enter');
    await h.confirmGone();
    await h.untilNotice('☢️ TX ZKP ENVOYÉE ! (1 entrées, 2 sorties)', 'success');
    assert.equal((await h.callsOf('send_vorlcoin')).length, 1);
    await h.close();
  });

  it('seller: lock VORL (confirmation, busy label, balance drop), claim BTC, refund with its second notice', async () => {
    const h = await fresh();
    await h.page.click('[data-nav=swaps]');
    const row = `tr[data-swap="${hashOf(1)}"]`;
    await h.until(() => h.page.$(row), 'row');

    await h.page.click(`${row} >> text=2. Verrouiller VORL`);
    assert.equal(
      await h.answerConfirm(false),
      "🚨 VÉRIFICATION DE SÉCURITÉ 🚨\n\nLe Nœud Relais propose l'échange suivant :\n- Vous bloquez : 2 VORL\n- Vous recevrez : 0.00100000 BTC\nPrix unitaire : 0.00050000 BTC/VORL\n\nSi ce prix ne correspond pas à votre ordre initial, ANNULEZ.",
    );
    await h.confirmGone();
    await h.settle();
    assert.equal((await h.callsOf('send_vorlcoin')).length, 0);
    assert.deepEqual(await h.notices().then((n) => n.filter((x) => x.kind !== 'success')), []);

    await h.hold('send_vorlcoin');
    await h.page.click(`${row} >> text=2. Verrouiller VORL`);
    await h.answerConfirm(true);
    await h.untilNotice('Verrouillage Post-Quantique en cours...', 'progress');
    await h.until(async () => (await h.texts(`${row} button`)).includes('⏳ Attente...'), 'busy label');
    await h.release('send_vorlcoin');
    await h.untilNotice('☢️ TX ZKP ENVOYÉE ! (1 entrées, 2 sorties)', 'success');
    assert.deepEqual((await h.callsOf('send_vorlcoin'))[0].args, {
      recipientKyberHex: SWAPS[1].seller_vorl_address,
      amount: 2,
      ...SENDER,
      htlcHashHex: SWAPS[1].htlc_hash,
      htlcTimeout: 144,
    });
    await h.page.click('[data-nav=dashboard]');
    await h.page.click('[data-nav=swaps]');

    await h.page.click(`${row} >> text=3. Réclamer BTC (L1)`);
    await h.untilNotice('✅ BTC réclamés !', 'success');
    assert.deepEqual((await h.callsOf('claim_btc_swap'))[0].args, {
      masterSeedHex: KEYS.master_seed_hex,
      htlcAddress: 'tb1qhtlcaddress',
      secretHex: SWAPS[1].htlc_secret,
      buyerPubkeyHex: SWAPS[1].buyer_btc_pubkey,
      sellerPubkeyHex: SWAPS[1].seller_btc_pubkey,
    });
    assert.equal((await h.callsOf('create_btc_htlc'))[0].args.locktime, 144);

    await h.set('refund_vorlcoin_swap', { error: '⏳ Timelock pas encore expiré' });
    await h.page.click(`${row} >> text=5. Refund VORL`);
    await h.untilNotice('⏳ Timelock pas encore expiré', 'error');
    await h.set('refund_vorlcoin_swap', { ok: '✅ Remboursement soumis' });
    await h.page.click(`${row} >> text=5. Refund VORL`);
    await h.untilNotice('✅ Remboursement soumis', 'success');
    await h.untilNotice("N'oubliez pas de miner un bloc pour récupérer vos VORL.", 'success');
    assert.deepEqual((await h.callsOf('refund_vorlcoin_swap')).at(-1).args, {
      hash: SWAPS[1].htlc_hash,
      vorlAddress: KEYS.vorl_address,
      amount: 2,
      kyberSecretHex: KEYS.kyber_secret_hex,
    });
    await h.close();
  });

  it("a record with the user's address and a stranger's key is not the user's: no button to fund it", async () => {
    const foreign = { ...SWAPS[0], htlc_hash: 'f0e1'.padEnd(64, '0'), buyer_btc_pubkey: '02' + '99'.repeat(32) };
    const sellerForeign = { ...SWAPS[1], htlc_hash: 'f0e2'.padEnd(64, '0'), seller_btc_pubkey: '03' + '99'.repeat(32) };
    const h = await fresh({ replies: { get_active_swaps: { ok: [foreign, sellerForeign, SWAPS[0]] }, get_swap_status: { ok: [] } } });
    await h.page.click('[data-nav=swaps]');
    await h.until(() => h.page.$(`tr[data-swap="${hashOf(0)}"]`), 'rows');
    const rows = await h.page.$$eval('table.swaps tbody tr', (rs) =>
      rs.map((r) => [r.querySelector('.badge').textContent, [...r.querySelectorAll('button')].map((b) => b.textContent)]),
    );
    assert.deepEqual(rows, [
      ['Observateur', []],
      ['Observateur', []],
      ['Acheteur VORL', ['1. Verrouiller BTC (L1)', '4. Réclamer VORL', 'Rembourser BTC', 'Cacher le Swap']],
    ]);
    await h.screenshot('17b-swaps-foreign-key');
    await h.close();
  });

  it('after a step the state is read at once; a step done cannot be clicked again; a closed swap moves no money; hidden stays hidden', async () => {
    const h = await fresh();
    await h.page.click('[data-nav=swaps]');
    const row = `tr[data-swap="${hashOf(0)}"]`;
    const step1 = `${row} [data-step=lock_btc]`;
    await h.until(() => h.page.$(`${row} .swap-next`), 'the État column');
    assert.equal(await h.page.isDisabled(step1), false);
    const readsBefore = (await h.callsOf('get_swap_status')).length;
    await h.page.click(step1);
    await h.answerConfirm(true);
    await h.untilNotice('BTC envoyés au contrat !', 'success');
    // read again at once, not at the next block (no network-update was sent)
    await h.until(async () => (await h.callsOf('get_swap_status')).length > readsBefore, 'the state read again');
    // done this session: shown done and not offered again, even before the chains show it
    assert.equal(await h.page.isDisabled(step1), true);
    assert.equal(await h.text(step1), '✅ 1. Verrouiller BTC (L1)');
    await h.page.click(step1, { force: true });
    await h.settle();
    assert.equal((await h.callsOf('send_btc_to_htlc')).length, 1);
    await h.screenshot('22-swap-step-done');

    // the chains show the swap complete: no button that moves money, only the hide button
    const closed = SWAP_STATUS.map((st, i) =>
      i === 0
        ? { ...st, vorl: { ...st.vorl, locked: true, claimed: true }, next: 'Swap terminé : vos VORL sont réclamés.', next_action: 'done' }
        : st,
    );
    await h.set('get_swap_status', { ok: closed });
    await h.emit('network-update');
    await h.until(() => h.page.$(`[data-closed="${hashOf(0)}"]`), 'the closed swap');
    assert.deepEqual(await h.texts(`${row} button`), ['Cacher le Swap']);
    assert.equal(await h.text(`[data-closed="${hashOf(0)}"]`), 'Swap clos : plus aucune action sur les fonds.');
    await h.screenshot('23-swap-closed');

    // hidden, it stays hidden across refreshes while the node lists it, and is forgotten after
    await h.page.click(`[data-hide="${hashOf(0)}"]`);
    await h.untilNotice("Swap nettoyé de l'interface !", 'success');
    const reads = (await h.callsOf('get_active_swaps')).length;
    await h.emit('network-update');
    await h.until(async () => (await h.callsOf('get_active_swaps')).length > reads, 'a refresh');
    await h.until(() => h.page.$(`tr[data-swap="${hashOf(1)}"]`), 'the other rows');
    assert.equal(await h.page.$(row), null);
    assert.deepEqual(JSON.parse(await h.page.evaluate(() => localStorage.getItem('hidden_swaps'))), [hashOf(0)]);
    await h.set('get_active_swaps', { ok: SWAPS.slice(1) });
    const again = (await h.callsOf('get_active_swaps')).length;
    await h.emit('network-update');
    await h.until(async () => (await h.callsOf('get_active_swaps')).length > again, 'another refresh');
    await h.until(async () => JSON.parse(await h.page.evaluate(() => localStorage.getItem('hidden_swaps'))).length === 0, 'pruned');
    assert.deepEqual(h.pageErrors, []);
    await h.close();
  });

  it('subtracts the locked VORL from the balance at once', async () => {
    const h = await fresh();
    await h.hold('get_vorl_balance');
    await h.page.click('[data-nav=swaps]');
    await h.until(() => h.page.$(`tr[data-swap="${hashOf(1)}"]`), 'row');
    await h.page.click(`tr[data-swap="${hashOf(1)}"] >> text=2. Verrouiller VORL`);
    await h.answerConfirm(true);
    await h.untilNotice('☢️ TX ZKP ENVOYÉE ! (1 entrées, 2 sorties)', 'success');
    await h.page.click('[data-nav=dashboard]');
    assert.equal(await h.text('[data-testid=vorl-balance]'), '40.500000000 VORL');
    await h.close();
  });
});

describe('lottery', () => {
  for (const [balance, allowed] of [
    [10, true],
    [9.999999999, false],
  ]) {
    it(`with ${balance} VORL the ticket is ${allowed ? 'bought' : 'refused'}`, async () => {
      const h = await unlocked({ replies: { get_vorl_balance: { ok: balance } } });
      await h.page.click('[data-nav=casino]');
      await h.untilText('Cyber-Jackpot L1');
      await h.until(async () => (await h.callsOf('get_network_info')).length >= 3, 'refresh');
      if (!allowed) {
        await h.page.click('text=🎟️ Acheter un ticket (10 VORL)');
        await h.untilNotice('Fonds insuffisants ! Il vous faut 10 VORL.', 'error');
        assert.equal((await h.callsOf('buy_lottery_ticket')).length, 0);
      } else {
        await h.screenshot('19-casino');
        await h.hold('buy_lottery_ticket');
        await h.page.click('text=🎟️ Acheter un ticket (10 VORL)');
        await h.untilText('⏳ Frappe du ticket...');
        await h.untilNotice('Verrouillage du ticket dans le contrat...', 'progress');
        await h.hold('get_current_jackpot');
        await h.release('buy_lottery_ticket');
        await h.untilNotice('🎟️ Ticket acheté pour le bloc 130 !', 'success');
        assert.deepEqual((await h.callsOf('buy_lottery_ticket'))[0].args, SENDER);
        assert.equal(await h.text('[data-testid=jackpot]'), `${fr(160, 9)} VORL`);
      }
      await h.close();
    });
  }

  it('keeps the ticket notice 6 s and shows the winner banner', async () => {
    const win = [{ ...HISTORY[0], status: 'Jackpot gagné ! 🎰 (Disponible)', status_kind: 'jackpot' }];
    const h = await unlocked({ clock: true, replies: { get_history: { ok: win } } });
    await h.page.clock.runFor(6000);
    await h.page.click('[data-nav=casino]');
    await h.untilText('🎉 FÉLICITATIONS ! Vous avez remporté le Jackpot ! Les fonds sont dans votre coffre.');
    await h.until(async () => (await h.callsOf('get_network_info')).length >= 3, 'refresh');
    const body = await h.bodyText();
    for (const t of [
      'La loterie inviolable ancrée dans le consensus. Tirage tous les 10 blocs.',
      'À gagner au prochain bloc',
      'La cagnotte est alimentée par une taxe de 1% sur tous les frais du réseau, plus les tickets des joueurs.',
      'Si vous gagnez, les fonds apparaîtront automatiquement sur ce portefeuille.',
    ])
      assert.ok(body.includes(t), t);
    await h.screenshot('20-casino-winner');
    await h.page.click('text=🎟️ Acheter un ticket (10 VORL)');
    await h.untilNotice('🎟️ Ticket acheté pour le bloc 130 !', 'success');
    await h.page.clock.runFor(5900);
    assert.ok((await h.notices()).some((n) => n.text === '🎟️ Ticket acheté pour le bloc 130 !'));
    await h.page.clock.runFor(200);
    await h.until(async () => !(await h.notices()).some((n) => n.text === '🎟️ Ticket acheté pour le bloc 130 !'), 'gone');
    await h.close();
  });
});

describe('isolation', () => {
  it('sends nothing off the machine but the price request, and draws its fonts from the page itself', async () => {
    const h = await unlocked();
    await h.settle();
    assert.ok(h.outside.length > 0);
    for (const u of h.outside) assert.ok(u.endsWith('/api/v3/ticker/price?symbol=BTCUSDT'), u);
    const fonts = await h.page.evaluate(async () => {
      await document.fonts.ready;
      await Promise.all([document.fonts.load('700 16px Inter'), document.fonts.load('400 16px "JetBrains Mono"')]);
      return { inter: document.fonts.check('700 16px Inter'), mono: document.fonts.check('400 16px "JetBrains Mono"') };
    });
    assert.deepEqual(fonts, { inter: true, mono: true });
    assert.deepEqual(h.pageErrors, []);
    await h.close();
  });

  it('refuses, by its content security policy, any other connection, script or style', async () => {
    const h = await unlocked();
    await h.settle();
    const before = h.outside.length;
    const tried = await h.page.evaluate(async () => {
      const out = {};
      try {
        await fetch('https://fonts.googleapis.com/css2?family=Inter');
        out.fetch = 'sent';
      } catch {
        out.fetch = 'refused';
      }
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true';
      document.head.appendChild(s);
      out.inline = window.__inlineRan === true;
      const img = new Image();
      out.img = await new Promise((r) => {
        img.onload = () => r('loaded');
        img.onerror = () => r('refused');
        img.src = 'https://example.org/pixel.png';
      });
      return out;
    });
    assert.deepEqual(tried, { fetch: 'refused', inline: false, img: 'refused' });
    assert.equal(h.outside.length, before);
    await h.close();
  });
});

describe('Tor status', () => {
  it("shows Tor's progress and phase while syncing, then a small indicator that follows its state", async () => {
    const idle = { ok: { state: 'idle', progress: 0, phase: '', reason: '' } };
    const h = await open({ hold: ['get_network_info'], replies: { get_tor_status: idle } });
    await h.until(() => h.page.$('input[placeholder="Mot de passe"]'), 'unlock view');
    await h.page.fill('input[placeholder="Mot de passe"]', 'hunter2');
    await h.page.press('input[placeholder="Mot de passe"]', 'Enter');
    await h.untilText('Initialisation');
    assert.equal(await h.page.$('.tor-progress'), null); // nothing to tell before Tor starts
    await h.emit('tor-status', { state: 'connecting', progress: 45, phase: 'Chargement des descriptions des relais', reason: '' });
    await h.untilText('Tor : Chargement des descriptions des relais (45 %)');
    assert.equal(await h.page.getAttribute('.tor-bar', 'aria-valuenow'), '45');
    await h.screenshot('23-syncing-tor-progress');
    await h.emit('tor-status', { state: 'connected', progress: 100, phase: 'Connecté au réseau Tor', reason: '' });
    await h.release('get_network_info');
    await h.until(async () => (await h.view()) === 'dashboard', 'dashboard');
    await h.until(async () => (await h.text('.tor-indicator')) === 'Tor : connecté', 'indicator');
    await h.emit('tor-status', {
      state: 'failed',
      progress: 5,
      phase: 'Connexion à un relais',
      reason: 'Impossible de démarrer Tor après 3 tentatives',
    });
    await h.until(async () => (await h.page.getAttribute('.tor-indicator', 'data-tor-state')) === 'failed', 'failed state');
    assert.equal(await h.text('.tor-indicator'), 'Tor : échec de la connexion');
    assert.equal(await h.page.getAttribute('.tor-indicator', 'title'), 'Impossible de démarrer Tor après 3 tentatives');
    // A payload that is not a status changes nothing.
    await h.emit('tor-status', { state: 'bogus' });
    await h.settle();
    assert.equal(await h.page.getAttribute('.tor-indicator', 'data-tor-state'), 'failed');
    await h.screenshot('24-tor-indicator-failed');
    await h.close();
  });
});

describe('development price', () => {
  it('marks the dollar figures when the price answer is a development one, and only then', async () => {
    const plain = await unlocked();
    await plain.until(async () => (await plain.text('[data-testid=total-usd]')) !== '0,00', 'a dollar total');
    assert.equal(await plain.page.$('[data-testid=development-price]'), null);
    await plain.close();

    const h = await unlocked({ developmentPrice: true });
    await h.until(async () => (await h.texts('[data-testid=development-price]')).length === 2, 'two marks');
    assert.deepEqual(await h.texts('[data-testid=development-price]'), ['Prix de développement', 'Prix de développement']);
    assert.ok((await h.text('.total .caption')).startsWith('Valeur totale du coffre'));
    assert.ok((await h.bodyText()).includes(`Prix : $${fr(Number(PRICE), 0, 2)} / BTCPrix de développement`));
    await h.screenshot('27-development-price');
    await h.close();
  });
});

describe('node unreachable', () => {
  const onion = { state: 'unreachable', reason: 'onion', text: 'Le service onion du nœud ne répond pas.' };
  const waitingForTor = { state: 'trying', reason: 'tor', text: "Tor n'est pas connecté : le nœud ne peut pas être joint." };

  it('says why at the first failure the backend reports, and "Réessayer" reads again at once', async () => {
    const h = await open({ hold: ['get_network_info'] });
    await h.until(() => h.page.$('input[placeholder="Mot de passe"]'), 'unlock view');
    await h.page.fill('input[placeholder="Mot de passe"]', 'hunter2');
    await h.page.press('input[placeholder="Mot de passe"]', 'Enter');
    await h.untilText('Initialisation');
    assert.equal(await h.page.$('.node-unreachable'), null);
    await h.emit('node-status', onion);
    await h.untilText('Le nœud est injoignable');
    assert.equal(await h.text('.node-unreachable-reason'), 'Le service onion du nœud ne répond pas.');
    assert.deepEqual(await h.texts('.node-unreachable button'), ['Réessayer', 'Paramètres réseau', 'Verrouiller']);
    await h.screenshot('26-node-unreachable');
    assert.equal((await h.callsOf('get_network_info')).length, 1);
    await h.page.click('[data-node-action=retry]');
    await h.until(async () => (await h.callsOf('get_network_info')).length === 2, 'a second reading at once');
    assert.equal(await h.page.$('.node-unreachable'), null);
    // The node answers: the message goes and the reading that was asked last reaches the dashboard.
    await h.emit('node-status', { state: 'reachable', reason: '', text: '' });
    await h.release('get_network_info');
    await h.until(async () => (await h.view()) === 'dashboard', 'dashboard');
    await h.close();
  });

  it('asks why when the node has not answered after 8 s, and opens the network settings or locks', async () => {
    const h = await open({ clock: true, hold: ['get_network_info'], replies: { get_node_status: { ok: waitingForTor } } });
    await h.until(() => h.page.$('input[placeholder="Mot de passe"]'), 'unlock view');
    await h.page.fill('input[placeholder="Mot de passe"]', 'hunter2');
    await h.page.press('input[placeholder="Mot de passe"]', 'Enter');
    await h.untilText('Initialisation');
    await h.page.clock.runFor(7900);
    await h.settle();
    assert.equal((await h.callsOf('get_node_status')).length, 0);
    assert.equal(await h.page.$('.node-unreachable'), null);
    await h.page.clock.runFor(200);
    await h.untilText("Tor n'est pas connecté : le nœud ne peut pas être joint.");
    assert.equal(await h.page.getAttribute('.node-unreachable', 'data-node-reason'), 'tor');
    await h.page.click('[data-node-action=settings]');
    await h.until(() => h.page.$('[data-testid=network-panel]'), 'network panel');
    assert.equal(await h.view(), 'settings');
    // Back to the synchronisation by locking and unlocking; a reachable node is not a reason.
    await h.page.click('[data-nav=lock]');
    await h.until(() => h.page.$('input[placeholder="Mot de passe"]'), 'unlock view again');
    await h.set('get_node_status', { ok: { state: 'reachable', reason: '', text: '' } });
    await h.page.fill('input[placeholder="Mot de passe"]', 'hunter2');
    await h.page.press('input[placeholder="Mot de passe"]', 'Enter');
    await h.untilText('Initialisation');
    await h.page.clock.runFor(8100);
    await h.until(async () => (await h.callsOf('get_node_status')).length >= 2, 'asked again');
    await h.settle();
    assert.equal(await h.page.$('.node-unreachable'), null);
    await h.set('get_node_status', { ok: onion });
    await h.page.clock.runFor(2100);
    await h.untilText('Le service onion du nœud ne répond pas.');
    await h.page.click('[data-node-action=lock]');
    await h.until(() => h.page.$('input[placeholder="Mot de passe"]'), 'locked');
    await h.untilNotice('Coffre verrouillé', 'success');
    await h.close();
  });
});

describe('scan progress', () => {
  it('shows a long scan on the synchronisation screen, then a small indicator during a refresh', async () => {
    const h = await open({ hold: ['get_vorl_balance'] });
    await h.until(() => h.page.$('input[placeholder="Mot de passe"]'), 'unlock view');
    await h.page.fill('input[placeholder="Mot de passe"]', 'hunter2');
    await h.page.press('input[placeholder="Mot de passe"]', 'Enter');
    await h.untilText('Déchiffrement de la blockchain...');
    assert.equal(await h.page.$('[data-testid=scan-progress]'), null); // nothing read yet
    await h.emit('scan-progress', { entries: 48213, bytes: 734_003_200, total_bytes: 2_147_483_648, seconds_left: 95, done: false });
    await h.until(() => h.page.$('[data-testid=scan-progress]'), 'scan progress');
    const n = (v) => v.toLocaleString('fr-FR');
    assert.equal(await h.text('[data-scan=read]'), `${n(48213)} entrées lues • 734,0 Mo sur ${n(2147)},5 Mo`);
    assert.equal(await h.text('[data-scan=left]'), 'Temps restant : environ 1 min 35 s');
    assert.equal(await h.page.getAttribute('.scan-progress [role=progressbar]', 'aria-valuenow'), '34');
    await h.screenshot('28-syncing-scan-progress');
    // the node's list without a declared length: no share, no time left
    await h.emit('scan-progress', { entries: 50000, bytes: 800_000_000, total_bytes: null, seconds_left: null, done: false });
    await h.until(async () => (await h.text('[data-scan=read]')) === `${n(50000)} entrées lues • 800,0 Mo`, 'unknown size');
    assert.equal(await h.page.$('.scan-progress [role=progressbar]'), null);
    assert.equal(await h.page.$('[data-scan=left]'), null);
    await h.emit('scan-progress', { entries: 100000, bytes: 2_147_483_648, total_bytes: 2_147_483_648, seconds_left: 0, done: true });
    await h.until(async () => (await h.page.$('[data-testid=scan-progress]')) === null, 'scan done');
    // the dashboard's refresh is held at the order book, after its two readings of the list
    await h.hold('get_dark_pool');
    await h.release('get_vorl_balance');
    await h.until(async () => (await h.view()) === 'dashboard', 'dashboard');
    const refreshing = () => h.page.evaluate(() => window.__mock.pendingCount('get_dark_pool') > 0);
    await h.until(refreshing, 'refresh under way');
    assert.equal(await h.page.$('[data-testid=scan-indicator]'), null);
    await h.emit('scan-progress', { entries: 120, bytes: 1_000_000, total_bytes: 4_000_000, seconds_left: 3, done: false });
    await h.until(async () => (await h.text('[data-testid=scan-indicator]')) === 'Lecture du registre : 25 %', 'indicator');
    await h.screenshot('29-scan-indicator');
    await h.emit('scan-progress', { entries: 480, bytes: 4_000_000, total_bytes: 4_000_000, seconds_left: 0, done: true });
    await h.until(async () => (await h.page.$('[data-testid=scan-indicator]')) === null, 'indicator gone');
    // a reading whose last event never came is not shown once its refresh has ended
    await h.emit('scan-progress', { entries: 10, bytes: 100_000, total_bytes: null, seconds_left: null, done: false });
    await h.until(async () => (await h.text('[data-testid=scan-indicator]')) === 'Lecture du registre...', 'indicator, size unknown');
    await h.release('get_dark_pool');
    await h.until(async () => (await h.page.$('[data-testid=scan-indicator]')) === null, 'indicator gone with the refresh');
    await h.close();
  });
});

describe('network settings', () => {
  it("edits the node, Esplora and Tor in Paramètres › Réseau and shows a refused value's text", async () => {
    const h = await unlocked();
    await h.page.click('[data-nav=settings]');
    await h.until(() => h.page.$('[data-testid=network-panel] [data-net=node]'), 'network panel');
    await h.page.fill('[data-net=node]', 'nope.onion');
    await h.set('set_network_settings', {
      error: '❌ Adresse du nœud invalide : une adresse .onion v3 est attendue (56 caractères a-z et 2-7, puis .onion)',
    });
    await h.page.click('[data-net=save]');
    await h.untilNotice(
      '❌ Adresse du nœud invalide : une adresse .onion v3 est attendue (56 caractères a-z et 2-7, puis .onion)',
      'error',
    );
    await h.page.click('[data-net=existing]');
    await h.page.fill('[data-net=socks]', '127.0.0.1:9150');
    const saved = {
      settings: {
        node_host: '',
        esplora_primary: '',
        esplora_fallback: '',
        tor_mode: 'existing',
        tor_socks: '127.0.0.1:9150',
        bridges: [],
      },
      defaults: { node_host: 'x.onion', esplora_primary: 'https://a', esplora_fallback: 'https://b', tor_mode: 'own', tor_socks: '' },
      errors: [],
      bridge_programs: { obfs4: true, snowflake: false },
    };
    await h.set('set_network_settings', { ok: saved });
    await h.page.fill('[data-net=node]', '');
    await h.page.click('[data-net=save]');
    await h.untilNotice('Réglages réseau enregistrés : ils valent dès la prochaine requête.', 'success');
    const calls = await h.callsOf('set_network_settings');
    assert.deepEqual(calls.at(-1).args, {
      nodeHost: '',
      esploraPrimary: '',
      esploraFallback: '',
      torMode: 'existing',
      torSocks: '127.0.0.1:9150',
      bridges: '',
    });
    await h.screenshot('25-settings-network');
    await h.close();
  });
});
