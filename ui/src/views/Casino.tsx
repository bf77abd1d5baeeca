import { Dices } from 'lucide-preact';
import type { State } from '../store';
import { buyTicket } from '../flows/lottery';
import { hasWonJackpot, localeFixed, usd, vorlDollarPrice, FLAMES_PER_VORL } from '../format';

export function Casino({ s }: { s: State }) {
  const jackpotVorl = s.jackpot / FLAMES_PER_VORL;
  const dollars = jackpotVorl * vorlDollarPrice({ btcPrice: s.btcPrice, vorlPriceSats: s.vorlPriceSats });
  return (
    <div class="casino">
      <h1 class="page-title">
        <Dices size={30} class="accent" /> Cyber-Jackpot L1
      </h1>
      <p class="subtitle">La loterie inviolable ancrée dans le consensus. Tirage tous les 10 blocs.</p>
      {hasWonJackpot(s.history) && (
        <div class="banner-win">🎉 FÉLICITATIONS ! Vous avez remporté le Jackpot ! Les fonds sont dans votre coffre.</div>
      )}
      <section class="panel jackpot-panel">
        <div class="caption">À gagner au prochain bloc</div>
        <div class="jackpot mono" data-testid="jackpot">
          {localeFixed(jackpotVorl, 9)}
          <span class="unit"> VORL</span>
        </div>
        <div class="muted mono">{`≈ $${usd(dollars)} USD`}</div>
        <p class="muted">La cagnotte est alimentée par une taxe de 1% sur tous les frais du réseau, plus les tickets des joueurs.</p>
        <button class="btn btn-primary btn-big" disabled={s.busy} onClick={() => void buyTicket()}>
          {s.busy ? '⏳ Frappe du ticket...' : '🎟️ Acheter un ticket (10 VORL)'}
        </button>
      </section>
      <p class="muted small footer-note">Si vous gagnez, les fonds apparaîtront automatiquement sur ce portefeuille.</p>
    </div>
  );
}
