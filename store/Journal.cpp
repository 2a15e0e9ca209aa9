/*
 * Keeps publications on disk as one JSON line each until they are cleared, so that a later start
 * can read back what an earlier run left. append writes to the first folder in the list that takes
 * the line and moves down the list when one fails. Each run writes under a name and a lock file of
 * its own; the lock tells recover which files belong to a live run. recover takes over the files
 * of ended runs and holds their locks until clear deletes both those files and this run's own.
 */
#include "Journal.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// Lock files, copies named unreadable-… and files renamed with an .untrusted- ending don't match,
// so recover never picks them up as journals.
constexpr auto FilePattern = "journal-*.jsonl"_L1;

// The path must end in .jsonl: journal-ab.jsonl gives journal-ab.lock. openIn and recover both
// take the name from here, which is what makes them meet on the same lock.
QString lockPathOf(const QString &journalPath)
{
    return journalPath.chopped(int(".jsonl"_L1.size())) + u".lock"_s;
}

QString stamp()
{
    return QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss-zzz"_s);
}

} // namespace

Journal::Journal(QList<Folder> folders)
    : m_folders(std::move(folders)), m_runId(QUuid::createUuid().toString(QUuid::Id128))
{
}

Journal::~Journal()
{
    // A file with lines in it stays for the next start; only the lock goes.
    if (m_open)
        m_open->file.close();
}

// Compact JSON escapes line breaks inside strings, so an entry is exactly one line and readFile
// can split on '\n'. The uid sits in the publication's own object.
QByteArray Journal::format(const JournalEntry &entry)
{
    QJsonObject json = toJson(entry.publication);
    json.insert("uid"_L1, entry.uid.toString(QUuid::WithoutBraces));
    return QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
}

// A torn line, a missing or malformed uid and a publication that cannot be rebuilt all give
// nullopt; readFile then keeps the raw line.
std::optional<JournalEntry> Journal::parse(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject json = document.object();
    const QUuid uid(json.value("uid"_L1).toString());
    auto publication = publicationFromJson(json);
    if (uid.isNull() || !publication)
        return std::nullopt;
    return JournalEntry{uid, std::move(*publication)};
}

// False with why left empty means only that the folder does not exist and create is false; recover
// passes over that silently. The parent's identity is remembered at the first success, and a
// different or absent parent later counts as gone unless createParents is set.
bool Journal::folderUsable(int folder, bool create, QString &why)
{
    Folder &f = m_folders[folder];
    const auto parent = platform::identityOf(QFileInfo(f.path).absolutePath());
    if (!f.createParents && f.parent && parent != f.parent) {
        why = u"the folder of %1 is gone"_s.arg(QDir::toNativeSeparators(f.path));
        return false;
    }
    const QFileInfo info(f.path);
    if (!info.exists()) {
        if (!create)
            return false;
        // mkdir makes the last level only, so it fails when the parent is missing instead of
        // building the path anew.
        const bool made = f.createParents ? QDir().mkpath(f.path) : QDir().mkdir(f.path);
        if (!made) {
            why = u"cannot create the folder %1"_s.arg(QDir::toNativeSeparators(f.path));
            return false;
        }
    }
    // Asked afresh, since info may still hold the answer from before the folder was made. isDir
    // follows a link to its target, hence the separate isSymLink.
    if (QFileInfo(f.path).isSymLink() || !QFileInfo(f.path).isDir() ||
        !platform::makePrivate(f.path)) {
        why = u"%1 is not a folder of the user's own"_s.arg(QDir::toNativeSeparators(f.path));
        return false;
    }
    if (!f.parent)
        f.parent = platform::identityOf(QFileInfo(f.path).absolutePath());
    return true;
}

bool Journal::openIn(int folder)
{
    QString why;
    if (!folderUsable(folder, true, why)) {
        m_error = why;
        return false;
    }
    const QString dir = m_folders.at(folder).path;
    auto open = std::make_unique<Open>();
    open->folder = folder;
    open->path = QDir(dir).filePath(u"journal-%1.jsonl"_s.arg(m_runId));
    open->lock = std::make_unique<QLockFile>(lockPathOf(open->path));
    const auto identity = platform::identityOf(dir);
    // The lock is taken before the file is created, so another run that finds the name finds it
    // locked too.
    if (!identity || !open->lock->tryLock(0)) {
        m_error = u"cannot lock a journal in %1"_s.arg(QDir::toNativeSeparators(dir));
        return false;
    }
    open->folderIdentity = *identity;
    open->file.setFileName(open->path);
    // Append keeps the lines already there: after a failed write the same run may open this same
    // file again, and WriteOnly alone would empty it.
    if (!open->file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_error = u"cannot write to %1: %2"_s.arg(QDir::toNativeSeparators(open->path),
                                                  open->file.errorString());
        return false;
    }
    // The file's name must outlive a power cut as much as its lines do.
    if (!platform::syncFolder(dir)) {
        m_error = u"cannot write to %1"_s.arg(QDir::toNativeSeparators(dir));
        return false;
    }
    m_open = std::move(open);
    return true;
}

// The lock goes last, so no other run can start reading the file while it is being removed.
void Journal::closeOwn(bool remove)
{
    if (!m_open)
        return;
    m_open->file.close();
    if (remove)
        (void)QFile::remove(m_open->path);
    m_open->lock->unlock();
    m_open.reset();
}

