#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace tallivo {

// Where the operator left a window, kept across runs in a settings file (QSettings' INI
// form) under a group of its own: the top-left corner of its frame and its size. It is kept
// whenever the window is hidden (closed, or the program ending) and given back only where
// it still fits.
class KeptPlace : public QObject
{
public:
    KeptPlace(QWidget *window, QString file, QString group);

    // Puts the window where it was left, when that place is still wholly on the screens
    // there are now and clear of the frame of `clearOf`; false, and the window untouched,
    // when nothing was kept or it no longer fits.
    bool restore(const QWidget *clearOf);
    // Writes the window's place now; a minimised or maximised one leaves what was kept.
    void keep() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QString m_file;
    QString m_group;
};

} // namespace tallivo
