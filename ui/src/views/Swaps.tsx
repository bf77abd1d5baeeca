import { EyeOff, Lock } from 'lucide-preact';
import type { State } from '../store';
import { buyerClaimVorl, buyerLockBtc, buyerRefundBtc, hideSwap, sellerClaimBtc, sellerLockVorl, sellerRefund } from '../actions';
import {
  btcStateText,
  canRefundBtc,
  flamesToVorl,
  roleLabel,
  satsToBtc,
  shortest,
  swapRole,
  vorlStateText,
  type SwapContract,
  type SwapStatus,
} from '../format';

function HideButton({ s, swap, label }: { s: State; swap: SwapContract; label: string }) {
  const acted = s.actedSwaps.has(swap.htlc_hash);
  return (
    <button class={`btn btn-small btn-danger${acted ? '' : ' locked'}`} data-hide={swap.htlc_hash} onClick={() => hideSwap(swap)}>
      <EyeOff size={14} />
      <span>{label}</span>
    </button>
  );
}

function StateCell({ status }: { status: SwapStatus | undefined }) {
  if (!status) return <span class="muted">Lecture des deux chaînes...</span>;
  return (
    <div class="swap-state">
      <div>{btcStateText(status.btc)}</div>
      <div>{vorlStateText(status.vorl)}</div>
      <div class="swap-next" data-next={status.next_action}>
        {status.next}
      </div>
    </div>
  );
}

export function Swaps({ s }: { s: State }) {
  const keys = s.keys!;
  return (
    <div>
      <h1 class="page-title">Exécution des Swaps (Cross-Chain)</h1>
      <p class="subtitle">Protocoles d'échanges atomiques sans intermédiaire</p>
      <section class="panel">
        <h3>
          <Lock size={18} class="accent" /> Contrats Matchés
        </h3>
        {s.activeSwaps.length === 0 ? (
          <p class="empty">Aucun contrat en attente de votre signature.</p>
        ) : (
          <table class="table swaps">
            <thead>
              <tr>
                <th>Votre Rôle</th>
                <th>Hash HTLC</th>
                <th>VORL</th>
                <th>BTC</th>
                <th>État</th>
                <th>Actions Requises (Dans l'ordre)</th>
              </tr>
            </thead>
            <tbody>
              {s.activeSwaps.map((swap, i) => {
                const role = swapRole(swap, keys);
                const badge = role.buyer ? 'role-buyer' : role.seller ? 'role-seller' : 'role-observer';
                const status = s.swapStatus[swap.htlc_hash];
                // The button of the step to take now stands out; the others stay as they are.
                const next = (action: string) => (status?.next_action === action ? ' next-step' : '');
                return (
                  <tr key={`${swap.htlc_hash}-${i}`} data-swap={swap.htlc_hash}>
                    <td>
                      <span class={`badge ${badge}`}>{roleLabel(role)}</span>
                    </td>
                    <td class="mono">{swap.htlc_hash.slice(0, 16) + '...'}</td>
                    <td class="mono strong">{shortest(flamesToVorl(swap.vorl_amount_flames))}</td>
                    <td class="mono strong">{shortest(satsToBtc(swap.btc_amount_sats))}</td>
                    <td>
                      <StateCell status={status} />
                    </td>
                    <td>
                      <div class="actions">
                        {role.buyer && (
                          <div class="action-group" data-group="buyer">
                            <button class={`btn btn-small btn-buy${next('lock_btc')}`} disabled={s.busy} onClick={() => void buyerLockBtc(swap)}>
                              1. Verrouiller BTC (L1)
                            </button>
                            <button class={`btn btn-small btn-primary${next('claim_vorl')}`} disabled={s.busy} onClick={() => void buyerClaimVorl(swap)}>
                              4. Réclamer VORL
                            </button>
                            <button
                              class={`btn btn-small btn-danger${next('refund_btc')}`}
                              data-refund-btc={swap.htlc_hash}
                              disabled={s.busy || !canRefundBtc(status)}
                              onClick={() => void buyerRefundBtc(swap)}
                            >
                              Rembourser BTC
                            </button>
                            <HideButton s={s} swap={swap} label="Cacher le Swap" />
                          </div>
                        )}
                        {role.seller && (
                          <div class="action-group" data-group="seller">
                            <button class={`btn btn-small btn-primary${next('lock_vorl')}`} disabled={s.busy} onClick={() => void sellerLockVorl(swap)}>
                              {s.busy ? '⏳ Attente...' : '2. Verrouiller VORL'}
                            </button>
                            <button class={`btn btn-small btn-btc${next('claim_btc')}`} disabled={s.busy} onClick={() => void sellerClaimBtc(swap)}>
                              3. Réclamer BTC (L1)
                            </button>
                            <div class="pair-buttons">
                              <button class={`btn btn-small btn-danger${next('refund_vorl')}`} disabled={s.busy} onClick={() => void sellerRefund(swap)}>
                                5. Refund VORL
                              </button>
                              <HideButton s={s} swap={swap} label="Cacher" />
                            </div>
                          </div>
                        )}
                      </div>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </section>
    </div>
  );
}
