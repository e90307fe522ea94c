#include "bridge/bridge_msg.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <set>
#include <span>
#include <vector>

namespace ombrix::bridge {

namespace {

using Result = std::expected<BridgeMsg, std::string>;

// Reads the members of one message object; the first member that does not read is kept as the error.
class Members {
public:
    explicit Members(const json::Value& object) : m_object(object) {}

    std::string text(std::string_view key, std::optional<std::string> fallback = std::nullopt)
    {
        const json::Value* v = find(key);
        if (!v) {
            if (!fallback)
                fail(key, "is missing");
            return fallback.value_or("");
        }
        if (!v->is_string()) {
            fail(key, "must be a text");
            return {};
        }
        return v->get_ref<const std::string&>();
    }

    std::optional<std::string> text_or_null(std::string_view key)
    {
        const json::Value* v = find(key);
        if (!v || v->is_null())
            return std::nullopt;
        if (!v->is_string()) {
            fail(key, "must be a text or null");
            return std::nullopt;
        }
        return v->get_ref<const std::string&>();
    }

    bool flag(std::string_view key, std::optional<bool> fallback = std::nullopt)
    {
        const json::Value* v = find(key);
        if (!v) {
            if (!fallback)
                fail(key, "is missing");
            return fallback.value_or(false);
        }
        if (!v->is_boolean()) {
            fail(key, "must be true or false");
            return false;
        }
        return v->get<bool>();
    }

    std::optional<bool> flag_or_null(std::string_view key)
    {
        const json::Value* v = find(key);
        if (!v || v->is_null())
            return std::nullopt;
        if (!v->is_boolean()) {
            fail(key, "must be true, false or null");
            return std::nullopt;
        }
        return v->get<bool>();
    }

    std::uint32_t count(std::string_view key, std::optional<std::uint32_t> fallback = std::nullopt)
    {
        const json::Value* v = find(key);
        if (!v) {
            if (!fallback)
                fail(key, "is missing");
            return fallback.value_or(0);
        }
        auto n = as_count(*v);
        if (!n)
            fail(key, "must be a whole number from 0 to 4294967295");
        return n.value_or(0);
    }

    std::optional<std::uint32_t> count_or_null(std::string_view key)
    {
        const json::Value* v = find(key);
        if (!v || v->is_null())
            return std::nullopt;
        auto n = as_count(*v);
        if (!n)
            fail(key, "must be a whole number from 0 to 4294967295, or null");
        return n;
    }

    Result finish(BridgeMsg msg)
    {
        if (m_error)
            return std::unexpected(std::move(*m_error));
        return msg;
    }

private:
    const json::Value* find(std::string_view key) const
    {
        auto it = m_object.find(key);
        return it == m_object.end() ? nullptr : &*it;
    }

