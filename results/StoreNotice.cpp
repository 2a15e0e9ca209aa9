#include "StoreNotice.h"

#include <QScreen>

using namespace Qt::StringLiterals;

namespace tallivo {

StoreNotice::StoreNotice(QWidget *entryWindow, QObject *parent)
    : QObject(parent), m_entry(entryWindow)
{
}

void StoreNotice::show(const StoreStatus &status)
{
    qWarning("tallivo: %s", qUtf8Printable(status.message));
    if (!m_box) {
        m_box = new QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok);
        m_box->setObjectName(u"msgResultsStore"_s);
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        m_box->setAttribute(Qt::WA_ShowWithoutActivating);
        m_box->setWindowModality(Qt::NonModal);
    }
    m_box->setIcon(status.saving ? QMessageBox::Information : QMessageBox::Warning);
    m_box->setWindowTitle(status.saving ? u"Tallivo: results saved"_s
                                        : u"Tallivo: results NOT saved"_s);
    m_box->setText(status.message);
    m_box->adjustSize();
    placeBelow(m_box, m_entry);
    m_box->show();
}

void placeBelow(QWidget *box, const QWidget *entryWindow)
{
    if (!box || !entryWindow || !entryWindow->isVisible())
        return;
    const QRect frame = entryWindow->frameGeometry();
    QPoint at = frame.bottomLeft() + QPoint(0, 8);
    if (const QScreen *screen = entryWindow->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + box->height() > room.bottom())
            at.setY(std::max(room.top(), frame.top() - box->frameGeometry().height() - 8));
    }
    box->move(at);
}

} // namespace tallivo
