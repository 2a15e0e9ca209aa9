#include "CompactJson.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <array>
#include <charconv>
#include <utility>
#include <variant>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

struct Field;

// The fields of one object, in the order Qt's writer puts its keys (sorted).
struct Fields
{
    const Field *begin = nullptr;
    const Field *end = nullptr;
};

// Where the value of a key goes. A nullable integer is the one value that may be null.
using Target = std::variant<QString *, bool *, Integer *, MaybeInteger *, QDateTime *, Fields>;

struct Field
{
    QByteArrayView key;
    Target target;
};

template <std::size_t N> Fields fields(const std::array<Field, N> &list)
{
    return {list.data(), list.data() + N};
}

// How Qt's compact writer spells a string's contents: '"', '\' and the control characters
// escaped (the five with a letter of their own by it, the others as \u00xx in lower case),
// everything else as its UTF-8.
QByteArray qtEscaped(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += "0123456789abcdef"[(c >> 4) & 0xF];
                out += "0123456789abcdef"[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Fills a publication from RapidJSON's events, and holds each event to the bytes Qt's
// compact writer gives for it: the bytes from where the last event ended to where this one
// ends must be exactly that spelling, separator included. The reader knows nothing of
// spellings (it takes blanks, "\/", "\u0046", "-0" alike), so that check is what makes
// every accepted body the writer's own bytes for the value read, which the export copies.
class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler>
{
public:
    Handler(const rapidjson::MemoryStream &stream, Fields root) : m_stream(stream)
    {
        m_frames[0] = {root, root.begin};
    }

    [[nodiscard]] std::size_t checkedUpTo() const { return m_done; }
    [[nodiscard]] bool finished() const { return m_done > 0 && m_depth == -1; }

    bool Default() { return false; } // arrays and other numbers are never the writer's

    bool Null()
    {
        const auto *target = valueTarget<MaybeInteger *>();
        if (!target || !spelled(":null"))
            return false;
        (*target)->reset();
        return true;
    }

    bool Bool(bool value)
    {
        const auto *target = valueTarget<bool *>();
        if (!target || !spelled(value ? ":true" : ":false"))
            return false;
        **target = value;
        return true;
    }

    bool Int(int value) { return integer(value); }
    bool Uint(unsigned value) { return integer(value); }

    bool String(const char *text, rapidjson::SizeType length, bool)
    {
        if (m_depth < 0 || m_key == nullptr)
            return false;
        const QByteArrayView decoded(text, length);
        const QByteArrayView token = pending();
        if (token.size() < 3 || !token.startsWith(":\"") || !token.endsWith('"'))
            return false;
        // Every escape is longer than what it stands for: as long as the value, the bytes
        // held none and are the value itself, which needs none.
        const QByteArrayView spelled = token.sliced(2, token.size() - 3);
        if (spelled.size() != decoded.size() && spelled != qtEscaped(decoded))
            return false;
        m_done = m_stream.Tell();
        const Target target = std::exchange(m_key, nullptr)->target;
        if (auto *string = std::get_if<QString *>(&target)) {
            **string = QString::fromUtf8(decoded);
            return true;
        }
        if (auto *at = std::get_if<QDateTime *>(&target))
            return dateTime(QString::fromUtf8(decoded), **at);
        return false;
    }

    bool StartObject()
    {
        if (m_depth == -1 && m_done == 0) { // the publication itself
            m_depth = 0;
            return spelled("{");
        }
        const auto *target = valueTarget<Fields>();
        if (!target || m_depth + 1 >= int(m_frames.size()) || !spelled(":{"))
            return false;
        m_frames[++m_depth] = {*target, target->begin};
        return true;
    }

    bool Key(const char *, rapidjson::SizeType, bool)
    {
        if (m_depth < 0 || m_key != nullptr)
            return false;
        Frame &frame = m_frames[m_depth];
        if (frame.next == frame.fields.end)
            return false; // a key of another release
        const QByteArrayView token = pending();
        const bool first = frame.next == frame.fields.begin;
        const QByteArrayView key = frame.next->key;
        if (token.size() != key.size() + 2 + (first ? 0 : 1) || (!first && token[0] != ',') ||
            token.sliced(first ? 1 : 2, key.size()) != key || token.back() != '"' ||
            token[first ? 0 : 1] != '"')
            return false;
        m_done = m_stream.Tell();
        m_key = frame.next++;
        return true;
    }

    bool EndObject(rapidjson::SizeType)
    {
        if (m_depth < 0 || m_key != nullptr)
            return false;
        const Frame &frame = m_frames[m_depth];
        if (frame.next != frame.fields.end || !spelled("}"))
            return false; // a key missing
        --m_depth;
        return true;
    }

private:
    struct Frame
    {
        Fields fields;
        const Field *next = nullptr;
    };

    // The bytes since the last event, which are this event's.
    [[nodiscard]] QByteArrayView pending() const
    {
        const char *begin = m_stream.begin_;
        return QByteArrayView(begin + m_done, begin + m_stream.Tell());
    }

    bool spelled(QByteArrayView expected)
    {
        if (pending() != expected)
            return false;
        m_done = m_stream.Tell();
        return true;
    }

    // The target of the key just read when it takes a T, taking the key.
    template <typename T> const T *valueTarget()
    {
        if (m_key == nullptr)
            return nullptr;
        const T *target = std::get_if<T>(&m_key->target);
        if (target != nullptr)
            m_key = nullptr;
        return target;
    }

    template <typename N> bool integer(N value)
    {
        if (!std::in_range<Integer>(value))
            return false;
        std::array<char, 16> text{':'};
        const auto [end, error] = std::to_chars(text.data() + 1, text.data() + text.size(), value);
        if (error != std::errc{})
            return false;
        const QByteArrayView expected(text.data(), end);
        if (m_key == nullptr)
            return false;
        const Target &target = m_key->target;
        Integer *integer = nullptr;
        if (auto *plain = std::get_if<Integer *>(&target))
            integer = *plain;
        else if (auto *nullable = std::get_if<MaybeInteger *>(&target))
            integer = &(*nullable)->emplace();
        if (integer == nullptr || !spelled(expected))
            return false;
        m_key = nullptr;
        *integer = static_cast<Integer>(value);
        return true;
    }

    // publicationFromJson's reading of the time, which is kept only when the writer would
    // spell it the same way again (toString(Qt::ISODateWithMs) of a UTC time).
    static bool dateTime(const QString &text, QDateTime &value)
    {
        value = QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
        return value.isValid() && value.toString(Qt::ISODateWithMs) == text;
    }

    const rapidjson::MemoryStream &m_stream;
    std::array<Frame, 4> m_frames;
    int m_depth = -1;
    const Field *m_key = nullptr; // read, its value not yet
    std::size_t m_done = 0;       // the bytes held to the writer's spelling so far
};

// sideToJson's keys, sorted, with the fields of a side they fill.
struct SideFields
{
    explicit SideFields(PublishedSide &s)
        : captions{{
              {"hang", &s.hang},
              {"hangSubT", &s.hangSubT},
              {"penalties", &s.penalties},
              {"penaltiesSubT", &s.penaltiesSubT},
              {"penaltiesVisible", &s.penaltiesVisible},
              {"red", &s.red},
              {"redSubT", &s.redSubT},
              {"teamNo", &s.teamNo},
              {"total", &s.total},
              {"winningBonusSubT", &s.winningBonusSubT},
              {"yellow", &s.yellow},
              {"yellowSubT", &s.yellowSubT},
          }},
          inputs{{
              {"hang1", &s.hang1},
              {"hang2", &s.hang2},
              {"penalties", &s.penaltiesCount},
              {"red", &s.redCount},
              {"teamNo1", &s.teamNo1},
              {"teamNo2", &s.teamNo2},
              {"yellow", &s.yellowCount},
          }},
          side{{
              {"captions", fields(captions)},
              {"inputs", fields(inputs)},
              {"subtotal", &s.subtotal},
              {"total", &s.totalPoints},
              {"winningBonus", &s.winningBonus},
          }}
    {
    }
    SideFields(const SideFields &) = delete;
    SideFields &operator=(const SideFields &) = delete;

    std::array<Field, 12> captions;
    std::array<Field, 7> inputs;
    std::array<Field, 5> side;
};

} // namespace

std::optional<Publication> publicationFromCompactJson(QByteArrayView json)
{
    Publication p;
    QString winner;
    const SideFields blue(p.blue);
    const SideFields red(p.red);
    const std::array<Field, 8> publication{{
        {"blue", fields(blue.side)},
        {"matchNo", &p.matchNo},
        {"matchNum", &p.matchNum},
        {"publishedAt", &p.publishedAt},
        {"red", fields(red.side)},
        {"station", &p.station},
        {"warned", &p.warned},
        {"winner", &winner},
    }};
    rapidjson::MemoryStream stream(json.data(), std::size_t(json.size()));
    Handler handler(stream, fields(publication));
    rapidjson::Reader reader;
    // Anything after the object, even a blank, is not the writer's.
    if (reader.Parse<rapidjson::kParseValidateEncodingFlag>(stream, handler).IsError() ||
        !handler.finished() || handler.checkedUpTo() != std::size_t(json.size()))
        return std::nullopt;
    // The writer names the winner from the bonuses; a body that says otherwise is not its.
    if (winner != winnerName(p.winner()))
        return std::nullopt;
    return p;
}

} // namespace tallivo
