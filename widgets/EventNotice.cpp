#include "EventNotice.h"

#include "Services.h"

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
        // Team and match numbers are shown as typed, never as markup.
        m_box->setTextFormat(Qt::PlainText);
    }
    m_box->setIcon(icon);
    m_box->setWindowTitle(title);
    m_box->setText(text);
    // A notice already up stays where the operator has seen it; a new one stands clear of
    // the entry window and hands the keyboard straight back to it.
    if (m_box->isVisible())
        m_box->adjustSize();
    else
        platform::placeNotice(m_box, m_entry);
}

} // namespace tallivo
