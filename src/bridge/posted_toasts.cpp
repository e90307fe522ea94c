/*
 * Posts toasts and traces their clicks back. One number serves as registry key and, in text form,
 * as the system's tag; post_toast records the click context under it before showing the toast, and
 * on_toast_click finds that record by tag, then opens a service or copies the code. The
 * per-service tag and number lists live in ServiceRuntime under the state lock, while the registry
 * has its own lock, so code needing both takes them one after the other.
 */
#include "bridge/posted_toasts.h"

#include "base/log.h"
#include "bridge/live_code.h"
#include "bridge/notification_clicks.h"
#include "services/service_runtime.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/native_strings.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

namespace ombrix {

void PostedToasts::remember(PostedToast toast)
{
    std::lock_guard lock(m_mutex);
    // Makes room before adding, so the limit is never exceeded: with 200 remembered, the oldest
    // goes and the new one makes 200 again.
    while (m_toasts.size() >= POSTED_TOAST_LIMIT)
        m_toasts.pop_front();
    m_toasts.push_back(std::move(toast));
}

void PostedToasts::forget_key(std::int64_t key)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_toasts, [&](const PostedToast& t) { return t.key == key; });
}

void PostedToasts::forget_numbers(const std::vector<std::uint32_t>& numbers)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_toasts, [&](const PostedToast& t) {
        // Negative keys are ruled out before the cast; NO_SERVICE_KEY (-1) would otherwise turn
        // into 4294967295 and could match a listed number.
        return t.key >= 0 && std::find(numbers.begin(), numbers.end(), static_cast<std::uint32_t>(t.key)) != numbers.end();
    });
}

void PostedToasts::forget_all()
{
    std::lock_guard lock(m_mutex);
    m_toasts.clear();
}

std::optional<PostedToast> PostedToasts::find_tag(const std::string& tag) const
{
    std::lock_guard lock(m_mutex);
    // Searches from the newest end, so the latest record wins when a tag was remembered twice. The
    // result is a copy and stays valid after the lock is released.
    for (auto it = m_toasts.rbegin(); it != m_toasts.rend(); ++it)
        if (it->tag == tag)
            return *it;
    return std::nullopt;
}

std::vector<std::int64_t> PostedToasts::keys() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::int64_t> keys;
    for (const auto& t : m_toasts)
        keys.push_back(t.key);
    return keys;
}

PostedToasts& posted_toasts()
{
    static PostedToasts registry;
    return registry;
}

std::uint32_t next_toast_number()
{
    static std::atomic<std::uint32_t> counter{0};
    // fetch_add returns the value before the addition, hence the + 1: the first call gives 1, the
    // second 2, also when threads call at the same time.
    return counter.fetch_add(1) + 1;
}

std::pair<std::uint32_t, bool> note_toast_tag(ServiceRuntime& runtime, const std::string& tag, std::uint32_t number,
                                              std::optional<std::uint32_t> page_number)
{
    auto& tags = runtime.live_notifications;
    std::vector<std::uint32_t> pages;
    if (page_number)
        pages.push_back(*page_number);
    for (auto& entry : tags) {
        if (entry.tag == tag) {
            // The new page number takes the place of the old one. The entry keeps its position in
            // the queue, so reusing a tag does not delay its turn to be dropped as the oldest.
            entry.page_numbers = std::move(pages);
            return {entry.toast_number, true};
        }
    }
    while (tags.size() >= SERVICE_TOAST_LIMIT)
        tags.pop_front();
    tags.push_back({tag, number, std::move(pages)});
    return {number, false};
}

void note_toast_number(ServiceRuntime& runtime, std::uint32_t number)
{
    auto& numbers = runtime.pending_notification_ids;
    // A replacing toast arrives with its earlier number, which may be listed already; it then
    // keeps its old position.
    if (std::find(numbers.begin(), numbers.end(), number) != numbers.end())
        return;
    while (numbers.size() >= SERVICE_TOAST_LIMIT)
        numbers.pop_front();
    numbers.push_back(number);
}

