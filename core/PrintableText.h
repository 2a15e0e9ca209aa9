#pragma once

#include <QString>
#include <QStringView>

namespace tallivo {

// A name from outside the program (a file's, above all) as it may be written into the log or
// shown in a window: a line break, a tab, an escape or any other control character is written
// as its escape ("\n", "\t", "\x1b", "\u{2028}"), so that a name can neither begin a line of
// its own in the log nor reach the terminal as a command. Bytes that were not UTF-8 are
// already the replacement character by the time a name is text.
[[nodiscard]] QString printableName(QStringView name);

} // namespace tallivo
