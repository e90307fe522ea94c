#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace ombrix::platform {

struct InvokeFrame {
    std::uint64_t id = 0;
    bool main = true;
};

// A service page's call carries at most this many bytes of arguments whole. A longer text arrives cut to
// its first PAGE_ARGS_LIMIT + 1 bytes: enough for the one command a page may call to refuse it on its
// length, without the main thread copying or checking the rest.
inline constexpr std::size_t PAGE_ARGS_LIMIT = 65536;

// One call of the page's host object: invoke(name, args) → a promise of the JSON answer or of one error text.
struct InvokeCall {
    std::string name;
    std::string args_json; // a JSON object text
    std::string webview_label;
    std::string window_label;
    // "<scheme>://<host>[:<port>]" of the calling page's address; the program's own pages carry the asset
    // origin (System::asset_url).
    std::string origin;
    // The calling frame: the engine's number for it and whether it is the page's top frame.
    InvokeFrame frame;
};

// The answer: a JSON text, or one error text. Callable once, from any thread; the backend delivers it to
// the page on the main thread. A reply whose page is gone is dropped.
using InvokeReply = std::function<void(std::expected<std::string, std::string> answer)>;

// Runs on the main thread for every call; it may answer at once or keep the reply for later.
using CommandHandler = std::function<void(InvokeCall call, InvokeReply reply)>;

} // namespace ombrix::platform
