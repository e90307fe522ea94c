#include "platform/gtk/desktop_download.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <system_error>
#include <string>

namespace ombrix::platform::gtk {

namespace {

constexpr int REASON_FILE_FAILED = 1;
constexpr int REASON_NETWORK_FAILED = 12;
constexpr int REASON_CONTENT_LENGTH_MISMATCH = 24;
constexpr int REASON_USER_CANCELED = 26;

constexpr const char* ENGINE_SUFFIX = ".wkdownload";
constexpr const char* ORIGIN_ATTRIBUTE = "user.xdg.origin.url";

// One WebKit download seen by the core. It keeps itself alive until the engine is done with it, so that
// the signals always find it; the core's handle may outlive that and answers what it last knew.
class DesktopDownload final : public DownloadOperation, public std::enable_shared_from_this<DesktopDownload> {
public:
    DesktopDownload(WebKitDownload* download, const WebViewOptions& options)
        : m_download(GObjectPtr<WebKitDownload>::share(download)), m_hook(options.on_download_starting), m_accepted(options.on_download_accepted)
    {
    }

    void start()
    {
        m_self = shared_from_this();
        m_decide = SignalConnection(m_download.get(), "decide-destination", G_CALLBACK(&DesktopDownload::on_decide), this);
        m_received = SignalConnection(m_download.get(), "received-data", G_CALLBACK(&DesktopDownload::on_received), this);
        m_failed = SignalConnection(m_download.get(), "failed", G_CALLBACK(&DesktopDownload::on_failed), this);
        m_finished = SignalConnection(m_download.get(), "finished", G_CALLBACK(&DesktopDownload::on_finished), this);
    }

    PlatformResult<std::filesystem::path> result_path() override
    {
        if (m_path.empty())
            return std::unexpected(std::string("the download has no file yet"));
        return m_path;
    }
    PlatformResult<DownloadState> state() override { return m_state; }
    PlatformResult<std::int64_t> bytes_received() override
    {
        if (m_download && m_state == DownloadState::in_progress)
            m_bytes = static_cast<std::int64_t>(webkit_download_get_received_data_length(m_download.get()));
        return m_bytes;
    }
    PlatformResult<std::int64_t> total_bytes() override
    {
        if (m_download) {
            if (WebKitURIResponse* response = webkit_download_get_response(m_download.get())) {
                auto length = webkit_uri_response_get_content_length(response);
                m_total = length > 0 ? static_cast<std::int64_t>(length) : -1;
            }
        }
        return m_total;
    }
    PlatformResult<int> interrupt_reason() override { return m_reason; }
    PlatformResult<void> cancel() override
    {
        if (m_state != DownloadState::in_progress || !m_download)
            return std::unexpected(std::string("the download has ended"));
        webkit_download_cancel(m_download.get());
        return {};
    }
    void set_handlers(std::function<void(DownloadOperation&)> on_progress,
                      std::function<void(DownloadOperation&)> on_state) override
    {
        m_on_progress = std::move(on_progress);
        m_on_state = std::move(on_state);
    }

private:
    static gboolean on_decide(WebKitDownload* download, gchar* suggested, gpointer data)
    {
        auto* self = static_cast<DesktopDownload*>(data);
        auto keep = self->shared_from_this();
        std::optional<std::filesystem::path> path;
        if (self->m_hook) {
            const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
            const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
            std::filesystem::path proposed = folder ? folder : g_get_home_dir();
            // The engine's suggestion is the page's: only its last part names a file in the folder.
            std::filesystem::path name = suggested && *suggested ? suggested : "download";
            proposed /= name.filename().empty() ? std::filesystem::path("download") : name.filename();
            path = self->m_hook(DownloadRequest{uri ? uri : "", proposed});
        }
        if (!path || !path->is_absolute()) {
            self->m_refused = true;
            webkit_download_cancel(download);
            return TRUE;
        }
        self->m_path = *path;
        self->m_engine_path = self->reserve(*path);
        GError* error = nullptr;
        gchar* destination = g_filename_to_uri(self->m_engine_path.c_str(), nullptr, &error);
        if (!destination) {
            g_clear_error(&error);
            self->release();
            self->m_refused = true;
            webkit_download_cancel(download);
            return TRUE;
        }
        webkit_download_set_allow_overwrite(download, FALSE);
        webkit_download_set_destination(download, destination);
        g_free(destination);
        if (self->m_accepted)
            self->m_accepted(keep);
        return TRUE;
    }

    // WebKit marks the file it wrote with its address from a worker thread of its network process, by the
    // path it was given and after it said the download finished, so a mark taken off the file at the finish
    // can land again after it. The engine is given a path of its own beside the file instead, and the file is
    // moved from there at the finish: a late mark then names a path where nothing is. The file's own path is
    // held meanwhile by an empty file, as the engine would hold it; where that can't be made, the engine
    // writes at the path itself and fails its own way.
    std::filesystem::path reserve(const std::filesystem::path& path)
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return path;
        struct stat st {};
        bool known = ::fstat(fd, &st) == 0;
        ::close(fd);
        if (!known) {
            (void)::unlink(path.c_str());
            return path;
        }
        m_held = {st.st_dev, st.st_ino};
        return path.native() + ENGINE_SUFFIX;
    }

