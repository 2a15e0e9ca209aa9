#include "FrmEntry.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// Kept apart from the other widget tests: ending the program ends every event loop of
// this process, so nothing can run after it.
class TestClose : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closeRequestEndsProgram();
};

void TestClose::closeRequestEndsProgram()
{
    tallivo::FrmEntry frm;
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));

    bool accepted = false;
    QTimer::singleShot(0, &frm, [&] {
        // The same request the close box, the system menu or a session end delivers.
        QCloseEvent request;
        QCoreApplication::sendEvent(&frm, &request);
        accepted = request.isAccepted();
    });
    bool timedOut = false;
    QTimer::singleShot(10000, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    QEventLoop loop;
    const int code = loop.exec();

    QVERIFY(!timedOut);
    QCOMPARE(code, 0);
    QVERIFY(accepted);
    QVERIFY(!frm.isVisible());
}

QTEST_MAIN(TestClose)
#include "tst_close.moc"
