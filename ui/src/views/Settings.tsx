import { Bomb, KeyRound, Terminal } from 'lucide-preact';
import { useEffect } from 'preact/hooks';
import { ui, type State } from '../store';
import { destroyVault, revealPhrase, saveMinerScript } from '../flows/wallet';
import { NetworkPanel } from './NetworkPanel';

export function SettingsView({ s }: { s: State }) {
  // a phrase left on screen is hidden once the user goes elsewhere: showing it again asks the
  // password again
  useEffect(() => () => ui.patch({ phraseRevealed: false }), []);
  return (
    <div>
      <h1 class="page-title">Poste de Commandement</h1>
      <p class="subtitle">Gestion des clés quantiques et du matériel de minage</p>

      <section class="panel section">
        <h3>
          <KeyRound size={18} class="accent" /> Phrase de Récupération (Seed)
        </h3>
        <p class="muted">Cette phrase de 24 mots est la clé maîtresse absolue. Ne l'exposez jamais sur internet.</p>
        <div class="dashed">
          {s.phraseRevealed ? (
            <div class="mono phrase" data-testid="mnemonic">
              {s.keys?.mnemonic}
            </div>
          ) : (
            <button class="btn btn-outline" onClick={() => void revealPhrase()}>
              Déchiffrer la Phrase Secrète
            </button>
          )}
        </div>
      </section>

      <section class="panel section">
        <h3>
          <Terminal size={18} class="accent" /> Scripts de Minage
        </h3>
        <p class="muted">Générez un lanceur pour votre Nœud Mineur pointant directement vers ce coffre.</p>
        <div class="row-buttons">
          <button class="btn btn-outline" onClick={() => void saveMinerScript('linux')}>
            🐧 Générer start_miner.sh (Linux)
          </button>
          <button class="btn btn-outline" onClick={() => void saveMinerScript('windows')}>
            🪟 Générer start_miner.bat (Windows)
          </button>
        </div>
      </section>

      <NetworkPanel />

      <section class="panel section danger-zone">
        <h3 class="danger">
          <Bomb size={18} /> Protocole d'Autodestruction
        </h3>
        <p class="muted">Efface définitivement le fichier crypté de cet ordinateur.</p>
        <button class="btn btn-danger-outline" onClick={() => void destroyVault()}>
          Dynamiter le Coffre-Fort
        </button>
      </section>
    </div>
  );
}
