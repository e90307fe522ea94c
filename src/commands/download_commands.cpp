/*
 * Answers the commands that list, open, retry, cancel, remove and clear downloads, and that set
 * the folder they go to. The records live in the app's shared state and are read or changed under
 * its lock; each command copies out what it needs, so that file checks, dialogs and messages to a
 * page run after the lock is released. A command that changes the list asks for a save while it
 * still holds the lock and emits the new list afterwards. A refused command answers a short text
 * for the user.
 */
#include "commands/download_commands.h"

#include "base/json.h"
#include "base/time.h"
#include "bridge/page_functions.h"
#include "commands/answers.h"
#include "commands/chrome_copies.h"
#include "commands/task_runtime.h"
#include "downloads/download_list.h"
#include "downloads/download_names.h"
#include "downloads/download_operations.h"
#include "downloads/download_upkeep.h"
#include "downloads/path_text.h"
#include "downloads/file_types.h"
#include "downloads/web_url.h"
#include "platform/opener.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/file_dialog.h"
#include "shell/native_strings.h"
#include "state/settings.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace ombrix::commands {

namespace {

constexpr std::string_view NOT_DOWNLOADED = "not downloaded";
constexpr std::string_view MOVED_OR_DELETED = "The file was moved or deleted";
constexpr std::string_view NO_DOWNLOADS_FOLDER = "No downloads folder";
// Formatted through fmt::runtime with the folder as its one argument, so the placeholder is not
// checked at compile time: a second one would throw when the text is built.
constexpr std::string_view CANT_SAVE_IN = "Ombrix can\u2019t save files in {}";
constexpr std::string_view UNLOCK_FIRST = "Unlock Ombrix first";
constexpr std::string_view DOWNLOAD_GONE = "That download is gone";
constexpr std::string_view CANT_TRY_AGAIN = "Can\u2019t try this one again";
constexpr std::string_view OPEN_THE_PAGE = "Open the page to download again";
constexpr std::string_view COULDNT_START = "Couldn\u2019t start it";
constexpr std::string_view NO_OPENER = "Ombrix can\u2019t open files on this system";

// Decides what clear and remove may take. A finished file that still has to move is not settled: a
// done record at /stage/m.pdf with the destination /d/m.pdf stays in the list.
bool settled_record(const LiveDownload& d)
{
    return d.state != DOWNLOAD_ACTIVE && !pending_destination(d);
}

std::string origin_text(const Url& url)
{
    std::string origin = url.scheme + "://" + url.host_text();
    if (url.port)
        origin += ":" + std::to_string(*url.port);
    return origin;
}

} // namespace

Answer get_downloads(CommandContext& ctx)
{
    // The re-check runs beside this answer, so the rows may still show a file that was deleted; a
    // later downloads event then brings the shorter list.
    start_download_recheck(ctx.app);
    auto text = write_download_rows(download_rows(ctx.app));
    if (!text)
        return refuse(text.error());
    return *text;
}

Answer open_download(CommandContext& ctx)
{
    App& app = ctx.app;
    const auto id = ctx.args.get<std::uint32_t>(0);
    const bool reveal = ctx.args.get<bool>(1);
    // The path is copied out because the record may change or go as soon as the lock is released.
    std::optional<std::filesystem::path> path;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto it = std::ranges::find_if(shared.downloads, [&](const LiveDownload& d) {
            // Only such a record has its file at its final path: one waiting for a save choice or
            // holding a destination may still be moved.
            return d.id == id && d.state == DOWNLOAD_DONE && !d.awaiting_save && !d.destination;
        });
        if (it != shared.downloads.end())
            path = it->path;
    }
    if (!path)
        return refuse(NOT_DOWNLOADED);
    // The lambda refers to the local path, which works because run_blocking hands back its answer
    // before this function returns.
    return TaskRuntime::process().run_blocking([&app, &path, reveal]() -> Answer {
        struct stat st {};
        // Whatever makes stat fail counts as moved or deleted, a link with no target included.
        if (::stat(path->c_str(), &st) != 0)
            return refuse(MOVED_OR_DELETED);
        auto* opener = app.system().opener();
        if (opener == nullptr)
            return refuse(NO_OPENER);
        // A type that opens_safely turns down is shown in its folder even when the caller asked to
        // open it: with reveal false, a.pdf opens and setup.exe is revealed.
        auto done = !reveal && opens_safely(*path) ? opener->open(*path) : opener->reveal(*path);
        if (!done)
            return refuse(done.error());
        return answer_null();
    });
}

