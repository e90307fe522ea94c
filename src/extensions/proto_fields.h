#pragma once

// The few protocol-buffers fields a package header is read for, found without a schema: length-delimited
// fields by number, everything else skipped.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ombrix::extensions {

struct ProtoField {
    std::uint64_t number = 0;
    std::string_view bytes;
};

struct ProtoFields {
    // The length-delimited fields in the order met.
    std::vector<ProtoField> fields;
    // The walk reached the end of the bytes without meeting anything malformed.
    bool whole = false;
};

// Walks `message` field by field; a malformed key, length or skip ends the walk there.
ProtoFields length_delimited_fields(std::string_view message);

// The bytes of the first length-delimited field numbered `number`; none when the walk ends before one.
std::optional<std::string_view> find_proto_field(std::string_view message, std::uint64_t number);

} // namespace ombrix::extensions
