#include "Scoreboard.h"

#include "Console.h"
#include "Database.h"
#include "Export.h"
#include "Limits.h"
#include "Services.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <cstdio>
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
    : m_store(options.database), m_notice(&m_entry), m_showResults(u"&Results..."_s)
#ifdef TALLIVO_WEB
      ,
      m_listen(options.listen)
#endif
{
    m_entry.setStation(options.station);
    QObject::connect(&m_entry, &FrmEntry::published, &m_store, &ResultsStore::keep);
    QObject::connect(&m_store, &ResultsStore::statusChanged, &m_notice, &StoreNotice::show);

    // Added from outside, so the entry window's own layout and controls stay as they are.
    m_showResults.setObjectName(u"actResults"_s);
    m_showResults.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_showResults.setShortcutContext(Qt::WindowShortcut);
    QObject::connect(&m_showResults, &QAction::triggered, &m_entry, [this] {
        ResultsWindow &results = resultsWindow();
        results.show();
        results.raise();
        results.activateWindow();
    });
    m_entry.addAction(&m_showResults);
    m_entry.setContextMenuPolicy(Qt::ActionsContextMenu);

#ifdef TALLIVO_WEB
    // Only what was published goes out, and the kept matches as the store has them.
    QObject::connect(&m_entry, &FrmEntry::published, m_web.server(), &web::WebServer::publish);
    QObject::connect(&m_store, &ResultsStore::keptMatchesChanged, m_web.server(),
                     &web::WebServer::setKeptMatches);
    QObject::connect(&m_web, &web::WebHost::unavailable, &m_entry, [this](const QString &reason) {
        platform::showNotice(&m_entry, u"Web view off"_s,
                             u"The web view is off: %1."_s.arg(reason));
    });
#endif

    platform::setBeforeProcessEnd([this] { finishStore(); });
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
    QObject::connect(&m_store, &ResultsStore::keptMatchesChanged, m_results.get(),
                     &ResultsWindow::setKeptMatches);
    QObject::connect(m_results.get(), &ResultsWindow::revisionsWanted, &m_store,
                     &ResultsStore::requestRevisions);
    QObject::connect(&m_store, &ResultsStore::revisionsRead, m_results.get(),
                     &ResultsWindow::showRevisions);
    return *m_results;
}

EventDesk &Scoreboard::eventDesk()
{
    if (m_eventDesk)
        return *m_eventDesk;
    m_eventDesk = std::make_unique<EventDesk>(m_store.location(), m_entry, resultsWindow());
#ifdef TALLIVO_WEB
    EventDesk *desk = m_eventDesk.get();
    QObject::connect(desk, &EventDesk::changed, desk, [this, desk] {
        // Copied here, on the GUI thread, and handed over by value.
        QMetaObject::invokeMethod(m_web.server(), [server = m_web.server(), event = desk->event(),
                                                   published = desk->publishedMatchNos()] {
            server->setEvent(event, published);
        });
    });
#endif
    return *m_eventDesk;
}

void Scoreboard::startServices()
{
    if (m_servicesStarted)
        return;
    m_servicesStarted = true;
    // Before the store opens, so that the window hears its first list of kept matches.
    (void)resultsWindow();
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
}

void Scoreboard::finishStore()
{
    // Closed before the store started: it starts now, so that what was published is
    // written as usual rather than left to the recovery file.
    m_store.open();
    const ResultsStore::Finished finished = m_store.finish();
    if (finished.leftOver == 0)
        return;
    const QString text =
        finished.recoveryPath.isEmpty()
            ? u"%1 published results could not be saved, and the recovery file could not be "
              "written either (%2)."_s.arg(QString::number(finished.leftOver), finished.error)
            : u"%1 published results could not be saved to %2. They are kept in %3 and will be "
              "saved at the next start."_s.arg(QString::number(finished.leftOver),
                                               m_store.location().displayName(),
                                               finished.recoveryPath);
    qWarning("tallivo: %s", qUtf8Printable(text));
    platform::showWarning(nullptr, u"Tallivo: results not saved"_s, text);
}

int runExport(const Options &options)
{
    Database db(options.database, u"export"_s);
    QString error = db.open(Database::Mode::ReadOnly).error;
    QList<StoredPublication> rows;
    if (error.isEmpty()) {
        QHash<qint64, StoredPublication> cache;
        (void)(options.revisions ? db.readAll(rows, error) : db.readLatest(cache, rows, error));
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "tallivo: %s\n", qUtf8Printable(error));
        return 1;
    }
    const QByteArray out =
        options.format == Options::Format::Json ? toJsonArray(rows) : toCsv(rows);
    // The same bytes as the Results window's Export writes to its file (a console is given
    // the same text).
    platform::StandardStream stdOut(stdout);
    if (stdOut.write(out) != out.size() || !stdOut.flush()) {
        std::fprintf(stderr, "tallivo: cannot write to standard output\n");
        return 1;
    }
    return 0;
}

} // namespace tallivo
