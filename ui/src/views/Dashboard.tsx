import { Bitcoin, Check, Copy, QrCode, Zap } from 'lucide-preact';
import { useState, type Dispatch, type StateUpdater } from 'preact/hooks';
import { ui, type State } from '../store';
import { copyText, createInvoice, payInvoice, sendFromDialog, type SendForm } from '../flows/wallet';
import { DevelopmentPriceMark } from '../components/DevelopmentPrice';
import { fixed, holdings, localeFixed, localeMax2, localeNumber, usd, vorlDollarPrice, FLAMES_PER_VORL } from '../format';

export function CopyButton({ s, text, marker, label }: { s: State; text: string; marker: string; label?: string }) {
  const done = s.copied === marker;
  return (
    <button
      class={`copy-btn${label ? ' with-label' : ''}`}
      data-copy={marker}
      title="Copier"
      onClick={(e) => {
        e.stopPropagation();
        void copyText(text, marker);
      }}
    >
      {done ? <Check size={14} class="ok" /> : <Copy size={14} />}
      {label && <span>{label}</span>}
    </button>
  );
}

export function Dashboard({ s }: { s: State }) {
  const keys = s.keys!;
  const prices = { btcPrice: s.btcPrice, vorlPriceSats: s.vorlPriceSats };
  const h = holdings(prices, s.vorlBalance, s.btcBalance, s.lightningBalance);
  const vorlUsd = vorlDollarPrice(prices);
  const jackpotVorl = s.jackpot / FLAMES_PER_VORL;
  // the dialogs' fields outlive a dialog closed without sending
  const [send, setSend] = useState<SendForm>({ recipient: '', amount: '' });
  const [ln, setLn] = useState<LightningForm>({ tab: 'send', invoice: '', amount: '' });
  return (
    <div class="dashboard">
      <div class="dash-top">
        <header class="panel total">
          <div class="caption">
            Valeur totale du coffre
            <DevelopmentPriceMark />
          </div>
          <div class="total-value">
            <span class="cur">$</span>
            <span class="mono" data-testid="total-usd">
              {usd(h.total)}
            </span>
            <span class="unit">USD</span>
          </div>
        </header>
        <aside class="panel stats">
          <div class="stat">
            <div class="caption">Supply Totale</div>
            <div class="mono stat-value" data-testid="supply">
              {localeFixed(s.totalSupply / FLAMES_PER_VORL, 9)} <span class="unit">VORL</span>
            </div>
          </div>
          <div class="stat">
            <div class="caption">Jackpot L1</div>
            <div class="mono stat-value" data-testid="dash-jackpot">
              {localeFixed(jackpotVorl, 9)} <span class="unit">VORL</span>
            </div>
            <div class="muted small mono">{`≈ $${usd(jackpotVorl * vorlUsd)} USD`}</div>
          </div>
        </aside>
      </div>

      <div class="cards">
        <div class="card card-vorl" data-card="vorl" onClick={() => ui.patch({ dialog: 'send-vorl' })}>
          <div class="card-head">
            <div class="card-icon vorl">
              <Zap size={22} />
            </div>
            <span class="badge badge-vorl">Réseau L1 Furtif</span>
          </div>
          <div>
            <div class="card-title">Vorlcoin</div>
            <div class="muted small mono">{`Prix : $${fixed(vorlUsd, 4)} / VORL`}</div>
          </div>
          <div class="addr-line">
            <span class="mono addr">{keys.vorl_address.slice(0, 16) + '...'}</span>
            <CopyButton s={s} text={keys.vorl_address} marker="vorl" />
          </div>
          <div class="balance mono" data-testid="vorl-balance">{`${fixed(s.vorlBalance, 9)} VORL`}</div>
          <div class="muted mono">{`≈ $${usd(h.vorl)} USD`}</div>
        </div>

        <div class="card card-btc" data-card="btc" onClick={() => ui.patch({ dialog: 'send-btc' })}>
          <div class="card-head">
            <div class="card-icon btc">
              <Bitcoin size={22} />
            </div>
            <span class="badge badge-btc">Testnet L1</span>
          </div>
          <div>
            <div class="card-title">Bitcoin</div>
            <div class="muted small mono">
              {`Prix : $${localeMax2(s.btcPrice)} / BTC`}
              <DevelopmentPriceMark />
            </div>
          </div>
          <div class="addr-line">
            <span class="mono addr full">{keys.btc_address}</span>
            <CopyButton s={s} text={keys.btc_address} marker="btc" />
          </div>
          <div class="balance mono" data-testid="btc-balance">{`${fixed(s.btcBalance, 8)} BTC`}</div>
          <div class="muted mono">{`≈ $${usd(h.btc)} USD`}</div>
        </div>

        <div class="card card-ln" data-card="lightning" onClick={() => ui.patch({ dialog: 'lightning' })}>
          <div class="card-head">
            <div class="card-icon ln">
              <Zap size={22} />
            </div>
            <span class="badge badge-ln">⚡ LND</span>
          </div>
          <div>
            <div class="card-title">Bitcoin Lightning</div>
            <div class="muted small">Layer 2 • Instantané</div>
          </div>
          <div class="balance mono" data-testid="ln-balance">{`${localeNumber(s.lightningBalance)} SATS`}</div>
          <div class="muted mono">{`≈ $${usd(h.lightning)} USD`}</div>
        </div>
      </div>

      {(s.dialog === 'send-vorl' || s.dialog === 'send-btc') && <SendDialog s={s} form={send} setForm={setSend} />}
      {s.dialog === 'lightning' && <LightningDialog s={s} form={ln} setForm={setLn} />}
    </div>
  );
}

