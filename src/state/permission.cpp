/*
 * Converts a permission between its word, its JSON forms and the enum. Words from either JSON form
 * go through permission_from_str, so an unknown word becomes ask, while a value of the wrong shape
 * is an error.
 */
#include "state/permission.h"

namespace ombrix {

Permission permission_from_str(std::string_view word)
{
    if (word == "allow") {
        return Permission::allow;
    }
    if (word == "deny") {
        return Permission::deny;
    }
    return Permission::ask;
}

std::string_view permission_word(Permission p)
{
    switch (p) {
    case Permission::allow:
        return "allow";
    case Permission::deny:
        return "deny";
    case Permission::ask:
        // Leaves the switch for the final return, which also covers a value outside the
        // enumerators.
        break;
    }
    return "ask";
}

ReadResult<Permission> permission_from_value(const json::Value& v)
{
    if (v.is_string()) {
        return permission_from_str(v.get_ref<const std::string&>());
    }
    // The size is tested before begin() is read, so an empty object is not dereferenced. {"allow":
    // null} gives allow; {"allow": 1} is an error.
    if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
        return permission_from_str(v.begin().key());
    }
    return std::unexpected(invalid_type(v, "enum Permission"));
}

void ser_permission_field(json::Writer& w, const json::Key& key, Permission p)
{
    w.field(key, permission_word(p));
}

} // namespace ombrix
