import { Network } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { call } from '../bridge';
import * as notice from '../notices';
import type { NetworkSettingsAnswer } from '../wire';

type Answer = NetworkSettingsAnswer;

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

/** Paramètres › Réseau: the node, the Esplora servers and how Tor is reached. */
export function NetworkPanel() {
  const [answer, setAnswer] = useState<Answer | null>(null);
  const [form, setForm] = useState({ node: '', primary: '', fallback: '', mode: 'own', socks: '', bridges: '' });
  const [saving, setSaving] = useState(false);

  const show = (a: Answer) => {
    setAnswer(a);
    const s = a.settings;
    setForm({
      node: text(s.node_host),
      primary: text(s.esplora_primary),
      fallback: text(s.esplora_fallback),
      mode: s.tor_mode === 'existing' ? 'existing' : 'own',
      socks: text(s.tor_socks),
      bridges: Array.isArray(s.bridges) ? s.bridges.map(text).join('\n') : '',
    });
  };

  useEffect(() => {
    call('get_network_settings')
      .then(show)
      .catch((e) => notice.error(String(e)));
  }, []);

  const save = async () => {
    setSaving(true);
    try {
      const a = await call('set_network_settings', {
        nodeHost: form.node.trim(),
        esploraPrimary: form.primary.trim(),
        esploraFallback: form.fallback.trim(),
        torMode: form.mode,
        torSocks: form.socks.trim(),
        bridges: form.bridges,
      });
      show(a);
      notice.success('Réglages réseau enregistrés : ils valent dès la prochaine requête.');
    } catch (e) {
      notice.error(String(e));
    } finally {
      setSaving(false);
    }
  };

  const set = (k: keyof typeof form) => (e: Event) => setForm({ ...form, [k]: (e.target as HTMLInputElement).value });
  const d = answer?.defaults;
  return (
    <section class="panel section" data-testid="network-panel">
      <h3>
        <Network size={18} class="accent" /> Réseau
      </h3>
      <p class="muted">Le nœud, les serveurs Esplora et l'accès à Tor. Un champ vide reprend la valeur par défaut.</p>
      {answer?.errors.map((e) => (
        <p class="small danger" key={e}>
          {e}
        </p>
      ))}
      <label class="net-row">
        <span class="small">Adresse .onion du nœud</span>
        <input class="field mono" spellcheck={false} data-net="node" value={form.node} placeholder={d?.node_host} onInput={set('node')} />
      </label>
      <label class="net-row">
        <span class="small">Serveur Esplora principal</span>
        <input
          class="field mono"
          spellcheck={false}
          data-net="primary"
          value={form.primary}
          placeholder={d?.esplora_primary}
          onInput={set('primary')}
        />
      </label>
      <label class="net-row">
        <span class="small">Serveur Esplora de secours</span>
        <input
          class="field mono"
          spellcheck={false}
          data-net="fallback"
          value={form.fallback}
          placeholder={d?.esplora_fallback}
          onInput={set('fallback')}
        />
      </label>
      <div class="net-row">
        <label class="small">
          <input
            type="radio"
            name="tor-mode"
            data-net="own"
            checked={form.mode === 'own'}
            onChange={() => setForm({ ...form, mode: 'own' })}
          />{' '}
          Tor du portefeuille
        </label>
        <label class="small">
          <input
            type="radio"
            name="tor-mode"
            data-net="existing"
            checked={form.mode === 'existing'}
            onChange={() => setForm({ ...form, mode: 'existing' })}
          />{' '}
          Un Tor déjà lancé sur cette machine
        </label>
      </div>
      {form.mode === 'existing' ? (
        <label class="net-row">
          <span class="small">Adresse SOCKS (Tor du système : 127.0.0.1:9050, Tor Browser : 127.0.0.1:9150)</span>
          <input
            class="field mono"
            spellcheck={false}
            data-net="socks"
            value={form.socks}
            placeholder="127.0.0.1:9050"
            onInput={set('socks')}
          />
        </label>
      ) : (
        <label class="net-row">
          <span class="small">
            Ponts (une ligne « obfs4 … » ou « snowflake … » chacun)
            {answer && !answer.bridge_programs.obfs4 && ' — obfs4proxy n\u2019est pas installé'}
            {answer && !answer.bridge_programs.snowflake && ' — snowflake-client n\u2019est pas installé'}
          </span>
          <textarea class="field mono" spellcheck={false} data-net="bridges" rows={3} value={form.bridges} onInput={set('bridges')} />
        </label>
      )}
      <button class="btn btn-outline" data-net="save" disabled={saving} onClick={() => void save()}>
        Enregistrer les réglages réseau
      </button>
    </section>
  );
}
