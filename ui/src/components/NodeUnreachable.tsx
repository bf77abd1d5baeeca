import { TriangleAlert } from 'lucide-preact';
import { useLayoutEffect, useState } from 'preact/hooks';
import { call, listen } from '../bridge';
import { lock } from '../flows/session';
import { go, retrySync } from '../flows/sync';
import './NodeUnreachable.css';

/** What the backend's "node-status" event and get_node_status carry. */
export interface NodeStatus {
  state: 'unknown' | 'reachable' | 'trying' | 'unreachable';
  reason: string;
  text: string;
}

/** How long the synchronisation screen waits for the node before it asks why. */
export const NODE_WAIT_MS = 8000;
/** How often it asks again afterwards, while the node has not answered and nothing is shown. */
export const NODE_ASK_MS = 2000;

function readStatus(v: unknown): NodeStatus | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  const state = o.state;
  if (state !== 'unknown' && state !== 'reachable' && state !== 'trying' && state !== 'unreachable') return null;
  return { state, reason: typeof o.reason === 'string' ? o.reason : '', text: typeof o.text === 'string' ? o.text : '' };
}

// Whether the node stands in the way: unreachable, or still being waited for once the screen
// has waited NODE_WAIT_MS (the backend then says for what: Tor, or the onion service).
const blocking = (s: NodeStatus | null): s is NodeStatus => !!s && (s.state === 'unreachable' || s.state === 'trying') && s.text !== '';

/**
 * The synchronisation screen's word when the node cannot be reached: why (as the backend knows
 * it), and the ways out: try again now, the network settings, or lock the wallet. Shown at the
 * first failure the backend reports, or when the node has not answered after NODE_WAIT_MS.
 */
export function NodeUnreachable() {
  const [shown, setShown] = useState<NodeStatus | null>(null);
  const [round, setRound] = useState(0);

  // Before the first paint, not after it as useEffect would: a failure reported the moment
  // the synchronisation screen appears must not pass by before anyone listens.
  useLayoutEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const off = listen('node-status', (p) => {
      const s = readStatus(p);
      if (!s) return;
      if (s.state === 'reachable') setShown(null);
      else if (blocking(s)) setShown(s);
    });
    const ask = () => {
      call('get_node_status')
        .then((p) => {
          if (!live) return;
          const s = readStatus(p);
          if (blocking(s)) setShown(s);
          else timer = setTimeout(ask, NODE_ASK_MS);
        })
        .catch(() => {
          if (live) timer = setTimeout(ask, NODE_ASK_MS);
        });
    };
    timer = setTimeout(ask, NODE_WAIT_MS);
    return () => {
      live = false;
      off();
      clearTimeout(timer);
    };
  }, [round]);

  if (!shown) return null;
  const retry = () => {
    setShown(null);
    setRound((r) => r + 1);
    retrySync();
  };
  const settings = () => {
    go('settings');
    requestAnimationFrame(() => document.querySelector('[data-testid=network-panel]')?.scrollIntoView({ block: 'start' }));
  };
  return (
    <div class="node-unreachable" role="alert" data-node-reason={shown.reason}>
      <p class="node-unreachable-title">
        <TriangleAlert size={18} /> Le nœud est injoignable
      </p>
      <p class="node-unreachable-reason">{shown.text}</p>
      <div class="row-buttons node-unreachable-actions">
        <button class="btn btn-primary" data-node-action="retry" onClick={retry}>
          Réessayer
        </button>
        <button class="btn btn-outline" data-node-action="settings" onClick={settings}>
          Paramètres réseau
        </button>
        <button class="btn btn-danger-outline" data-node-action="lock" onClick={lock}>
          Verrouiller
        </button>
      </div>
    </div>
  );
}
