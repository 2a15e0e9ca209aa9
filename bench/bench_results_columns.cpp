// The Results window's first paint with up to 100,000 kept matches of an event day's team
// names, its columns left as they are, fitted to the rows in sight (as the program does),
// and sized by Qt from every row. The pages come from memory at once, as a store's would
// when they are ready: only the window's own cost is measured. Prints, for each, the
// median of the runs: milliseconds from show() to the first paint of the table, to the
// first paint with its rows, and the pages the window asked for.
//
// Usage: bench_results_columns [RUNS]   (offscreen unless QT_QPA_PLATFORM says otherwise)

#include "FittedColumns.h"
#include "ResultsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

enum class Sizing { Left, Fitted, EveryRow };

tallivo::EventSchedule eventOfNames()
{
    static const QStringList names = {u"Genève Génies"_s,
                                      u"روبوتات القاهرة"_s,
                                      u"Les Ingénieurs Électriques de Saint-Étienne-du-Rouvray"_s,
                                      u"🤖 Robo Raccoons 🦝"_s,
                                      u"צוות הרובוטים של תל אביב"_s,
                                      u"Bolts"_s};
    tallivo::EventSchedule event;
    for (int team = 0; team < 36; ++team)
        event.teams.append({QString::number(8000 + team), names.at(team % names.size())});
    return event;
}

QList<tallivo::StoredPublication> keptMatches(int count)
{
    QList<tallivo::StoredPublication> kept;
    kept.reserve(count);
    for (int i = 0; i < count; ++i) {
        tallivo::Publication p;
        p.matchNo = QString::number(count - i);
        const auto team = [&](int k) { return QString::number(8000 + (4 * i + k) % 36); };
        p.red.teamNo1 = team(0);
        p.red.teamNo2 = team(1);
        p.blue.teamNo1 = team(2);
        p.blue.teamNo2 = team(3);
        p.red.teamNo = team(0) + u" & "_s + team(1);
        p.blue.teamNo = team(2) + u" & "_s + team(3);
        p.red.totalPoints = 40 + i % 17;
        p.blue.totalPoints = 38 + i % 13;
        p.station = u"Field 1"_s;
        p.publishedAt = QDateTime(QDate(2026, 5, 4), QTime(14, 30), Qt::UTC).addSecs(-i);
        kept.append({p, 1});
    }
    return kept;
}

class Paints : public QObject
{
public:
    Paints(QElapsedTimer &clock, tallivo::ResultsWindow &window) : m_clock(clock), m_window(window)
    {
    }
    double first = -1;
    double withRows = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            if (first < 0)
                first = now;
            if (withRows < 0 && m_window.keptMatches().heldCount() > 0)
                withRows = now;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer &m_clock;
    tallivo::ResultsWindow &m_window;
};

struct Run
{
    double first = 0, withRows = 0;
    int pages = 0;
};

Run once(const QList<tallivo::StoredPublication> &kept, Sizing sizing)
{
    tallivo::ResultsWindow window;
    auto *view = window.findChild<QTableView *>(u"tblMatches"_s);
    if (sizing != Sizing::Fitted)
        // By its type: FittedColumns declares no meta-object of its own.
        for (QObject *child : window.findChildren<QObject *>())
            delete dynamic_cast<platform::FittedColumns *>(child);
    if (sizing == Sizing::EveryRow) {
        view->horizontalHeader()->setResizeContentsPrecision(-1);
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    int pages = 0;
    QObject::connect(
        &window, &tallivo::ResultsWindow::pageWanted, &window,
        [&](qint64 offset, int limit) {
            ++pages;
            window.showPage(offset, kept.mid(offset, limit));
        },
        Qt::QueuedConnection);
    window.setEvent(eventOfNames());
    window.resize(1920, 1080);
    QElapsedTimer clock;
    Paints paints(clock, window);
    view->viewport()->installEventFilter(&paints);
    clock.start();
    window.changeKeptMatches({{}, {}, kept.size(), true});
    window.show();
    while (paints.withRows < 0 && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // What else the sizing asked for comes before the count.
    QCoreApplication::processEvents();
    return {paints.first, paints.withRows, pages};
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const struct
    {
        const char *name;
        Sizing sizing;
    } sizings[] = {{"columns left as they are", Sizing::Left},
                   {"fitted to the rows in sight", Sizing::Fitted},
                   {"sized by Qt from every row", Sizing::EveryRow}};
    std::printf("%-8s %-28s %10s %14s %6s\n", "matches", "sizing", "first ms", "with rows ms",
                "pages");
    for (int count : {1000, 100000}) {
        const QList<tallivo::StoredPublication> kept = keptMatches(count);
        for (const auto &s : sizings) {
            QList<double> first, withRows;
            int pages = 0;
            for (int r = 0; r < runs; ++r) {
                const Run run = once(kept, s.sizing);
                first << run.first;
                withRows << run.withRows;
                pages = run.pages;
            }
            std::printf("%-8d %-28s %10.1f %14.1f %6d\n", count, s.name, median(first),
                        median(withRows), pages);
            std::fflush(stdout);
        }
    }
    return 0;
}
