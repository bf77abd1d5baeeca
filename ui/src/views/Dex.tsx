import { Bitcoin, Zap } from 'lucide-preact';
import { useState } from 'preact/hooks';
import type { State } from '../store';
import { cancelOrder, submitOrder } from '../flows/orders';
import type { Side } from '../format';
import { fixed, flamesToVorl, impliedPrice, orderAmountUsd, orderTotalUsd, satsToBtc, shortest } from '../format';

/** One amount of the order form, with its value in dollars beside its label. */
function AmountField(f: {
  label: string;
  usd: string;
  usdTestId: string;
  placeholder: string;
  value: string;
  onInput: (v: string) => void;
}) {
  return (
    <>
      <div class="label-row">
        <label>{f.label}</label>
        <span class="muted mono small" data-testid={f.usdTestId}>{`≈ $${f.usd}`}</span>
      </div>
      <input
        class="field mono"
        type="number"
        step="any"
        placeholder={f.placeholder}
        value={f.value}
        onInput={(e) => f.onInput(e.currentTarget.value)}
      />
    </>
  );
}

export function Dex({ s }: { s: State }) {
  const prices = { btcPrice: s.btcPrice, vorlPriceSats: s.vorlPriceSats };
  const [side, setSide] = useState<Side>('buy');
  const [orderAmount, setOrderAmount] = useState('');
  const [orderTotal, setOrderTotal] = useState('');
  const buy = side === 'buy';
  const implied = impliedPrice(orderAmount, orderTotal);
  const me = s.keys?.vorl_address;
  return (
    <div>
      <header class="dex-head">
        <div class="pair">
          <Zap size={24} class="accent" />
          <span>VORL / BTC</span>
          <Bitcoin size={24} class="btc" />
        </div>
        <div class="muted mono">⏳ En attente du prochain bloc...</div>
      </header>

      <div class="dex-grid">
        <section class="panel order-form">
          <h3>Placer un ordre furtif</h3>
          <div class="tabs side-tabs">
            <button class={`tab tab-buy${buy ? ' selected' : ''}`} onClick={() => setSide('buy')}>
              Achat
            </button>
            <button class={`tab tab-sell${!buy ? ' selected' : ''}`} onClick={() => setSide('sell')}>
              Vente
            </button>
          </div>
          <AmountField
            label="Quantité (VORL)"
            usd={orderAmountUsd(orderAmount, prices)}
            usdTestId="amount-usd"
            placeholder="Ex: 10"
            value={orderAmount}
            onInput={setOrderAmount}
          />
          <AmountField
            label={`Total à ${buy ? 'payer' : 'recevoir'} (BTC)`}
            usd={orderTotalUsd(orderTotal, prices)}
            usdTestId="total-usd"
            placeholder="Ex: 0.001"
            value={orderTotal}
            onInput={setOrderTotal}
          />
          {implied !== null && (
            <div class="implied">
              <div class="muted small">Prix unitaire implicite :</div>
              <div class="mono" data-testid="implied">{`${implied} BTC`}</div>
            </div>
          )}
          <button
            class={`btn wide ${buy ? 'btn-buy' : 'btn-sell'}`}
            data-testid="submit-order"
            onClick={() => {
              if (s.busy || orderAmount === '' || orderTotal === '') return;
              void submitOrder({ side, amount: orderAmount, total: orderTotal }).then((placed) => {
                if (!placed) return;
                setOrderAmount('');
                setOrderTotal('');
              });
            }}
          >
            Signer et envoyer au Dark Pool
          </button>
        </section>

        <section class="panel book">
          <h3>🌊 Piscine d'ordres anonymes</h3>
          <table class="table">
            <thead>
              <tr>
                <th>Type</th>
                <th>Quantité VORL</th>
                <th>Prix BTC</th>
                <th>Action</th>
              </tr>
            </thead>
            <tbody>
              {s.orderBook.map((o, i) => (
                <tr key={`${o.id}-${i}`} data-order={o.id}>
                  <td class={o.order_type === 'buy' ? 'buy' : 'sell'}>{o.order_type === 'buy' ? 'Achat' : 'Vente'}</td>
                  <td class="mono">{shortest(flamesToVorl(o.amount_flames))}</td>
                  <td class="mono">{fixed(satsToBtc(o.price_sats), 8)}</td>
                  <td>
                    {o.vorl_address === me ? (
                      <button class="btn btn-small btn-danger-outline" onClick={() => void cancelOrder(o)}>
                        Annuler
                      </button>
                    ) : (
                      <span class="muted">Anonyme</span>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      </div>
    </div>
  );
}