Answer open_downloads_folder(CommandContext& ctx)
{
    App& app = ctx.app;
    return TaskRuntime::process().run_blocking([&app]() -> Answer {
        auto folder = downloads_dir(app);
        if (!folder)
            return refuse(NO_DOWNLOADS_FOLDER);
        auto* opener = app.system().opener();
        if (opener == nullptr)
            return refuse(NO_OPENER);
        if (auto done = opener->open(*folder); !done)
            return refuse(done.error());
        return answer_null();
    });
}

Answer set_download_dir(CommandContext& ctx)
{
    App& app = ctx.app;
    auto& shared = app.shared();
    const bool choose = ctx.args.get<bool>(0);
    // Stays empty when choose is false, and storing it then clears the chosen folder.
    std::optional<std::string> value;
    if (choose) {
        // The result has three outcomes: an error text, an empty optional for a cancelled dialog,
        // or the chosen folder.
        auto chosen = TaskRuntime::process().run_blocking([&app]() -> std::expected<std::optional<std::filesystem::path>, std::string> {
            platform::DialogRequest request{.kind = platform::DialogKind::folder,
                                            .title = tr("pickDownloads"),
                                            .folder = downloads_dir(app),
                                            .owner = std::string(MAIN_WINDOW_LABEL)};
            auto answer = ask_file_dialog(app, std::move(request));
            if (!answer || !*answer)
                return answer;
            const auto& folder = **answer;
            std::error_code ec;
            // The dialog can answer a folder that does not exist yet, so it is created before the
            // checks that need it. For one that already exists this changes nothing and leaves ec
            // clear.
            std::filesystem::create_directories(folder, ec);
            if (ec || !std::filesystem::is_directory(folder, ec) || !folder_is_writable(folder))
                return std::unexpected(fmt::format(fmt::runtime(CANT_SAVE_IN), lossy_text(folder.native())));
            return answer;
        });
        if (!chosen)
            return refuse(chosen.error());
        // Cancelling changes nothing, so the present settings are answered even while Ombrix is
        // locked.
        if (!*chosen) {
            auto guard = shared.lock();
            return settings_answer(shared.state.settings);
        }
        value = lossy_text((*chosen)->native());
    }
    auto guard = shared.lock();
    // Tested only here, after the dialog, because Ombrix can become locked while the dialog is
    // open.
    if (shared.locked)
        return refuse(UNLOCK_FIRST);
    shared.state.settings.download_dir = value;
    shared.request_save();
    return settings_answer(shared.state.settings);
}

Answer clear_downloads(CommandContext& ctx)
{
    auto& shared = ctx.app.shared();
    {
        auto guard = shared.lock();
        // Running and still-to-be-moved records stay in the live list, while the recent requests
        // and the saved history are emptied completely.
        std::erase_if(shared.downloads, settled_record);
        shared.download_requests.clear();
        shared.state.downloads.clear();
        shared.request_save();
    }
    emit_downloads(ctx.app);
    return answer_null();
}

// An unknown id, or one whose record is not settled, is no error: the answer is null, with no save
// and no event.
Answer remove_download(CommandContext& ctx)
{
    const auto id = ctx.args.get<std::uint32_t>(0);
    auto& shared = ctx.app.shared();
    bool removed = false;
    {
        auto guard = shared.lock();
        const auto before_list = shared.downloads.size();
        const auto before_history = shared.state.downloads.size();
        auto removable = [&](const LiveDownload& d) { return d.id == id && settled_record(d); };
        std::optional<std::filesystem::path> path;
        // Copied before the erase below, which leaves the iterator invalid.
        if (auto it = std::ranges::find_if(shared.downloads, removable); it != shared.downloads.end())
            path = it->path;
        std::erase_if(shared.downloads, removable);
        std::erase_if(shared.download_requests, [&](const RecentDownloadRequest& r) { return r.id == id; });
        // The saved history is matched by path, so its entry must stay while another live record
        // shows the same file. With records at /d/b.pdf and /d/./b.pdf, removing the first keeps
        // the entry.
        if (path && std::ranges::none_of(shared.downloads, [&](const LiveDownload& d) { return same_path(d.path, *path); }))
            std::erase_if(shared.state.downloads, [&](const SavedDownload& s) { return s.path == path->native(); });
        // Dropping only a recent request does not count as a removal, since neither size changes.
        removed = shared.downloads.size() < before_list || shared.state.downloads.size() < before_history;
        if (removed)
            shared.request_save();
    }
    if (removed)
        emit_downloads(ctx.app);
    return answer_null();
}