function Modal({ children, cls }: { children: preact.ComponentChildren; cls?: string }) {
  return (
    <div class="backdrop" onClick={() => ui.patch({ dialog: 'none' })}>
      <div class={`panel modal ${cls ?? ''}`} role="dialog" onClick={(e) => e.stopPropagation()}>
        {children}
      </div>
    </div>
  );
}

const Close = () => (
  <button class="close" data-testid="close" onClick={() => ui.patch({ dialog: 'none' })}>
    ✖
  </button>
);

function SendDialog({ s, form, setForm }: { s: State; form: SendForm; setForm: Dispatch<StateUpdater<SendForm>> }) {
  const vorl = s.dialog === 'send-vorl';
  const unit = vorl ? 'VORL' : 'BTC';
  const balance = vorl ? fixed(s.vorlBalance, 9) : fixed(s.btcBalance, 8);
  return (
    <Modal cls={vorl ? 'modal-vorl' : 'modal-btc'}>
      <div class="modal-head">
        <h3>{'Envoyer ' + unit}</h3>
        <Close />
      </div>
      <p class="muted mono">{`Solde : ${balance} ${unit}`}</p>
      <input
        class="field mono"
        type="text"
        placeholder={`Adresse ${unit} du destinataire`}
        value={form.recipient}
        spellcheck={false}
        onInput={(e) => setForm({ ...form, recipient: e.currentTarget.value })}
      />
      <input
        class="field mono"
        type="number"
        step="any"
        placeholder={`Montant en ${unit}`}
        value={form.amount}
        onInput={(e) => setForm({ ...form, amount: e.currentTarget.value })}
      />
      <button
        class={`btn wide ${vorl ? 'btn-primary' : 'btn-btc'}`}
        disabled={s.busy}
        onClick={() => void sendFromDialog(form).then((sent) => sent && setForm({ recipient: '', amount: '' }))}
      >
        {s.busy ? '⏳ Chiffrement...' : 'Signer & Envoyer'}
      </button>
      {vorl && s.busy && <p class="zkp">⚡ Création de la preuve ZKP Lattice en cours...</p>}
    </Modal>
  );
}

interface LightningForm {
  tab: 'send' | 'receive';
  invoice: string;
  amount: string;
}

function LightningDialog({ s, form, setForm }: { s: State; form: LightningForm; setForm: Dispatch<StateUpdater<LightningForm>> }) {
  const send = form.tab === 'send';
  return (
    <Modal cls="modal-ln">
      <div class="modal-head">
        <h3>Lightning L2</h3>
        <Close />
      </div>
      <div class="tabs ln-tabs">
        <button class={`tab${send ? ' selected' : ''}`} onClick={() => setForm({ ...form, tab: 'send' })}>
          Envoyer
        </button>
        <button class={`tab${!send ? ' selected' : ''}`} onClick={() => setForm({ ...form, tab: 'receive' })}>
          Recevoir
        </button>
      </div>
      {send ? (
        <>
          <p class="muted mono">{`Capacité : ${localeNumber(s.lightningBalance)} SATS`}</p>
          <textarea
            class="field mono"
            rows={4}
            placeholder="Collez une facture Lightning (lnbcrt...)"
            value={form.invoice}
            spellcheck={false}
            onInput={(e) => setForm({ ...form, invoice: e.currentTarget.value })}
          />
          <button
            class="btn btn-ln wide"
            disabled={s.busy || form.invoice === ''}
            onClick={() => void payInvoice(form.invoice).then((paid) => paid && setForm((f) => ({ ...f, invoice: '' })))}
          >
            {s.busy ? '⏳ Routage...' : 'Payer la facture'}
          </button>
        </>
      ) : (
        <>
          <input
            class="field mono"
            type="number"
            step="any"
            placeholder="Montant à recevoir (en Sats)"
            value={form.amount}
            onInput={(e) => setForm({ ...form, amount: e.currentTarget.value })}
          />
          <button class="btn btn-ln wide" disabled={s.busy || form.amount === ''} onClick={() => void createInvoice(form.amount)}>
            {s.busy ? '⏳ Génération...' : 'Créer la facture'}
          </button>
          {s.lnCreated !== '' && (
            <div class="invoice-box">
              <QrCode size={96} class="qr" />
              <div class="mono invoice" data-testid="invoice">
                {s.lnCreated}
              </div>
              <CopyButton s={s} text={s.lnCreated} marker="bolt11" label="Copier BOLT11" />
            </div>
          )}
        </>
      )}
    </Modal>
  );
}
