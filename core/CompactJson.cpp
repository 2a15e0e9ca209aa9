#include "CompactJson.h"

#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <QDate>
#include <QTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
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
    QByteArrayView key; // as the writer puts it after another key's value: ,"name"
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
// compact writer gives for it, separator included, from where the last one ended. When the
// bytes run out with the last event, they are the writer's spelling of what was read,
// which the export can copy as they are. The reader alone would not do: it takes blanks,
// "\/", "\u0046", "-0" and the like, which Qt never writes.
class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler>
{
public:
    Handler(QByteArrayView json, Fields root) : m_json(json) { m_frames[0] = {root, root.begin}; }

    [[nodiscard]] qsizetype checkedUpTo() const { return m_done; }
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
        const bool plain = std::none_of(decoded.begin(), decoded.end(), [](char c) {
            return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
        });
        if (!spelled(":\"") || !spelled(plain ? decoded : qtEscaped(decoded)) || !spelled("\""))
            return false;
        const Target target = std::exchange(m_key, nullptr)->target;
        if (auto *string = std::get_if<QString *>(&target)) {
            **string = QString::fromUtf8(decoded);
            return true;
        }
        if (auto *at = std::get_if<QDateTime *>(&target))
            return dateTime(decoded, **at);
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
        // The first key of an object follows its brace, the others a comma.
        const QByteArrayView key = frame.next->key;
        if (!spelled(frame.next == frame.fields.begin ? key.sliced(1) : key))
            return false;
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

    bool spelled(QByteArrayView expected)
    {
        if (m_json.size() - m_done < expected.size() ||
            std::memcmp(m_json.data() + m_done, expected.data(), std::size_t(expected.size())) != 0)
            return false;
        m_done += expected.size();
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

    // "2024-05-04T13:02:03.456Z", as toString(Qt::ISODateWithMs) writes a UTC time of a
    // year from 1 to 9999, and nothing else that publicationFromJson would read as a time.
    static bool dateTime(QByteArrayView text, QDateTime &value)
    {
        constexpr QByteArrayView Layout = "0000-00-00T00:00:00.000Z";
        if (text.size() != Layout.size())
            return false;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (Layout[i] == '0' ? text[i] < '0' || text[i] > '9' : text[i] != Layout[i])
                return false;
        const auto number = [text](qsizetype from, qsizetype count) {
            int n = 0;
            std::from_chars(text.data() + from, text.data() + from + count, n);
            return n;
        };
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
        if (date.year() < 1 || !date.isValid() || !time.isValid())
            return false;
        value = QDateTime(date, time, Qt::UTC);
        return true;
    }

    QByteArrayView m_json;
    std::array<Frame, 4> m_frames;
    int m_depth = -1;
    const Field *m_key = nullptr; // read, its value not yet
    qsizetype m_done = 0;         // the bytes held to the writer's spelling so far
};

// sideToJson's keys, sorted, with the fields of a side they fill.
struct SideFields
{
    explicit SideFields(PublishedSide &s)
        : captions{{
              {R"(,"hang")", &s.hang},
              {R"(,"hangSubT")", &s.hangSubT},
              {R"(,"penalties")", &s.penalties},
              {R"(,"penaltiesSubT")", &s.penaltiesSubT},
              {R"(,"penaltiesVisible")", &s.penaltiesVisible},
              {R"(,"red")", &s.red},
              {R"(,"redSubT")", &s.redSubT},
              {R"(,"teamNo")", &s.teamNo},
              {R"(,"total")", &s.total},
              {R"(,"winningBonusSubT")", &s.winningBonusSubT},
              {R"(,"yellow")", &s.yellow},
              {R"(,"yellowSubT")", &s.yellowSubT},
          }},
          inputs{{
              {R"(,"hang1")", &s.hang1},
              {R"(,"hang2")", &s.hang2},
              {R"(,"penalties")", &s.penaltiesCount},
              {R"(,"red")", &s.redCount},
              {R"(,"teamNo1")", &s.teamNo1},
              {R"(,"teamNo2")", &s.teamNo2},
              {R"(,"yellow")", &s.yellowCount},
          }},
          side{{
              {R"(,"captions")", fields(captions)},
              {R"(,"inputs")", fields(inputs)},
              {R"(,"subtotal")", &s.subtotal},
              {R"(,"total")", &s.totalPoints},
              {R"(,"winningBonus")", &s.winningBonus},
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

std::optional<Publication> publicationFromCompactJson(const QByteArray &json)
{
    Publication p;
    QString winner;
    const SideFields blue(p.blue);
    const SideFields red(p.red);
    const std::array<Field, 8> publication{{
        {R"(,"blue")", fields(blue.side)},
        {R"(,"matchNo")", &p.matchNo},
        {R"(,"matchNum")", &p.matchNum},
        {R"(,"publishedAt")", &p.publishedAt},
        {R"(,"red")", fields(red.side)},
        {R"(,"station")", &p.station},
        {R"(,"warned")", &p.warned},
        {R"(,"winner")", &winner},
    }};
    // The encoding is checked once for the whole row, by Qt, rather than character by
    // character by the reader; a row that fails it is left to QJsonDocument.
    if (!json.isValidUtf8())
        return std::nullopt;
    // The reader decodes the strings in a copy of the bytes, where they are, and stops at
    // the NUL after them (one inside is refused); the checks read the bytes themselves.
    QByteArray decoded(json.constData(), json.size());
    rapidjson::InsituStringStream stream(decoded.data());
    Handler handler(json, fields(publication));
    rapidjson::Reader reader;
    // Anything after the object, even a blank, is not the writer's.
    if (reader.Parse<rapidjson::kParseInsituFlag>(stream, handler).IsError() ||
        !handler.finished() || handler.checkedUpTo() != json.size())
        return std::nullopt;
    // The writer names the winner from the bonuses; a body that says otherwise is not its.
    if (winner != winnerName(p.winner()))
        return std::nullopt;
    return p;
}

} // namespace tallivo
