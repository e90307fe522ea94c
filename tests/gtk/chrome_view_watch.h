#pragma once

// For tests that run the whole desktop program in their own process: finds the chrome's web view, the one
// that loads the program's own pages, once it starts loading.

#include <glib.h>
#include <webkit2/webkit2.h>

namespace ombrix::testing {

// The chrome's view once seen; none before.
inline WebKitWebView*& chrome_view()
{
    static WebKitWebView* view = nullptr;
    return view;
}

// Call before the program makes its first web view.
inline void watch_for_chrome_view()
{
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
    g_signal_add_emission_hook(
        g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0,
        [](GSignalInvocationHint*, guint, const GValue* params, gpointer) -> gboolean {
            GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
            if (!WEBKIT_IS_WEB_VIEW(object))
                return TRUE;
            const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(object));
            if (uri == nullptr || !g_str_has_prefix(uri, "ombrix:"))
                return TRUE;
            chrome_view() = WEBKIT_WEB_VIEW(object);
            return FALSE;
        },
        nullptr, nullptr);
}

} // namespace ombrix::testing
