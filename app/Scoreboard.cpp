#include "Scoreboard.h"

#include "KeyboardMenu.h"
#include "Limits.h"
#include "ReportCommands.h"
#include "Services.h"
#include "Session.h"
#include "Signals.h"
#ifdef TALLIVO_XLSX
#include "ReportSheets.h"
#endif

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLayout>
#include <QSettings>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// Runs its task once, from the event loop, after the watched widget's first paint.
class AfterFirstPaint : public QObject
{
public:
    explicit AfterFirstPaint(std::function<void()> task) : m_task(std::move(task)) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_task) {
            watched->removeEventFilter(this);
            // Queued, so the paint reaches the screen before the task runs.
            QMetaObject::invokeMethod(this, std::exchange(m_task, {}), Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_task;
};

} // namespace

void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(u"tallivo"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(TALLIVO_VERSION));
}

Scoreboard::Scoreboard(const Options &options)
    : m_store(options.database), m_station(options.station), m_standings(options.database),
      m_show(options.station), m_notice(&m_entry, u"msgResultsStore"_s),
      m_showResults(u"&Results..."_s)
#ifdef TALLIVO_WEB
      ,
      m_listen(options.listen)
#endif
{
    m_entry.setStation(options.station);
    m_places = options.places;
    m_showTimesThisRun = options.showTimes;
    m_slideFolder = options.slides;
    QObject::connect(&m_entry, &FrmEntry::published, &m_store, &ResultsStore::keep);
    QObject::connect(&m_store, &ResultsStore::statusChanged, &m_notice, &Notice::showStatus);
    // The standings follow the store: recomputed off the GUI thread after every change.
    QObject::connect(&m_store, &ResultsStore::matchesChanged, &m_standings,
                     [this] { m_standings.refresh(); });

    // Added from outside, so the entry window's own layout and controls stay as they are.
    m_showResults.setObjectName(u"actResults"_s);
    m_showResults.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_showResults.setShortcutContext(Qt::WindowShortcut);
    QObject::connect(&m_showResults, &QAction::triggered, &m_entry, [this] {
        ResultsWindow &results = resultsWindow();
        // The first time where the operator left it in an earlier run, when that still fits,
        // else beside the entry window; after that where the operator left it.
        if (!std::exchange(m_resultsPlaced, true) &&
            !(m_resultsPlace && m_resultsPlace->restore(&m_entry)))
            platform::placeBeside(&results, &m_entry);
        results.show();
        results.raise();
        results.activateWindow();
    });
    m_entry.addAction(&m_showResults);
    m_entry.setContextMenuPolicy(Qt::ActionsContextMenu);
    platform::openMenuFromKeyboard(&m_entry);

    // The operator hears of every publish of this window once the store has kept it:
    // which match, which revision. When it is not kept, the store's own notice says why.
    QObject::connect(&m_entry, &FrmEntry::published, &m_notice,
                     [this](const Publication &publication) {
                         // A store that keeps nothing for a whole event must not grow this.
                         if (m_awaitingKept.size() >= 1000)
                             m_awaitingKept.removeFirst();
                         m_awaitingKept.append(publication);
                     });
    QObject::connect(&m_store, &ResultsStore::stored, &m_notice,
                     [this](const StoredPublication &kept) {
                         if (!m_awaitingKept.removeOne(kept.publication))
                             return;
                         const QString text = u"Match %1 revision %2 published and kept"_s.arg(
                             kept.publication.matchNo, QString::number(kept.revision));
                         // Logged as the store's own news is: the day's record of what was kept.
                         qInfo("tallivo: %s", qUtf8Printable(text));
                         m_notice.show(u"Tallivo: published"_s, text, QMessageBox::Information);
                     });
    // Esc in the entry window takes every notice down: the operator reads, then types on.
    auto *closeNotices = new QShortcut(QKeySequence(Qt::Key_Escape), &m_entry);
    closeNotices->setObjectName(u"keyCloseNotices"_s);
    closeNotices->setContext(Qt::WindowShortcut);
    QObject::connect(closeNotices, &QShortcut::activated, &m_notice, [this] {
        m_notice.close();
        if (m_eventDesk)
            m_eventDesk->notice().close();
    });

    // The show between matches: its runner hears of what is safely published and of the
    // standings it made (the event reaches it from the event desk); each step goes to the
    // web view's show pages. Times from the command line are for this run only.
    m_show.setSettings(options.showTimes.appliedTo(m_show.settings()));
    QObject::connect(&m_store, &ResultsStore::durable, &m_show, &ShowRunner::publish);
    // Its pages' rows are made on the standings' thread (at thousands of teams, making them
    // here held up the entry window for as long), and the rows they replace go back there
    // to be let go.
    QObject::connect(&m_standings, &StandingsFeed::showStandingsChanged, &m_show,
                     [this](const ShowStandings &standings) {
                         m_standings.release(m_show.setStandingsRows(standings));
                     });
#ifdef TALLIVO_WEB
    QObject::connect(&m_show, &ShowRunner::stepChanged, m_web.server(),
                     &web::WebServer::setShowStep);
    QMetaObject::invokeMethod(m_web.server(), [server = m_web.server(), station = options.station,
                                               step = m_show.currentStepJson()] {
        server->setOwnStation(station);
        server->setShowStep(station, step);
    });
#endif

#ifdef TALLIVO_WEB
    // Only what was published goes out, and only once it is safe from a crash (in the
    // journal or the store): a viewer never sees what a kill could still take back.
    QObject::connect(&m_store, &ResultsStore::durable, m_web.server(), &web::WebServer::publish);
    // The results feed: the newest matches once for viewers that arrive, then what changed,
    // and pages for /api/matches read on the store's thread; the web view holds no list.
    QObject::connect(&m_store, &ResultsStore::matchesChanged, m_web.server(),
                     [server = m_web.server()](const KeptMatchesChange &change) {
                         server->changeMatches(change.latestFirst, change.reset);
                     });
    if (m_listen.enabled) {
        // A restart shows the latest kept result, read on the web view's thread once the
        // store has loaded, on every page and as the first step of the show's round; the
        // view listens once it has it.
        QMetaObject::invokeMethod(m_web.server(),
                                  [server = m_web.server()] { server->awaitKeptLatest(); });
        QObject::connect(&m_store, &ResultsStore::matchesChanged, m_web.server(),
                         [server = m_web.server()] { server->readKeptLatest(); });
        QObject::connect(m_web.server(), &web::WebServer::keptLatestRead, &m_show,
                         &ShowRunner::restoreLatest);
    }
    QObject::connect(m_web.server(), &web::WebServer::firstMatchesWanted, &m_store,
                     &ResultsStore::requestFirstMatches);
    QObject::connect(&m_store, &ResultsStore::firstMatchesRead, m_web.server(),
                     &web::WebServer::setFirstMatches);
    web::MatchPageReader pages =
        [read = m_store.pageReader()](qint64 before, int limit) -> std::optional<web::MatchPage> {
        const ResultsStore::LatestPage page = read(before, limit);
        if (!page.available)
            return std::nullopt;
        web::MatchPage answer;
        for (const KeptRow &row : page.rows)
            answer.rows.append({row.id, row.stored});
        return answer;
    };
    QMetaObject::invokeMethod(m_web.server(),
                              [server = m_web.server(), pages] { server->setMatchPages(pages); });
    QObject::connect(&m_standings, &StandingsFeed::jsonChanged, m_web.server(),
                     &web::WebServer::setStandings);
    QObject::connect(&m_web, &web::WebHost::unavailable, &m_entry, [this](const QString &reason) {
        platform::showNotice(&m_entry, u"Web view off"_s,
                             u"The web view is off: %1."_s.arg(reason));
    });
#endif

    platform::setBeforeProcessEnd([this] { finishStore(); });
    // A request to end from the system takes the close box's way out, with nobody there to
    // answer a message box: the close stays within its few seconds.
    platform::onEndRequested(&m_entry, [this] {
        m_endRequested = true;
        platform::endProcess();
    });
}

