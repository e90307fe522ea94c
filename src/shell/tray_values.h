#pragma once

// The values of the tray, the unread badges, the window title and the caption colours that live once per
// run, kept per application handle. They start empty, so that the first refresh with something to show
// shows it.

#include "platform/clock.h"
#include "platform/picture.h"
#include "platform/tray.h"
#include "shell/tray_model.h"
#include "shell/tray_refresh_timer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ombrix {

class App;

// What the registered `TrayChecks` stands for: the icon and what the menu was last built from.
struct TrayRecord {
    std::shared_ptr<platform::TrayIcon> icon;
    // The application's window icon: the tray's picture without the attention dot.
    std::optional<platform::RgbaPicture> base_picture;

    std::shared_ptr<platform::MenuCheckItem> dnd_item() const;
    std::shared_ptr<platform::MenuCheckItem> mute_item() const;
    void set_dnd_item(std::shared_ptr<platform::MenuCheckItem> item);
    void set_mute_item(std::shared_ptr<platform::MenuCheckItem> item);

    // The last-model lock guards both. A stale model is one whose menu could not be built or shown; the
    // next refresh rebuilds whatever it finds.
    std::mutex last_model_mutex;
    TrayMenuModel last_model;
    bool last_model_stale = false;

    std::atomic<bool> dot_shown{false};

private:
    mutable std::mutex m_dnd_mutex;
    std::shared_ptr<platform::MenuCheckItem> m_dnd_item;
    mutable std::mutex m_mute_mutex;
    std::shared_ptr<platform::MenuCheckItem> m_mute_item;
};

class TrayValues {
public:
    explicit TrayValues(platform::Clock& clock) : refresh_timer(clock) {}

    // None until build_tray succeeded.
    std::shared_ptr<TrayRecord> tray() const;
    void set_tray(std::shared_ptr<TrayRecord> record);

    // tray_refresh_pending and tray_refreshed_at.
    RefreshTimer refresh_timer;

    // When a tray click last showed the window. Taken alone.
    std::optional<platform::Clock::Instant> tray_shown_at() const;
    void set_tray_shown_at(platform::Clock::Instant at);

    // The chrome's label of the pause until morning. Order: the state lock, then this one.
    std::string morning_label() const;
    // Answers whether it changed.
    bool set_morning_label(std::string label);

    // The totals last reported by unread_totals_changed. Read and written only under the state lock.
    std::uint32_t reported_total = 0;
    bool reported_attention = false;

    // -1: no overlay; 0: the plain disc; 1 to 9: that digit; 10: "9+".
    std::atomic<std::int32_t> last_badge{-1};

    // The last_title lock: held for the whole of update_window_title, and before the state lock.
    std::mutex last_title_mutex;
    std::string last_title;

    std::atomic<bool> taskbar_flash_requested{false};

    // caption_accent_state: taken alone, around the comparison and its log line.
    std::mutex caption_accent_mutex;
    bool caption_read_ok = false;
    bool caption_accent = false;

    // The marks the service views keep in the application record (on battery, window put away), here
    // until the record carries them. Read and written only under the state lock.
    bool on_battery = false;
    bool put_away = false;

private:
    mutable std::mutex m_tray_mutex;
    std::shared_ptr<TrayRecord> m_tray;
    mutable std::mutex m_shown_mutex;
    std::optional<platform::Clock::Instant> m_tray_shown_at;
    mutable std::mutex m_morning_mutex;
    std::string m_morning_label;
};

// The values of this application handle, made at its first use.
TrayValues& tray_values(App& app);

// Drops the values of a handle that is going away, so that a later handle at the same address starts
// afresh (tests make many handles in one process).
void forget_tray_values(const App& app);

} // namespace ombrix
