import { useLayoutEffect, useReducer } from 'preact/hooks';

/**
 * One piece of page state with its subscribers: `get` reads it, `set` replaces it and re-renders
 * every component that called `use` (subscribed at commit time, so that a change made right after
 * a component's first render is not missed).
 */
export interface Slice<T> {
  get: () => T;
  set: (next: T) => void;
  use: () => T;
}

export function createSlice<T>(initial: T): Slice<T> {
  let value = initial;
  const subscribers = new Set<() => void>();
  return {
    get: () => value,
    set(next: T) {
      value = next;
      for (const s of [...subscribers]) s();
    },
    use() {
      const [, force] = useReducer((n: number) => n + 1, 0);
      useLayoutEffect(() => {
        const render = force as () => void;
        subscribers.add(render);
        return () => {
          subscribers.delete(render);
        };
      }, []);
      return value;
    },
  };
}
