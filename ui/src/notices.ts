import { ui, type NoticeKind } from './store';

export const SUCCESS_MS = 5000;
export const ERROR_MS = 8000;

let nextId = 1;
const timers = new Map<number, ReturnType<typeof setTimeout>>();

function drop(id: number): void {
  const t = timers.get(id);
  if (t) clearTimeout(t);
  timers.delete(id);
  ui.patch((s) => ({ notices: s.notices.filter((n) => n.id !== id) }));
}

function schedule(id: number, ms: number): void {
  const old = timers.get(id);
  if (old) clearTimeout(old);
  timers.set(
    id,
    setTimeout(() => drop(id), ms),
  );
}

function put(kind: NoticeKind, text: string, ms: number | null, id?: number): number {
  if (id !== undefined && ui.get().notices.some((n) => n.id === id)) {
    // replaced in place: same slot, new kind and text
    ui.patch((s) => ({ notices: s.notices.map((n) => (n.id === id ? { id, kind, text } : n)) }));
  } else {
    id = nextId++;
    const notice = { id, kind, text };
    ui.patch((s) => ({ notices: [...s.notices, notice] }));
  }
  if (ms !== null) schedule(id, ms);
  return id;
}

export const success = (text: string, ms = SUCCESS_MS): number => put('success', text, ms);
export const error = (text: string): number => put('error', text, ERROR_MS);

export interface Progress {
  success(text: string, ms?: number): void;
  error(text: string): void;
}

/** A spinner notice that stays until the operation ends and is then replaced in place. */
export function progress(text: string): Progress {
  const id = put('progress', text, null);
  return {
    success: (t, ms = SUCCESS_MS) => void put('success', t, ms, id),
    error: (t) => void put('error', t, ERROR_MS, id),
  };
}

export const dismiss = drop;