    // Whether the empty file holding the path is still the one made for it.
    bool holding() const
    {
        struct stat st {};
        return m_held && ::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_held->first &&
               st.st_ino == m_held->second && st.st_size == 0;
    }

    // Removes the empty file holding the path, unless something else has taken its place.
    void release()
    {
        if (holding())
            (void)::unlink(m_path.c_str());
        m_held.reset();
    }

    // Moves the engine's whole file to the path; false, with the engine's file gone, when the path is no
    // longer held for it or the move fails.
    bool hand_over()
    {
        if (m_engine_path == m_path)
            return true;
        bool moved = holding() && ::rename(m_engine_path.c_str(), m_path.c_str()) == 0;
        if (!moved) {
            (void)::unlink(m_engine_path.c_str());
            release();
        }
        m_held.reset();
        return moved;
    }

    static void on_received(WebKitDownload*, guint64, gpointer data)
    {
        auto* self = static_cast<DesktopDownload*>(data);
        if (self->m_refused || !self->m_on_progress)
            return;
        auto keep = self->shared_from_this();
        auto handler = self->m_on_progress;
        handler(*self);
    }

    static void on_failed(WebKitDownload*, GError* error, gpointer data)
    {
        auto* self = static_cast<DesktopDownload*>(data);
        self->m_bytes = static_cast<std::int64_t>(webkit_download_get_received_data_length(self->m_download.get()));
        self->m_reason = interrupt_reason_of(error);
        self->m_state = DownloadState::interrupted;
        self->release();
    }

    static void on_finished(WebKitDownload* download, gpointer data)
    {
        auto* self = static_cast<DesktopDownload*>(data);
        auto keep = self->shared_from_this();
        if (self->m_state == DownloadState::in_progress) {
            self->m_bytes = static_cast<std::int64_t>(webkit_download_get_received_data_length(download));
            (void)self->total_bytes();
            if (self->m_total > 0 && self->m_bytes < self->m_total && !self->m_path.empty()) {
                // WebKit finishes a download whose connection closed before its announced length as if it
                // were whole: what it wrote is a cut file, and it goes.
                self->m_state = DownloadState::interrupted;
                self->m_reason = REASON_CONTENT_LENGTH_MISMATCH;
                (void)::unlink(self->m_engine_path.c_str());
                self->release();
            } else if (!self->hand_over()) {
                self->m_state = DownloadState::interrupted;
                self->m_reason = REASON_FILE_FAILED;
            } else {
                self->m_state = DownloadState::completed;
                // WebKit marks the file with the raw address it came from, for private services too; the core
                // marks it itself (normalised, with the page it started on, nothing for private services) and
                // keeps any mark it finds, so the engine's own would stand in for the core's. A mark that
                // landed before the move came along with the file.
                (void)::lremovexattr(self->m_path.c_str(), ORIGIN_ATTRIBUTE);
            }
        }
        self->m_decide.disconnect();
        self->m_received.disconnect();
        self->m_failed.disconnect();
        self->m_finished.disconnect();
        if (!self->m_refused && self->m_on_state) {
            auto handler = self->m_on_state;
            handler(*self);
        }
        self->m_download = {};
        self->m_self.reset();
    }

    GObjectPtr<WebKitDownload> m_download;
    std::function<std::optional<std::filesystem::path>(const DownloadRequest&)> m_hook;
    std::function<void(std::shared_ptr<DownloadOperation>)> m_accepted;
    std::function<void(DownloadOperation&)> m_on_progress;
    std::function<void(DownloadOperation&)> m_on_state;
    std::shared_ptr<DesktopDownload> m_self;
    std::filesystem::path m_path;
    std::filesystem::path m_engine_path; // where the engine writes the whole file
    std::optional<std::pair<dev_t, ino_t>> m_held; // the empty file holding m_path
    DownloadState m_state = DownloadState::in_progress;
    std::int64_t m_bytes = 0;
    std::int64_t m_total = -1;
    int m_reason = 0;
    bool m_refused = false;
    SignalConnection m_decide, m_received, m_failed, m_finished;
};

} // namespace

int interrupt_reason_of(const GError* error)
{
    if (error == nullptr || error->domain != WEBKIT_DOWNLOAD_ERROR)
        return REASON_NETWORK_FAILED;
    switch (error->code) {
    case WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER: return REASON_USER_CANCELED;
    case WEBKIT_DOWNLOAD_ERROR_DESTINATION: return REASON_FILE_FAILED;
    default: return REASON_NETWORK_FAILED;
    }
}

void on_view_download_started(WebKitWebView* view, WebKitDownload* download, const WebViewOptions& options)
{
    WebKitWebView* owner = webkit_download_get_web_view(download);
    if (owner == nullptr) {
        // A download no view of the program asked for is never written.
        webkit_download_cancel(download);
        return;
    }
    if (owner != view)
        return;
    if (!options.on_download_starting) {
        webkit_download_cancel(download);
        return;
    }
    auto op = std::make_shared<DesktopDownload>(download, options);
    op->start();
}

} // namespace ombrix::platform::gtk
