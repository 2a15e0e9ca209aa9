#pragma once

// The settings the show runs with: those kept in the store for every station, with the
// times given for this run alone (on the command line) laid over them. An edit made at this
// station is kept for every station; a time given for this run is never kept, and an edit of
// that same time replaces it, since the operator's hand comes later than the command line.

#include "ShowSettings.h"

#include <QObject>

namespace tallivo {

class ShowSettingsSync : public QObject
{
    Q_OBJECT

public:
    explicit ShowSettingsSync(ShowTimes thisRun, QObject *parent = nullptr);

    // What the store holds (the defaults until it is read), and what the show runs with.
    [[nodiscard]] const ShowSettings &stored() const { return m_stored; }
    [[nodiscard]] ShowSettings effective() const;

public Q_SLOTS:
    // The settings as the store holds them, saved at some station.
    void storeRead(const tallivo::ShowSettings &stored);
    // An edit made here (the show already runs with after): what changed is kept.
    void edited(const tallivo::ShowSettings &before, const tallivo::ShowSettings &after);

Q_SIGNALS:
    // The show is to run with these now.
    void effectiveChanged(const tallivo::ShowSettings &settings);
    // These are to be kept for every station.
    void saveWanted(const tallivo::ShowSettings &stored);

private:
    ShowSettings m_stored;
    ShowTimes m_thisRun;
};

} // namespace tallivo
