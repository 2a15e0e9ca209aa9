#include "Notice.h"

#include "Services.h"
#include "StoreStatusText.h"

using namespace Qt::StringLiterals;

namespace tallivo {

Notice::Notice(QWidget *entryWindow, const QString &objectName, QObject *parent)
    : QObject(parent), m_entry(entryWindow), m_name(objectName)
{
}

Notice::~Notice()
{
    delete m_box;
}

void Notice::show(const QString &title, const QString &text, QMessageBox::Icon icon)
{
    if (!m_box) {
        m_box = new QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok);
        m_box->setObjectName(m_name);
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        m_box->setAttribute(Qt::WA_ShowWithoutActivating);
        m_box->setWindowModality(Qt::NonModal);
        // Paths, server messages, team and match numbers are shown as they are, never as
        // markup.
        m_box->setTextFormat(Qt::PlainText);
    }
    m_box->setIcon(icon);
    m_box->setWindowTitle(title);
    m_box->setText(text);
    // A notice already up stays where the operator has seen it; a new one stands clear of
    // the entry window and hands the keyboard straight back to it.
    if (m_box->isVisible())
        m_box->adjustSize();
    // A new text can make it larger: placed again only if it then reaches the entry window.
    if (!m_box->isVisible() ||
        (m_entry && m_box->frameGeometry().intersects(m_entry->frameGeometry())))
        platform::placeNotice(m_box, m_entry);
}

void Notice::close()
{
    if (m_box)
        m_box->close();
}

void Notice::showStatus(const StoreStatus &status)
{
    const QString text = storeStatusText(status);
    qWarning("tallivo: %s", qUtf8Printable(text));
    show(storeStatusTitle(status), text,
         status.saving() ? QMessageBox::Information : QMessageBox::Warning);
}

} // namespace tallivo
