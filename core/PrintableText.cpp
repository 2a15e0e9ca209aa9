#include "PrintableText.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// What moves the cursor, ends a line or turns the text's direction, whatever a terminal or a
// window makes of it.
bool needsEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x200e && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

} // namespace

QString printableName(QStringView name)
{
    QString out;
    out.reserve(name.size());
    for (const uint code : name.toUcs4()) {
        const auto c = char32_t(code);
        if (!needsEscape(c)) {
            out.append(QString::fromUcs4(&c, 1));
            continue;
        }
        switch (c) {
        case U'\n':
            out += u"\\n"_s;
            break;
        case U'\r':
            out += u"\\r"_s;
            break;
        case U'\t':
            out += u"\\t"_s;
            break;
        default:
            out += c <= 0xff ? u"\\x%1"_s.arg(uint(c), 2, 16, QChar(u'0'))
                             : u"\\u{%1}"_s.arg(uint(c), 4, 16, QChar(u'0'));
        }
    }
    return out;
}

} // namespace tallivo
