
// A page holding a live camera, microphone or screen stream must not be put to sleep, and during a screen share
// notifications hide their text.
const capTracks = [];
const capScreens = [];
let capOn = false;
let capScreen = false;
let capTimer = 0;
const addTrack = (list, track) => {
  for (let i = 0; i < list.length; i += 1) if (list[i] === track) return;
  list[list.length] = track;
};
const keepLive = (list) => {
  let kept = 0;
  for (let i = 0; i < list.length; i += 1) {
    let live = false;
    try {
      live = list[i].readyState === 'live';
    } catch (error) {
      live = false;
    }
    if (live) list[kept++] = list[i];
  }
  list.length = kept;
};
const captureCheck = () => {
  capTimer = cancel(capTimer);
  keepLive(capTracks);
  keepLive(capScreens);
  const on = capTracks.length > 0;
  const screen = capScreens.length > 0;
  if (on !== capOn || screen !== capScreen) {
    capOn = on;
    capScreen = screen;
    send({ kind: 'capture', on, screen, sub: FRAME });
  } else if (FRAME !== 0 && on) {
    // A frame removed in the middle of a call never says "off": the program lets the call lapse when the
    // frame stops repeating.
    send({ kind: 'capture', on: true, screen, sub: FRAME });
  }
  if (capTracks.length > 0) capTimer = after(5000, captureCheck);
};
const watchCapture = (name, screen) => {
  const proto = typeof MediaDevices === 'function' ? MediaDevices.prototype : null;
  const original = proto ? proto[name] : undefined;
  if (typeof original !== 'function') return;
  const replacement = {
    [name](...args) {
      // The page's own promise, untouched: its result, rejection and timing stay the page's.
      const promise = apply(original, this, args);
      try {
        apply(then, promise, [(stream) => {
          try {
            const tracks = stream.getTracks();
            for (let i = 0; i < tracks.length; i += 1) {
              addTrack(capTracks, tracks[i]);
              if (screen) addTrack(capScreens, tracks[i]);
            }
          } catch (error) {
            // not a stream after all
          }
          captureCheck();
        }, ignore]);
      } catch (error) {
        // not a promise
      }
      return promise;
    },
  }[name];
  define(proto, name, { value: replacement, writable: true, enumerable: true, configurable: true });
};
watchCapture('getUserMedia', false);
watchCapture('getDisplayMedia', true);

// Waking a service reloads its page, so a page with half-typed text must survive the sleep timeout. Only
// whether a field holds something is learned, never what.
const DRAFT_MAX = 64;
const DRAFT_TYPES = { text: true, email: true, url: true, tel: true };
const NOT_SPACE = /\S/;
const draftFields = [];
let draftLast = null;
let draftOn = false;
let draftTimer = 0;
let draftDue = Infinity;
const isInput = (field) => field instanceof HTMLInputElement;
const filled = (field) => {
  try {
    if (!field.isConnected) return false;
    if (field instanceof HTMLTextAreaElement) return field.value !== '';
    if (isInput(field)) return DRAFT_TYPES[field.type] === true && field.value !== '';
    return field.isContentEditable === true && test(NOT_SPACE, toText(field.textContent));
  } catch (error) {
    return false;
  }
};
const draftFlush = () => {
  draftTimer = cancel(draftTimer);
  draftDue = Infinity;
  let kept = 0;
  for (let i = 0; i < draftFields.length; i += 1) {
    const field = draftFields[i];
    // A one-line input such as a filter counts only while it is the last field typed into.
    if (!filled(field) || (isInput(field) && field !== draftLast)) continue;
    draftFields[kept++] = field;
  }
  draftFields.length = kept;
  const on = kept > 0;
  if (on === draftOn) return;
  draftOn = on;
  send({ kind: 'draft', on, sub: FRAME });
};
// One timer at a time; a sooner flush (a chat box that empties itself) takes the place of a later one.
const draftLater = (ms) => {
  const due = now() + ms;
  if (draftTimer && due >= draftDue) return;
  draftTimer = cancel(draftTimer);
  draftDue = due;
  draftTimer = after(ms, draftFlush);
};
document.addEventListener('input', (event) => {
  let field = null;
  try {
    const path = event.composedPath();
    field = path.length > 0 ? path[0] : event.target;
  } catch (error) {
    field = event.target;
  }
  if (field instanceof Element) {
    let known = false;
    for (let i = 0; i < draftFields.length; i += 1) if (draftFields[i] === field) known = true;
    if (!known && draftFields.length < DRAFT_MAX) {
      draftFields[draftFields.length] = field;
      known = true;
    }
    if (known) draftLast = field;
  }
  // The first character is told at once: a switch right after typing must not put the page to sleep.
  if (draftOn) draftLater(2000);
  else draftFlush();
}, true);
const draftSoon = () => {
  if (draftOn) draftLater(300);
};
document.addEventListener('keyup', (event) => {
  if (event.key === 'Enter') draftSoon();
}, true);
for (const type of ['submit', 'click', 'focusout']) document.addEventListener(type, draftSoon, true);