Scoreboard::~Scoreboard()
{
    platform::setBeforeProcessEnd({});
}

void Scoreboard::show()
{
    if (!m_servicesStarted && !m_firstPaint) {
        m_firstPaint = std::make_unique<AfterFirstPaint>([this] { startServices(); });
        m_entry.installEventFilter(m_firstPaint.get());
        // A window that is not painted soon (started minimised, a locked screen) must not
        // leave the results unsaved.
        QTimer::singleShot(1000, m_firstPaint.get(), [this] { startServices(); });
    }
    m_entry.show();
}

ResultsWindow &Scoreboard::resultsWindow()
{
    if (m_results)
        return *m_results;
    m_results = std::make_unique<ResultsWindow>();
    ResultsWindow *results = m_results.get();
    if (!m_places.isEmpty())
        m_resultsPlace = new KeptPlace(results, m_places, u"ResultsWindow"_s);
    // The Results window holds only the pages it shows, read on the store's thread.
    QObject::connect(&m_store, &ResultsStore::matchesChanged, results,
                     &ResultsWindow::changeKeptMatches);
    QObject::connect(results, &ResultsWindow::pageWanted, &m_store, &ResultsStore::requestPage);
    QObject::connect(&m_store, &ResultsStore::pageRead, results, &ResultsWindow::showPage);
    QObject::connect(results, &ResultsWindow::exportWanted, &m_store, &ResultsStore::exportTo);
#ifdef TALLIVO_XLSX
    QObject::connect(
        results, &ResultsWindow::workbookWanted, &m_store, [this](const QString &path) {
            m_store.exportWith(path, [](const QList<StoredPublication> &rows, const QString &to) {
                return writeXlsx(resultsSheets(rows), to);
            });
        });
#endif
    QObject::connect(&m_store, &ResultsStore::exported, results, &ResultsWindow::exportFinished);
    QObject::connect(results, &ResultsWindow::revisionsWanted, &m_store,
                     &ResultsStore::requestRevisions);
    QObject::connect(&m_store, &ResultsStore::revisionsRead, results,
                     &ResultsWindow::showRevisions);
    QObject::connect(results, &ResultsWindow::withdrawWanted, &m_store,
                     [this](const QString &matchNo, int revision, const QString &reason) {
                         m_store.withdraw(matchNo, revision,
                                          {QDateTime::currentDateTimeUtc(), m_station,
                                           platform::accountName(), reason});
                     });
    QObject::connect(&m_store, &ResultsStore::withdrawn, results, &ResultsWindow::withdrawFinished);
    QObject::connect(results, &ResultsWindow::correctionWanted, &m_entry,
                     [this](const Publication &kept) {
                         m_entry.correct(kept);
                         m_entry.raise();
                         m_entry.activateWindow();
                     });
    // The entry window takes the keyboard back with the field the operator was typing in.
    QObject::connect(results, &ResultsWindow::entryWanted, &m_entry, [this] {
        m_entry.raise();
        m_entry.activateWindow();
    });
    // Reports are a piece of their own under the Results window's lists.
    m_reports = new ReportButtons(reportSource(m_store.location()), results);
    results->layout()->addWidget(m_reports);
    m_standingsView = new StandingsView;
    results->addPage(m_standingsView, u"&Standings"_s);
    QObject::connect(&m_standings, &StandingsFeed::standingsChanged, m_standingsView,
                     &StandingsView::setStandings);
    QObject::connect(&m_standings, &StandingsFeed::unavailable, m_standingsView,
                     &StandingsView::showUnavailable);
    m_standingsView->setDisposal(
        [this](StandingsReport &&former) { m_standings.release(std::move(former)); });
    // The feed's rows come without their matches: the selected team's are asked for.
    m_standingsView->setMatchesSource([this](const QString &team) { m_standings.matchesOf(team); });
    QObject::connect(&m_standings, &StandingsFeed::teamMatches, m_standingsView,
                     &StandingsView::showMatches);
    return *m_results;
}

