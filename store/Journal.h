#pragma once

// The recovery journal: publications the store has not committed yet, one JSON line each,
// flushed to the disk before anyone is told they are safe. Every run writes a file of its
// own, held by a lock file while the run lives, so that stations sharing a folder never
// take each other's lines; a run that ended without emptying its file (a crash, a kill, a
// store that never came back) leaves it to the next start, which replays it. A line is
// replayed by its uid, which the store keeps, so a line replayed twice is stored once.
//
// Only the user's own files are read: the journal's folders are limited to the user
// (0700), and a file in them that is a link, belongs to someone else or may be written by
// others is renamed aside unread. Lines that cannot be read are copied, byte for byte, to
// a file of their own beside it; nothing the journal finds is ever deleted unread.
//
// Used from one thread (the store's journal thread) only.

#include "Files.h"
#include "Publication.h"

#include <QFile>
#include <QList>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace tallivo {

struct JournalEntry
{
    QUuid uid;
    Publication publication;
    friend bool operator==(const JournalEntry &, const JournalEntry &) = default;
};

class Journal
{
public:
    struct Folder
    {
        QString path;
        // The folder beside the SQLite file is made only inside a folder that exists: on a
        // drive that is gone, creating it would write to the file system underneath.
        bool createParents = true;
        // Once the folder was used, the folder it is in must stay the same one: a drive
        // unmounted leaves an empty folder of the same name, which must not take lines.
        std::optional<platform::FileIdentity> parent = std::nullopt;
    };
    // Written to the first folder that can be written, read from all of them.
    explicit Journal(QList<Folder> folders);
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    struct Recovered
    {
        QList<JournalEntry> entries; // in the order they were written, each uid once
        int unreadableLines = 0;
        QStringList unreadableKeptIn; // where those lines were copied
        QStringList untrusted;        // files set aside unread, as they are named now
        QStringList problems;         // folders that could not be read, and why
    };
    // Reads what earlier runs left. Their files stay until clear().
    [[nodiscard]] Recovered recover();

    // Appends the entry and waits until it is on the disk. Returns the folder it is in, or
    // an empty text when no folder could take it (error() says why).
    [[nodiscard]] QString append(const JournalEntry &entry);
    [[nodiscard]] QString error() const { return m_error; }

    // Everything appended and recovered is in the store: the files go.
    void clear();

    [[nodiscard]] static QByteArray format(const JournalEntry &entry);
    [[nodiscard]] static std::optional<JournalEntry> parse(const QByteArray &line);

private:
    struct Open
    {
        int folder = -1;
        QString path;
        std::unique_ptr<QLockFile> lock;
        QFile file;
        platform::FileIdentity folderIdentity;
    };
    struct Left
    {
        QString path;
        std::unique_ptr<QLockFile> lock;
        bool keep = false; // its unreadable lines could not be copied out
    };
    [[nodiscard]] bool openIn(int folder);
    [[nodiscard]] bool folderUsable(int folder, bool create, QString &why);
    void closeOwn(bool remove);
    void readFile(const QString &path, Recovered &recovered, QByteArrayList &unreadable);

    QList<Folder> m_folders;
    QString m_runId;
    std::unique_ptr<Open> m_open;
    std::vector<Left> m_left;
    QString m_error;
};

} // namespace tallivo
