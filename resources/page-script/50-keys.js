
// The combinations the page leaves to itself and those it forwards as the program's; the program pushes new
// lists when they change.
let keysOff = /*KEYSOFF*/[];
let keyMap = /*KEYMAP*/{};
callIn('__ombrixKeysOff', (off, map) => {
  if (isArray(off)) keysOff = off;
  if (map !== null && typeof map === 'object' && !isArray(map)) keyMap = map;
}, false);
