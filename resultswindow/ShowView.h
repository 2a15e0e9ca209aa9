#pragma once

#include "ShowSettings.h"
#include "SlideSet.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace tallivo {

class ShowRunner;

// The slides read from the folder, with the time each stays up: its own, or the time every
// slide without one takes. Only the time is edited; timeEdited tells which and to what.
class SlideTimesTable : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    enum Column { Name, Size, Time, ColumnCount };

    void setSlides(tallivo::SlideSetPtr slides);
    void setSettings(const tallivo::ShowSettings &settings);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

Q_SIGNALS:
    // seconds 0: the slide takes the time of every slide again.
    void timeEdited(const QString &name, int seconds);

private:
    SlideSetPtr m_slides;
    ShowSettings m_settings;
};

// The Results window's Show page: what the screens show now, and the operator's hand on it:
// each step's time and whether it is on, Hold, "Show result now", and the slides with their
// times. It talks only to the show's runner; every edit is also sent out (settingsEdited) to
// be kept for the other stations.
class ShowView : public QWidget
{
    Q_OBJECT

public:
    // Every time the operator can give, in seconds: long enough to be read, short enough
    // that the screens never seem stuck.
    static constexpr int ShortestSeconds = 1;
    static constexpr int LongestSeconds = 3600;

    // The runner may go first: the page then changes nothing.
    explicit ShowView(ShowRunner &runner, QWidget *parent = nullptr);

    // The slides as read from the folder: the list and where they are from.
    void setSlides(tallivo::SlideSetPtr slides);
    // Shows the runner's settings again, after they were changed elsewhere.
    void showSettings();

Q_SIGNALS:
    // An edit made here, already given to the runner: the settings before and after it.
    void settingsEdited(const tallivo::ShowSettings &before, const tallivo::ShowSettings &after);
    void slideFolderChosen(const QString &folder);
    void slidesChosen(const QStringList &paths);

private:
    void edit(const std::function<void(ShowSettings &)> &change);
    void showStep();
    void chooseFolder();
    void chooseSlides();

    QPointer<ShowRunner> m_runner;
    SlideTimesTable m_slideTimes;
    QLabel *m_now;
    QPushButton *m_hold;
    QPushButton *m_resultNow;
    QSpinBox *m_resultTime;
    QSpinBox *m_standingsTime;
    QSpinBox *m_nextTime;
    QSpinBox *m_slideTime;
    // Each step's time box with the time it shows and edits.
    QList<std::pair<QSpinBox *, int ShowSettings::*>> m_stepTimes;
    QCheckBox *m_standingsOn;
    QCheckBox *m_nextOn;
    QCheckBox *m_slidesOn;
    QTableView *m_slides;
    QLabel *m_folder;
    QString m_lastFolder;
};

} // namespace tallivo
