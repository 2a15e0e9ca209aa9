#pragma once

// The show room: the show's settings and slide sets as values (ShowSettings.h,
// SlideSet.h) and the runner below. Qt Core only; handed the standings and slides.
//

// The show on the screens between matches, decided here and nowhere else: after each publish
// the result, then the standings page by page, the next match of the schedule and the
// slides, then the result again. Every screen is sent the same step message, so that all of
// them are on the same step; the steps are timed by the runner's clock, which wakes it on
// the thread it lives on.

#include "Publication.h"
#include "Schedule.h"
#include "ShowClock.h"
#include "ShowSettings.h"
#include "ShowStandings.h"
#include "SlideSet.h"
#include "StandingsSource.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tallivo {

enum class ShowStepKind { Result, Standings, NextMatch, Slide };

class ShowRunner : public QObject
{
    Q_OBJECT

public:
    // On steady time, as the program runs it.
    explicit ShowRunner(QString station, QObject *parent = nullptr);
    // On the clock given, which outlives the runner.
    ShowRunner(QString station, ShowClock &clock, QObject *parent = nullptr);

    [[nodiscard]] const ShowSettings &settings() const { return m_settings; }
    // Takes effect at once: a step turned off or left without content gives way to the next,
    // a step's new time counts from when it started.
    void setSettings(const ShowSettings &settings);
    [[nodiscard]] bool isHeld() const { return m_held; }
    // Stays on the current step until released; its time then runs on from where it was.
    // A publish still shows its result at once, and the hold then keeps that.
    void setHeld(bool held);
    // Back to the latest result at once; nothing when nothing was published.
    void showResultNow();
    // The kind of the step showing; Result also when nothing is shown at all, which
    // currentStepJson tells apart as "none".
    [[nodiscard]] ShowStepKind currentKind() const;
    // For the operator: "Result of match 12", "Standings, page 2 of 3", "Next match 13",
    // "Slide 2 of 5: sponsor.png", "Nothing to show".
    [[nodiscard]] QString currentDescription() const;
    // The step message as every screen is sent it, with the time elapsed until now.
    [[nodiscard]] QByteArray currentStepJson() const;

    // The shortest and longest time a step is given, whatever the settings say: a step of
    // no time would spin, one of days is a mistake.
    static constexpr int ShortestStepMs = 50;
    static constexpr int LongestStepMs = 24 * 60 * 60 * 1000;

public Q_SLOTS:
    // A durable publication: its result at once.
    void publish(const tallivo::Publication &publication);
    // The latest result a restarted program kept: the show's round starts again with it,
    // unless something was published since the start, which is newer.
    void restoreLatest(const tallivo::Publication &publication);
    // The standings with their rows made here, on the caller's thread: for a caller that
    // has the report at hand and time to spare. The program hands setStandingsRows rows
    // made on the standings' own thread.
    void setStandings(const tallivo::StandingsReport &report);
    // Returns the rows it held, for the caller to let go where it suits: the text of a big
    // event's standings takes longer to let go than a keystroke may wait.
    tallivo::ShowStandings setStandingsRows(const tallivo::ShowStandings &standings);
    void setEvent(const tallivo::EventSchedule &event, const QList<tallivo::PlayedMatch> &played);
    void setSlides(tallivo::SlideSetPtr slides);

Q_SIGNALS:
    // Every step change (and a change of hold), with the whole step message.
    void stepChanged(const QString &station, const QByteArray &stepJson);

private:
    // The steps in the order they are shown; None only while nothing has anything to show.
    enum class Group { None, Result, Standings, NextMatch, Slide };
    struct Step
    {
        Group group = Group::None;
        int index = 0; // the standings page or the slide
        friend bool operator==(const Step &, const Step &) = default;
    };

    [[nodiscard]] int count(Group group) const; // how many steps the group has now
    [[nodiscard]] int durationOf(const Step &step) const;
    [[nodiscard]] Step following(const Step &step) const;
    [[nodiscard]] qint64 elapsedMs() const;
    [[nodiscard]] QJsonValue nextJson() const;
    // The next match and the one after it, from the schedule and what was played.
    void reckonNext();
    // Starts step afresh and tells the screens.
    void enter(const Step &step);
    // After anything the steps depend on changed: the current step stays if it still has
    // something, with its time so far, else the next one comes up; the screens are told
    // when their message changed.
    void revalidate();
    void arm();
    void timeUp();
    // The step message without its seq and time.
    [[nodiscard]] QByteArray message() const;
    // Tells the screens, when the message changed or always.
    void announce(bool always = false);

    QString m_station;
    ShowSettings m_settings;
    bool m_held = false;
    qint64 m_seq = 0;

    std::optional<Publication> m_latest;
    ShowStandings m_standingsRows;
    EventSchedule m_event;
    QList<PlayedMatch> m_published;
    QList<PlayedMatch> m_publishedHere; // since the last schedule, which may not have heard of them
    std::optional<ScheduledMatch> m_next;
    std::optional<ScheduledMatch> m_then; // the match after the next, shown beside it
    SlideSetPtr m_slides;

    ShowClock &m_clock;
    std::unique_ptr<ShowAlarm> m_alarm; // the current step's end
    Step m_step;
    std::optional<qint64> m_since; // the clock's time the step's time runs from; none while held
    qint64 m_elapsedSoFar = 0;     // before the last hold
    QByteArray m_announced;        // the last message sent, without its seq and time
};

} // namespace tallivo
