// The service pages' end of the page channel, loaded by WebKit into every web process of a service's
// context. It gives the host object to the top frame and to frames on the top page's site, and nothing to
// other frames; every call it sends names its frame and the origin the engine gives that frame's document,
// read in a script world of ours that the page cannot reach. The program's page calls reach the top frame's
// receiver from here, in the page's process, so they carry no user activation.

#include "platform/gtk/page_channel_protocol.h"

#include <libpsl.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>
#include <string>

using namespace ombrix::platform::gtk;

namespace {

WebKitWebExtension* g_extension = nullptr;
WebKitScriptWorld* g_own_world = nullptr;
// Each frame's document count: a call or an answer of a document the frame has left is stale.
std::map<std::uint64_t, std::uint64_t> g_documents;

constexpr const char* RECEIVER_KEY = "ombrix-page-receiver";
// The page's top frame as its last document found it.
constexpr const char* TOP_FRAME_KEY = "ombrix-top-frame";

// Runs in the page's world before any script of the page; everything it uses is taken now.
constexpr const char* BOOTSTRAP = R"js((function (send) {
  'use strict';
  const define = Object.defineProperty;
  const freeze = Object.freeze;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const own = Object.prototype.hasOwnProperty;
  const isArray = Array.isArray;
  const P = Promise;
  const TypeErr = TypeError;
  const Err = Error;
  let receiver = null;
  const invoke = (name, args) => new P((resolve, reject) => {
    if (typeof name !== 'string') throw new TypeErr('invoke: the command name must be a string');
    if (args !== undefined && (args === null || typeof args !== 'object' || isArray(args)))
      throw new TypeErr('invoke: the arguments must be an object');
    const text = args === undefined ? '{}' : stringify(args);
    send(name, text, (reply) => {
      let answer;
      try { answer = parse(reply); } catch (e) { reject(new Err('Ombrix gave no answer to ' + name)); return; }
      if (own.call(answer, 'error')) reject(answer.error); else resolve(answer.ok);
    }, (why) => reject(new Err(why)));
  });
  const receive = (handler) => {
    if (receiver !== null || typeof handler !== 'function') return false;
    receiver = handler;
    return true;
  };
  define(window, '__OMBRIX_HOST__', {
    value: freeze({ invoke, receive }), writable: false, enumerable: false, configurable: false,
  });
  return (text) => {
    if (receiver === null) return;
    let data;
    try { data = parse(text); } catch (e) { return; }
    try { receiver(data); } catch (e) { }
  };
}))js";

std::string to_text(JSCValue* value)
{
    if (!value || !jsc_value_is_string(value))
        return {};
    char* chars = jsc_value_to_string(value);
    std::string text = chars ? chars : "";
    g_free(chars);
    return text;
}

std::string evaluate_in_own_world(WebKitFrame* frame, const char* script)
{
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, g_own_world);
    if (!context)
        return {};
    JSCValue* value = jsc_context_evaluate(context, script, -1);
    std::string origin = to_text(value);
    if (value)
        g_object_unref(value);
    g_object_unref(context);
    return origin;
}

// The origin of the frame's document as the engine serialises it ("null" for opaque ones).
std::string origin_of_frame(WebKitFrame* frame)
{
    return evaluate_in_own_world(frame, "self.origin");
}

// The top document's origin as the engine lists it for a frame's ancestors; empty when it gives none.
std::string top_origin_of_frame(WebKitFrame* frame)
{
    return evaluate_in_own_world(frame, "(() => { const a = self.location.ancestorOrigins;"
                                        " return a && a.length ? String(a[a.length - 1]) : ''; })()");
}

struct SiteOf {
    std::string scheme;
    std::string site;
};

