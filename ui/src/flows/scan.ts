// A long reading of the ledger list (a first scan, a restore): the backend's "scan-progress"
// events, kept for the synchronisation screen and the sidebar's indicator.
import { listen } from '../bridge';
import { scanning } from '../store';
import type { ScanProgress } from '../wire';

const count = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : null);

/** The event's payload when it is one, else null. */
export function readScanProgress(v: unknown): ScanProgress | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  const entries = count(o.entries);
  const bytes = count(o.bytes);
  if (entries === null || bytes === null || typeof o.done !== 'boolean') return null;
  return { entries, bytes, total_bytes: count(o.total_bytes), seconds_left: count(o.seconds_left), done: o.done };
}

/** Listens from now on: a reading under way is shown until its last event (`done`). */
export function watchScan(): () => void {
  return listen('scan-progress', (payload) => {
    const p = readScanProgress(payload);
    if (p) scanning.patch({ scan: p.done ? null : p });
  });
}

/** A reading that ended without its last event (a failed exchange) is not shown as going on. */
export function scanEnded(): void {
  if (scanning.get().scan) scanning.patch({ scan: null });
}
