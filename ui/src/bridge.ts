// The page's only way to the backend: one JSON text per call through the
// reply-capable "ipc" message handler, events pushed in via window.__vorlEmit.

import type { Commands } from './calls.gen';

type Handler = (payload: unknown) => void;

export type Command = keyof Commands;
export type ArgsOf<K extends Command> = Commands[K]['args'];
export type ResultOf<K extends Command> = Commands[K]['result'];

interface IpcHandler {
  postMessage(text: string): unknown;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ipc?: IpcHandler } };
    __vorlEmit?: (name: string, payload: unknown) => void;
  }
}

const listeners = new Map<string, Set<Handler>>();

function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const ipc = window.webkit?.messageHandlers?.ipc;
  if (!ipc) throw 'Pont IPC indisponible';
  let reply: unknown;
  try {
    reply = await ipc.postMessage(JSON.stringify({ cmd, args }));
  } catch (e) {
    throw errorText(e);
  }
  let msg: unknown = reply;
  if (typeof reply === 'string') {
    try {
      msg = JSON.parse(reply);
    } catch {
      throw 'Réponse illisible du noyau';
    }
  }
  if (msg && typeof msg === 'object') {
    if ('error' in msg) throw errorText(msg.error);
    if ('ok' in msg) return (msg as { ok: T }).ok;
  }
  throw 'Réponse illisible du noyau';
}

/**
 * A command of the registry, its arguments and its answer checked by TypeScript against the
 * table generated from the registry (calls.gen.ts). Arguments may be left out when none is required.
 */
export function call<K extends Command>(
  cmd: K,
  ...args: Record<string, never> extends ArgsOf<K> ? [args?: ArgsOf<K>] : [args: ArgsOf<K>]
): Promise<ResultOf<K>> {
  return invoke<ResultOf<K>>(cmd, args[0] ?? {});
}

export function listen(event: string, handler: Handler): () => void {
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  set.add(handler);
  return () => unlisten(event, handler);
}

export function unlisten(event: string, handler: Handler): void {
  listeners.get(event)?.delete(handler);
}

function emit(name: string, payload: unknown): void {
  const set = listeners.get(name);
  if (!set) return;
  for (const h of [...set]) {
    try {
      h(payload);
    } catch (e) {
      console.error(e);
    }
  }
}

window.__vorlEmit = emit;
