// Pure rules of the phrase's backup check and of the new password (no page state, no calls).

export const MIN_PASSWORD = 8;

export const wordsOf = (phrase: string): string[] => phrase.split(' ').filter((w) => w !== '');

/** `count` distinct positions below `n`, drawn with the browser's secure generator, in order. */
export function drawPositions(n: number, count: number, random: (max: number) => number = secureBelow): number[] {
  const picked = new Set<number>();
  while (picked.size < Math.min(count, n)) picked.add(random(n));
  return [...picked].sort((a, b) => a - b);
}

function secureBelow(max: number): number {
  const limit = Math.floor(0x1_0000_0000 / max) * max;
  const v = new Uint32Array(1);
  do crypto.getRandomValues(v);
  while (v[0] >= limit);
  return v[0] % max;
}

// The French list's words differ without their accents too: "eleve" counts as "élève".
export const sameWord = (typed: string, word: string): boolean => {
  const plain = (w: string) => w.trim().normalize('NFD').replace(/\p{M}/gu, '').toLocaleLowerCase('fr-FR');
  return plain(typed) !== '' && plain(typed) === plain(word);
};

/** Why a password pair is refused, or null. */
export function passwordRefusal(p1: string, p2: string): string | null {
  if (p1 === '') return 'Le mot de passe ne peut pas être vide.';
  if (p1 !== p2) return 'Les deux mots de passe ne correspondent pas.';
  return null;
}
