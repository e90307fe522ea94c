/*
 * Carries a staged download from its queued save question to its final place. next_save_ask picks
 * a question and marks it open, open_save_as_dialog puts it to the user on another thread, and
 * ask_download_destination applies the answer and starts the next dialog. A finished download then
 * goes to move_download, while a running one keeps the destination on its record. Records change
 * under the state lock; dialogs, file moves and list events run outside it.
 */
#include "downloads/save_choice.h"

#include "base/log.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "downloads/download_list.h"
#include "downloads/download_names.h"
#include "downloads/download_progress.h"
#include "downloads/download_upkeep.h"
#include "downloads/path_text.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/file_dialog.h"
#include "shell/native_strings.h"
#include "shell/shared.h"
#include "state/service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

LiveDownload* record_of(Shared& shared, std::uint32_t id)
{
    auto it = std::ranges::find_if(shared.downloads, [&](const LiveDownload& d) { return d.id == id; });
    return it == shared.downloads.end() ? nullptr : &*it;
}

bool same_components(const fs::path& a, const fs::path& b)
{
    return same_path(a, b);
}

// The file's own user attributes (where it came from) go with it; a file system that keeps none drops them.
void copy_user_attributes(int in, int out)
{
    auto size = ::flistxattr(in, nullptr, 0);
    if (size <= 0)
        return;
    std::string names(static_cast<std::size_t>(size), '\0');
    // The list can shrink after the measuring call, so names is cut to the size reported here; if
    // it grew, this call fails and no attribute is copied.
    size = ::flistxattr(in, names.data(), names.size());
    if (size <= 0)
        return;
    names.resize(static_cast<std::size_t>(size));
    // Names lie one after another, each closed by a zero byte: with "user.a" first, the pass reads
    // 6 characters and moves at to 7.
    for (std::size_t at = 0; at < names.size();) {
        std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (!name.starts_with("user."))
            continue;
        auto length = ::fgetxattr(in, name.c_str(), nullptr, 0);
        if (length < 0)
            continue;
        std::string value(static_cast<std::size_t>(length), '\0');
        length = ::fgetxattr(in, name.c_str(), value.data(), value.size());
        if (length >= 0)
            (void)::fsetxattr(out, name.c_str(), value.data(), static_cast<std::size_t>(length), 0);
    }
}

// Copies `from` into a new 0600 file `temp`, flushed to disk; false (and `temp` gone) on any failure.
bool copy_flushed(const fs::path& from, const fs::path& temp)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // O_EXCL makes the open fail when the name exists, so the unlink after a failed copy concerns
    // a file made here.
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    while (ok) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // write may take fewer bytes than asked: of 65536 it may take 40000, and the next round
        // sends the other 25536.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
    }
    if (ok)
        copy_user_attributes(in, out);
    // Flushed before the caller's rename, so that no file is put in place whose data has not
    // reached the disk.
    ok = ok && ::fsync(out) == 0;
    // close stands on the left of && so that it runs even after an earlier failure; its own error
    // fails the copy too.
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace

// The mark open_save_ask is set in the same lock hold that pops the question, so two callers can't
// both open a dialog. It stays set until ask_download_destination clears it for that id.
std::optional<SaveAsk> next_save_ask(Shared& shared)
{
    if (shared.open_save_ask)
        return std::nullopt;
    while (!shared.save_asks.empty()) {
        SaveAsk ask = shared.save_asks.front();
        shared.save_asks.pop_front();
        auto it = std::ranges::find_if(shared.downloads, [&](const LiveDownload& d) {
            return d.id == ask.id && d.awaiting_save && (d.state == DOWNLOAD_DONE || d.state == DOWNLOAD_ACTIVE);
        });
        if (it != shared.downloads.end()) {
            shared.open_save_ask = ask.id;
            return ask;
        }
        // The record is still listed but in another state, for example failed; it stops waiting,
        // and the loop tries the next question.
        if (auto* d = record_of(shared, ask.id)) {
            d->awaiting_save = false;
            d->destination.reset();
        }
    }
    return std::nullopt;
}

void open_save_as_dialog(App& app, std::uint32_t id, const fs::path& place)
{
    auto body = [&app, id, place] {
        platform::DialogRequest request{.kind = platform::DialogKind::save,
                                        .title = tr("pickSaveAs"),
                                        .folder = place.parent_path(),
                                        .name = last_component_text(place).value_or(std::string()),
                                        .owner = std::string(MAIN_WINDOW_LABEL)};
        auto answer = ask_file_dialog(app, std::move(request));
        if (!answer)
            log_line("download: the save dialog could not be shown: " + answer.error());
        ask_download_destination(app, id, answer ? *answer : std::nullopt);
    };
    // Without a thread the question still needs an answer, or open_save_ask would stay set and
    // block later dialogs. It counts as Cancel, as does a dialog that could not be shown.
    if (!start_background_thread("save dialog", body))
        ask_download_destination(app, id, std::nullopt);
}

