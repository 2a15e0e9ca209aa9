#include "SlideDeck.h"

#include "PrintableText.h"
#include "SlideImage.h"

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace tallivo {

// Lives on the deck's thread: every file it touches is touched there.
class SlideReader : public QObject
{
    Q_OBJECT

public:
    SlideReader(std::shared_ptr<const std::atomic<quint64>> folderTurn, quint64 firstGeneration,
                const SlideDeckIntervals &intervals)
        : m_folderTurn(std::move(folderTurn)), m_generation(firstGeneration)
    {
        m_settle.setSingleShot(true);
        m_settle.setInterval(intervals.settle);
        m_latest.setSingleShot(true);
        m_latest.setInterval(intervals.latest);
        m_missing.setSingleShot(true);
        m_missing.setInterval(intervals.missing);
        for (QTimer *timer : {&m_settle, &m_latest, &m_missing})
            connect(timer, &QTimer::timeout, this, &SlideReader::readNow);
    }

    void setFolder(const QString &folder, quint64 turn)
    {
        m_folder = folder;
        m_turn = turn;
        m_toldMissing = false;
        readNow();
    }

    void readSoon()
    {
        m_settle.start();
        if (!m_latest.isActive())
            m_latest.start();
    }

Q_SIGNALS:
    // Every reading, with what it skipped; the set is the one before when nothing changed.
    void read(const tallivo::SlideSetPtr &slides, const QStringList &skippedNames,
              const QStringList &reasons);

private:
    void readNow();
    void watch(const QStringList &files, bool folderThere);
    [[nodiscard]] bool superseded() const { return m_folderTurn->load() != m_turn; }

    std::shared_ptr<const std::atomic<quint64>> m_folderTurn;
    quint64 m_turn = 0;
    quint64 m_generation;
    QString m_folder;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    QTimer m_settle{this};
    QTimer m_latest{this};
    QTimer m_missing{this};
    SlideSetPtr m_last;
    bool m_toldMissing = false; // once, not at every look for it
};

namespace {

bool sameSlides(const SlideSet &a, const SlideSet &b)
{
    return a.folder == b.folder && std::equal(a.slides.cbegin(), a.slides.cend(), b.slides.cbegin(),
                                              b.slides.cend(), [](const Slide &x, const Slide &y) {
                                                  return x.name == y.name &&
                                                         x.mimeType == y.mimeType &&
                                                         x.size == y.size && x.bytes == y.bytes;
                                              });
}

// A file of the folder. Qt lists no file whose name is not UTF-8 (or what the system's
// encoding is), since it could not open it by that name: such a file is found by the standard
// library and read by its own name, shown with the replacement character for what is not text.
struct Listed
{
    QString name;
    QString path;                      // empty for a name Qt cannot hold
    std::filesystem::path unnamedByQt; // set for one
};

// In the order a file manager shows them: "slide 2" before "slide 10".
void sortByName(QList<Listed> &files)
{
    // Qt's C locale compares code points alone, numbers and all.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(files.begin(), files.end(), [&](const Listed &a, const Listed &b) {
        const int order = collator.compare(a.name, b.name);
        return order != 0 ? order < 0 : a.name < b.name;
    });
}

// The files of `folder` whose names Qt does not list. A name in bytes (POSIX) may be any
// bytes; one in wide characters (Windows) is one Qt holds, so there is nothing to find.
template <typename Path = std::filesystem::path>
QList<Listed> filesUnnamedByQt(const QString &folder)
{
    QList<Listed> found;
    if constexpr (std::is_same_v<typename Path::value_type, char>) {
        std::error_code error;
        const Path where(QFile::encodeName(folder).toStdString());
        for (std::filesystem::directory_iterator it(where, error), end; !error && it != end;
             it.increment(error)) {
            const auto native = Path(it->path()).filename().native();
            const QByteArray bytes(native.data(), qsizetype(native.size()));
            if (QFile::encodeName(QFile::decodeName(bytes)) == bytes || bytes.startsWith('.'))
                continue;
            std::error_code kind;
            if (!it->is_regular_file(kind))
                continue;
            found.append({QString::fromUtf8(bytes), QString(), it->path()});
        }
    }
    return found;
}

