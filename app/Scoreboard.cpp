#include "Scoreboard.h"

#include "Console.h"
#include "Database.h"
#include "Export.h"
#include "Limits.h"
#include "ReportCommands.h"
#include "Services.h"

#include <QCoreApplication>
#include <QFile>
#include <QLayout>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tallivo {

void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(u"tallivo"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(TALLIVO_VERSION));
}

Scoreboard::Scoreboard(const Options &options)
    : m_store(options.database), m_notice(&m_entry), m_showResults(u"&Results..."_s),
      m_standings(options.database)
{
    m_entry.setStation(options.station);
    QObject::connect(&m_entry, &FrmEntry::published, &m_store, &ResultsStore::keep);
    QObject::connect(&m_store, &ResultsStore::keptMatchesChanged, &m_results,
                     &ResultsWindow::setKeptMatches);
    QObject::connect(&m_results, &ResultsWindow::revisionsWanted, &m_store,
                     &ResultsStore::requestRevisions);
    QObject::connect(&m_store, &ResultsStore::revisionsRead, &m_results,
                     &ResultsWindow::showRevisions);
    QObject::connect(&m_store, &ResultsStore::statusChanged, &m_notice, &StoreNotice::show);

    // Added from outside, so the entry window's own layout and controls stay as they are.
    m_showResults.setObjectName(u"actResults"_s);
    m_showResults.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_showResults.setShortcutContext(Qt::WindowShortcut);
    QObject::connect(&m_showResults, &QAction::triggered, &m_results, [this] {
        m_results.show();
        m_results.raise();
        m_results.activateWindow();
    });
    m_entry.addAction(&m_showResults);
    m_entry.setContextMenuPolicy(Qt::ActionsContextMenu);

    // Reports are a piece of their own under the Results window's lists.
    m_reports = new ReportButtons(reportSource(options.database), &m_results);
    m_results.layout()->addWidget(m_reports);
    // The standings follow the store: recomputed off the GUI thread after every change.
    m_standingsView = new StandingsView;
    m_results.addPage(m_standingsView, u"&Standings"_s);
    QObject::connect(&m_store, &ResultsStore::keptMatchesChanged, &m_standings,
                     [this] { m_standings.refresh(); });
    QObject::connect(&m_standings, &StandingsFeed::standingsChanged, m_standingsView,
                     &StandingsView::setStandings);
    QObject::connect(&m_standings, &StandingsFeed::unavailable, m_standingsView,
                     &StandingsView::showUnavailable);

#ifdef TALLIVO_WEB
    // Only what was published goes out, and the kept matches as the store has them.
    QObject::connect(&m_entry, &FrmEntry::published, m_web.server(), &web::WebServer::publish);
    QObject::connect(&m_store, &ResultsStore::keptMatchesChanged, m_web.server(),
                     &web::WebServer::setKeptMatches);
    QObject::connect(&m_standings, &StandingsFeed::jsonChanged, m_web.server(),
                     &web::WebServer::setStandings);
    QObject::connect(&m_web, &web::WebHost::unavailable, &m_entry, [this](const QString &reason) {
        platform::showNotice(&m_entry, u"Web view off"_s,
                             u"The web view is off: %1."_s.arg(reason));
    });
    if (options.listen.enabled) {
        // Each viewer is a socket; a venue's worth of them must not run out of descriptors.
        platform::raiseOpenFileLimit();
        m_web.start(options.listen);
    }
#endif

    platform::setBeforeProcessEnd([this] { finishStore(); });
    m_store.open();
}

Scoreboard::~Scoreboard()
{
    platform::setBeforeProcessEnd({});
}

void Scoreboard::show()
{
    m_entry.show();
}

void Scoreboard::finishStore()
{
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
    // The same bytes as the Results window's Export writes to its file.
    platform::setBinaryStandardOutput();
    QFile stdOut;
    if (!stdOut.open(stdout, QIODevice::WriteOnly) || stdOut.write(out) != out.size() ||
        !stdOut.flush()) {
        std::fprintf(stderr, "tallivo: cannot write to standard output\n");
        return 1;
    }
    return 0;
}

} // namespace tallivo
