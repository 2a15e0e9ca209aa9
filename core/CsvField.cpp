/*
 * Adds the apostrophe against formulas before it quotes, so that the apostrophe lands inside the
 * quotes.
 */
#include "CsvField.h"

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

QString quoted(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString escaped = text;
    escaped.replace(u'"', u"\"\""_s);
    return u'"' + escaped + u'"';
}

} // namespace

QString csvTextField(const QString &text)
{
    static const QString formulaStart = u"=+-@\t\r"_s;
    // front() must not be called on an empty text, hence the test before it.
    const bool formula = !text.isEmpty() && formulaStart.contains(text.front());
    // For example, =1,2 becomes "'=1,2".
    return quoted(formula ? u'\'' + text : text);
}

} // namespace tallivo
