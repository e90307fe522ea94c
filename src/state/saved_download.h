#pragma once

// A download kept in the state: the finished ones as history, the running ones of the last save as
// `unfinished`. The record keeps no unknown keys.

#include "base/json.h"
#include "state/value_read.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

struct SavedDownload {
    std::string name;
    // Kept as data only: whoever deletes files by it must keep to the program's own folders.
    std::string path;
    std::uint64_t size = 0;
    std::uint64_t finished = 0; // Unix milliseconds
    std::string service;

    bool operator==(const SavedDownload&) const = default;
};

// An object (other keys dropped) or an array of the five values in key order. A value of the wrong type,
// null included, fails the whole entry; missing keys and missing trailing elements take their defaults.
ReadResult<SavedDownload> saved_download_from_value(const json::Value& v);

void ser_saved_download(json::Writer& w, const SavedDownload& d);
// The entries of `list` and then those of `more`, as one list.
void ser_saved_downloads_field(json::Writer& w, std::string_view key, const std::vector<SavedDownload>& list,
                               std::span<const SavedDownload> more = {});

} // namespace ombrix
