
// Page functions the program calls by name; a call by the page itself waits for the current task to end.
const registry = Object.create(null);
const callIn = (name, fn, now) => {
  registry[name] = fn;
  const value = now ? fn : function (...args) { later(() => { apply(fn, undefined, args); }); };
  define(window, name, { value, writable: false, enumerable: false, configurable: false });
};
