#pragma once

// Why a check or an install did not get through, by kind, and the sentence the user reads for each.

#include <string>
#include <string_view>

namespace ombrix::updater {

enum class FailureKind {
    // The feed's answer: not a manifest that can be read.
    unreadable_manifest,
    // No endpoint answered with a manifest.
    no_manifest,
    // The connection, TLS, a time-out, the body, or a failing status of the download.
    network,
    // The package's signature, its key, or the version it was signed for.
    signature,
    // Anything else inside the updater: bad version texts, the installer, the temporary folder.
    updater,
    // Writing update.bin.
    io,
    // The program's own refusals ("a check is already running", "no folder", a download address that is not
    // https).
    text,
};

struct Failure {
    FailureKind kind;
    // The cause, for the log.
    std::string text;
};

// The lower-case sentence for the failure.
std::string update_error_message(const Failure& failure);

// The text with its first character, as one whole Unicode character, in upper case.
std::string capitalize_first(std::string_view text);

} // namespace ombrix::updater
