/*
 * Reads JSON values so that one bad part costs as little as possible: a bad scalar is replaced by
 * a fallback, a bad list entry is dropped, and both leave a repair note. The strict readers report
 * the errors, and the code here decides what happens next. Services and workspaces take a span of
 * entries, the form value_to_array returns, so a value of the wrong type is dealt with before
 * their entries are read.
 */
#include "state/lenient.h"

#include "state/repair_notes.h"
#include "state/settings_value.h"

namespace ombrix {

namespace {

template <class T>
T or_reset(ReadResult<T> read, T fallback)
{
    if (!read) {
        note_reset_value(read.error());
        return fallback;
    }
    return std::move(*read);
}

template <class T, class Reader>
ReadResult<std::vector<T>> lenient_list(const json::Value& v, Reader&& reader)
{
    // The whole read fails just when the value is neither an array nor null. A failing entry is
    // noted and skipped: of three entries with a bad second one, the first and third remain, in
    // that order.
    auto entries = value_to_array(v);
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    std::vector<T> out;
    out.reserve(entries->size());
    for (const auto& entry : *entries) {
        auto read = reader(entry);
        if (!read) {
            note_skipped_entry(read.error());
            continue;
        }
        out.push_back(std::move(*read));
    }
    return out;
}

} // namespace

bool lenient_bool_from_value(const json::Value& v)
{
    return or_reset(read_bool(v), false);
}

std::uint32_t lenient_u32_from_value(const json::Value& v)
{
    return or_reset(read_u32(v), std::uint32_t{0});
}

std::optional<std::uint64_t> lenient_opt_u64_from_value(const json::Value& v)
{
    // A bad number becomes none rather than 0, so it cannot be mistaken for a stored zero.
    return or_reset(read_opt_u64(v), std::optional<std::uint64_t>{});
}

std::optional<std::string> lenient_opt_string_from_value(const json::Value& v)
{
    return or_reset(read_opt_string(v), std::optional<std::string>{});
}

ReadResult<std::span<const json::Value>> value_to_array(const json::Value& v)
{
    // Null counts as an empty list, without an error or a note.
    if (v.is_null()) {
        return std::span<const json::Value>{};
    }
    if (!v.is_array()) {
        return std::unexpected(invalid_type(v, "a sequence"));
    }
    // Borrows the stored array instead of copying it, so the span is valid just as long as `v`
    // lives and its array is not changed.
    const auto& elements = v.get_ref<const json::Value::array_t&>();
    return std::span<const json::Value>(elements.data(), elements.size());
}

ReadResult<std::vector<std::string>> lenient_string_list_from_value(const json::Value& v)
{
    return lenient_list<std::string>(v, read_string);
}

ReadResult<std::vector<SavedDownload>> lenient_downloads_from_value(const json::Value& v)
{
    return lenient_list<SavedDownload>(v, saved_download_from_value);
}

std::vector<Service> read_lenient_services(std::span<const json::Value> entries, CountLeftOut count)
{
    std::vector<Service> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) {
        auto read = service_from_value(entry);
        if (!read) {
            note_skipped_entry(read.error());
            // The note is made for every skipped entry, but the count of left-out services rises
            // just when the caller asks for it.
            if (count == CountLeftOut::yes) {
                count_left_out_service();
            }
            continue;
        }
        out.push_back(std::move(*read));
    }
    return out;
}

std::vector<Workspace> read_lenient_workspaces(std::span<const json::Value> entries, CountLeftOut count)
{
    std::vector<Workspace> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) {
        // A workspace that cannot be read is left out whole; the ones around it keep their order.
        auto read = read_workspace_map(entry);
        if (!read) {
            note_skipped_entry(read.error());
            if (count == CountLeftOut::yes) {
                count_left_out_workspace();
            }
            continue;
        }
        out.push_back(std::move(*read));
    }
    return out;
}

Settings lenient_settings_from_value(const json::Value& v)
{
    // A value that is no object is counted and then still passed on, so in both cases the result
    // is what patch_settings makes of it and the caller gets settings, not an error.
    if (!v.is_object())
        count_left_out_settings();
    return patch_settings(settings_empty_object(), v);
}

} // namespace ombrix
