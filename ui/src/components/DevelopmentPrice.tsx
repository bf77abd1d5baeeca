import { useEffect, useState } from 'preact/hooks';
import './DevelopmentPrice.css';

// The development network's price host answers the BTC/USD request with a figure of its own,
// marked by `"development": true` beside the exchange's members. Every dollar value the page
// derives from it is then a development one, and says so.
let development = false;
const subscribers = new Set<(d: boolean) => void>();

/** Reads the price answer's mark; called with the answer whose price the page took. */
export function notePriceAnswer(answer: unknown): void {
  development = !!answer && typeof answer === 'object' && (answer as { development?: unknown }).development === true;
  for (const f of [...subscribers]) f(development);
}

function useDevelopmentPrice(): boolean {
  const [d, setD] = useState(development);
  useEffect(() => {
    subscribers.add(setD);
    setD(development);
    return () => {
      subscribers.delete(setD);
    };
  }, []);
  return d;
}

export const DEVELOPMENT_PRICE_TEXT = 'Prix de développement';
export const DEVELOPMENT_PRICE_TITLE = "Cours BTC/USD fourni par le réseau de développement : un chiffre fictif, pas celui d'un marché.";

/** A mark beside a dollar figure when the BTC/USD price is a development one; nothing otherwise. */
export function DevelopmentPriceMark() {
  if (!useDevelopmentPrice()) return null;
  return (
    <span class="development-price" data-testid="development-price" title={DEVELOPMENT_PRICE_TITLE}>
      {DEVELOPMENT_PRICE_TEXT}
    </span>
  );
}
