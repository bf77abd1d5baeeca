import { Download } from 'lucide-preact';
import type { State } from '../store';
import { fixed, isSpent } from '../format';

export function HistoryView({ s }: { s: State }) {
  return (
    <div>
      <h1 class="page-title">Historique Cryptographique</h1>
      <p class="subtitle">Seules vos transactions déchiffrées par votre clé Kyber apparaissent ici.</p>
      <div class="panel list-panel">
        {s.history.length === 0 ? (
          <p class="empty">Aucune transaction détectée sur la blockchain.</p>
        ) : (
          s.history.map((item, i) => (
            <div class="hist-row" key={`${item.id}-${i}`}>
              <div class="hist-left">
                <div class="hist-icon">
                  <Download size={18} />
                </div>
                <div>
                  <div class="hist-label">Reçu</div>
                  <div class="mono small muted">{`${item.date} • ${item.id}`}</div>
                </div>
              </div>
              <div class="hist-right">
                <div class="mono hist-amount">{`+${fixed(item.amount, 9)} ${item.coin}`}</div>
                <div class={`small hist-status ${isSpent(item) ? 'spent' : 'muted'}`}>{item.status}</div>
              </div>
            </div>
          ))
        )}
      </div>
    </div>
  );
}