EventDesk &Scoreboard::eventDesk()
{
    if (m_eventDesk)
        return *m_eventDesk;
    m_eventDesk = std::make_unique<EventDesk>(m_store.location(), m_entry, resultsWindow());
    // A played match chosen in the Schedule tab is corrected from its kept revisions.
    QObject::connect(m_eventDesk.get(), &EventDesk::keptWanted, &m_store,
                     &ResultsStore::requestRevisions);
    QObject::connect(&m_store, &ResultsStore::revisionsRead, m_eventDesk.get(),
                     &EventDesk::keptRead);
    // The standings read the team list and schedule with the matches: an import anywhere
    // changes what counts.
    QObject::connect(&m_eventDesk->store(), &EventStore::eventChanged, &m_standings,
                     [this] { m_standings.refresh(); });
    // Another station's withdrawal: the kept matches, the standings and the web view's feeds
    // follow it as this station's own (the results store tells them).
    QObject::connect(&m_eventDesk->store(), &EventStore::withdrawalsChanged, &m_store,
                     [this] { m_store.recheck(); });
    // The show's next match, from the same event and list of published matches.
    QObject::connect(m_eventDesk.get(), &EventDesk::changed, &m_show,
                     [this, desk = m_eventDesk.get()] {
                         m_show.setEvent(desk->event(), desk->playedMatches());
                     });
#ifdef TALLIVO_WEB
    EventDesk *desk = m_eventDesk.get();
    QObject::connect(desk, &EventDesk::changed, desk, [this, desk] {
        // Copied here, on the GUI thread, and handed over by value.
        QMetaObject::invokeMethod(m_web.server(), [server = m_web.server(), event = desk->event(),
                                                   published = desk->playedMatches()] {
            server->setEvent(event, published);
        });
    });
#endif
    return *m_eventDesk;
}

