import type { ScanProgress } from '../wire';
import { scanPercent, scanProgressLines } from '../format';

/** The synchronisation screen's account of a long scan: entries and megabytes read, the time left. */
export function ScanProgressPanel({ scan }: { scan: ScanProgress | null }) {
  if (!scan) return null;
  const lines = scanProgressLines(scan);
  const percent = scanPercent(scan);
  return (
    <div class="scan-progress" data-testid="scan-progress">
      {percent !== null && (
        <div class="tor-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
          <div class="tor-bar-fill" style={{ width: `${percent}%` }} />
        </div>
      )}
      <p class="small mono" data-scan="read">
        {lines.read}
      </p>
      {lines.left && (
        <p class="small muted" data-scan="left">
          {lines.left}
        </p>
      )}
    </div>
  );
}

/** The sidebar's small indicator while a refresh reads a long list. */
export function ScanIndicator({ scan }: { scan: ScanProgress | null }) {
  if (!scan) return null;
  const percent = scanPercent(scan);
  const lines = scanProgressLines(scan);
  return (
    <div class="scan-indicator" data-testid="scan-indicator" title={[lines.read, lines.left].filter(Boolean).join('\n')}>
      <span class="spinner small" aria-hidden="true" />
      <span class="small">{percent !== null ? `Lecture du registre : ${percent} %` : 'Lecture du registre...'}</span>
    </div>
  );
}
