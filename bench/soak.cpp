// An event day in one run: the real windows driven by many operator actions, with the
// resident memory printed at the start and every 10,000 actions.
//
// One round, as an operator scores a match: select-all and a new count typed into three
// fields, a click on two hang boxes, a click on "Update Secondary Screen" (the audience
// window shown). Every key press and every click counts as one action.
//
// Usage: bench_soak [ACTIONS] [--no-publish] [--clear-undo]   (default 100000)
// --clear-undo empties the fields' undo histories after every round (not an action): the
// one thing that grows with every edit is a text box's undo history, which Qt keeps whole.

#include "FrmEntry.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Resident memory in KiB, or -1 where /proc does not tell it.
long residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// What the program holds from the allocator, large mapped blocks included and freed blocks
// not: resident memory can keep pages the allocator has not returned yet.
long heapInUseKiB()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
#else
    return -1;
#endif
}

class Operator
{
public:
    Operator(QWidget *frm, bool publish, bool clearUndo)
        : m_frm(frm), m_publish(publish), m_clearUndo(clearUndo)
    {
        for (const QString &name : {u"txtYellow_Red"_s, u"txtRed_Blue"_s, u"txtPenalties_Red"_s})
            m_fields << m_frm->findChild<QLineEdit *>(name);
        for (const QString &name : {u"chkHang1_Red"_s, u"chkHang2_Blue"_s})
            m_hangs << m_frm->findChild<QCheckBox *>(name);
        m_update = m_frm->findChild<QPushButton *>(u"cmdUpdateSS"_s);
    }

    // Runs actions until count have been done; rounds may stop part-way.
    void act(long count)
    {
        while (count > 0) {
            step();
            --count;
            ++m_done;
            QApplication::processEvents();
        }
    }

    [[nodiscard]] long done() const { return m_done; }

private:
    // The next action of the round.
    void step()
    {
        const long round = m_round;
        // Counts of one or two digits, so the fields' texts and the captions change.
        const QString counts[] = {QString::number(round % 23), QString::number(round % 7),
                                  QString::number(round % 11)};
        long at = m_inRound++;
        for (int f = 0; f < 3; ++f) {
            QLineEdit *field = m_fields[f];
            if (at == 0) {
                field->setFocus();
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                return;
            }
            --at;
            if (at < counts[f].size()) {
                QTest::keyClick(field, counts[f][at].toLatin1());
                return;
            }
            at -= counts[f].size();
        }
        if (at < m_hangs.size()) {
            QCheckBox *box = m_hangs[at];
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
            if (!m_publish && at + 1 == m_hangs.size())
                nextRound();
            return;
        }
        QTest::mouseClick(m_update, Qt::LeftButton);
        nextRound();
    }

    void nextRound()
    {
        // Setting the same text changes nothing the program sees, and drops the history.
        if (m_clearUndo)
            for (QLineEdit *field : std::as_const(m_fields))
                field->setText(field->text());
        ++m_round;
        m_inRound = 0;
    }

    QWidget *m_frm;
    bool m_publish;
    bool m_clearUndo;
    QList<QLineEdit *> m_fields;
    QList<QCheckBox *> m_hangs;
    QPushButton *m_update = nullptr;
    long m_round = 0;
    long m_inRound = 0;
    long m_done = 0;
};

void report(long actions)
{
    std::printf("soak: %7ld actions  resident %8.2f MiB  heap in use %8.2f MiB\n", actions,
                residentKiB() / 1024.0, heapInUseKiB() / 1024.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const bool publish = !args.contains(u"--no-publish"_s);
    const bool clearUndo = args.contains(u"--clear-undo"_s);
    long total = 100000;
    for (const QString &arg : args.sliced(1))
        if (arg.toLong() > 0)
            total = arg.toLong();
    constexpr long Every = 10000;

    auto frm = std::make_unique<tallivo::FrmEntry>();
    frm->show();
    if (!QTest::qWaitForWindowExposed(frm.get()))
        return 1;
    auto *showSS = frm->findChild<QCheckBox *>(u"chkShowSS"_s);
    QTest::mouseClick(showSS, Qt::LeftButton, {}, QPoint(8, showSS->height() / 2));
    QApplication::processEvents();

    Operator op(frm.get(), publish, clearUndo);
    report(0);
    long first = 0, firstHeap = 0;
    while (op.done() < total) {
        op.act(std::min(Every, total - op.done()));
        report(op.done());
        if (op.done() == Every) {
            first = residentKiB();
            firstHeap = heapInUseKiB();
        }
    }
    if (total > Every) {
        const double per = 1024.0 / static_cast<double>(total - Every);
        std::printf("soak: after the first %ld actions: resident %+.2f MiB, heap in use %+.2f MiB "
                    "(%.1f / %.1f bytes per action)%s%s\n",
                    Every, (residentKiB() - first) / 1024.0, (heapInUseKiB() - firstHeap) / 1024.0,
                    (residentKiB() - first) * per, (heapInUseKiB() - firstHeap) * per,
                    publish ? "" : ", without publishing",
                    clearUndo ? ", undo histories emptied every round" : "");
    }
    return 0;
}