ShowDesk &Scoreboard::showDesk()
{
    if (m_showDesk)
        return *m_showDesk;
    // The Show tab; the settings every station on the store shares, with this run's own
    // times laid over them and never kept; this station's steps kept for the screens that
    // follow it from another station, and other stations' steps read for this web view.
    m_showDesk =
        std::make_unique<ShowDesk>(m_store.location(), m_show, resultsWindow(), m_showTimesThisRun);
    ShowDesk *desk = m_showDesk.get();
    // Opened once the results store is loaded: its connection may bring the schema up to
    // date, never beside that store's own first opening.
    auto loaded = std::make_shared<QMetaObject::Connection>();
    *loaded = QObject::connect(&m_store, &ResultsStore::matchesChanged, desk, [desk, loaded] {
        QObject::disconnect(*loaded);
        desk->open();
    });
#ifdef TALLIVO_WEB
    QObject::connect(m_web.server(), &web::WebServer::showStationWanted, &desk->store(),
                     &ShowStore::follow);
    QObject::connect(&desk->store(), &ShowStore::stepRead, m_web.server(),
                     &web::WebServer::setShowStep);
#endif
    return *m_showDesk;
}

void Scoreboard::startServices()
{
    if (m_servicesStarted)
        return;
    m_servicesStarted = true;
    // Before the store opens, so that the window hears its first list of kept matches.
    (void)resultsWindow();
    (void)showDesk();
    // Loads the SQL driver here, on the GUI thread, before the store's writer starts.
    m_store.open();
    eventDesk().open();
#ifdef TALLIVO_WEB
    if (m_listen.enabled) {
        // Each viewer is a socket; a venue's worth of them must not run out of descriptors.
        platform::raiseOpenFileLimit();
        m_web.start(m_listen);
    }
#endif
    startSlides();
    // The Show tab lists the deck's slides and chooses its folder and what is added to it.
    ShowView &showTab = showDesk().view();
    QObject::connect(m_slideDeck.get(), &SlideDeck::slidesChanged, &showTab, &ShowView::setSlides);
    showTab.setSlides(m_slideDeck->current());
    QObject::connect(&showTab, &ShowView::slideFolderChosen, m_slideDeck.get(),
                     &SlideDeck::setFolder);
    QObject::connect(&showTab, &ShowView::slidesChosen, m_slideDeck.get(),
                     [deck = m_slideDeck.get(), &showTab](const QStringList &paths) {
                         const QStringList refused = deck->addFiles(paths);
                         if (!refused.isEmpty())
                             platform::showNotice(&showTab, u"Slides not added"_s,
                                                  u"These pictures were not added:\n"_s +
                                                      refused.join(u'\n'));
                     });
}

