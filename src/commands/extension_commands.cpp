/*
 * Adds, removes and switches extensions, reports their status and opens their popups. Commands
 * read their arguments first and then do the slow work through the blocking runner, whose result
 * is the answer. Shared settings change under the app's lock, while files are copied and deleted
 * outside it. A package is copied into a new folder before the settings name it, and an old folder
 * is deleted only after the settings have let go of it, so a record does not point at half-made or
 * removed files.
 */
#include "commands/extension_commands.h"

#include "base/json.h"
#include "base/log.h"
#include "base/private_files.h"
#include "base/time.h"
#include "base/uuid.h"
#include "commands/answers.h"
#include "commands/chrome_copies.h"
#include "commands/command_layer.h"
#include "commands/task_runtime.h"
#include "extensions/extension_popups.h"
#include "extensions/extension_switches.h"
#include "extensions/extensions_folder.h"
#include "extensions/extensions_status.h"
#include "extensions/install_extension.h"
#include "extensions/install_texts.h"
#include "extensions/installed_list.h"
#include "extensions/profile_resync.h"
#include "shell/app.h"
#include "shell/file_dialog.h"
#include "shell/native_strings.h"
#include "state/settings.h"

#include <fmt/format.h>

#include <system_error>

namespace ombrix::commands {

namespace {

constexpr std::string_view NO_EXTENSIONS_FOLDER = "Ombrix couldn\u2019t make its extensions folder";
constexpr std::string_view ALREADY_GONE = "That extension is already gone";

// Takes the shared lock itself, so it is for callers that do not hold it, such as a cancelled
// dialog.
std::string current_settings(App& app)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    return settings_answer(shared.state.settings);
}

// A packed extension is picked as a file, limited to crx; an unpacked one is picked as a folder,
// with no filter.
platform::DialogRequest pick_request(bool file)
{
    platform::DialogRequest request{.kind = file ? platform::DialogKind::open : platform::DialogKind::folder,
                                    .title = tr(file ? "pickExtCrx" : "pickExtFolder"),
                                    .owner = std::string(MAIN_WINDOW_LABEL)};
    if (file)
        request.filters.push_back({"Extension", {"crx"}});
    return request;
}

// The install job on the blocking pool; a job that throws is a lost job.
std::expected<extensions::InstalledPackage, std::string> run_install(const extensions::InstallJob& job)
{
    // An error that install_extension returns passes through as it is. Only a throw is handled
    // here: the staging folder is removed and the caller gets the general copy error.
    try {
        return extensions::install_extension(job);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove_all(job.staging, ec);
        return std::unexpected(std::string(extensions::CANT_COPY));
    }
}

// Copies the package first and records it second, and each failure after the copy deletes the new
// folder again. Must run on the blocking pool, as it works on files throughout.
Answer install_chosen(App& app, const std::filesystem::path& source, bool file)
{
    auto folder = extensions_dir(app);
    // A result that tests true is a failure.
    if (create_private_folders(folder))
        return refuse(NO_EXTENSIONS_FOLDER);
    std::string name = new_uuid();
    // Held until the record names the folder (or the folder is gone), so that a sweep started meanwhile
    // does not take it for a leftover.
    extensions::RunningInstall running(name);
    // The job stages in the name with .part added and ends in the plain name. An update gets a new
    // name too, so the installed version stays whole until the record has switched to the new one.
    extensions::InstallJob job{folder / (name + ".part"), source, folder / name, file};
    auto installed = run_install(job);
    if (!installed)
        return refuse(installed.error());
    const auto now = now_ms(app.clock());

    auto& shared = app.shared();
    std::expected<extensions::RecordedInstall, std::string> recorded;
    std::vector<Extension> kept;
    std::string settings;
    {
        auto guard = shared.lock();
        // Tested after the copy, during which Ombrix can become locked. The guard is released by
        // hand so that deleting the copied folder does not hold up others that need the lock.
        if (shared.locked) {
            guard.unlock();
            extensions::delete_extension_folder(folder, name);
            return refuse(UNLOCK_FIRST);
        }
        recorded = extensions::record_install(shared.state, *installed, name, now, [] { return new_uuid(); });
        if (recorded) {
            shared.request_save();
            // Both copies belong to the moment of recording, because the sweep and the answer need
            // them after the lock is gone.
            kept = shared.state.settings.extensions;
            settings = settings_answer(shared.state.settings);
        }
    }
    if (!recorded) {
        extensions::delete_extension_folder(folder, name);
        return refuse(recorded.error());
    }
    // A replaced folder is present only when this package took the place of an installed one.
    bool update = recorded->replaced_folder.has_value();
    log_line(fmt::format("extensions: {} {}", recorded->name, update ? "updated" : "added"));
    if (update) {
        // Popups are closed and running services brought up to date before the old folder goes, so
        // that its files are deleted last.
        extensions::close_extension_popups(app, recorded->id);
        extensions::resync_services(app, extensions::services_running(app, recorded->id));
        extensions::delete_extension_folder(folder, *recorded->replaced_folder);
    }
    // The kept list tells the sweep which folders are in use, the one just recorded among them.
    extensions::sweep_extensions_dir(folder, kept, app.clock().wall_filetime());
    return settings;
}

} // namespace

