// The wallet screens: sending, Lightning, copying, the miner script, the phrase and the
// vault's destruction.
import { call } from '../bridge';
import * as notice from '../notices';
import { ask } from '../confirm';
import { session, ui, wallet } from '../store';
import type { WalletKeys } from '../format';
import { busy, errText, senderKeys } from './step';
import { forgetWallet } from './session';

const COPY_MARK_MS = 2000;

export async function copyText(text: string, marker: string): Promise<void> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
    } else {
      const area = document.createElement('textarea');
      area.value = text;
      area.style.position = 'fixed';
      area.style.opacity = '0';
      document.body.appendChild(area);
      area.select();
      const ok = document.execCommand('copy');
      area.remove();
      if (!ok) throw new Error('presse-papier indisponible');
    }
  } catch (e) {
    notice.error('Copie impossible : ' + errText(e));
    return;
  }
  notice.success('Copié dans le presse-papier !');
  ui.patch({ copied: marker });
  setTimeout(() => {
    if (ui.get().copied === marker) ui.patch({ copied: null });
  }, COPY_MARK_MS);
}

export interface SendForm {
  recipient: string;
  amount: string;
}

/** "Signer & Envoyer" of the open send dialog; resolves true once sent (the dialog is then closed). */
export async function sendFromDialog(form: SendForm): Promise<boolean> {
  const keys = session.get().keys;
  const { busy: working, dialog } = ui.get();
  if (!keys || working || form.recipient === '' || form.amount === '') return false;
  const vorl = dialog === 'send-vorl';
  if (!vorl && dialog !== 'send-btc') return false;
  const amount = Number(form.amount);
  let sent = false;
  await busy('Signature et routage Tor en cours...', async (p) => {
    const msg = vorl
      ? await call('send_vorlcoin', {
          recipientKyberHex: form.recipient,
          amount,
          ...senderKeys(keys),
          htlcHashHex: null,
          htlcTimeout: null,
        })
      : await call('send_btc_direct', {
          masterSeedHex: keys.master_seed_hex,
          recipientAddress: form.recipient,
          amountBtc: amount,
        });
    p.success(String(msg));
    if (vorl) wallet.patch((w) => ({ vorlBalance: w.vorlBalance - amount }));
    ui.patch({ dialog: 'none' });
    sent = true;
  });
  return sent;
}

/** Pays a BOLT11 invoice; resolves true once paid (the dialog is then closed). */
export async function payInvoice(invoice: string): Promise<boolean> {
  const keys = session.get().keys;
  if (!keys || ui.get().busy || invoice === '') return false;
  let paid = false;
  await busy('Routage du paiement Lightning...', async (p) => {
    const msg = await call('pay_lightning_invoice', { masterSeedHex: keys.master_seed_hex, invoice });
    p.success(String(msg));
    ui.patch({ dialog: 'none' });
    paid = true;
  });
  return paid;
}

export async function createInvoice(amountSats: string): Promise<void> {
  const keys = session.get().keys;
  if (!keys || ui.get().busy || amountSats === '') return;
  await busy('Génération de la facture BOLT11...', async (p) => {
    const invoice = await call('create_lightning_invoice', {
      masterSeedHex: keys.master_seed_hex,
      amountSats: Math.trunc(Number(amountSats)),
      description: 'Paiement depuis Vorlcoin Wallet',
    });
    ui.patch({ lnCreated: String(invoice) });
    p.success('Facture prête !');
  });
}

export async function saveMinerScript(os: 'linux' | 'windows'): Promise<void> {
  const keys = session.get().keys;
  if (!keys) return;
  try {
    const msg = await call('save_miner_script', { os, address: keys.vorl_address });
    notice.success(String(msg));
  } catch (e) {
    notice.error(errText(e));
  }
}

// The password is checked by opening the stored vault itself; the record it gives is not kept.
async function passwordRefusal(password: string, keys: WalletKeys): Promise<string | null> {
  try {
    const stored = await call('unlock_vault', { password });
    return stored?.mnemonic === keys.mnemonic ? null : 'Ce mot de passe ouvre un autre coffre que celui-ci.';
  } catch (e) {
    return errText(e);
  }
}

export async function revealPhrase(): Promise<void> {
  const keys = session.get().keys;
  if (!keys) return;
  const answer = await ask({
    title: 'Afficher la phrase de récupération',
    text: 'Saisissez le mot de passe du coffre pour afficher la phrase. Vérifiez que personne ne voit votre écran : quiconque la lit peut prendre tous vos fonds.',
    password: true,
    check: (a) => passwordRefusal(a.password, keys),
  });
  if (answer && session.get().keys === keys) ui.patch({ phraseRevealed: true });
}

export const DESTROY_WORD = 'DÉTRUIRE';

export async function destroyVault(): Promise<void> {
  const keys = session.get().keys;
  if (!keys) return;
  const answer = await ask({
    title: 'Destruction du coffre',
    text:
      '⚠️ Êtes-vous ABSOLUMENT certain de vouloir détruire ce coffre ?\n\n' +
      'Sans votre phrase de récupération notée sur papier, les fonds de ce coffre seront perdus pour toujours.',
    danger: true,
    password: true,
    word: DESTROY_WORD,
    check: async (a) => {
      // a vault already gone has no password to ask: destroying only clears what is left
      if (!(await call('vault_exists').catch(() => true))) return null;
      return passwordRefusal(a.password, keys);
    },
  });
  if (!answer) return;
  try {
    await call('destroy_vault');
  } catch (e) {
    notice.error('Erreur : ' + errText(e));
    return;
  }
  forgetWallet('onboarding');
  notice.success('Coffre détruit.');
}
