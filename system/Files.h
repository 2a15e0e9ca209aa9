#pragma once

// The system room: what Tallivo needs of the operating system behind portable calls: files
// (this file), the console (Console.h), end requests (Signals.h), the session's platform
// (Session.h), the open-file limit (Limits.h), and the MinGW runtime's quirk (MinGWRuntime.cpp).
// The only room where a platform's own calls may stand, each with a portable path.
//

// What the results store needs from the file system beyond Qt: a flush that reaches the
// disk, a file's identity, and whether a file is the user's own. Qt Core only, so that the
// store (which has no widgets) can use it.

#include <QString>

#include <optional>

class QFileDevice;

namespace platform {

// Waits until what was written to file is on the disk (fsync; FlushFileBuffers on
// Windows). False when the system reports that it could not be.
[[nodiscard]] bool syncToDisk(QFileDevice &file);

// Makes the names in a folder (a file just created there) survive a power cut: fsync on
// the folder itself. Windows journals its folders: nothing to do there.
[[nodiscard]] bool syncFolder(const QString &folder);

// Which file a path names now: device and inode (volume and file index on Windows). Two
// equal identities are the same file; a file replaced, or a drive unmounted so that the
// path falls through to the folder underneath, gives another identity or none.
struct FileIdentity
{
    quint64 device = 0;
    quint64 file = 0;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};
[[nodiscard]] std::optional<FileIdentity> identityOf(const QString &path);

// True when the path (not followed if it is a link) belongs to the user running the program
// and nobody else may write to it. Windows keeps this in access lists that a profile folder
// already limits to its user: there every existing file counts as the user's.
[[nodiscard]] bool isPrivateToUser(const QString &path);

// Limits a folder of the user's to the user (mode 0700); false when that fails.
[[nodiscard]] bool makePrivate(const QString &folder);

} // namespace platform