    // Only integers written as such: a fraction, a negative number and one beyond 32 bits do not count.
    static std::optional<std::uint32_t> as_count(const json::Value& v)
    {
        if (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() < 0)
            return std::nullopt;
        if (!v.is_number_integer())
            return std::nullopt;
        auto n = v.get<std::uint64_t>();
        if (n > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        return static_cast<std::uint32_t>(n);
    }

    void fail(std::string_view key, std::string_view why)
    {
        if (!m_error)
            m_error = fmt::format("`{}` {}", key, why);
    }

    const json::Value& m_object;
    std::optional<std::string> m_error;
};

struct KindEntry {
    std::string_view name;
    // The members the kind knows, for the check of repeated keys in a text.
    std::span<const std::string_view> members;
    Result (*read)(Members&);
};

constexpr std::string_view NOTIFY_MEMBERS[] = {"title", "body", "id", "data", "silent", "tag"};
constexpr std::string_view CLOSE_MEMBERS[] = {"tag", "id"};
constexpr std::string_view COMBO_MEMBERS[] = {"combo"};
constexpr std::string_view URL_MEMBERS[] = {"url"};
constexpr std::string_view SELECTOR_MEMBERS[] = {"selector"};
constexpr std::string_view N_MEMBERS[] = {"n"};
constexpr std::string_view CAPTURE_MEMBERS[] = {"on", "screen", "sub"};
constexpr std::string_view DRAFT_MEMBERS[] = {"on", "sub"};
constexpr std::string_view ACTION_MEMBERS[] = {"action"};
constexpr std::string_view CAPS_MEMBERS[] = {"rtc", "pk"};
constexpr std::string_view ON_MEMBERS[] = {"on"};
constexpr std::string_view TEXT_MEMBERS[] = {"text"};
constexpr std::string_view NAME_MEMBERS[] = {"name"};

// In the order of BridgeMsg's alternatives.
constexpr std::array<KindEntry, std::variant_size_v<BridgeMsg>> KINDS{{
    {"notify", NOTIFY_MEMBERS,
     [](Members& m) {
         Notify n;
         n.title = m.text("title");
         n.body = m.text("body", "");
         n.id = m.count_or_null("id");
         n.data = m.text_or_null("data");
         n.silent = m.flag("silent", false);
         n.tag = m.text("tag", "");
         return m.finish(std::move(n));
     }},
    {"closeNotify", CLOSE_MEMBERS,
     [](Members& m) {
         CloseNotify c;
         c.tag = m.text("tag", "");
         c.id = m.count("id");
         return m.finish(std::move(c));
     }},
    {"shortcut", COMBO_MEMBERS, [](Members& m) { return m.finish(Shortcut{m.text("combo")}); }},
    {"favicon", URL_MEMBERS, [](Members& m) { return m.finish(Favicon{m.text("url")}); }},
    {"picked", SELECTOR_MEMBERS, [](Members& m) { return m.finish(Picked{m.text_or_null("selector")}); }},
    {"unread", N_MEMBERS, [](Members& m) { return m.finish(Unread{m.count_or_null("n")}); }},
    {"capture", CAPTURE_MEMBERS,
     [](Members& m) {
         Capture c;
         c.on = m.flag("on");
         c.screen = m.flag("screen", false);
         c.sub = m.count("sub", 0);
         return m.finish(c);
     }},
    {"draft", DRAFT_MEMBERS,
     [](Members& m) {
         Draft d;
         d.on = m.flag("on");
         d.sub = m.count("sub", 0);
         return m.finish(d);
     }},
    {"nav", {}, [](Members& m) { return m.finish(Nav{}); }},
    {"pill", ACTION_MEMBERS, [](Members& m) { return m.finish(Pill{m.text("action")}); }},
    {"caps", CAPS_MEMBERS,
     [](Members& m) {
         Caps c;
         c.rtc = m.flag("rtc");
         c.pk = m.flag_or_null("pk");
         return m.finish(c);
     }},
    {"ownDark", ON_MEMBERS, [](Members& m) { return m.finish(OwnDark{m.flag("on")}); }},
    {"selection", TEXT_MEMBERS, [](Members& m) { return m.finish(Selection{m.text("text")}); }},
    {"scriptError", NAME_MEMBERS, [](Members& m) { return m.finish(ScriptError{m.text("name")}); }},
}};

const KindEntry* find_kind(const json::Value& value)
{
    auto it = value.find("kind");
    if (it == value.end() || !it->is_string())
        return nullptr;
    const auto& name = it->get_ref<const std::string&>();
    auto entry = std::ranges::find(KINDS, std::string_view(name), &KindEntry::name);
    return entry == KINDS.end() ? nullptr : &*entry;
}

Result read_parsed(const json::Value& value)
{
    if (!value.is_object())
        return std::unexpected(std::string("the message is not an object"));
    const KindEntry* kind = find_kind(value);
    if (!kind)
        return std::unexpected(std::string("the message has no known `kind`"));
    Members members(value);
    return kind->read(members);
}

// Finds the keys written more than once directly inside the object under the top-level key "msg". Runs
// over a text the JSON reader has already accepted.
class RepeatedMsgKeys : public nlohmann::json_sax<json::Value> {
public:
    std::set<std::string, std::less<>> repeated;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override
    {
        bool is_msg = m_frames.size() == 1 && m_last_top_key == "msg";
        m_frames.push_back({is_msg, {}});
        return true;
    }
    bool key(string_t& k) override
    {
        auto& frame = m_frames.back();
        if (m_frames.size() == 1)
            m_last_top_key = k;
        if (frame.is_msg && !frame.keys.insert(k).second)
            repeated.insert(k);
        return true;
    }
    bool end_object() override
    {
        m_frames.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        m_frames.push_back({false, {}});
        return true;
    }
    bool end_array() override
    {
        m_frames.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool value() { return true; }
    struct Frame {
        bool is_msg = false;
        std::set<std::string, std::less<>> keys;
    };
    std::vector<Frame> m_frames;
    std::string m_last_top_key;
};

} // namespace

std::string_view kind_name(const BridgeMsg& msg)
{
    return KINDS[msg.index()].name;
}

std::expected<BridgeMsg, std::string> read_bridge_msg(const json::Value& value)
{
    try {
        return read_parsed(value);
    } catch (const std::exception& e) {
        return std::unexpected(std::string("the message does not read: ") + e.what());
    }
}

std::expected<BridgeMsg, std::string> read_bridge_args(std::string_view text)
{
    try {
        auto members = json::parse_object_members(text);
        if (!members)
            return std::unexpected(members.error().message());
        const json::Value* msg = nullptr;
        for (const auto& member : *members) {
            if (member.key != "msg")
                continue;
            if (msg)
                return std::unexpected(std::string("`msg` is written twice"));
            msg = &member.value;
        }
        if (!msg)
            return std::unexpected(std::string("the arguments have no `msg`"));
        auto read = read_parsed(*msg);
        if (!read)
            return read;
        RepeatedMsgKeys sax;
        (void)json::Value::sax_parse(text, &sax);
        const KindEntry& kind = KINDS[read->index()];
        for (const auto& key : sax.repeated)
            if (key == "kind" || std::ranges::find(kind.members, std::string_view(key)) != kind.members.end())
                return std::unexpected(fmt::format("`{}` is written twice", key));
        return read;
    } catch (const std::exception& e) {
        return std::unexpected(std::string("the message does not read: ") + e.what());
    }
}

} // namespace ombrix::bridge
