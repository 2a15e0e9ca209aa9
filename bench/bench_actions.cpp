// What one operator action costs, from the real input event to the last caption written.

#include "FrmEntry.h"
#include "Numeric.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<tallivo::FrmEntry> shownEntry()
{
    auto frm = std::make_unique<tallivo::FrmEntry>();
    frm->show();
    (void)QTest::qWaitForWindowExposed(frm.get());
    QApplication::processEvents();
    return frm;
}

template <typename T> T *find(QWidget *frm, const QString &name)
{
    return frm->findChild<T *>(name);
}

// Alternates typing '1' and Backspace, so every iteration is one keystroke and one text
// change, and the field stays short.
void keystroke(benchmark::State &state)
{
    auto frm = shownEntry();
    QLineEdit *field = find<QLineEdit>(frm.get(), u"txtYellow_Red"_s);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    bool typed = false;
    for (auto _ : state) {
        QTest::keyClick(field, typed ? Qt::Key_Backspace : Qt::Key_1);
        typed = !typed;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(keystroke);

void hangBoxClick(benchmark::State &state)
{
    auto frm = shownEntry();
    QCheckBox *box = find<QCheckBox>(frm.get(), u"chkHang1_Red"_s);
    const QPoint centre(box->width() / 2, box->height() / 2);
    for (auto _ : state)
        QTest::mouseClick(box, Qt::LeftButton, {}, centre);
}
BENCHMARK(hangBoxClick);

// One press of "Update Secondary Screen", then the event processing that lays out and
// paints the audience window when it is shown.
void publish(benchmark::State &state)
{
    const bool shown = state.range(0) != 0;
    auto frm = shownEntry();
    if (shown)
        QTest::mouseClick(find<QCheckBox>(frm.get(), u"chkShowSS"_s), Qt::LeftButton);
    QTest::keyClicks(find<QLineEdit>(frm.get(), u"txtRed_Red"_s), u"2"_s);
    QPushButton *button = find<QPushButton>(frm.get(), u"cmdUpdateSS"_s);
    QLineEdit *match = find<QLineEdit>(frm.get(), u"txtMatchNo"_s);
    int n = 0;
    for (auto _ : state) {
        // A new match number each time, so the captions really change.
        state.PauseTiming();
        match->setText(QString::number(++n % 1000));
        state.ResumeTiming();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
}
BENCHMARK(publish)->ArgName("shown")->Arg(0)->Arg(1);

void calcScores(benchmark::State &state)
{
    auto frm = shownEntry();
    for (auto _ : state)
        frm->CalcScores();
}
BENCHMARK(calcScores);

void textToLong(benchmark::State &state)
{
    const QString text = u" -2147483648 "_s;
    for (auto _ : state)
        benchmark::DoNotOptimize(tallivo::TextToLong(text));
}
BENCHMARK(textToLong);

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