void post_toast(App& app, const ToastDescription& toast, std::uint32_t number, bool replace,
                const std::string& service_id, ClickContext click)
{
    platform::Toast shown{
        .title = toast.title,
        .body = toast.body,
        .silent = toast.silent,
        .image_path = toast.icon_path,
        .tag = std::to_string(number),
        .group = service_id,
        .document = xml_text(toast_xml(toast)),
    };
    for (const auto& a : toast.actions)
        shown.actions.push_back({a.arguments, a.content});
    if (toast.header)
        shown.header = platform::ToastHeader{toast.header->service_id, toast.header->service_name};
    // A toast shown under an earlier tag and group takes that toast's place on screen, so the earlier one
    // needs no removal of its own: only its click record goes.
    if (replace)
        posted_toasts().forget_numbers({number});
    // Known before it is shown: the server may report a click before the show has returned.
    posted_toasts().remember({number, shown.tag, std::move(click)});
    // The record was added ahead of the show, so a failed show has to take it back here.
    if (auto result = app.system().toasts().show(shown); !result) {
        posted_toasts().forget_numbers({number});
        log_line(fmt::format("toast failed: {}", result.error()));
    }
}

ParsedToastArgument parse_toast_arguments(std::string_view text)
{
    // The size check leaves out a bare "svc=", which has no id and so counts as a click on the
    // toast itself; "svc=mail" yields "mail".
    if (text.size() > 4 && text.starts_with("svc="))
        return {ToastArgument::service, std::string(text.substr(4))};
    if (text == COPY_CODE_ARGUMENT)
        return {ToastArgument::copy_code, {}};
    return {};
}

void on_toast_click(App& app, const std::string& tag, const std::string& argument)
{
    auto posted = posted_toasts().find_tag(tag);
    // Nothing happens for a tag no longer remembered, nor for the application's own toasts with
    // their negative key.
    if (!posted || posted->key < 0)
        return;
    const ClickContext& click = posted->click;
    auto parsed = parse_toast_arguments(argument);
    if (parsed.kind == ToastArgument::service) {
        // The header opens just the service; a click on the toast itself also passes on the page
        // number and data.
        open_from_toast_later(app, parsed.service_id, std::nullopt, std::nullopt);
        return;
    }
    if (parsed.kind == ToastArgument::other) {
        open_from_toast_later(app, click.service_id, click.page_number, click.data);
        return;
    }
    if (!click.code_expiry)
        return;
    std::optional<OneTimeCode> code;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        // Asks for the service, expiry and code stored with this toast, so the button of an older
        // toast does not copy a newer code.
        code = take_current_code(shared, false, CodeExpectation{click.service_id, *click.code_expiry, click.code},
                                 app.clock().monotonic());
    }
    // The text is copied into the task, because the local code is gone once this function returns.
    if (code)
        (void)app.loop().post([&app, text = code->code] { copy_code_from_toast(app, text); });
    else
        app.post_notice(tr("codeExpired"));
}

// --- what the shell and the service views call

void register_notification_action_handler(App& app)
{
    app.system().toasts().set_click_handler(
        [&app](const std::string& tag, const std::string& argument) { on_toast_click(app, tag, argument); });
}

void forget_posted_toasts(int key)
{
    posted_toasts().forget_key(key);
}

void remember_posted_toast(int key, const std::string& tag)
{
    posted_toasts().remember({key, tag, {}});
}

void clear_app_toasts(App& app, const std::vector<std::string>& service_ids)
{
    auto& toasts = app.system().toasts();
    // Under a borrowed identity the history also holds other programs' toasts: only ours go, by group.
    if (toasts.app_id().find("powershell") != std::string::npos) {
        // post_toast uses the service id as the group, so the ids given here pick out the toasts
        // it posted for these services.
        for (const auto& id : service_ids)
            (void)toasts.remove_group(id);
    } else {
        (void)toasts.remove_all();
    }
    posted_toasts().forget_all();
}

void clear_service_toasts(App& app, const std::string& service_id, std::vector<std::uint32_t> numbers)
{
    // The task owns its copies of the id and the numbers, since this function need not wait for
    // it; app is held by reference and must outlive the task.
    auto started = start_background_thread("toast removal", [&app, service_id, numbers = std::move(numbers)] {
        (void)app.system().toasts().remove_group(service_id);
        posted_toasts().forget_numbers(numbers);
    });
    if (!started)
        log_line(fmt::format("toast removal: {}", started.error()));
}

} // namespace ombrix
