#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSize>
#include <QString>

#include <memory>

namespace tallivo {

// One slide as read from the slide folder: already checked to decode as an image and scaled
// down to what a screen needs, so serving it is handing out these bytes.
struct Slide
{
    QString name;        // the file name in the folder, for the operator and the times
    QByteArray bytes;    // the image as served
    QByteArray mimeType; // "image/png", "image/jpeg" or "image/gif"
    QSize size;          // in pixels, after scaling
};

// Every slide read from the folder at one time. Never changed once made: a new reading is a
// new set with a higher generation, so a request for a slide of an older set is told it is
// gone rather than shown the wrong picture.
struct SlideSet
{
    quint64 generation = 0;
    QString folder;
    QList<Slide> slides;
};

using SlideSetPtr = std::shared_ptr<const SlideSet>;

} // namespace tallivo

Q_DECLARE_METATYPE(tallivo::SlideSetPtr)
