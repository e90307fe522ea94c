#pragma once

// The system's file dialogs: choose a file to save, a file to open, or a folder. A dialog is modal to its
// owner window when the owner exists. Main thread; the answer arrives later on the main thread, once.

#include "platform/window.h"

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

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void show(const DialogRequest& request, std::function<void(DialogAnswer)> done) = 0;
};

} // namespace ombrix::platform