std::variant<Slide, SlideRefusal> readUnnamedByQt(const QString &name,
                                                  const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return SlideRefusal{u"cannot be read"_s};
    // One more byte than allowed tells a file too large.
    QByteArray bytes(qsizetype(slide_limits::MostFileBytes + 1), Qt::Uninitialized);
    in.read(bytes.data(), bytes.size());
    bytes.resize(qsizetype(in.gcount()));
    return makeSlide(name, bytes);
}

QString mebibytes(qint64 bytes)
{
    return u"%1 MiB"_s.arg(bytes / (1024 * 1024));
}

} // namespace

void SlideReader::readNow()
{
    m_settle.stop();
    m_latest.stop();
    m_missing.stop();
    if (superseded())
        return;
    auto set = std::make_shared<SlideSet>();
    set->folder = m_folder;
    QStringList names;
    QStringList reasons;
    const auto skip = [&](const QString &name, const QString &why) {
        names << name;
        reasons << why;
    };
    QStringList watched;
    const QDir dir(m_folder);
    const bool folderThere = !m_folder.isEmpty() && dir.exists();
    if (!m_folder.isEmpty() && !folderThere) {
        if (!std::exchange(m_toldMissing, true))
            skip(m_folder, u"the slide folder cannot be found"_s);
        m_missing.start();
    }
    if (folderThere)
        m_toldMissing = false;
    QList<Listed> files;
    if (folderThere) {
        // Hidden files (a file manager's own) and folders are not slides, and not reported.
        for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
            files.append({file.fileName(), file.filePath(), {}});
        files += filesUnnamedByQt(m_folder);
        sortByName(files);
    }
    qint64 bytes = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString name = files.at(i).name;
        if (i == SlideDeck::MostFiles) {
            skip(name, u"this and %1 more files are not read: a slide folder is read up to "
                       "its first %2 files"_s.arg(QString::number(files.size() - i - 1),
                                                  QString::number(SlideDeck::MostFiles)));
            break;
        }
        // A newer folder was chosen meanwhile: this reading is of no use.
        if (superseded())
            return;
        const QString path = files.at(i).path;
        if (!path.isEmpty())
            watched << path;
        auto made = path.isEmpty() ? readUnnamedByQt(name, files.at(i).unnamedByQt)
                                   : readSlideFile(name, path);
        if (const SlideRefusal *refusal = std::get_if<SlideRefusal>(&made)) {
            skip(name, refusal->why);
            continue;
        }
        Slide &slide = std::get<Slide>(made);
        if (set->slides.size() >= SlideDeck::MostSlides) {
            skip(name, u"beyond the %1 slides a show holds"_s.arg(SlideDeck::MostSlides));
            continue;
        }
        if (bytes + slide.bytes.size() > SlideDeck::MostBytes) {
            skip(name,
                 u"beyond the %1 of slides a show holds"_s.arg(mebibytes(SlideDeck::MostBytes)));
            continue;
        }
        bytes += slide.bytes.size();
        set->slides.append(std::move(slide));
    }
    if (superseded())
        return;
    watch(watched, folderThere);
    if (!m_last || !sameSlides(*m_last, *set)) {
        set->generation = ++m_generation;
        m_last = std::move(set);
    }
    Q_EMIT read(m_last, names, reasons);
}

void SlideReader::watch(const QStringList &files, bool folderThere)
{
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this,
                &SlideReader::readSoon);
        connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, this, &SlideReader::readSoon);
    }
    if (const QStringList all = m_watcher->files() + m_watcher->directories(); !all.isEmpty())
        m_watcher->removePaths(all);
    if (!folderThere)
        return;
    // A new or removed file changes the folder; a file written in place changes only itself.
    if (!m_watcher->addPath(m_folder))
        m_missing.start();
    if (!files.isEmpty())
        m_watcher->addPaths(files);
}

SlideDeck::SlideDeck(QObject *parent) : SlideDeck(SlideDeckIntervals{}, parent) {}

SlideDeck::SlideDeck(SlideDeckIntervals intervals, QObject *parent)
    : QObject(parent), m_current(std::make_shared<const SlideSet>()),
      m_folderTurn(std::make_shared<std::atomic<quint64>>(0))
{
    allowSlideDecoding();
    m_reader =
        new SlideReader(m_folderTurn, quint64(QDateTime::currentMSecsSinceEpoch()), intervals);
    m_thread = new QThread;
    m_thread->setObjectName(u"slides"_s);
    m_reader->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
    connect(m_reader, &SlideReader::read, this, &SlideDeck::take);
    m_thread->start();
}

