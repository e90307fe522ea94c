/*
 * Moves the view and address into the callback, so a posted navigation doesn't depend on the
 * destroyed object.
 */
#include "services/deferred_navigation.h"

namespace ombrix {

DeferredNavigation::~DeferredNavigation()
{
    auto go = [view = std::move(m_view), url = std::move(m_url)] {
        if (view && view->alive())
            (void)view->navigate(url);
    };
    if (m_loop.on_main_thread())
        go();
    else
        (void)m_loop.post(std::move(go));
}

} // namespace ombrix
