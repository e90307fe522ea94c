// The reader of service pages' messages on any bytes: it never throws nor crashes, a message that reads
// from its text reads the same from the parsed value (the text form only adds refusals of repeated keys),
// and the message written back as JSON reads again to itself.

#include "fuzz_support.h"

#include "base/json.h"
#include "bridge/bridge_msg.h"

#include <string>
#include <type_traits>
#include <variant>

namespace {

using namespace ombrix;
using namespace ombrix::bridge;
using fuzz::require;

// An empty optional becomes an explicit null, so its key is still written. The round trip at the
// end of the run therefore also needs the reader to take a null there as the empty optional again.
template <class T>
json::Value or_null(const std::optional<T>& v)
{
    return v ? json::Value(*v) : json::Value(nullptr);
}

// Builds the inner object that sits under "msg", picking the members by the message's type at
// compile time. The last branch takes whatever type is not named above it and needs a name member:
// a new message type without one does not compile, while one that has it is written with its name
// alone until it gets its own branch.
json::Value to_value(const BridgeMsg& msg)
{
    json::Value out = std::visit(
        [](const auto& m) -> json::Value {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Notify>)
                return {{"title", m.title}, {"body", m.body}, {"id", or_null(m.id)}, {"data", or_null(m.data)},
                        {"silent", m.silent}, {"tag", m.tag}};
            else if constexpr (std::is_same_v<M, CloseNotify>)
                return {{"tag", m.tag}, {"id", m.id}};
            else if constexpr (std::is_same_v<M, Shortcut>)
                return {{"combo", m.combo}};
            else if constexpr (std::is_same_v<M, Favicon>)
                return {{"url", m.url}};
            else if constexpr (std::is_same_v<M, Picked>)
                return {{"selector", or_null(m.selector)}};
            else if constexpr (std::is_same_v<M, Unread>)
                return {{"n", or_null(m.n)}};
            else if constexpr (std::is_same_v<M, Capture>)
                return {{"on", m.on}, {"screen", m.screen}, {"sub", m.sub}};
            else if constexpr (std::is_same_v<M, Draft>)
                return {{"on", m.on}, {"sub", m.sub}};
            else if constexpr (std::is_same_v<M, Nav>)
                return json::Value::object();
            else if constexpr (std::is_same_v<M, Pill>)
                return {{"action", m.action}};
            else if constexpr (std::is_same_v<M, Caps>)
                return {{"rtc", m.rtc}, {"pk", or_null(m.pk)}};
            else if constexpr (std::is_same_v<M, OwnDark>)
                return {{"on", m.on}};
            else if constexpr (std::is_same_v<M, Selection>)
                return {{"text", m.text}};
            else
                return {{"name", m.name}};
        },
        msg);
    // Added once, outside the visitor, for whichever type was visited. A Nav message has no
    // members of its own, so its kind is all that is written.
    out["kind"] = std::string(kind_name(msg));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text = fuzz::as_text(data, size);
    auto from_text = read_bridge_args(text);
    // A refused text ends the run without asking the value reader, which may accept the same
    // message when a repeated key was the reason.
    if (!from_text) {
        require(!from_text.error().empty(), "a refusal says why");
        return 0;
    }
    auto parsed = json::parse(text);
    // Has to come before at("msg") below, which needs an object with that key.
    require(parsed.has_value() && parsed->is_object() && parsed->contains("msg"), "what reads is an object with msg");
    auto from_value = read_bridge_msg(parsed->at("msg"));
    require(from_value.has_value() && *from_value == *from_text, "the text and the parsed value read alike");
    // The "msg" wrapper is put back because read_bridge_args reads the outer object. The result is
    // compared as a message and not as text, since the input's spacing and key order need not
    // survive.
    std::string written = json::to_text(json::Value{{"msg", to_value(*from_text)}});
    auto again = read_bridge_args(written);
    require(again.has_value() && *again == *from_text, "a message written back reads to itself");
    return 0;
}
