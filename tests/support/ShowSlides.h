#pragma once

// The show tests' slide set as a reading of the folder gives it: a landscape PNG and a
// smaller JPEG, in that order.

#include "SlideSet.h"

#include <QSize>

#include <memory>

inline tallivo::SlideSetPtr twoSlideSet(quint64 generation, const QString &folder = {})
{
    using namespace Qt::StringLiterals;
    auto set = std::make_shared<tallivo::SlideSet>();
    set->generation = generation;
    set->folder = folder;
    set->slides = {{u"a.png"_s, {}, "image/png", QSize(1920, 1080)},
                   {u"b.jpg"_s, {}, "image/jpeg", QSize(800, 600)}};
    return set;
}
