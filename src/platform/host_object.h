#pragma once

// What every page of a web view finds on its global object before any script of its own runs, whichever
// backend shows it:
//
//   window.__OMBRIX_HOST__.invoke(name, args?)  → a promise of the command's JSON answer; `args` is a plain object
//       (none: {}). It is rejected with the command's error text (a string), or with an Error object when the
//       channel itself failed.
//   window.__OMBRIX_HOST__.listen(event, handler) → a promise of a function that ends the subscription; `handler`
//       receives {event, payload} for every event the core sends the view (WebView::emit).
//
// The object is frozen and the property can be neither replaced nor deleted. Its presence is how the chrome
// knows it runs inside the program.
//
// Service pages and their popups get another object under the same name, only in their top frame and in
// frames of the top page's site (frames of other sites get nothing):
//
//   window.__OMBRIX_HOST__.invoke(name, args?)  → as above; each call carries its frame (number, top or not)
//       and the origin the engine gives that frame's document, never one the page could set.
//   window.__OMBRIX_HOST__.receive(handler) → true for the first handler of the document, which then gets the
//       core's page calls (WebView::post_page_message, top frame only) as parsed JSON values; false after.
//       The calls carry no user activation.

#include <string_view>

namespace ombrix::platform {

inline constexpr std::string_view HOST_OBJECT_NAME = "__OMBRIX_HOST__";

} // namespace ombrix::platform
