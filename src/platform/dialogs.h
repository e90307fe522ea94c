#pragma once

// The system's file dialogs: choose a file to save, a file to open, or a folder. A dialog is modal to its
// owner window when the owner exists. Main thread; the answer arrives later on the main thread, once.

#include "platform/window.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform {

enum class DialogKind { save, open, folder };

struct FileFilter {
    std::string name;
    // Without the dot ("json").
    std::vector<std::string> extensions;
    bool operator==(const FileFilter&) const = default;
};

struct DialogRequest {
    DialogKind kind = DialogKind::open;
    std::string title;
    // Where the dialog starts; none: where the system likes.
    std::optional<std::filesystem::path> folder;
    // The proposed file name (save dialogs).
    std::string name;
    std::vector<FileFilter> filters;
    // The label of the owner window; empty or unknown: the dialog has no owner.
    std::string owner;
};

// The chosen path; none when the user cancelled or chose something that is not a local path; the reason
// when the dialog could not be shown.
using DialogAnswer = PlatformResult<std::optional<std::filesystem::path>>;

// A message with OK, or with OK and Cancel, over its owner window.
struct MessageBoxRequest {
    std::string title;
    std::string message;
    bool cancel = false;
    // The label of the owner window; empty or unknown: no owner.
    std::string owner;
};

// OK was pressed (false: Cancel, or the box was closed); the reason when it could not be shown.
using MessageBoxAnswer = PlatformResult<bool>;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void show(const DialogRequest& request, std::function<void(DialogAnswer)> done) = 0;
    // Shows the box without waiting for it and answers its number (0 when it could not be shown); `done`
    // runs once, on the main thread.
    virtual std::uint64_t show_message(const MessageBoxRequest& request, std::function<void(MessageBoxAnswer)> done)
    {
        (void)request;
        done(std::unexpected(std::string("message boxes are not available")));
        return 0;
    }
    // Closes the box of that number as Cancel does; nothing for a box already answered.
    virtual void close_message(std::uint64_t number) { (void)number; }
};

} // namespace ombrix::platform
