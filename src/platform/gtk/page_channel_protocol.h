#pragma once

// What the program and its page-channel extension (a module WebKit loads into each service page's web
// process) say to each other. Both sides are built together; the extension refuses to start when the build
// it was made for is not the program's.

namespace ombrix::platform::gtk {

// The folder beside the program in a build tree that holds the extension, alone.
inline constexpr const char* PAGE_CHANNEL_FOLDER = "ombrix-page-channel";

// Page → program: (frame id, top frame?, the frame's origin as the engine gives it, command name, arguments
// as JSON object text). The program replies with REPLY.
inline constexpr const char* INVOKE_MESSAGE = "ombrix.invoke";
// Program → page: (one reply text: {"ok":…} or {"error":…}).
inline constexpr const char* REPLY_MESSAGE = "ombrix.reply";
// Program → page: (one JSON text) for the top frame's receiver. Nothing comes back.
inline constexpr const char* PAGE_CALL_MESSAGE = "ombrix.page-call";

// The variant types of the three messages.
inline constexpr const char* INVOKE_TYPE = "(tbsss)";
inline constexpr const char* REPLY_TYPE = "(s)";
inline constexpr const char* PAGE_CALL_TYPE = "(s)";

} // namespace ombrix::platform::gtk
