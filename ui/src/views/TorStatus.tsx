import { useEffect, useState } from 'preact/hooks';
import { call, listen } from '../bridge';

import type { TorStatus } from '../wire';

export type { TorStatus };

const IDLE: TorStatus = { state: 'idle', progress: 0, phase: '', reason: '' };

function readStatus(v: unknown): TorStatus | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  const state = o.state;
  if (state !== 'idle' && state !== 'connecting' && state !== 'connected' && state !== 'failed') return null;
  const progress = typeof o.progress === 'number' && Number.isFinite(o.progress) ? Math.min(100, Math.max(0, o.progress)) : 0;
  return {
    state,
    progress,
    phase: typeof o.phase === 'string' ? o.phase : '',
    reason: typeof o.reason === 'string' ? o.reason : '',
  };
}

// One status for the whole page: the start-up screen and the sidebar come and go, what Tor
// said stays. Asked once (events are not replayed), then kept by each event.
let current: TorStatus = IDLE;
let started = false;
const subscribers = new Set<(s: TorStatus) => void>();

function publish(s: TorStatus): void {
  current = s;
  for (const f of [...subscribers]) f(s);
}

// Listening from the page's start: an event that comes before any screen shows the status is
// kept all the same.
let heard = false;
listen('tor-status', (p) => {
  const s = readStatus(p);
  if (!s) return;
  heard = true;
  publish(s);
});

// Asked once, when a screen first shows the status (events are not replayed).
function start(): void {
  if (started) return;
  started = true;
  call('get_tor_status')
    .then((p) => {
      const s = readStatus(p);
      if (s && !heard) publish(s);
    })
    .catch(() => {
      // the next event tells
    });
}

export function useTorStatus(): TorStatus {
  const [status, setStatus] = useState<TorStatus>(current);
  useEffect(() => {
    start();
    subscribers.add(setStatus);
    setStatus(current);
    return () => {
      subscribers.delete(setStatus);
    };
  }, []);
  return status;
}

function label(s: TorStatus): string {
  switch (s.state) {
    case 'connecting':
      return `Tor : ${s.phase || 'connexion'} (${s.progress} %)`;
    case 'connected':
      return 'Tor : connecté';
    case 'failed':
      return 'Tor : échec de la connexion';
    default:
      return 'Tor : en attente';
  }
}

/** The start-up and synchronisation screens' bar: Tor's progress and phase. */
export function TorProgress() {
  const s = useTorStatus();
  if (s.state === 'idle') return null;
  return (
    <div class={`tor-progress tor-${s.state}`} data-tor-state={s.state}>
      <div class="tor-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={s.progress}>
        <div class="tor-bar-fill" style={{ width: `${s.state === 'connected' ? 100 : s.progress}%` }} />
      </div>
      <p class="small">{label(s)}</p>
      {s.reason && <p class="small muted tor-reason">{s.reason}</p>}
    </div>
  );
}

/** The small indicator that stays visible once the wallet is open. */
export function TorIndicator() {
  const s = useTorStatus();
  return (
    <div class={`tor-indicator tor-${s.state}`} data-tor-state={s.state} title={s.reason || s.phase}>
      <span class="tor-dot" aria-hidden="true" />
      <span class="small">{label(s)}</span>
    </div>
  );
}
