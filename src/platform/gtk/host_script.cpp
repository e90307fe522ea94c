/*
 * Supplies the JavaScript of the command channel as constant text. The first script installs a
 * frozen object on the window: invoke posts a call and turns the reply into a promise, while
 * listen and deliver keep handlers by event name and run them. The second text calls deliver on
 * that object, so it depends on the first having run in the page.
 */
#include "platform/gtk/host_script.h"

namespace ombrix::platform::gtk {

// A second run in the same window returns early, and without the message handler no object is
// defined. invoke('open', {id: 1}) posts open, a NUL and {"id":1}; omitted arguments travel as {}.
// A reply with its own error property rejects with that value. deliver walks a copy of the
// handlers, so one may unsubscribe meanwhile, and logs one that throws so the others still run.
std::string_view host_object_script()
{
    // Everything the object uses is taken before the page's own scripts run, so that a page cannot bend it
    // by replacing JSON or the channel later.
    static constexpr std::string_view SCRIPT = R"js((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__OMBRIX_HOST__')) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.ombrix;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const own = Object.prototype.hasOwnProperty;
  const listeners = new Map();
  const invoke = (name, args) => {
    if (typeof name !== 'string')
      return Promise.reject(new TypeError('invoke: the command name must be a string'));
    if (args !== undefined && (args === null || typeof args !== 'object' || Array.isArray(args)))
      return Promise.reject(new TypeError('invoke: the arguments must be an object'));
    let text;
    try {
      text = args === undefined ? '{}' : stringify(args);
    } catch (error) {
      return Promise.reject(error);
    }
    // One text, split by the program at its first NUL: the JSON text never holds one.
    return post(name + '\0' + text).then((reply) => {
      if (typeof reply !== 'string') throw new Error('Ombrix gave no answer to ' + name);
      const answer = parse(reply);
      if (own.call(answer, 'error')) throw answer.error;
      return answer.ok;
    });
  };
  const listen = (event, handler) => {
    if (typeof event !== 'string' || typeof handler !== 'function')
      return Promise.reject(new TypeError('listen: an event name and a function are needed'));
    let entries = listeners.get(event);
    if (!entries) {
      entries = new Set();
      listeners.set(event, entries);
    }
    const entry = { handler };
    entries.add(entry);
    return Promise.resolve(() => { entries.delete(entry); });
  };
  const deliver = (event, payload) => {
    const entries = listeners.get(event);
    if (!entries || entries.size === 0) return false;
    const value = parse(payload);
    for (const entry of Array.from(entries)) {
      try {
        entry.handler({ event, payload: value });
      } catch (error) {
        console.error(error);
      }
    }
    return true;
  };
  Object.defineProperty(window, '__OMBRIX_HOST__', {
    value: Object.freeze({ invoke, listen, deliver }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
)js";
    // The view points into static storage, so it stays valid after the call.
    return SCRIPT;
}

// The result is false when the page has no host object or nobody listens to the event; true means
// handlers were called, even if one threw.
std::string_view deliver_event_body()
{
    return "const host = window.__OMBRIX_HOST__; return host ? host.deliver(event, payload) : false;";
}

} // namespace ombrix::platform::gtk
