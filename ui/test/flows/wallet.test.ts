// The wallet screens' flows against the fake backend: sending, Lightning, the miner script,
// the phrase and the vault's destruction.
import { describe, expect, it } from 'vitest';
import { KEYS, SENDER, fakeBackend, openedPage, settle } from './fake_backend';

fakeBackend();

describe('send', () => {
  it('sends VORL from its dialog: the balance drops at once and the dialog closes', async () => {
    const p = await openedPage();
    p.backend.ok('send_vorlcoin', '☢️ TX ZKP ENVOYÉE !');
    p.store.ui.patch({ dialog: 'send-vorl' });
    p.backend.hold('send_vorlcoin');
    const sent = p.wallet.sendFromDialog({ recipient: 'ab'.repeat(8), amount: '2.5' });
    await settle();
    expect(p.store.ui.get().busy).toBe(true);
    expect(p.notices()).toEqual([{ kind: 'progress', text: 'Signature et routage Tor en cours...' }]);
    await p.backend.release('send_vorlcoin');
    expect(await sent).toBe(true);
    expect(p.backend.calls).toEqual([
      { cmd: 'send_vorlcoin', args: { recipientKyberHex: 'ab'.repeat(8), amount: 2.5, ...SENDER, htlcHashHex: null, htlcTimeout: null } },
    ]);
    expect(p.store.wallet.get().vorlBalance).toBe(40);
    expect(p.store.ui.get()).toMatchObject({ busy: false, dialog: 'none' });
    expect(p.notices()).toEqual([{ kind: 'success', text: '☢️ TX ZKP ENVOYÉE !' }]);
  });

  it('sends BTC with send_btc_direct and leaves the BTC balance to the chain', async () => {
    const p = await openedPage();
    p.backend.ok('send_btc_direct', '✅ BTC envoyés !');
    p.store.ui.patch({ dialog: 'send-btc' });
    expect(await p.wallet.sendFromDialog({ recipient: 'tb1qdest', amount: '0.001' })).toBe(true);
    expect(p.backend.calls).toEqual([
      { cmd: 'send_btc_direct', args: { masterSeedHex: KEYS.master_seed_hex, recipientAddress: 'tb1qdest', amountBtc: 0.001 } },
    ]);
    expect(p.store.wallet.get().btcBalance).toBe(0.0125);
  });

  it('a refusal keeps the dialog open and the balance, and says why', async () => {
    const p = await openedPage();
    p.backend.fail('send_vorlcoin', 'Fonds insuffisants');
    p.store.ui.patch({ dialog: 'send-vorl' });
    expect(await p.wallet.sendFromDialog({ recipient: 'cd', amount: '1' })).toBe(false);
    expect(p.store.ui.get()).toMatchObject({ busy: false, dialog: 'send-vorl' });
    expect(p.store.wallet.get().vorlBalance).toBe(42.5);
    expect(p.notices()).toEqual([{ kind: 'error', text: 'Fonds insuffisants' }]);
  });

  it('an empty field sends nothing', async () => {
    const p = await openedPage();
    p.store.ui.patch({ dialog: 'send-vorl' });
    expect(await p.wallet.sendFromDialog({ recipient: '', amount: '1' })).toBe(false);
    expect(await p.wallet.sendFromDialog({ recipient: 'ab', amount: '' })).toBe(false);
    expect(p.backend.calls).toEqual([]);
  });
});

describe('Lightning', () => {
  it('pays an invoice and closes the dialog', async () => {
    const p = await openedPage();
    p.backend.ok('pay_lightning_invoice', '⚡ Paiement Lightning réussi !');
    p.store.ui.patch({ dialog: 'lightning' });
    expect(await p.wallet.payInvoice('lnbcrt1invoice')).toBe(true);
    expect(p.backend.calls).toEqual([
      { cmd: 'pay_lightning_invoice', args: { masterSeedHex: KEYS.master_seed_hex, invoice: 'lnbcrt1invoice' } },
    ]);
    expect(p.store.ui.get().dialog).toBe('none');
  });

  it('creates an invoice for whole satoshis and shows it; a refusal shows nothing', async () => {
    const p = await openedPage();
    p.backend.ok('create_lightning_invoice', 'lnbcrt20n1p');
    await p.wallet.createInvoice('2.7');
    expect(p.backend.calls[0].args).toEqual({
      masterSeedHex: KEYS.master_seed_hex,
      amountSats: 2,
      description: 'Paiement depuis Vorlcoin Wallet',
    });
    expect(p.store.ui.get().lnCreated).toBe('lnbcrt20n1p');
    expect(p.notices()).toEqual([{ kind: 'success', text: 'Facture prête !' }]);
    p.store.ui.patch({ lnCreated: '', notices: [] });
    p.backend.fail('create_lightning_invoice', '❌ Montant invalide');
    await p.wallet.createInvoice('-5');
    expect(p.store.ui.get().lnCreated).toBe('');
    expect(p.notices()).toEqual([{ kind: 'error', text: '❌ Montant invalide' }]);
  });
});

describe('settings', () => {
  it('saves the miner script for the open wallet and says where', async () => {
    const p = await openedPage();
    p.backend.ok('save_miner_script', '✅ start_miner.sh enregistré');
    await p.wallet.saveMinerScript('linux');
    expect(p.backend.calls).toEqual([{ cmd: 'save_miner_script', args: { os: 'linux', address: KEYS.vorl_address } }]);
    expect(p.notices()).toEqual([{ kind: 'success', text: '✅ start_miner.sh enregistré' }]);
  });

  it('shows the phrase only after the vault opened with the typed password', async () => {
    const p = await openedPage();
    const done = p.wallet.revealPhrase();
    p.confirm.typePassword('wrong');
    p.backend.fail('unlock_vault', '❌ Mot de passe incorrect');
    await p.confirm.accept();
    expect(p.confirm.asking()).toMatchObject({ error: '❌ Mot de passe incorrect', typedPassword: '' });
    expect(p.store.ui.get().phraseRevealed).toBe(false);
    p.backend.ok('unlock_vault', KEYS);
    p.confirm.typePassword('pw');
    await p.confirm.accept();
    await done;
    expect(p.store.ui.get().phraseRevealed).toBe(true);
    expect(p.backend.calls.map((c) => c.args)).toEqual([{ password: 'wrong' }, { password: 'pw' }]);
  });

  it('destroys the vault once the word and the password are given, then shows the onboarding', async () => {
    const p = await openedPage();
    p.backend.ok('destroy_vault', 'ok');
    const done = p.wallet.destroyVault();
    p.confirm.typePassword('pw');
    await p.confirm.accept();
    expect(p.backend.calls).toEqual([]);
    p.confirm.typeWord('detruire');
    await p.confirm.accept();
    await done;
    expect(p.backend.names()).toEqual(['vault_exists', 'unlock_vault', 'destroy_vault']);
    expect(p.store.session.get()).toMatchObject({ view: 'onboarding', keys: null });
    expect(p.notices()).toEqual([{ kind: 'success', text: 'Coffre détruit.' }]);
  });

  it('keeps the wallet open when the destruction fails', async () => {
    const p = await openedPage();
    p.backend.fail('destroy_vault', 'disque en lecture seule');
    const done = p.wallet.destroyVault();
    p.confirm.typePassword('pw');
    p.confirm.typeWord('DÉTRUIRE');
    await p.confirm.accept();
    await done;
    expect(p.store.session.get()).toMatchObject({ view: 'dashboard', keys: KEYS });
    expect(p.notices()).toEqual([{ kind: 'error', text: 'Erreur : disque en lecture seule' }]);
  });
});
