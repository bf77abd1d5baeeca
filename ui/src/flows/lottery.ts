// The lottery: buying a ticket.
import { call } from '../bridge';
import * as notice from '../notices';
import { session, ui, wallet } from '../store';
import { canBuyTicket, FLAMES_PER_VORL, TICKET_PRICE_VORL } from '../format';
import { busy, senderKeys } from './step';

export async function buyTicket(): Promise<void> {
  const keys = session.get().keys;
  if (!keys || ui.get().busy) return;
  if (!canBuyTicket(wallet.get().vorlBalance)) {
    notice.error('Fonds insuffisants ! Il vous faut 10 VORL.');
    return;
  }
  await busy('Verrouillage du ticket dans le contrat...', async (p) => {
    const msg = await call('buy_lottery_ticket', senderKeys(keys));
    p.success(String(msg), 6000);
    wallet.patch((w) => ({
      vorlBalance: w.vorlBalance - TICKET_PRICE_VORL,
      jackpot: w.jackpot + TICKET_PRICE_VORL * FLAMES_PER_VORL,
    }));
  });
}
