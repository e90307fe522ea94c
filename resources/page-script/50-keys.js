
// The combinations the page leaves to itself and those the user assigned; the program pushes new lists when
// they change.
const toKeySet = (list) => {
  const set = Object.create(null);
  if (isArray(list)) for (let i = 0; i < list.length; i += 1) set[toText(list[i])] = true;
  return set;
};
const toKeyMap = (map) => {
  const out = Object.create(null);
  if (map === null || typeof map !== 'object' || isArray(map)) return out;
  const keys = keysOf(map);
  for (let i = 0; i < keys.length; i += 1) out[keys[i]] = toText(map[keys[i]]);
  return out;
};
let keysOff = toKeySet(/*KEYSOFF*/[]);
let keyMap = toKeyMap(/*KEYMAP*/{});
callIn('__ombrixKeysOff', (off, map) => {
  keysOff = toKeySet(off);
  keyMap = toKeyMap(map);
}, false);
const isOff = (combo) => keysOff[combo] === true;

const modifierStateOf = KeyboardEvent.prototype.getModifierState;
const altGraph = (event) => {
  try {
    return apply(modifierStateOf, event, ['AltGraph']) === true;
  } catch (error) {
    return false;
  }
};

// Ctrl held alone shows the sidebar's numbers; only "held" and "let go" are told, never what came between.
let holdTimer = 0;
let held = false;
const endHold = () => {
  holdTimer = cancel(holdTimer);
  if (held) {
    held = false;
    shortcut('mod+release');
  }
};
window.addEventListener('keydown', (event) => {
  if (event.key !== 'Control') {
    endHold();
    return;
  }
  if (event.repeat || event.shiftKey || event.altKey || event.metaKey) return;
  holdTimer = cancel(holdTimer);
  holdTimer = after(400, () => {
    holdTimer = 0;
    held = true;
    shortcut('mod+hold');
  });
}, true);
window.addEventListener('keyup', (event) => {
  if (event.key === 'Control') endHold();
}, true);
window.addEventListener('blur', (event) => {
  if (event.target === window) endHold();
});

const PUNCT = { BracketLeft: '[', BracketRight: ']', Comma: ',', Equal: '=', Minus: '-', Backslash: '\\', Backquote: '`' };
const UI_ZOOM_KEYS = { Equal: '=', Minus: '-', NumpadAdd: '=', NumpadSubtract: '-', Slash: '-' };
const LATE = {
  KeyF: 'mod+f', KeyI: 'mod+i', KeyJ: 'mod+j', Equal: 'mod+=', NumpadAdd: 'mod+=', Minus: 'mod+-',
  NumpadSubtract: 'mod+-', Digit0: 'mod+0', Numpad0: 'mod+0', KeyP: 'mod+p', Backquote: 'mod+`', KeyW: 'mod+w',
  KeyQ: 'mod+q',
};
const LATE_SHIFT = {
  Backslash: 'mod+shift+\\', KeyD: 'mod+shift+d', KeyJ: 'mod+shift+j', KeyO: 'mod+shift+o', KeyB: 'mod+shift+b',
  KeyM: 'mod+shift+m',
};
const WAIT = { 'mod+`': true, 'mod+w': true, 'mod+q': true };
const STEPPING = {
  'ctrl+tab': true, 'ctrl+shift+tab': true, 'mod+alt+pagedown': true, 'mod+alt+pageup': true, 'mod+alt+=': true,
  'mod+alt+-': true,
};
const LATE_REPEAT = { 'mod+=': true, 'mod+-': true, 'mod+0': true };
const DIGIT = /^Digit[0-9]$/;
const LETTER = /^Key[A-Z]$/;
const FKEY = /^F(?:[1-9]|1[0-2])$/;
const lower = String.prototype.toLowerCase;
const own = (table, key) => typeof key === 'string' && apply(hasOwn, table, [key]);

