#pragma once

// The slides room: the show's slide folder read, checked and scaled on a thread of its
// own, and handed to the show as a SlideSet value. Qt Gui for the image codecs; no widgets.

#include "SlideSet.h"

#include <QObject>
#include <QSet>
#include <QStringList>

class QThread;

#include <atomic>
#include <chrono>
#include <memory>

namespace tallivo {

class SlideReader;

// How long the deck waits before it reads the folder again. A burst of changes (a copy
// writing a large file, a folder emptied) makes one reading once it settles, and at the latest
// a while after it began; a folder that is gone cannot be watched and is looked for again now
// and then. The tests shorten them.
struct SlideDeckIntervals
{
    std::chrono::milliseconds settle{300};
    std::chrono::milliseconds latest{3000};
    std::chrono::milliseconds missing{5000};
};

// The slides of the show, read from a folder on a thread of their own: at once, and again
// whenever the folder or a file in it changes. Each reading makes a new SlideSet with a higher
// generation, handed out by slidesChanged; a reading that finds what the last one found
// makes none. The generations start from the clock, so that a slide's address from an earlier
// run of the program never names a different picture in this one.
class SlideDeck : public QObject
{
    Q_OBJECT

public:
    // The most a deck holds: slides beyond either bound, in name order, are skipped.
    static constexpr int MostSlides = 100;
    static constexpr qint64 MostBytes = 256LL * 1024 * 1024;
    // Files looked at in one folder; a folder of thousands is a wrong folder.
    static constexpr int MostFiles = 500;

    explicit SlideDeck(QObject *parent = nullptr);
    explicit SlideDeck(SlideDeckIntervals intervals, QObject *parent = nullptr);
    ~SlideDeck() override;
    SlideDeck(const SlideDeck &) = delete;
    SlideDeck &operator=(const SlideDeck &) = delete;

    // Reads `folder` now and whenever it changes; an empty one means no slides.
    void setFolder(const QString &folder);
    [[nodiscard]] QString folder() const { return m_folder; }
    // Copies images chosen by the operator into the folder (never overwriting; a name taken
    // gets " (2)"), then reads again. Returns the names it could not add, with why:
    // "name: why".
    QStringList addFiles(const QStringList &paths);
    // The latest reading; an empty set before the first.
    [[nodiscard]] SlideSetPtr current() const { return m_current; }

Q_SIGNALS:
    void slidesChanged(tallivo::SlideSetPtr slides);
    // A file the reading skipped, with why; told once while it stays skipped for that reason.
    void skipped(const QString &fileName, const QString &why);
    // After every reading, whether it changed the slides or not.
    void folderRead();

private:
    void take(const tallivo::SlideSetPtr &slides, const QStringList &skippedNames,
              const QStringList &reasons);

    QThread *m_thread; // deleted with the deck unless it does not stop
    SlideReader *m_reader;
    QString m_folder;
    SlideSetPtr m_current;
    // What the last reading skipped and why, told then: only what is new is told again.
    QSet<std::pair<QString, QString>> m_toldSkipped;
    // Raised by every setFolder, so that a reading of the folder before gives up at once.
    std::shared_ptr<std::atomic<quint64>> m_folderTurn;
};

} // namespace tallivo
