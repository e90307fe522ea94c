
// An engine whose user agent names Windows does these itself; with any other user agent the page would lack
// them.
const userAgent = navigator.userAgent;
if (typeof userAgent !== 'string' || userAgent.indexOf('Windows') < 0) {
  // The selected text, for "Search the web for" in the page's menu; the program only keeps it in memory.
  if (FRAME === 0) {
    let selectionTimer = 0;
    let selectionSent = '';
    const selectedText = () => {
      const active = document.activeElement;
      if (active instanceof HTMLTextAreaElement || active instanceof HTMLInputElement) {
        if (active instanceof HTMLInputElement && active.type === 'password') return '';
        const start = active.selectionStart;
        const end = active.selectionEnd;
        if (typeof start === 'number' && typeof end === 'number') return apply(slice, toText(active.value), [start, end]);
      }
      const selection = window.getSelection();
      return selection ? toText(selection) : '';
    };
    const reportSelection = () => {
      selectionTimer = 0;
      let text = '';
      try {
        text = apply(slice, apply(trimOf, selectedText(), []), [0, 200]);
      } catch (error) {
        text = '';
      }
      if (text === selectionSent) return;
      selectionSent = text;
      send({ kind: 'selection', text });
    };
    const selectionLater = () => {
      selectionTimer = cancel(selectionTimer);
      selectionTimer = after(120, reportSelection);
    };
    for (const type of ['selectionchange', 'mouseup', 'keyup']) document.addEventListener(type, selectionLater, true);
    window.addEventListener('blur', (event) => {
      if (event.target !== window) return;
      const active = document.activeElement;
      if (!(active instanceof HTMLIFrameElement) && !(active instanceof HTMLFrameElement)) return;
      selectionTimer = cancel(selectionTimer);
      if (selectionSent !== '') {
        selectionSent = '';
        send({ kind: 'selection', text: '' });
      }
    });
  }

  window.addEventListener('keydown', (event) => {
    if (event.defaultPrevented || event.metaKey) return;
    if (event.altKey && !event.ctrlKey && !event.shiftKey && (event.code === 'ArrowLeft' || event.code === 'ArrowRight')) {
      event.preventDefault();
      shortcut(event.code === 'ArrowLeft' ? 'mod+[' : 'mod+]');
    } else if (event.code === 'F5' && !event.ctrlKey && !event.altKey && !isOff('mod+r')) {
      event.preventDefault();
      shortcut('mod+r');
    }
  });

  const WEB_LINK = /^https?:/i;
  const openLink = (event) => {
    if (event.defaultPrevented) return;
    if (!(event.button === 1 || (event.button === 0 && (event.ctrlKey || event.shiftKey)))) return;
    const target = event.target;
    const link = target instanceof Element ? target.closest('a[href], area[href]') : null;
    if (!link || typeof link.href !== 'string' || !test(WEB_LINK, link.href)) return;
    event.preventDefault();
    apply(savedOpen, window, [link.href, '_blank', 'noopener']);
  };
  window.addEventListener('click', openLink);
  window.addEventListener('auxclick', openLink);

  window.addEventListener('mouseup', (event) => {
    if (event.defaultPrevented || (event.button !== 3 && event.button !== 4)) return;
    event.preventDefault();
    shortcut(event.button === 3 ? 'mod+[' : 'mod+]');
  });
}

// Ctrl and the wheel zoom the page in steps; a notch of a fast wheel follows the last within 120 ms. The
// notches in between are held back too, or the engine would zoom by itself between the steps.
let wheelStepAt = -Infinity;
window.addEventListener('wheel', (event) => {
  if (!event.ctrlKey || event.defaultPrevented || event.deltaY === 0) return;
  event.preventDefault();
  const t = now();
  if (t - wheelStepAt < 120) return;
  wheelStepAt = t;
  shortcut(event.deltaY < 0 ? 'mod+=' : 'mod+-');
}, { passive: false });