// The waiting flag goes with the first answer, so a second one for the same id returns none. A
// result without a destination tells the caller to discard the file: on Cancel, where the record
// is erased, or when the download is neither done nor active, where it stays listed.
std::optional<SaveChoice> apply_save_choice(Shared& shared, std::uint32_t id, const std::optional<fs::path>& chosen)
{
    auto it = std::ranges::find_if(shared.downloads, [&](const LiveDownload& d) { return d.id == id && d.awaiting_save; });
    if (it == shared.downloads.end())
        return std::nullopt;
    it->awaiting_save = false;
    it->destination.reset();
    SaveChoice result{it->state, it->path, std::nullopt};
    if (!chosen) {
        shared.downloads.erase(it);
        shared.request_save();
        return result;
    }
    if (it->state != DOWNLOAD_DONE && it->state != DOWNLOAD_ACTIVE)
        return result;
    auto taken = taken_download_paths(shared.downloads);
    fs::path destination = *chosen;
    auto name = last_component_text(*chosen);
    // The choice changes only on a clash with a path the list already holds: "/d/A.pdf" against a
    // held "/d/a.pdf" asks for a free name in the same folder, and if none is found the choice
    // stands.
    if (chosen->has_parent_path() && name) {
        bool clash = std::ranges::any_of(taken, [&](const fs::path& t) {
            return same_text_ignoring_case(t.native(), chosen->native());
        });
        if (clash)
            destination = unique_download_path(chosen->parent_path(), *name, taken).value_or(*chosen);
    }
    if (auto last = last_component_text(destination))
        it->name = *last;
    it->destination = destination;
    result.destination = destination;
    return result;
}

void ask_download_destination(App& app, std::uint32_t id, std::optional<fs::path> chosen)
{
    auto& shared = app.shared();
    std::optional<SaveChoice> choice;
    std::optional<SaveAsk> next;
    {
        auto guard = shared.lock();
        // Cleared only when it names this id, so an answer for another download doesn't end the
        // open dialog's turn.
        if (shared.open_save_ask == id)
            shared.open_save_ask.reset();
        choice = apply_save_choice(shared, id, chosen);
        next = next_save_ask(shared);
    }
    if (choice) {
        if (!choice->destination) {
            discard_download(app, choice->state, choice->path);
            emit_downloads(app);
        } else if (choice->state == DOWNLOAD_DONE) {
            spawn_download_move(app, id, *choice->destination);
            emit_downloads(app);
        } else {
            emit_downloads(app);
        }
    }
    if (next)
        open_save_as_dialog(app, next->id, next->place);
}

void spawn_download_move(App& app, std::uint32_t id, fs::path destination)
{
    if (app.quitting.load()) {
        move_download(app, id, destination);
        return;
    }
    auto started = start_background_thread("download move", [&app, id, destination] { move_download(app, id, destination); });
    if (!started)
        move_download(app, id, destination);
}

// The path is read under the lock, but the file is moved without it, since a copy may take long.
// The record is then looked up again by id because the list may have changed; if it has gone, the
// file stays moved.
void move_download(App& app, std::uint32_t id, const fs::path& destination)
{
    auto& shared = app.shared();
    fs::path from;
    std::string wanted;
    std::vector<fs::path> taken;
    {
        auto guard = shared.lock();
        auto it = std::ranges::find_if(shared.downloads, [&](const LiveDownload& d) { return d.id == id && d.state == DOWNLOAD_DONE; });
        if (it == shared.downloads.end())
            return;
        from = it->path;
        wanted = last_component_text(from).value_or(std::string());
        taken = taken_download_paths(shared.downloads);
    }
    std::optional<fs::path> moved_to;
    if (move_file(from, destination)) {
        moved_to = destination;
    } else {
        log_line("download: couldn't move it where the save dialog chose");
        if (auto folder = downloads_dir(app)) {
            std::optional<fs::path> fallback;
            {
                // The free-name search looks at the disk under the lock, so that no download takes it meanwhile.
                auto guard = shared.lock();
                fallback = unique_download_path(*folder, wanted, taken);
            }
            if (fallback && move_file(from, *fallback))
                moved_to = fallback;
        }
        app.post_notice(moved_to ? MOVED_TO_DOWNLOADS_NOTICE : NOT_MOVED_NOTICE);
    }
    {
        auto guard = shared.lock();
        if (auto* d = record_of(shared, id)) {
            d->destination.reset();
            // With both moves failed the file still lies at its old place, so path is kept and the
            // record turns failed with a reason.
            if (!moved_to) {
                d->state = std::string(DOWNLOAD_FAILED);
                d->reason = std::string(NOT_MOVED_REASON);
            } else {
                d->path = *moved_to;
                d->name = last_component_text(*moved_to).value_or(std::string());
                const Service* service = find_service(shared.state.services, d->service);
                // The history takes an entry only for a known service that is not private, and
                // only when the path is valid UTF-8.
                if (d->state == DOWNLOAD_DONE && service && !service->is_private && utf8::is_valid(moved_to->native())) {
                    shared.state.downloads.push_back(SavedDownload{.name = d->name,
                                                                   .path = moved_to->native(),
                                                                   .size = d->received != 0 ? d->received : d->total,
                                                                   .finished = d->finished.value_or(0),
                                                                   .service = d->service});
                    auto& history = shared.state.downloads;
                    // New entries go to the back, so the oldest are cut from the front: three over
                    // the limit erases the first three.
                    if (history.size() > DOWNLOAD_HISTORY_LIMIT)
                        history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(
                                                                              history.size() - DOWNLOAD_HISTORY_LIMIT));
                }
            }
        }
        shared.request_save();
    }
    emit_downloads(app);
}

// Any failed rename, not just one across file systems, leads on to the copy. When this returns
// false, `from` has not been removed.
bool move_file(const fs::path& from, const fs::path& to)
{
    if (same_components(from, to))
        return true;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (!to.has_parent_path() || !to.has_filename())
        return false;
    // Lying in the target's folder, the temporary file can be renamed within one file system,
    // which replaces `to` in one step; the uuid keeps parallel moves apart.
    fs::path temp = to.parent_path() / (".ombrix-move-" + new_uuid());
    if (!copy_flushed(from, temp))
        return false;
    if (::rename(temp.c_str(), to.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    (void)::unlink(from.c_str());
    return true;
}

} // namespace ombrix