// A tuple origin's scheme and site: the registrable domain, or the whole host for IP literals and names
// without a public suffix. None for opaque origins.
bool site_of(const std::string& origin, SiteOf& out)
{
    if (origin.empty() || origin == "null")
        return false;
    GUri* uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    bool ok = scheme && host && *host;
    if (ok) {
        out.scheme = scheme;
        std::string h = host;
        while (!h.empty() && h.back() == '.')
            h.pop_back();
        const char* domain = psl_registrable_domain(psl_builtin(), h.c_str());
        out.site = (domain && !g_hostname_is_ip_address(h.c_str())) ? domain : h;
    }
    g_uri_unref(uri);
    return ok;
}

bool same_site(const std::string& a, const std::string& b)
{
    SiteOf x, y;
    return site_of(a, x) && site_of(b, y) && x.scheme == y.scheme && x.site == y.site;
}

struct Sender {
    GWeakRef page;
    GWeakRef frame;
    std::uint64_t frame_id = 0;
    std::uint64_t document = 0;
};

void free_sender(gpointer data)
{
    auto* sender = static_cast<Sender*>(data);
    g_weak_ref_clear(&sender->page);
    g_weak_ref_clear(&sender->frame);
    delete sender;
}

struct Pending {
    JSCValue* resolve;
    JSCValue* reject;
    std::uint64_t frame_id;
    std::uint64_t document;
};

bool current(std::uint64_t frame_id, std::uint64_t document)
{
    auto it = g_documents.find(frame_id);
    return it != g_documents.end() && it->second == document;
}

void answer(Pending* pending, JSCValue* function, const std::string& text)
{
    // A document that went away gets nothing: its page is no longer there to hear it.
    if (current(pending->frame_id, pending->document)) {
        JSCValue* result = jsc_value_function_call(function, G_TYPE_STRING, text.c_str(), G_TYPE_NONE);
        if (result)
            g_object_unref(result);
    }
    g_object_unref(pending->resolve);
    g_object_unref(pending->reject);
    delete pending;
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* pending = static_cast<Pending*>(data);
    GError* error = nullptr;
    WebKitUserMessage* reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (!reply) {
        std::string why = std::string("the page channel failed: ") + (error ? error->message : "no answer");
        if (error)
            g_error_free(error);
        answer(pending, pending->reject, why);
        return;
    }
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(REPLY_TYPE))) {
        g_object_unref(reply);
        answer(pending, pending->reject, "the page channel gave no answer");
        return;
    }
    const char* text = nullptr;
    g_variant_get(parameters, "(&s)", &text);
    std::string copy = text ? text : "";
    g_object_unref(reply);
    answer(pending, pending->resolve, copy);
}

void on_send(const char* name, const char* args, JSCValue* resolve, JSCValue* reject, gpointer data)
{
    auto* sender = static_cast<Sender*>(data);
    auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&sender->page));
    auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&sender->frame));
    bool live = page && frame && current(sender->frame_id, sender->document) && resolve && reject &&
                jsc_value_is_function(resolve) && jsc_value_is_function(reject);
    if (live) {
        std::string origin = origin_of_frame(frame);
        GVariant* parameters = g_variant_new(INVOKE_TYPE, guint64(sender->frame_id),
                                             gboolean(webkit_frame_is_main_frame(frame)), origin.c_str(),
                                             name ? name : "", args ? args : "");
        WebKitUserMessage* message = webkit_user_message_new(INVOKE_MESSAGE, parameters);
        auto* pending = new Pending{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject)),
                                    sender->frame_id, sender->document};
        webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, pending);
    } else if (reject && jsc_value_is_function(reject)) {
        JSCValue* result = jsc_value_function_call(reject, G_TYPE_STRING,
                                                   "the document that made this call is gone", G_TYPE_NONE);
        if (result)
            g_object_unref(result);
    }
    if (page)
        g_object_unref(page);
    if (frame)
        g_object_unref(frame);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    std::uint64_t frame_id = webkit_frame_get_id(frame);
    std::uint64_t document = ++g_documents[frame_id];
    bool main = webkit_frame_is_main_frame(frame);
    if (main) {
        g_object_set_data(G_OBJECT(page), RECEIVER_KEY, nullptr);
        g_object_set_data_full(G_OBJECT(page), TOP_FRAME_KEY, g_object_ref(frame), g_object_unref);
    }
    else if (!same_site(origin_of_frame(frame), top_origin_of_frame(frame)))
        return;

    JSCContext* context = webkit_frame_get_js_context(frame);
    if (!context)
        return;
    auto* sender = new Sender{};
    g_weak_ref_init(&sender->page, page);
    g_weak_ref_init(&sender->frame, frame);
    sender->frame_id = frame_id;
    sender->document = document;
    JSCValue* send = jsc_value_new_function(context, "send", G_CALLBACK(on_send), sender, free_sender, G_TYPE_NONE,
                                            4, G_TYPE_STRING, G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    JSCValue* bootstrap = jsc_context_evaluate(context, BOOTSTRAP, -1);
    if (bootstrap && jsc_value_is_function(bootstrap)) {
        JSCValue* receiver = jsc_value_function_call(bootstrap, JSC_TYPE_VALUE, send, G_TYPE_NONE);
        if (main && receiver && jsc_value_is_function(receiver))
            g_object_set_data_full(G_OBJECT(page), RECEIVER_KEY, g_object_ref(receiver), g_object_unref);
        if (receiver)
            g_object_unref(receiver);
    }
    if (bootstrap)
        g_object_unref(bootstrap);
    g_object_unref(send);
    g_object_unref(context);
}

