#pragma once

// Downloads of WebKitGTK views through the core's download hook: the engine's proposed file is asked about
// at "decide-destination" and written beside where the hook says (the path with ".wkdownload" added, where the
// engine adds its own ".wkdownload" while it writes), then moved there at the finish; or cancelled. Its
// progress and end reach the core as a DownloadOperation.

#include "platform/gtk/gobject_ptr.h"
#include "platform/webview.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

namespace ombrix::platform::gtk {

// Main thread. `options` stays alive with the view that owns it; a download of another view is ignored,
// one of no view at all is cancelled.
void on_view_download_started(WebKitWebView* view, WebKitDownload* download, const WebViewOptions& options);

// The WebView2 interrupt reason of a WebKit download error: network 12, destination 1, cancelled 26.
int interrupt_reason_of(const GError* error);

} // namespace ombrix::platform::gtk
