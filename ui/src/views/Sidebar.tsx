import { ArrowLeftRight, Dices, History, LogOut, Repeat2, Settings, Wallet } from 'lucide-preact';
import type { LucideIcon } from 'lucide-preact';
import type { State, View } from '../store';
import { go } from '../flows/sync';
import { lock } from '../flows/session';
import { TorIndicator } from './TorStatus';
import { ScanIndicator } from '../components/ScanProgress';

const ENTRIES: [View, string, LucideIcon][] = [
  ['dashboard', 'Portefeuilles', Wallet],
  ['dex', 'DEX (FBA)', ArrowLeftRight],
  ['swaps', 'Atomic Swaps', Repeat2],
  ['casino', 'Casino L1', Dices],
  ['history', 'Historique', History],
  ['settings', 'Paramètres', Settings],
];

export function Sidebar({ s }: { s: State }) {
  return (
    <nav class="sidebar">
      <div class="side-brand">
        <img src="/logo.svg" alt="" width="34" height="34" />
        <div>
          <div class="logo-text">VORLCOIN</div>
          <div class="mono version">v{s.version}</div>
        </div>
      </div>
      <ul class="nav">
        {ENTRIES.map(([view, label, Icon]) => (
          <li key={view}>
            <button class={`nav-item${s.view === view ? ' active' : ''}`} data-nav={view} onClick={() => go(view)}>
              <Icon size={18} />
              <span>{label}</span>
            </button>
          </li>
        ))}
      </ul>
      <ScanIndicator scan={s.scan} />
      <TorIndicator />
      <button class="nav-item lock" data-nav="lock" onClick={lock}>
        <LogOut size={18} />
        <span>Verrouiller</span>
      </button>
    </nav>
  );
}
