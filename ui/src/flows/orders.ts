// The dark pool's order book: placing and cancelling an order.
import { call } from '../bridge';
import * as notice from '../notices';
import { market, session, ui, wallet } from '../store';
import { orderRefusal, type Order, type Side } from '../format';
import { busy, errText, list } from './step';

export interface OrderForm {
  side: Side;
  amount: string;
  total: string;
}

/** "Signer et envoyer au Dark Pool"; resolves true once the order is in the pool. */
export async function submitOrder(form: OrderForm): Promise<boolean> {
  const keys = session.get().keys;
  if (!keys || ui.get().busy || form.amount === '' || form.total === '') return false;
  const amount = Number(form.amount);
  const total = Number(form.total);
  const { btcBalance, vorlBalance } = wallet.get();
  const refusal = orderRefusal(form.side, amount, total, btcBalance, vorlBalance);
  if (refusal) {
    notice.error(refusal);
    return false;
  }
  const price = total / amount;
  let placed = false;
  await busy("Envoi de l'ordre via Tor...", async (p) => {
    await call('submit_order', {
      orderType: form.side,
      amount,
      price,
      btcAddress: keys.btc_address,
      btcPubkey: keys.btc_pubkey_hex,
      vorlAddress: keys.vorl_address,
    });
    placed = true;
    const pool = await call('get_dark_pool');
    market.patch({ orderBook: list<Order>(pool) });
    p.success('Ordre ajouté au Dark Pool !');
  });
  return placed;
}

export async function cancelOrder(order: Order): Promise<void> {
  const p = notice.progress("Annulation de l'ordre...");
  try {
    await call('cancel_order', { orderId: order.id });
    const pool = await call('get_dark_pool');
    market.patch({ orderBook: list<Order>(pool) });
    p.success('Ordre retiré avec succès !');
  } catch (e) {
    p.error('Erreur : ' + errText(e));
  }
}
