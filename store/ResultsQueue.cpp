/*
 * Decides what is still news to the operator or to listeners, so that threads reporting the same
 * thing do not tell it twice.
 */
#include "ResultsQueue.h"

namespace tallivo {

bool PendingQueue::makeDurable(const QUuid &uid)
{
    for (Pending &p : items)
        if (p.uid == uid) {
            const bool news = !p.durable;
            p.durable = true;
            return news;
        }
    return false;
}

bool PendingQueue::savingChanged(bool saving)
{
    const int before = toldSaving.exchange(saving ? 1 : 0);
    if (before == (saving ? 1 : 0))
        return false;
    return !(saving && before == -1);
}

QString failureKey(StoreStatus::Reason reason, const QString &detail)
{
    return QString::number(int(reason)) + u'\n' + detail;
}

void PendingQueue::heldInMemoryTold()
{
    // A failed exchange reloads before, so 0 set meanwhile by another thread ends the loop
    // unchanged.
    int before = toldSaving;
    while (before != 0 && !toldSaving.compare_exchange_weak(before, 2)) {
    }
}

} // namespace tallivo
