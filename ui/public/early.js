// The chrome's first two asks, the lock and the state, sent as the page starts rather than once its script
// has loaded and mounted, so that the core answers them while that script is still being read. What the core
// says about the lock or the state meanwhile, before the chrome listens, is kept: the chrome then asks again
// and hears it too (see shell/earlyAsks.ts).
(() => {
  'use strict';
  const host = window.__OMBRIX_HOST__;
  if (!host || Object.prototype.hasOwnProperty.call(window, '__OMBRIX_EARLY__')) return;
  const heard = [];
  const keep = (message) => heard.push(message);
  const ends = ['lock', 'navigate'].map((event) => host.listen(event, keep));
  const locked = host.invoke('is_locked');
  const state = host.invoke('get_state');
  locked.catch(() => undefined);
  state.catch(() => undefined);
  let taken = false;
  const take = () => {
    if (taken) return Promise.resolve(null);
    taken = true;
    return Promise.all(ends).then(
      (unlisten) => {
        unlisten.forEach((end) => end());
        return { locked, state, heard: heard.splice(0) };
      },
      () => null,
    );
  };
  Object.defineProperty(window, '__OMBRIX_EARLY__', { value: Object.freeze({ take }) });
})();
