import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { accept, cancel, typePassword, typeWord, useAsking, wordMatches } from '../confirm';

const FOCUSABLE = 'input:not([disabled]), button:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

// The in-page dialog of confirm.ts: "Annuler" and "Confirmer", Escape cancels, Enter confirms,
// the keyboard focus stays inside until it closes, then goes back where it was.
export function ConfirmDialog() {
  const a = useAsking();
  const box = useRef<HTMLDivElement>(null);
  const before = useRef<Element | null>(null);
  const id = a?.id;

  useLayoutEffect(() => {
    if (id === undefined) return;
    before.current = document.activeElement;
    const first = box.current?.querySelector<HTMLElement>('input') ?? box.current?.querySelector<HTMLElement>('[data-confirm]');
    first?.focus();
    return () => {
      const back = before.current;
      if (back instanceof HTMLElement && back.isConnected) back.focus();
    };
  }, [id]);

  // after a refused password the field is empty again and gets the focus back
  useEffect(() => {
    if (a?.error) box.current?.querySelector<HTMLElement>('input')?.focus();
  }, [a?.error]);

  if (!a) return null;
  const ready = wordMatches(a) && !a.checking;

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      cancel();
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (e.repeat) return;
      if ((e.target as HTMLElement).hasAttribute('data-cancel')) cancel();
      else void accept();
    } else if (e.key === 'Tab') {
      const items = [...(box.current?.querySelectorAll<HTMLElement>(FOCUSABLE) ?? [])];
      if (items.length === 0) return;
      const at = items.indexOf(document.activeElement as HTMLElement);
      const next = e.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : at === items.length - 1 ? 0 : at + 1;
      e.preventDefault();
      items[next].focus();
    }
  };

  return (
    <div class="backdrop confirm-backdrop" onMouseDown={(e) => e.target === e.currentTarget && e.preventDefault()}>
      <div
        ref={box}
        class={`panel modal confirm-dialog${a.danger ? ' danger-dialog' : ''}`}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={a.title ? 'confirm-title' : undefined}
        aria-describedby="confirm-text"
        data-testid="confirm-dialog"
        onKeyDown={onKeyDown}
        // Enter is acted on at its keydown only: the browser would otherwise press the focused
        // button at the keypress of an Enter whose keydown went to the field that opened the
        // dialog (an unlock answered at once), and close it unread
        onKeyPress={(e: KeyboardEvent) => e.key === 'Enter' && e.preventDefault()}
      >
        {a.title && (
          <h3 id="confirm-title" class={a.danger ? 'danger' : undefined}>
            {a.title}
          </h3>
        )}
        <p id="confirm-text" class="confirm-text">
          {a.text}
        </p>
        {a.password && (
          <input
            type="password"
            class="field"
            placeholder="Mot de passe"
            autocomplete="current-password"
            data-testid="confirm-password"
            value={a.typedPassword}
            disabled={a.checking}
            onInput={(e) => typePassword(e.currentTarget.value)}
          />
        )}
        {a.word !== undefined && (
          <>
            <label class="muted small" for="confirm-word">{`Tapez ${a.word} pour confirmer :`}</label>
            <input
              id="confirm-word"
              type="text"
              class="field mono"
              autocomplete="off"
              spellcheck={false}
              data-testid="confirm-word"
              value={a.typedWord}
              disabled={a.checking}
              onInput={(e) => typeWord(e.currentTarget.value)}
            />
          </>
        )}
        {a.error && (
          <p class="confirm-error" role="alert">
            {a.error}
          </p>
        )}
        <div class="confirm-buttons">
          {a.only === undefined && (
            <button class="btn btn-outline" data-cancel disabled={a.checking} onClick={() => cancel()}>
              Annuler
            </button>
          )}
          <button
            class={`btn ${a.danger ? 'btn-danger-solid' : 'btn-primary'}`}
            data-confirm
            aria-disabled={!ready}
            disabled={a.checking}
            onClick={() => void accept()}
          >
            {a.checking ? '⏳ Vérification...' : (a.only ?? 'Confirmer')}
          </button>
        </div>
      </div>
    </div>
  );
}
