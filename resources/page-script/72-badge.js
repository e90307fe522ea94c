
// A page's application badge is its own count; the engine's badge goes nowhere in an embedded page and is never
// asked.
if (FRAME === 0) {
  try {
    const proto = Navigator.prototype;
    define(proto, 'setAppBadge', {
      value: function setAppBadge(value) {
        let n = 0;
        try {
          const given = value === undefined ? 1 : floor(Number(value));
          n = isFiniteNumber(given) && given >= 0 ? (given > 99999 ? 99999 : given) : 0;
        } catch (error) {
          n = 0;
        }
        send({ kind: 'unread', n });
        return resolved(undefined);
      },
      writable: true, enumerable: true, configurable: true,
    });
    define(proto, 'clearAppBadge', {
      value: function clearAppBadge() {
        send({ kind: 'unread', n: 0 });
        return resolved(undefined);
      },
      writable: true, enumerable: true, configurable: true,
    });
  } catch (error) {
    // an engine whose navigator cannot be changed keeps its own
  }
}