const keyOfCode = (code) => {
  if (typeof code !== 'string') return '';
  if (test(DIGIT, code)) return code[5];
  if (test(LETTER, code)) return apply(lower, code[3], []);
  if (test(FKEY, code)) return apply(lower, code, []);
  return own(PUNCT, code) ? PUNCT[code] : '';
};
const typedCombo = (event) => {
  if (event.metaKey || altGraph(event)) return '';
  const key = keyOfCode(event.code);
  if (key === '') return '';
  return (event.ctrlKey ? 'mod+' : '') + (event.altKey ? 'alt+' : '') + (event.shiftKey ? 'shift+' : '') + key;
};

const forwardedCombo = (event) => {
  const c = event.code;
  const ctrl = event.ctrlKey;
  const alt = event.altKey;
  const shift = event.shiftKey;
  if (ctrl || alt || event.metaKey || test(FKEY, c)) {
    const typed = typedCombo(event);
    if (typed !== '' && own(keyMap, typed)) return typed;
  }
  if (ctrl && c === 'Tab') return shift ? 'ctrl+shift+tab' : 'ctrl+tab';
  // F6 moves the keyboard from the page to the sidebar; a key the page made up never counts.
  if (c === 'F6' && event.isTrusted && !event.repeat && !ctrl && !alt && !event.metaKey) return shift ? 'shift+f6' : 'f6';
  if (ctrl && alt && !shift && !altGraph(event)) {
    // AltGr is Ctrl+Alt on Windows and types characters on many layouts: a shortcut only when the key typed is
    // the digit itself.
    if (test(DIGIT, c) && event.key === c[5]) return 'mod+alt+' + c[5];
    if (own(UI_ZOOM_KEYS, c) && (apply(startsWith, c, ['Numpad']) || event.key === UI_ZOOM_KEYS[c])) {
      return 'mod+alt+' + UI_ZOOM_KEYS[c];
    }
  }
  if (ctrl && !alt && !shift && test(DIGIT, c) && c !== 'Digit0') return 'mod+' + c[5];
  if (ctrl && shift && !alt && c === 'KeyP') return 'mod+shift+p';
  if (ctrl && shift && !alt && c === 'KeyR') return 'mod+r';
  if (ctrl && alt && !shift && c === 'PageDown') return 'mod+alt+pagedown';
  if (ctrl && alt && !shift && c === 'PageUp') return 'mod+alt+pageup';
  if (ctrl && !shift && !alt) {
    if (c === 'Comma') return 'mod+,';
    if (c === 'KeyR') return 'mod+r';
    if (c === 'BracketLeft') return 'mod+[';
    if (c === 'BracketRight') return 'mod+]';
  }
  return '';
};

window.addEventListener('keydown', (event) => {
  const combo = forwardedCombo(event);
  if (combo === '' || isOff(combo)) return;
  stop(event);
  // A held toggle, reload or palette key acts once; only the stepping keys repeat.
  if (event.repeat && !STEPPING[combo]) return;
  shortcut(combo);
}, true);

// Find, details and zoom act only when the page did not take the key itself (chat pages search with Ctrl+F,
// editors make Ctrl+I italic).
window.addEventListener('keydown', (event) => {
  if (!event.ctrlKey || event.altKey || event.defaultPrevented) return;
  const c = event.code;
  let combo;
  if (event.shiftKey) combo = own(LATE_SHIFT, c) ? LATE_SHIFT[c] : (own(LATE, c) && LATE[c] === 'mod+=' ? 'mod+=' : '');
  else combo = own(LATE, c) ? LATE[c] : '';
  if (combo === '' || isOff(combo) || (combo === 'mod+q' && !event.isTrusted)) return;
  // These have no browser default to hold back, so the page gets the whole dispatch first.
  const waits = (event.shiftKey && combo !== 'mod+=') || combo === 'mod+p' || WAIT[combo] === true;
  if (event.repeat && !LATE_REPEAT[combo]) {
    if (!waits) event.preventDefault();
    return;
  }
  if (waits) {
    later(() => {
      if (!event.defaultPrevented) shortcut(combo);
    });
    return;
  }
  event.preventDefault();
  shortcut(combo);
});
