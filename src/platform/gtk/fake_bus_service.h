/*
 * Runs a bus service on a thread inside the test's process. The constructor starts serve(), which
 * connects to the session bus, registers the object, asks for the name, reports ready and then
 * runs a main loop until the destructor quits it. Method calls reach on_call on that thread, which
 * records them and sends back the handler's answer. The mutex guards the recorded calls and the
 * ready flag.
 */
#pragma once

// A D-Bus service played by a test: one object with one interface on a connection and a thread of its own,
// so that the code under test may call it synchronously from the main thread. Method calls are answered by
// the test's handler and recorded.

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::platform::gtk::testing {

class FakeBusService {
public:
    struct Call {
        std::string method;
        GVariant* parameters; // owned
    };
    // Answers one call: a value of the method's out arguments (a tuple), or null for none.
    using Answer = std::function<GVariant*(const std::string& method, GVariant* parameters)>;

    // Returns once serve() has reported ready, which it does even without a bus; owns_name() tells
    // whether the name was won.
    FakeBusService(std::string bus_name, std::string object_path, std::string introspection, Answer answer)
        : m_name(std::move(bus_name)), m_path(std::move(object_path)), m_xml(std::move(introspection)),
          m_answer(std::move(answer))
    {
        m_thread = std::thread([this] { serve(); });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ready; });
    }

    ~FakeBusService()
    {
        g_main_context_invoke(m_context, +[](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, m_loop);
        // After the join no other thread touches m_calls, so the references can be dropped without
        // the lock.
        m_thread.join();
        for (auto& c : m_calls)
            g_variant_unref(c.parameters);
    }

    bool owns_name() const { return m_owned; }

    // The vector is a copy, but the parameters in it still belong to the service: don't unref
    // them, and don't use them after it is destroyed.
    std::vector<Call> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    // Emits a signal from this service's connection, from any object and interface.
    void emit(const std::string& path, const std::string& interface, const std::string& signal, GVariant* parameters)
    {
        g_dbus_connection_emit_signal(m_bus, nullptr, path.c_str(), interface.c_str(), signal.c_str(), parameters,
                                      nullptr);
        // Waits until the signal has been written out to the bus.
        g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
    }

private:
    void serve()
    {
        m_context = g_main_context_new();
        // GDBus delivers an object's calls in the context that was thread-default when it was
        // registered, so this must come before the registration.
        g_main_context_push_thread_default(m_context);
        m_loop = g_main_loop_new(m_context, FALSE);
        char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        m_bus = address ? g_dbus_connection_new_for_address_sync(
                              address,
                              GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                              nullptr, nullptr, nullptr)
                        : nullptr;
        g_free(address);
        if (m_bus) {
            m_info = g_dbus_node_info_new_for_xml(m_xml.c_str(), nullptr);
            static const GDBusInterfaceVTable VTABLE = {&FakeBusService::on_call, nullptr, nullptr, {}};
            // Registered before the name is requested, so that a caller who sees the name finds
            // the object there. Only the first interface in the XML is served.
            m_object = g_dbus_connection_register_object(m_bus, m_path.c_str(), m_info->interfaces[0], &VTABLE, this,
                                                         nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", m_name.c_str(), 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
                nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                // 1 means primary owner; a 2, queued behind another owner, leaves this false.
                m_owned = result == 1;
                g_variant_unref(reply);
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_ready = true;
        }
        m_changed.notify_all();
        g_main_loop_run(m_loop);
        if (m_bus) {
            g_dbus_connection_unregister_object(m_bus, m_object);
            g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
            g_object_unref(m_bus);
            g_dbus_node_info_unref(m_info);
        }
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

    static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<FakeBusService*>(data);
        {
            std::lock_guard lock(self->m_mutex);
            // The invocation owns the parameters, so the record takes its own reference. Recording
            // before answering means a caller that has its reply also finds the call in calls().
            self->m_calls.push_back({method, g_variant_ref(parameters)});
        }
        // The lock is released by now, so the handler may itself use calls(). It runs on the
        // service's thread.
        g_dbus_method_invocation_return_value(invocation, self->m_answer(method, parameters));
    }

    std::string m_name, m_path, m_xml;
    Answer m_answer;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ready = false;
    std::atomic<bool> m_owned = false;
    std::vector<Call> m_calls;
    // Set by serve() before it reports ready, so other threads may read these pointers once the
    // constructor has returned.
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    GDBusConnection* m_bus = nullptr;
    GDBusNodeInfo* m_info = nullptr;
    guint m_object = 0;
};

} // namespace ombrix::platform::gtk::testing