SlideDeck::~SlideDeck()
{
    // A reading under way gives up at its next file.
    ++*m_folderTurn;
    m_thread->quit();
    // A file that never answers (a network folder gone away) must not keep the program
    // from ending: the thread is then left to the end of the process.
    if (!m_thread->wait(std::chrono::seconds(5))) {
        qWarning("tallivo: the slide folder is still being read; left behind");
        disconnect(m_reader, nullptr, this, nullptr);
        return;
    }
    delete m_thread;
}

void SlideDeck::setFolder(const QString &folder)
{
    m_folder = folder;
    m_toldSkipped.clear();
    const quint64 turn = ++*m_folderTurn;
    QMetaObject::invokeMethod(
        m_reader, [reader = m_reader, folder, turn] { reader->setFolder(folder, turn); });
}

void SlideDeck::take(const SlideSetPtr &slides, const QStringList &skippedNames,
                     const QStringList &reasons)
{
    // A reading of the folder before, finished before it heard of the new one.
    if (slides->folder != m_folder)
        return;
    const auto told = qScopeGuard([this] { Q_EMIT folderRead(); });
    // Told when it is new: a folder read again and again as it was says nothing again.
    QSet<std::pair<QString, QString>> now;
    for (qsizetype i = 0; i < skippedNames.size(); ++i) {
        const std::pair<QString, QString> line{skippedNames.at(i), reasons.at(i)};
        now.insert(line);
        if (m_toldSkipped.contains(line))
            continue;
        if (skippedNames.at(i) == m_folder)
            qWarning("tallivo: %s: %s", qUtf8Printable(printableName(reasons.at(i))),
                     qUtf8Printable(printableName(m_folder)));
        else
            qWarning("tallivo: slide %s skipped: %s",
                     qUtf8Printable(printableName(skippedNames.at(i))),
                     qUtf8Printable(printableName(reasons.at(i))));
        Q_EMIT skipped(skippedNames.at(i), reasons.at(i));
    }
    m_toldSkipped = std::move(now);
    if (slides->generation == m_current->generation)
        return;
    m_current = slides;
    Q_EMIT slidesChanged(m_current);
}

QStringList SlideDeck::addFiles(const QStringList &paths)
{
    QStringList refused;
    const QFileInfo folder(m_folder);
    for (const QString &path : paths) {
        const QFileInfo source(path);
        const QString name = source.fileName();
        const auto refuse = [&](const QString &why) { refused << name + u": "_s + why; };
        if (m_folder.isEmpty()) {
            refuse(u"no slide folder is chosen"_s);
            continue;
        }
        if (!folder.isDir()) {
            refuse(u"the slide folder %1 cannot be found"_s.arg(m_folder));
            continue;
        }
        if (!source.isFile()) {
            refuse(u"not a file"_s);
            continue;
        }
        if (QFileInfo(source.absolutePath()).canonicalFilePath() == folder.canonicalFilePath()) {
            refuse(u"already in the slide folder"_s);
            continue;
        }
        if (std::optional<SlideRefusal> refusal = probeSlideFile(path)) {
            refuse(refusal->why);
            continue;
        }
        // Never over a file of the folder: the copy fails on a name that is taken, and the
        // next name is tried.
        const QString base = source.completeBaseName();
        const QString suffix = source.suffix().isEmpty() ? QString() : u"."_s + source.suffix();
        QString error;
        bool copied = false;
        for (int n = 1; n <= 1000 && !copied; ++n) {
            const QString target = QDir(m_folder).filePath(
                n == 1 ? name : u"%1 (%2)%3"_s.arg(base, QString::number(n), suffix));
            if (QFile::exists(target))
                continue;
            QFile file(path);
            copied = file.copy(target);
            if (!copied && !QFile::exists(target)) {
                error = file.errorString();
                break;
            }
        }
        if (!copied)
            refuse(error.isEmpty() ? u"every free name is taken"_s
                                   : u"cannot be copied: %1"_s.arg(error));
    }
    QMetaObject::invokeMethod(m_reader, [reader = m_reader] { reader->readSoon(); });
    return refused;
}

} // namespace tallivo

#include "SlideDeck.moc"
