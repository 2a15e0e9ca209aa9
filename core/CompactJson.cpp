#include "CompactJson.h"

#include <QDate>
#include <QTime>

#include <limits>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// A cursor over the bytes that accepts only the one spelling the compact writer uses.
class Reader
{
public:
    explicit Reader(QByteArrayView json) : m_at(json.data()), m_end(json.data() + json.size()) {}

    [[nodiscard]] bool atEnd() const { return m_at == m_end; }

    // The literal bytes, such as a key with its quotes and colon.
    bool expect(QByteArrayView literal)
    {
        if (m_end - m_at < literal.size() || QByteArrayView(m_at, literal.size()) != literal)
            return false;
        m_at += literal.size();
        return true;
    }

    bool boolean(bool &value)
    {
        if (expect("true"))
            value = true;
        else if (expect("false"))
            value = false;
        else
            return false;
        return true;
    }

    // An integer as the writer spells one: no plus, no leading zero, no "-0", no fraction
    // or exponent, and within Integer.
    bool integer(Integer &value)
    {
        const bool negative = m_at != m_end && *m_at == '-';
        const char *digits = m_at + (negative ? 1 : 0);
        const char *p = digits;
        qint64 n = 0;
        while (p != m_end && *p >= '0' && *p <= '9' && p - digits <= 10) {
            n = n * 10 + (*p - '0');
            ++p;
        }
        if (p == digits || p - digits > 10 || (*digits == '0' && (p - digits > 1 || negative)))
            return false;
        if (p != m_end && (*p == '.' || *p == 'e' || *p == 'E' || (*p >= '0' && *p <= '9')))
            return false;
        n = negative ? -n : n;
        if (n < std::numeric_limits<Integer>::min() || n > std::numeric_limits<Integer>::max())
            return false;
        value = static_cast<Integer>(n);
        m_at = p;
        return true;
    }

    // A string as the writer escapes one: '"' and '\' and the control characters escaped
    // (the five with a letter of their own by it, the others as \u00xx in lower case),
    // everything else as its UTF-8, never escaped.
    bool string(QString &value)
    {
        if (m_at == m_end || *m_at != '"')
            return false;
        const char *start = ++m_at;
        bool escaped = false;
        while (m_at != m_end && *m_at != '"') {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c < 0x20)
                return false;
            if (c == '\\') {
                escaped = true;
                if (!skipEscape())
                    return false;
            } else if (c < 0x80) {
                ++m_at;
            } else if (!skipUtf8()) {
                return false;
            }
        }
        if (m_at == m_end)
            return false;
        const QByteArrayView text(start, m_at - start);
        ++m_at;
        value = escaped ? unescaped(text) : QString::fromUtf8(text);
        return true;
    }

    bool publishedAt(QDateTime &value)
    {
        // "2024-05-04T13:02:03.456Z", as toString(Qt::ISODateWithMs) writes a UTC time of a
        // year from 1 to 9999.
        constexpr qsizetype Length = 26;
        if (m_end - m_at < Length || m_at[0] != '"' || m_at[25] != '"')
            return false;
        const char *t = m_at + 1;
        const auto digits = [t](int from, int count, int &n) {
            n = 0;
            for (int i = from; i < from + count; ++i) {
                if (t[i] < '0' || t[i] > '9')
                    return false;
                n = n * 10 + (t[i] - '0');
            }
            return true;
        };
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
        if (!digits(0, 4, y) || t[4] != '-' || !digits(5, 2, mo) || t[7] != '-' ||
            !digits(8, 2, d) || t[10] != 'T' || !digits(11, 2, h) || t[13] != ':' ||
            !digits(14, 2, mi) || t[16] != ':' || !digits(17, 2, s) || t[19] != '.' ||
            !digits(20, 3, ms) || t[23] != 'Z')
            return false;
        const QDate date(y, mo, d);
        const QTime time(h, mi, s, ms);
        if (y < 1 || !date.isValid() || !time.isValid())
            return false;
        value = QDateTime(date, time, Qt::UTC);
        m_at += Length;
        return true;
    }

