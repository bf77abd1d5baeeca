import { useLayoutEffect } from 'preact/hooks';
import { useStore } from '../store';
import { enterView } from '../flows/sync';
import { Loading, Onboarding, Syncing, Unlock } from './Entry';
import { Sidebar } from './Sidebar';
import { Dashboard } from './Dashboard';
import { HistoryView } from './History';
import { SettingsView } from './Settings';
import { Dex } from './Dex';
import { Swaps } from './Swaps';
import { Casino } from './Casino';
import { Notices } from './Notices';
import { ConfirmDialog } from './ConfirmDialog';

export function App() {
  const s = useStore();

  useLayoutEffect(() => enterView(s.view), [s.view]);

  let body;
  switch (s.view) {
    case 'loading':
      body = <Loading />;
      break;
    case 'onboarding':
      body = <Onboarding s={s} />;
      break;
    case 'unlock':
      body = <Unlock s={s} />;
      break;
    case 'syncing':
      body = <Syncing s={s} />;
      break;
    default:
      body = (
        <div class="shell">
          <Sidebar s={s} />
          <main class="content" data-view={s.view}>
            {s.view === 'dashboard' && <Dashboard s={s} />}
            {s.view === 'dex' && <Dex s={s} />}
            {s.view === 'swaps' && <Swaps s={s} />}
            {s.view === 'casino' && <Casino s={s} />}
            {s.view === 'history' && <HistoryView s={s} />}
            {s.view === 'settings' && <SettingsView s={s} />}
          </main>
        </div>
      );
  }
  return (
    <>
      {body}
      <ConfirmDialog />
      <Notices notices={s.notices} />
    </>
  );
}
