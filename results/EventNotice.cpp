#include "EventNotice.h"

#include "StoreNotice.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace tallivo {

EventNotice::EventNotice(QWidget *entryWindow, QObject *parent)
    : QObject(parent), m_entry(entryWindow)
{
}

EventNotice::~EventNotice()
{
    delete m_box;
}

void EventNotice::show(const QString &title, const QString &text, QMessageBox::Icon icon)
{
    if (!m_box) {
        m_box = new QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok);
        m_box->setObjectName(u"msgEvent"_s);
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        m_box->setAttribute(Qt::WA_ShowWithoutActivating);
        m_box->setWindowModality(Qt::NonModal);
    }
    m_box->setIcon(icon);
    m_box->setWindowTitle(title);
    m_box->setText(text);
    m_box->adjustSize();
    placeBelow(m_box, m_entry);
    // The operator types on while it shows. Some platforms (Qt's offscreen one among them)
    // activate every window shown, whatever it asks; the entry window gets its keyboard back.
    const bool entryActive = m_entry && m_entry->isActiveWindow();
    QWidget *const focus = entryActive ? QApplication::focusWidget() : nullptr;
    m_box->show();
    if (entryActive && !m_entry->isActiveWindow()) {
        m_entry->activateWindow();
        if (focus)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
}

} // namespace tallivo
