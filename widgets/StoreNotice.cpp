#include "StoreNotice.h"

#include "Services.h"

using namespace Qt::StringLiterals;

namespace tallivo {

StoreNotice::StoreNotice(QWidget *entryWindow, QObject *parent)
    : QObject(parent), m_entry(entryWindow)
{
}

StoreNotice::~StoreNotice()
{
    delete m_box;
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
        // Paths and server messages are shown as they are, never as markup.
        m_box->setTextFormat(Qt::PlainText);
    }
    m_box->setIcon(status.saving ? QMessageBox::Information : QMessageBox::Warning);
    m_box->setWindowTitle(status.saving ? u"Tallivo: results saved"_s
                                        : u"Tallivo: results NOT saved"_s);
    m_box->setText(status.message);
    // A notice already up stays where the operator has seen it.
    if (m_box->isVisible())
        m_box->adjustSize();
    else
        platform::placeNotice(m_box, m_entry);
}

} // namespace tallivo
