#pragma once

// A service's lasting answer to one kind of permission request.

#include "base/json.h"
#include "state/value_read.h"

#include <string_view>

namespace ombrix {

enum class Permission { ask, allow, deny };

// "allow" and "deny" exactly; every other text is ask.
Permission permission_from_str(std::string_view word);
std::string_view permission_word(Permission p);

// A JSON string, or a one-entry object whose key is the word and whose value is null; any other value is
// an error.
ReadResult<Permission> permission_from_value(const json::Value& v);

void ser_permission_field(json::Writer& w, const json::Key& key, Permission p);

} // namespace ombrix