// The program's own script in the top frame: its world, so that nothing the page replaced runs, and no
// gesture, so that the page gains no activation from it.
void evaluate_for_program(WebKitWebPage* page, WebKitUserMessage* message)
{
    GVariant* parameters = webkit_user_message_get_parameters(message);
    auto reply = [message](bool ok, const std::string& text) {
        webkit_user_message_send_reply(
            message, webkit_user_message_new(EVALUATED_MESSAGE, g_variant_new(EVALUATED_TYPE, gboolean(ok), text.c_str())));
    };
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(EVALUATE_TYPE))) {
        reply(false, "the script did not arrive");
        return;
    }
    const char* script = nullptr;
    g_variant_get(parameters, "(&s)", &script);
    auto* frame = static_cast<WebKitFrame*>(g_object_get_data(G_OBJECT(page), TOP_FRAME_KEY));
    JSCContext* context = frame ? webkit_frame_get_js_context_for_script_world(frame, g_own_world) : nullptr;
    if (!context) {
        reply(false, "the page has no document");
        return;
    }
    JSCValue* value = jsc_context_evaluate(context, script ? script : "", -1);
    JSCException* exception = jsc_context_get_exception(context);
    if (exception) {
        const char* why = jsc_exception_get_message(exception);
        reply(false, why ? why : "the script threw");
        jsc_context_clear_exception(context);
    } else if (!value || jsc_value_is_undefined(value)) {
        reply(true, "null");
    } else {
        char* json = jsc_value_to_json(value, 0);
        reply(true, json ? json : "null");
        g_free(json);
    }
    if (value)
        g_object_unref(value);
    g_object_unref(context);
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
    if (g_strcmp0(webkit_user_message_get_name(message), EVALUATE_MESSAGE) == 0) {
        evaluate_for_program(page, message);
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), PAGE_CALL_MESSAGE) != 0)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    auto* receiver = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(page), RECEIVER_KEY));
    if (receiver && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(PAGE_CALL_TYPE))) {
        const char* text = nullptr;
        g_variant_get(parameters, "(&s)", &text);
        JSCValue* result = jsc_value_function_call(receiver, G_TYPE_STRING, text ? text : "", G_TYPE_NONE);
        if (result)
            g_object_unref(result);
    }
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data)
{
    // An extension left over from another build would speak another protocol: it stays silent, and the
    // pages get no host object.
    auto* variant = const_cast<GVariant*>(data);
    if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE_STRING) ||
        g_strcmp0(g_variant_get_string(variant, nullptr), OMBRIX_PAGE_CHANNEL_BUILD) != 0)
        return;
    g_extension = extension;
    g_own_world = webkit_script_world_new_with_name("ombrix-page-channel");
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