private:
    bool skipEscape()
    {
        if (m_end - m_at < 2)
            return false;
        switch (m_at[1]) {
        case '"':
        case '\\':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            m_at += 2;
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        // Only the control characters without a letter of their own.
        if (m_end - m_at < 6 || m_at[2] != '0' || m_at[3] != '0')
            return false;
        const char high = m_at[4];
        const char low = m_at[5];
        const int lowValue = low >= '0' && low <= '9'   ? low - '0'
                             : low >= 'a' && low <= 'f' ? low - 'a' + 10
                                                        : -1;
        if ((high != '0' && high != '1') || lowValue < 0)
            return false;
        const int code = (high - '0') * 16 + lowValue;
        if (code == 0x08 || code == 0x09 || code == 0x0a || code == 0x0c || code == 0x0d)
            return false;
        m_at += 6;
        return true;
    }

    // One well-formed UTF-8 sequence of a character that is not a surrogate.
    bool skipUtf8()
    {
        const auto *p = reinterpret_cast<const unsigned char *>(m_at);
        const qsizetype left = m_end - m_at;
        const auto follows = [&](int i) { return i < left && (p[i] & 0xC0) == 0x80; };
        int length = 0;
        if (p[0] >= 0xC2 && p[0] <= 0xDF) {
            length = 2;
        } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
            length = 3;
            if (left < 2 || (p[0] == 0xE0 && p[1] < 0xA0) || (p[0] == 0xED && p[1] >= 0xA0))
                return false;
        } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
            length = 4;
            if (left < 2 || (p[0] == 0xF0 && p[1] < 0x90) || (p[0] == 0xF4 && p[1] >= 0x90))
                return false;
        } else {
            return false;
        }
        for (int i = 1; i < length; ++i)
            if (!follows(i))
                return false;
        m_at += length;
        return true;
    }

    static QString unescaped(QByteArrayView text)
    {
        QByteArray bytes;
        bytes.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != '\\') {
                bytes += text[i];
                continue;
            }
            const char e = text[++i];
            switch (e) {
            case 'b':
                bytes += '\b';
                break;
            case 'f':
                bytes += '\f';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'u': {
                const char low = text[i + 4];
                const int lowValue = low <= '9' ? low - '0' : low - 'a' + 10;
                bytes += char((text[i + 3] - '0') * 16 + lowValue);
                i += 4;
                break;
            }
            default: // '"' and '\'
                bytes += e;
            }
        }
        return QString::fromUtf8(bytes);
    }

    const char *m_at;
    const char *m_end;
};

// The keys of each object in the order the writer puts them (sorted), with what each is.
struct CaptionKey
{
    QByteArrayView key;
    QString PublishedSide::*member;
};

bool side(Reader &r, PublishedSide &s)
{
    // sideToJson's keys, sorted; penaltiesVisible is the one boolean among the captions.
    const CaptionKey captions[] = {
        {R"({"captions":{"hang":)", &PublishedSide::hang},
        {R"(,"hangSubT":)", &PublishedSide::hangSubT},
        {R"(,"penalties":)", &PublishedSide::penalties},
        {R"(,"penaltiesSubT":)", &PublishedSide::penaltiesSubT},
    };
    const CaptionKey moreCaptions[] = {
        {R"(,"red":)", &PublishedSide::red},
        {R"(,"redSubT":)", &PublishedSide::redSubT},
        {R"(,"teamNo":)", &PublishedSide::teamNo},
        {R"(,"total":)", &PublishedSide::total},
        {R"(,"winningBonusSubT":)", &PublishedSide::winningBonusSubT},
        {R"(,"yellow":)", &PublishedSide::yellow},
        {R"(,"yellowSubT":)", &PublishedSide::yellowSubT},
    };
    const CaptionKey inputs[] = {
        {R"(,"penalties":)", &PublishedSide::penaltiesCount},
        {R"(,"red":)", &PublishedSide::redCount},
        {R"(,"teamNo1":)", &PublishedSide::teamNo1},
        {R"(,"teamNo2":)", &PublishedSide::teamNo2},
        {R"(,"yellow":)", &PublishedSide::yellowCount},
    };
    for (const CaptionKey &k : captions)
        if (!r.expect(k.key) || !r.string(s.*k.member))
            return false;
    if (!r.expect(R"(,"penaltiesVisible":)") || !r.boolean(s.penaltiesVisible))
        return false;
    for (const CaptionKey &k : moreCaptions)
        if (!r.expect(k.key) || !r.string(s.*k.member))
            return false;
    if (!r.expect(R"(},"inputs":{"hang1":)") || !r.boolean(s.hang1) || !r.expect(R"(,"hang2":)") ||
        !r.boolean(s.hang2))
        return false;
    for (const CaptionKey &k : inputs)
        if (!r.expect(k.key) || !r.string(s.*k.member))
            return false;
    if (!r.expect(R"(},"subtotal":)") || !r.integer(s.subtotal) || !r.expect(R"(,"total":)"))
        return false;
    if (!r.expect("null")) {
        Integer total = 0;
        if (!r.integer(total))
            return false;
        s.totalPoints = total;
    }
    return r.expect(R"(,"winningBonus":)") && r.integer(s.winningBonus) && r.expect("}");
}

} // namespace

std::optional<Publication> publicationFromCompactJson(QByteArrayView json)
{
    Reader r(json);
    Publication p;
    QString winner;
    if (!r.expect(R"({"blue":)") || !side(r, p.blue) || !r.expect(R"(,"matchNo":)") ||
        !r.string(p.matchNo) || !r.expect(R"(,"matchNum":)") || !r.string(p.matchNum) ||
        !r.expect(R"(,"publishedAt":)") || !r.publishedAt(p.publishedAt) ||
        !r.expect(R"(,"red":)") || !side(r, p.red) || !r.expect(R"(,"station":)") ||
        !r.string(p.station) || !r.expect(R"(,"warned":)") || !r.boolean(p.warned) ||
        !r.expect(R"(,"winner":)") || !r.string(winner) || !r.expect("}") || !r.atEnd())
        return std::nullopt;
    // The writer names the winner from the bonuses; a body that says otherwise is not its.
    if (winner != winnerName(p.winner()))
        return std::nullopt;
    return p;
}

} // namespace tallivo
