import { ShieldCheck } from 'lucide-preact';
import { useLayoutEffect, useState } from 'preact/hooks';
import type { State } from '../store';
import { createOrRestore, finishOnboarding, unlock } from '../flows/session';
import * as notice from '../notices';
import { TorProgress } from './TorStatus';
import { NodeUnreachable } from '../components/NodeUnreachable';
import { ScanProgressPanel } from '../components/ScanProgress';
import {
  checkAnswers,
  patch,
  resetOnboarding,
  toVerify,
  typeAnswer,
  useOnboarding,
  wordsOf,
  MIN_PASSWORD,
  type Onboarding as OnboardingState,
} from '../onboarding';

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
        <TorProgress />
        <NodeUnreachable />
        <ScanProgressPanel scan={s.scan} />
      </div>
    </div>
  );
}

// `autofocus` is honoured once per document: each entry step gives the keyboard to its first
// field itself, so that the whole onboarding can be done from the keyboard.
function useFirstField(key: string): void {
  useLayoutEffect(() => {
    document.querySelector<HTMLElement>('[data-first]')?.focus();
  }, [key]);
}

export function Onboarding(_: { s: State }) {
  const o = useOnboarding();
  useFirstField(o.step);
  let card;
  switch (o.step) {
    case 'start':
      card = <StartCard o={o} />;
      break;
    case 'backup':
      card = <BackupCard o={o} />;
      break;
    case 'verify':
      card = <VerifyCard o={o} />;
      break;
    case 'password':
      card = <PasswordCard o={o} />;
      break;
  }
  return (
    <div class="entry" data-step={o.step}>
      <Brand />
      {card}
    </div>
  );
}

// Enter submits a field's form; Shift+Enter still makes a new line in a multi-line field.
const onEnter = (action: () => void) => (e: KeyboardEvent) => {
  if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
    e.preventDefault();
    action();
  }
};

function StartCard({ o }: { o: OnboardingState }) {
  return (
    <div class="panel entry-card">
      <h2>Nouveau Sanctuaire</h2>
      <p class="muted">Créez un nouveau coffre cryptographique quantique.</p>
      <textarea
        class="field phrase-field"
        rows={3}
        placeholder="Phrase de restauration (Laisser vide pour créer)"
        value={o.phrase}
        data-first
        autocomplete="off"
        spellcheck={false}
        onInput={(e) => patch({ phrase: e.currentTarget.value })}
        onKeyDown={onEnter(() => void createOrRestore())}
      />
      <button class="btn btn-primary wide" disabled={o.working} onClick={() => void createOrRestore()}>
        Créer / Restaurer le Coffre
      </button>
    </div>
  );
}

function BackupCard({ o }: { o: OnboardingState }) {
  const words = wordsOf(o.keys?.mnemonic ?? '');
  return (
    <div class="panel entry-card wide-card">
      <h2>Votre phrase de récupération</h2>
      <p class="backup-warning">
        {`Ces ${words.length} mots, et eux seuls, restaurent tout votre portefeuille (VORL et BTC). Écrivez-les sur papier, dans l'ordre, et gardez-les en lieu sûr : quiconque les lit peut prendre vos fonds, et sans eux un coffre perdu l'est pour toujours.`}
      </p>
      <ol class="word-grid mono" data-testid="word-grid">
        {words.map((w, i) => (
          <li key={i}>
            <span class="word-no">{i + 1}</span>
            <span class="word">{w}</span>
          </li>
        ))}
      </ol>
      <p class="muted small">
        Ne la photographiez pas, ne la copiez dans aucun fichier ni site : elle ne doit exister que sur votre papier.
      </p>
      <button class="btn btn-primary wide" data-first onClick={() => toVerify()}>
        {`J'ai noté les ${words.length} mots`}
      </button>
      <StartOver />
    </div>
  );
}

function VerifyCard({ o }: { o: OnboardingState }) {
  const submit = () => {
    const wrong = checkAnswers();
    if (wrong) notice.error(wrong);
  };
  return (
    <div class="panel entry-card">
      <h2>Vérification de la sauvegarde</h2>
      <p class="muted">Recopiez, depuis votre papier, les mots demandés : ils prouvent que la phrase est bien notée.</p>
      {o.asked.map((at, i) => (
        <label class="asked-word" key={at}>
          <span>{`Mot n°${at + 1}`}</span>
          <input
            type="text"
            class="field mono"
            data-word={at + 1}
            autocomplete="off"
            spellcheck={false}
            data-first={i === 0 ? true : undefined}
            value={o.answers[i] ?? ''}
            onInput={(e) => typeAnswer(i, e.currentTarget.value)}
            onKeyDown={onEnter(submit)}
          />
        </label>
      ))}
      <button class="btn btn-primary wide" onClick={submit}>
        Vérifier
      </button>
      <button class="btn btn-outline wide back" onClick={() => patch({ step: 'backup' })}>
        Revoir la phrase
      </button>
    </div>
  );
}

// Back to the first screen: the record not yet in a vault is dropped (nothing was written).
function StartOver() {
  return (
    <button class="btn btn-outline wide back" onClick={() => resetOnboarding()}>
      Retour
    </button>
  );
}

function PasswordCard({ o }: { o: OnboardingState }) {
  const submit = () => void finishOnboarding();
  return (
    <div class="panel entry-card">
      <h2>Mot de passe du coffre</h2>
      <p class="muted">
        Il chiffre le coffre sur cet ordinateur et vous sera demandé à chaque ouverture. Il ne remplace pas la phrase de récupération : un
        mot de passe oublié ne se retrouve pas, seule la phrase restaure le portefeuille.
      </p>
      <input
        type="password"
        class="field"
        placeholder="Nouveau mot de passe"
        autocomplete="new-password"
        data-first
        value={o.password}
        onInput={(e) => patch({ password: e.currentTarget.value })}
        onKeyDown={onEnter(submit)}
      />
      <input
        type="password"
        class="field"
        placeholder="Confirmer le mot de passe"
        autocomplete="new-password"
        value={o.password2}
        onInput={(e) => patch({ password2: e.currentTarget.value })}
        onKeyDown={onEnter(submit)}
      />
      {o.password !== '' && [...o.password].length < MIN_PASSWORD && (
        <p class="password-hint">{`Moins de ${MIN_PASSWORD} caractères : un mot de passe plus long protège mieux le coffre.`}</p>
      )}
      <button class="btn btn-primary wide" disabled={o.working} onClick={submit}>
        Chiffrer le Coffre
      </button>
      <StartOver />
    </div>
  );
}

export function Unlock({ s }: { s: State }) {
  useFirstField('unlock');
  const [password, setPassword] = useState('');
  const open = () => void unlock(password).then((opened) => opened && setPassword(''));
  return (
    <div class="entry">
      <Brand />
      <div class="panel entry-card">
        <h2>Déchiffrement</h2>
        <input
          type="password"
          class="field"
          placeholder="Mot de passe"
          value={password}
          data-first
          onInput={(e) => setPassword(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') open();
          }}
        />
        <button class="btn btn-primary wide" disabled={s.entering} onClick={open}>
          Ouvrir le Coffre
        </button>
      </div>
    </div>
  );
}
