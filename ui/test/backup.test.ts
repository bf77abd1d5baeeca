import { describe, expect, it } from 'vitest';
import { drawPositions, passwordRefusal, sameWord } from '../src/backup';

describe('the backup check', () => {
  it('draws distinct positions in order, inside the phrase', () => {
    const seq = [5, 5, 23, 0, 5, 23, 11];
    let i = 0;
    expect(drawPositions(24, 3, () => seq[i++])).toEqual([0, 5, 23]);
    for (let k = 0; k < 200; k++) {
      const p = drawPositions(24, 3);
      expect(p).toHaveLength(3);
      expect(new Set(p).size).toBe(3);
      expect(p.every((n) => Number.isInteger(n) && n >= 0 && n < 24)).toBe(true);
      expect([...p].sort((a, b) => a - b)).toEqual(p);
    }
    // a phrase shorter than the count asks every word once
    expect(drawPositions(2, 3, (max) => max - 1 - (i++ % 2))).toEqual([0, 1]);
  });

  it('takes a word whatever its case, accents and surrounding spaces, and nothing else', () => {
    const nfkd = 'élève'.normalize('NFKD');
    for (const typed of ['élève', nfkd, 'eleve', ' ELEVE ', 'Élève']) expect(sameWord(typed, nfkd)).toBe(true);
    for (const typed of ['', ' ', 'elev', 'eleves', 'élève élève']) expect(sameWord(typed, nfkd)).toBe(false);
  });
});

describe('the password typed twice', () => {
  it.each([
    ['', '', 'Le mot de passe ne peut pas être vide.'],
    ['', 'x', 'Le mot de passe ne peut pas être vide.'],
    ['secret', 'secreT', 'Les deux mots de passe ne correspondent pas.'],
    ['secret ', 'secret', 'Les deux mots de passe ne correspondent pas.'],
    ['court', 'court', null],
    ['un long mot de passe', 'un long mot de passe', null],
  ])('%j / %j', (a, b, refusal) => {
    expect(passwordRefusal(a, b)).toBe(refusal);
  });
});