// Handles two cases. A finished file waiting for its save choice is treated as if no choice was
// made and is discarded; a running download is marked cancelled and then stopped. Other records
// are left alone.
Answer cancel_download(CommandContext& ctx)
{
    App& app = ctx.app;
    const auto id = ctx.args.get<std::uint32_t>(0);
    auto& shared = app.shared();
    std::optional<SaveChoiceResult> discarded;
    std::optional<std::filesystem::path> cancelled;
    {
        auto guard = shared.lock();
        bool waits_for_choice = std::ranges::any_of(shared.downloads, [&](const LiveDownload& d) {
            return d.id == id && d.state == DOWNLOAD_DONE && d.awaiting_save;
        });
        if (waits_for_choice) {
            std::erase_if(shared.save_asks, [&](const SaveAsk& a) { return a.id == id; });
            discarded = apply_no_save_choice(shared, id);
        } else {
            auto it = std::ranges::find_if(shared.downloads, [&](const LiveDownload& d) { return d.id == id && d.state == DOWNLOAD_ACTIVE; });
            if (it == shared.downloads.end())
                return answer_null();
            // The state changes under the lock before the operation is stopped, so a second cancel
            // finds no active record and returns early.
            it->state = std::string(DOWNLOAD_CANCELLED);
            it->finished = now_ms(app.clock());
            // While open_save_ask names this record, its choice fields stay as they are; otherwise
            // a cancelled record must not go on waiting for a choice or a move.
            if (shared.open_save_ask != id) {
                it->awaiting_save = false;
                it->destination.reset();
            }
            cancelled = it->path;
            shared.request_save();
        }
    }
    if (discarded)
        discard_download(app, discarded->state, discarded->path);
    emit_downloads(app);
    // The operation is found by its path, not by the record's id.
    if (cancelled)
        cancel_download_operation(app, *cancelled);
    return answer_null();
}

// Starts no download itself: it notes the request it expects and asks the service's page to
// download the address again.
Answer retry_download(CommandContext& ctx)
{
    App& app = ctx.app;
    const auto id = ctx.args.get<std::uint32_t>(0);
    auto& shared = app.shared();
    std::string service;
    std::optional<Url> url;
    {
        auto guard = shared.lock();
        if (shared.locked)
            return refuse(UNLOCK_FIRST);
        auto it = std::ranges::find_if(shared.downloads, [&](const LiveDownload& d) { return d.id == id; });
        if (it == shared.downloads.end())
            return refuse(DOWNLOAD_GONE);
        auto kind = retry_kind(shared.state, shared.runtimes, *it);
        if (!kind)
            return refuse(CANT_TRY_AGAIN);
        // A sleeping service or an address on another origin than its page ends here, for example.
        if (*kind != "now")
            return refuse(OPEN_THE_PAGE);
        url = parse_web_url(it->url);
        if (!url)
            return refuse(CANT_TRY_AGAIN);
        service = it->service;
        const auto now = app.clock().monotonic();
        // Dropping the earlier request first leaves one per download. The new one is noted before
        // the page is asked, so that it is there when the download arrives, and it stays even if
        // no view is found below.
        forget_download_request(shared.download_requests, id, now);
        shared.download_requests.push_back({service, url->href(), id, now});
    }
    auto view = service_webview(app, service);
    if (!view)
        return refuse(OPEN_THE_PAGE);
    // Through the page channel, which the page cannot mistake for a click of its user.
    std::string message;
    // Builds {"ombrix": function name, "args": [address, origin]}.
    json::Writer w(message, json::Style::compact);
    w.begin_object();
    w.field("ombrix", page_function_name(PageFunction::download_again));
    w.key("args");
    w.begin_array();
    w.string(url->href());
    w.string(origin_text(*url));
    w.end_array();
    w.end_object();
    // A null answer means that the message was queued on the loop, not that the page has acted on
    // it.
    bool posted = app.loop().post([view, message = std::move(message)] { (void)view->post_page_message(message); });
    if (!posted)
        return refuse(COULDNT_START);
    return answer_null();
}

} // namespace ombrix::commands