void Scoreboard::startSlides()
{
    // Read on the deck's own thread; every new reading goes wherever slides are shown.
    m_slideDeck = std::make_unique<SlideDeck>();
    // The web view first: the show may name a new reading's slides in a step at once, and
    // that step must not reach the web view's thread before the slides it names, or a
    // screen asks for a slide the view does not have yet.
#ifdef TALLIVO_WEB
    QObject::connect(m_slideDeck.get(), &SlideDeck::slidesChanged, m_web.server(),
                     &web::WebServer::setSlides);
#endif
    QObject::connect(m_slideDeck.get(), &SlideDeck::slidesChanged, &m_show, &ShowRunner::setSlides);
    if (!m_slideFolder.isEmpty())
        m_slideDeck->setFolder(m_slideFolder);
}

void Scoreboard::finishStore()
{
    m_standings.stop();
    if (m_eventDesk)
        m_eventDesk->store().stop();
    if (m_showDesk)
        m_showDesk->store().stop();
    // Closed before the store started: it starts now, so that what was published is
    // written as usual rather than left to the recovery file.
    m_store.open();
    const ResultsStore::Finished finished = m_store.finish();
    // Asked to stop before the results store's close: one short wait for all of them.
    using namespace std::chrono_literals;
    const QDeadlineTimer others(300ms);
    const auto left = [&] {
        return std::chrono::milliseconds(std::max<qint64>(0, others.remainingTime()));
    };
    (void)m_standings.close(left());
    if (m_eventDesk)
        (void)m_eventDesk->store().close(left());
    if (m_showDesk)
        (void)m_showDesk->store().close(left());
    if (finished.leftOver == 0)
        return;
    const QString text =
        finished.lost > 0
            ? u"%1 published results could not be saved to %2, and %3 of them could not be "
              "written to the recovery journal either (%4): those are lost."_s.arg(
                  QString::number(finished.leftOver), m_store.location().displayName(),
                  QString::number(finished.lost), finished.error)
            : u"%1 published results could not be saved to %2. They are kept in the recovery "
              "journal in %3 and will be saved at the next start."_s.arg(
                  QString::number(finished.leftOver), m_store.location().displayName(),
                  finished.recoveryPath);
    qWarning("tallivo: %s", qUtf8Printable(text));
    if (!m_endRequested)
        platform::showWarning(nullptr, u"Tallivo: results not saved"_s, text);
}

bool Scoreboard::mustEndAtOnce() const
{
    return m_store.stuck() || m_standings.stuck() ||
           (m_eventDesk && m_eventDesk->store().stuck()) ||
           (m_showDesk && m_showDesk->store().stuck());
}

int runScoreboard(int &argc, char **argv, const Options &options)
{
    platform::choosePlatformForSession();
    const QApplication app(argc, argv);
    Options withPlaces = options;
    if (withPlaces.places.isEmpty())
        withPlaces.places =
            QSettings(QSettings::IniFormat, QSettings::UserScope,
                      QCoreApplication::applicationName(), QCoreApplication::applicationName())
                .fileName();
    Scoreboard scoreboard(withPlaces);
    scoreboard.show();
    const int code = QApplication::exec();
    if (scoreboard.mustEndAtOnce()) {
        // What the hung call was writing is in the journal already.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    }
    return code;
}

} // namespace tallivo
