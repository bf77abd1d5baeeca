import { ShieldCheck } from 'lucide-preact';
import { setState, type State } from '../store';
import { createOrRestore, unlock } from '../actions';

function Brand() {
  return (
    <div class="brand-big">
      <img src="/logo.svg" alt="" width="72" height="72" />
      <h1 class="logo-text big">VORLCOIN</h1>
    </div>
  );
}

export function Loading() {
  return (
    <div class="entry">
      <h2 class="loading-title">Chargement...</h2>
    </div>
  );
}

export function Syncing({ s }: { s: State }) {
  return (
    <div class="entry">
      <div class="panel entry-card sync-card">
        <ShieldCheck size={44} class="accent" />
        <h2>Initialisation</h2>
        <div class="ring" aria-hidden="true" />
        <p class="sync-message">
          <strong>{s.syncMessage}</strong>
        </p>
        <p class="muted small">Routage asynchrone via le réseau Tor. L'anonymat prend quelques secondes.</p>
      </div>
    </div>
  );
}

export function Onboarding({ s }: { s: State }) {
  return (
    <div class="entry">
      <Brand />
      <div class="panel entry-card">
        <h2>Nouveau Sanctuaire</h2>
        <p class="muted">Créez un nouveau coffre cryptographique quantique.</p>
        <input
          type="password"
          class="field"
          placeholder="Nouveau mot de passe"
          autofocus
          value={s.password}
          onInput={(e) => setState({ password: e.currentTarget.value })}
        />
        <input
          type="text"
          class="field"
          placeholder="Phrase de restauration (Laisser vide pour créer)"
          value={s.restorePhrase}
          autocomplete="off"
          spellcheck={false}
          onInput={(e) => setState({ restorePhrase: e.currentTarget.value })}
        />
        <button class="btn btn-primary wide" disabled={s.entering} onClick={() => void createOrRestore()}>
          Créer / Restaurer le Coffre
        </button>
      </div>
    </div>
  );
}

export function Unlock({ s }: { s: State }) {
  return (
    <div class="entry">
      <Brand />
      <div class="panel entry-card">
        <h2>Déchiffrement</h2>
        <input
          type="password"
          class="field"
          placeholder="Mot de passe"
          value={s.password}
          autofocus
          onInput={(e) => setState({ password: e.currentTarget.value })}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void unlock();
          }}
        />
        <button class="btn btn-primary wide" disabled={s.entering} onClick={() => void unlock()}>
          Ouvrir le Coffre
        </button>
      </div>
    </div>
  );
}
