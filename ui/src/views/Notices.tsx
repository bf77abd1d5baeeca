import type { Notice } from '../store';

export function Notices({ notices }: { notices: Notice[] }) {
  return (
    <div class="notices" aria-live="polite">
      {notices.map((n) => (
        <div key={n.id} class={`notice notice-${n.kind}`} data-kind={n.kind} role={n.kind === 'error' ? 'alert' : 'status'}>
          {n.kind === 'progress' && <span class="spinner small" aria-hidden="true" />}
          <span class="notice-text">{n.text}</span>
        </div>
      ))}
    </div>
  );
}
