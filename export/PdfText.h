#pragma once

// What a PDF's text reads as when it is copied or extracted. Qt's PDF writer tells a
// reader which character each drawn glyph is only for characters of the Basic
// Multilingual Plane: an emoji such as U+1F916 is drawn but reads as nothing. And an Arabic
// letter reads as the presentation form its shaped glyph has in the font, not as the letter
// typed. The report draws every such character first, off the page, so that it is among the
// first glyphs of its font's subset in a known order, and then completes each font's map.

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>

class QPainter;

namespace tallivo::pdf_text {

// The glyphs a font's subset starts with, in order: the character each one is. Keyed by the
// font's PostScript name, which the PDF names the font by.
using Primed = QHash<QByteArray, QList<char32_t>>;

// Draws each character of text outside the Basic Multilingual Plane once, in order of code
// point, far off the page, with each of fonts; returns which subset starts with which. Must
// be the first drawing on the painter's device.
[[nodiscard]] Primed prime(QPainter &painter, const QString &text, const QList<QFont> &fonts);

// The PDF with every font's map completed: the primed characters as their glyphs, Arabic
// presentation forms as the letters they show. The bytes as they were when they are not as
// Qt's PDF writer writes them.
[[nodiscard]] QByteArray completeTextMaps(const QByteArray &pdf, const Primed &primed);

} // namespace tallivo::pdf_text
