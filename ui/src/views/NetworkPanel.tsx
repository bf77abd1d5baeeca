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
  // One field's row: its label above a one-line input bound to form[k].
  const field = (k: 'node' | 'primary' | 'fallback' | 'socks', label: string, placeholder: string | undefined) => (
    <label class="net-row">
      <span class="small">{label}</span>
      <input class="field mono" spellcheck={false} data-net={k} value={form[k]} placeholder={placeholder} onInput={set(k)} />
    </label>
  );
  const mode = (m: 'own' | 'existing', label: string) => (
    <label class="small">
      <input type="radio" name="tor-mode" data-net={m} checked={form.mode === m} onChange={() => setForm({ ...form, mode: m })} /> {label}
    </label>
  );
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
      {field('node', 'Adresse .onion du nœud', d?.node_host)}
      {field('primary', 'Serveur Esplora principal', d?.esplora_primary)}
      {field('fallback', 'Serveur Esplora de secours', d?.esplora_fallback)}
      <div class="net-row">
        {mode('own', 'Tor du portefeuille')}
        {mode('existing', 'Un Tor déjà lancé sur cette machine')}
      </div>
      {form.mode === 'existing' ? (
        field('socks', 'Adresse SOCKS (Tor du système : 127.0.0.1:9050, Tor Browser : 127.0.0.1:9150)', '127.0.0.1:9050')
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