// Returns the folder that holds the line once it is synced, or an empty string when none took it,
// with the last reason in m_error. With three folders and a failure in folder 1, folder 2 is
// tried, not 0; if that fails too, no file is open and the next call starts from 0.
QString Journal::append(const JournalEntry &entry)
{
    const QByteArray line = format(entry);
    // The folder written last first, then the others in order: a run that had to move to
    // the fallback stays there until the journal is emptied.
    int first = 0;
    if (m_open) {
        // A drive unmounted under the open file would take every later line with it.
        if (platform::identityOf(QFileInfo(m_open->path).absolutePath()) !=
            m_open->folderIdentity) {
            m_error = u"the folder %1 is gone"_s.arg(
                QDir::toNativeSeparators(m_folders.at(m_open->folder).path));
            first = m_open->folder + 1;
            closeOwn(false);
        } else {
            first = m_open->folder;
        }
    }
    for (int folder = first; folder < m_folders.size(); ++folder) {
        if (!m_open && !openIn(folder))
            continue;
        // The length to cut back to: if 120 bytes of a new line reach a 900-byte file, it is
        // resized to 900.
        const qint64 before = m_open->file.size();
        if (m_open->file.write(line) == line.size() && platform::syncToDisk(m_open->file))
            return m_folders.at(folder).path;
        m_error = u"cannot write to %1: %2"_s.arg(QDir::toNativeSeparators(m_open->path),
                                                  m_open->file.errorString());
        // A torn line would join the next one; the next start reads what is left anyway.
        (void)m_open->file.resize(before);
        closeOwn(false);
    }
    return {};
}

// Entries stored nowhere else are lost after this. A file marked keep stays on disk and is read
// again by a later recover.
void Journal::clear()
{
    closeOwn(true);
    for (Left &left : m_left) {
        if (!left.keep)
            (void)QFile::remove(left.path);
        left.lock->unlock();
    }
    m_left.clear();
}

void Journal::readFile(const QString &path, Recovered &recovered, QByteArrayList &unreadable)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || !platform::isPrivateToUser(path)) {
        const QString aside = path + u".untrusted-"_s + stamp();
        recovered.untrusted << QDir::toNativeSeparators(QFile::rename(path, aside) ? aside : path);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        recovered.problems << u"cannot read %1: %2"_s.arg(QDir::toNativeSeparators(path),
                                                          file.errorString());
        return;
    }
    const QByteArrayList lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Every entry ends in '\n', so the split leaves an empty last piece, which is not an
        // unreadable line.
        if (line.trimmed().isEmpty())
            continue;
        if (auto entry = parse(line))
            recovered.entries << std::move(*entry);
        else
            unreadable << line;
    }
}

Journal::Recovered Journal::recover()
{
    Recovered recovered;
    for (int folder = 0; folder < m_folders.size(); ++folder) {
        QString why;
        if (!folderUsable(folder, false, why)) {
            if (!why.isEmpty())
                recovered.problems << why;
            continue;
        }
        const QString dir = m_folders.at(folder).path;
        const QStringList names = QDir(dir).entryList({FilePattern}, QDir::Files | QDir::System,
                                                      QDir::Name | QDir::IgnoreCase);
        for (const QString &name : names) {
            const QString path = QDir(dir).filePath(name);
            if (m_open && path == m_open->path)
                continue;
            auto lock = std::make_unique<QLockFile>(lockPathOf(path));
            // A live run (another station on this machine) holds its own.
            if (!lock->tryLock(0))
                continue;
            QByteArrayList unreadable;
            const qsizetype untrustedBefore = recovered.untrusted.size();
            readFile(path, recovered, unreadable);
            // The list grew, so readFile refused this file; left out of m_left, it is not deleted
            // by clear.
            if (recovered.untrusted.size() != untrustedBefore) {
                lock->unlock();
                continue;
            }
            Left left{path, std::move(lock), false};
            if (!unreadable.isEmpty()) {
                recovered.unreadableLines += int(unreadable.size());
                // "journal-" is eight characters, so mid(8, 8) is the start of the run id:
                // journal-1a2b3c4d….jsonl gives unreadable-<stamp>-1a2b3c4d.jsonl. NewOnly refuses
                // to overwrite an existing copy.
                const QString aside =
                    QDir(dir).filePath(u"unreadable-%1-%2.jsonl"_s.arg(stamp(), name.mid(8, 8)));
                QFile out(aside);
                const QByteArray bytes = unreadable.join('\n') + '\n';
                if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                    out.write(bytes) == bytes.size() && platform::syncToDisk(out)) {
                    recovered.unreadableKeptIn << QDir::toNativeSeparators(aside);
                } else {
                    // Without a complete, synced copy the journal is the only place that has these
                    // lines, so clear must leave it.
                    left.keep = true;
                    recovered.unreadableKeptIn << QDir::toNativeSeparators(path);
                }
            }
            m_left.push_back(std::move(left));
        }
    }
    // One uid can stand in two files when a line was written again in the next folder. The first
    // is kept and the order stays: A, B, A becomes A, B.
    QSet<QUuid> seen;
    QList<JournalEntry> unique;
    for (JournalEntry &entry : recovered.entries)
        if (!seen.contains(entry.uid)) {
            seen.insert(entry.uid);
            unique << std::move(entry);
        }
    recovered.entries = std::move(unique);
    return recovered;
}

} // namespace tallivo
