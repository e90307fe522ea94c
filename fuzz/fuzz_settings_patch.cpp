// The settings patch on any JSON value, onto both bases it is used with. It never fails; the record it
// answers is written to a value that the strict reader and the patch both read back as that record,
// without notes. A value the strict reader accepts is patched to the same record, without notes.

#include "fuzz_support.h"
#include "notes.h"

#include "base/json.h"
#include "state/command_args.h"
#include "state/settings.h"
#include "state/settings_value.h"

namespace {

using namespace ombrix;
using fuzz::require;

void check_written(const Settings& settings)
{
    auto written = settings_to_value(settings);
    require(written.has_value(), "a patched record can be written");
    fuzz::forget_notes();
    auto strict = settings_from_value(*written);
    require(strict.has_value() && *strict == settings, "a written record reads back strictly as itself");
    require(patch_settings(settings_empty_object(), *written) == settings, "a written record patches back as itself");
    require(!fuzz::left_notes(), "a written record reads back without notes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto value = json::parse(fuzz::as_text(data, size));
    if (!value)
        return 0;
    for (const Settings& base : {settings_empty_object(), settings_default()})
        check_written(patch_settings(base, *value));

    auto strict = settings_from_value(*value);
    auto arg = settings_arg(json::Value::object({{"settings", *value}}));
    if (!strict) {
        require(!arg.has_value() &&
                    arg.error() == invalid_args_text("settings", "update_settings", strict.error()),
                "the command argument is refused with the reader's reason");
        return 0;
    }
    require(arg.has_value() && *arg == *strict, "the command argument reads as the record");
    fuzz::forget_notes();
    require(patch_settings(settings_empty_object(), *value) == *strict, "a strictly readable value patches the same");
    require(!fuzz::left_notes(), "a strictly readable value patches without notes");
    return 0;
}
