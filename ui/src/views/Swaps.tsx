import { EyeOff, Lock } from 'lucide-preact';
import type { State } from '../store';
import { buyerClaimVorl, buyerLockBtc, buyerRefundBtc, hideSwap, sellerClaimBtc, sellerLockVorl, sellerRefund } from '../flows/swaps';
import {
  btcStateText,
  canRefundBtc,
  flamesToVorl,
  roleLabel,
  satsToBtc,
  shortest,
  stepDone,
  swapClosed,
  swapRole,
  vorlStateText,
  type SwapContract,
  type SwapStatus,
  type SwapStep,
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

const STEP_ACTIONS: Record<SwapStep, (swap: SwapContract) => Promise<void>> = {
  lock_btc: buyerLockBtc,
  claim_vorl: buyerClaimVorl,
  refund_btc: buyerRefundBtc,
  lock_vorl: sellerLockVorl,
  claim_btc: sellerClaimBtc,
  refund_vorl: sellerRefund,
};
const act = (step: SwapStep, swap: SwapContract) => STEP_ACTIONS[step](swap);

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
                // A step the chains show done (or that succeeded this session) is shown done and
                // cannot be clicked again; a swap that is over shows no button that moves money.
                const done = (step: SwapStep) => stepDone(step, swap, status) || s.stepsSent.has(`${swap.htlc_hash}:${step}`);
                const closed = swapClosed(status);
                const stepButton = (step: SwapStep, cls: string, label: string, extra?: boolean) => (
                  <button
                    class={`btn btn-small ${cls}${done(step) ? ' step-done' : next(step)}`}
                    data-step={step}
                    data-done={done(step) ? 'true' : 'false'}
                    {...(step === 'refund_btc' ? { 'data-refund-btc': swap.htlc_hash } : {})}
                    disabled={s.busy || done(step) || extra === false}
                    onClick={() => void act(step, swap)}
                  >
                    {done(step) ? '✅ ' + label : label}
                  </button>
                );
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
                        {closed && (role.buyer || role.seller) && (
                          <div class="action-group" data-group="closed">
                            <span class="muted" data-closed={swap.htlc_hash}>
                              Swap clos : plus aucune action sur les fonds.
                            </span>
                            <HideButton s={s} swap={swap} label={role.buyer ? 'Cacher le Swap' : 'Cacher'} />
                          </div>
                        )}
                        {!closed && role.buyer && (
                          <div class="action-group" data-group="buyer">
                            {stepButton('lock_btc', 'btn-buy', '1. Verrouiller BTC (L1)')}
                            {stepButton('claim_vorl', 'btn-primary', '4. Réclamer VORL')}
                            {stepButton('refund_btc', 'btn-danger', 'Rembourser BTC', canRefundBtc(status))}
                            <HideButton s={s} swap={swap} label="Cacher le Swap" />
                          </div>
                        )}
                        {!closed && role.seller && (
                          <div class="action-group" data-group="seller">
                            {stepButton('lock_vorl', 'btn-primary', s.busy ? '⏳ Attente...' : '2. Verrouiller VORL')}
                            {stepButton('claim_btc', 'btn-btc', '3. Réclamer BTC (L1)')}
                            <div class="pair-buttons">
                              {stepButton('refund_vorl', 'btn-danger', '5. Refund VORL')}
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