Answer add_extension(CommandContext& ctx)
{
    App& app = ctx.app;
    const bool file = ctx.args.get<bool>(0);
    return TaskRuntime::process().run_blocking([&app, file]() -> Answer {
        auto chosen = ask_file_dialog(app, pick_request(file));
        if (!chosen)
            return refuse(chosen.error());
        // An empty choice means a cancelled dialog, which is no error.
        if (!*chosen)
            return current_settings(app);
        return install_chosen(app, **chosen, file);
    });
}

Answer remove_extension(CommandContext& ctx)
{
    App& app = ctx.app;
    const auto id = ctx.args.get<std::string>(0);
    auto& shared = app.shared();
    std::optional<extensions::RemovedExtension> removed;
    std::vector<Extension> kept;
    std::string settings;
    {
        auto guard = shared.lock();
        if (shared.locked)
            return refuse(UNLOCK_FIRST);
        // Takes the record out of the state and hands it back with the services to update; it is
        // empty when the id is unknown, for instance on a second removal.
        removed = extensions::take_extension(shared.state, id);
        if (!removed)
            return refuse(ALREADY_GONE);
        shared.request_save();
        log_line(fmt::format("extensions: {} removed", removed->record.name));
        // Copied after the removal, so the sweep below no longer counts the removed folder as in
        // use.
        kept = shared.state.settings.extensions;
        settings = settings_answer(shared.state.settings);
    }
    // Capturing the locals by reference relies on run_blocking giving its answer before they go
    // out of scope. The settings are already changed here, so the answer is the text made under
    // the lock.
    return TaskRuntime::process().run_blocking([&]() -> Answer {
        extensions::close_extension_popups(app, id);
        extensions::resync_services(app, removed->services);
        auto folder = extensions_dir(app);
        extensions::delete_extension_folder(folder, removed->record.folder);
        extensions::sweep_extensions_dir(folder, kept, app.clock().wall_filetime());
        return settings;
    });
}

Answer extensions_status(CommandContext& ctx)
{
    App& app = ctx.app;
    return TaskRuntime::process().run_blocking([&app]() -> Answer { return extensions::extensions_status_json(app); });
}

Answer set_extensions_on(CommandContext& ctx)
{
    App& app = ctx.app;
    const bool on = ctx.args.get<bool>(0);
    // The lambda gets its own copy of this, so it needs nothing from the command context.
    auto apply = ctx.layer.areas().apply_settings;
    return TaskRuntime::process().run_blocking(
        [&app, on, apply = std::move(apply)]() -> Answer {
            auto now = extensions::set_extensions_on(app, on, apply);
            if (!now)
                return std::unexpected(std::move(now.error()));
            return settings_answer(std::move(*now));
        });
}

Answer set_service_extensions(CommandContext& ctx)
{
    App& app = ctx.app;
    auto id = ctx.args.get<std::string>(0);
    auto ids = ctx.args.get<std::vector<std::string>>(1);
    return TaskRuntime::process().run_blocking([&app, id = std::move(id), ids = std::move(ids)]() -> Answer {
        return extensions::set_service_extensions(app, id, ids);
    });
}

Answer extension_popups(CommandContext& ctx)
{
    App& app = ctx.app;
    auto id = ctx.args.get<std::string>(0);
    return TaskRuntime::process().run_blocking([&app, id = std::move(id)]() -> Answer {
        std::string out;
        json::Writer w(out, json::Style::compact);
        // Opened and closed outside the loop, so a service without popups answers [] and not an
        // empty text.
        w.begin_array();
        for (const auto& e : extensions::extension_popups(app, id))
            w.string(e);
        w.end_array();
        return out;
    });
}

Answer open_extension_popup(CommandContext& ctx)
{
    App& app = ctx.app;
    auto service_id = ctx.args.get<std::string>(0);
    auto extension_id = ctx.args.get<std::string>(1);
    return TaskRuntime::process().run_blocking(
        [&app, service_id = std::move(service_id), extension_id = std::move(extension_id)]() -> Answer {
            auto opened = extensions::open_extension_popup(app, service_id, extension_id);
            if (!opened)
                return refuse(opened.error());
            // Answers are JSON text, so success with nothing to report is the word null.
            return std::string("null");
        });
}

} // namespace ombrix::commands
