/*
 * Runs jobs from any thread on the main thread by wrapping each in a GLib idle source attached to
 * one context. A source's Node travels with it: dispatch runs the job once, then GLib calls
 * destroy, which frees it. m_mutex guards m_closed and m_pending, and whoever takes a source out
 * of m_pending, destroy or close(), drops the reference post() created.
 */
#include "platform/gtk/gtk_main_loop.h"

#include <utility>
#include <vector>

namespace ombrix::platform::gtk {

struct GtkMainLoop::Node {
    GtkMainLoop* loop;
    GSource* source;
    Job job;
};

GtkMainLoop::GtkMainLoop(Clock& clock, GMainContext* context)
    : m_clock(clock), m_context(context ? g_main_context_ref(context) : g_main_context_ref(g_main_context_default())),
      m_loop(g_main_loop_new(m_context, FALSE)), m_main_thread(std::this_thread::get_id())
{
}

GtkMainLoop::~GtkMainLoop()
{
    // Must come first: each dropped node's destroy still locks this object's mutex.
    close();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

bool GtkMainLoop::post(Job job)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_static_name(source, "ombrix job");
    auto* node = new Node{this, source, std::move(job)};
    g_source_set_callback(source, &GtkMainLoop::dispatch, node, &GtkMainLoop::destroy);
    // Registered and attached under one lock, so a job that runs at once cannot reach the erase in
    // destroy before its source is in the set.
    m_pending.insert(source);
    g_source_attach(source, m_context);
    return true;
}

gboolean GtkMainLoop::dispatch(gpointer data)
{
    auto* node = static_cast<Node*>(data);
    if (node->job)
        node->job();
    return G_SOURCE_REMOVE;
}

void GtkMainLoop::destroy(gpointer data)
{
    auto* node = static_cast<Node*>(data);
    bool owned = false;
    {
        std::lock_guard lock(node->loop->m_mutex);
        owned = node->loop->m_pending.erase(node->source) > 0;
    }
    if (owned)
        g_source_unref(node->source);
    // The job's captures may post again or take locks of their own: destroyed outside our lock.
    delete node;
}

bool GtkMainLoop::on_main_thread() const
{
    return std::this_thread::get_id() == m_main_thread;
}

Clock& GtkMainLoop::clock()
{
    return m_clock;
}

void GtkMainLoop::run()
{
    g_main_loop_run(m_loop);
}

void GtkMainLoop::quit()
{
    g_main_loop_quit(m_loop);
}

void GtkMainLoop::close()
{
    std::vector<GSource*> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.assign(m_pending.begin(), m_pending.end());
        m_pending.clear();
    }
    // Outside the lock, because g_source_destroy can call destroy, which locks the same mutex.
    for (GSource* source : dropped) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

bool GtkMainLoop::closed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

} // namespace ombrix::platform::gtk
