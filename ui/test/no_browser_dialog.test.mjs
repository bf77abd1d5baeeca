import { describe, expect, it } from 'vitest';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const FORBIDDEN = /(?<![\w.])(window\.|globalThis\.|self\.)?(confirm|alert|prompt)\s*\(/;

// The browser's own dialogs are titled with the page's address, have English buttons and cannot
// take a password: every question goes through confirm.ts. The browser tests fail on one shown;
// this catches one written in a path they do not walk.
describe('the page source', () => {
  it('calls no browser dialog', () => {
    for (const call of ['window.confirm(t)', 'alert(t)', 'globalThis.prompt (t)']) expect(call).toMatch(FORBIDDEN);
    for (const own of ['void accept()', 'notice.alertBox(t)', 'x.confirm(t)']) expect(own).not.toMatch(FORBIDDEN);
    const dir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../src');
    const files = fs
      .readdirSync(dir, { recursive: true })
      .map(String)
      .filter((f) => /\.tsx?$/.test(f));
    expect(files.length).toBeGreaterThan(10);
    for (const f of files) {
      const text = fs.readFileSync(path.join(dir, f), 'utf8');
      expect(text, f).not.toMatch(FORBIDDEN);
    }
  });
});
