// A short, stable selector for the element the user picked. Names that look generated (long digit or hex runs,
// letters around digits) are skipped, so the selector still matches after the site's next build.
function ombrixPickSelector(el, count) {
  const PREFERRED = ['data-testid', 'data-test-id', 'data-qa', 'data-icon', 'data-id'];
  const escapeName = (name) => {
    if (typeof CSS === 'object' && CSS !== null && typeof CSS.escape === 'function') return CSS.escape(name);
    return String(name).replace(/[^\w-]/g, (c) => '\\' + c);
  };
  const calm = (name) => /^[A-Za-z][\w-]{0,39}$/.test(name) && !/[0-9]{2}/.test(name) &&
    !/[A-Za-z][0-9]+[A-Za-z]/.test(name) && !/[0-9a-f]{8}/i.test(name);
  const usableValue = (value) => value.length <= 40 && !/[0-9"\\\u0000-\u001f\u007f]/.test(value);
  const part = (node) => {
    const tag = String(node.localName || node.tagName).toLowerCase();
    const id = node.getAttribute('id');
    if (id !== null && calm(id)) return { text: '#' + escapeName(id), names: true };
    for (const name of PREFERRED) {
      const value = node.getAttribute(name);
      if (value !== null && usableValue(value)) return { text: tag + '[' + name + '="' + value + '"]', names: true };
    }
    const classes = [];
    for (const name of Array.from(node.classList)) {
      if (classes.length === 2) break;
      if (calm(name)) classes.push('.' + escapeName(name));
    }
    if (classes.length > 0) return { text: tag + classes.join(''), names: true };
    return { text: tag, names: false };
  };
  const own = part(el);
  let selector = own.text;
  let names = own.names;
  let node = el;
  for (let step = 0; step < 3; step += 1) {
    if (names || count(selector) === 1) break;
    const parent = node.parentElement;
    if (!parent || parent === document.body) break;
    const above = part(parent);
    selector = above.text + ' > ' + selector;
    names = above.names;
    node = parent;
  }
  return selector.length <= 200 ? selector : own.text;
}
