
// The page counts its own unread badge by the service's rule. Counting goes on while the page is hidden: every
// service not on screen is hidden, and its badge must keep updating.
if (typeof unreadSelector === 'string') {
  const DIGITS = /[0-9]+/;
  const EMPTY_WORD = /:empty(?![\w-])/;
  const execOf = RegExp.prototype.exec;
  const COUNT_MAX = 4294967295;
  const WATCHED = ['class', 'aria-label'];
  let unreadSent = false;
  let unreadLast = null;
  let unreadTimer = 0;
  let unreadScope;
  let unreadWatch = null;
  const numberIn = (text) => {
    const found = apply(execOf, DIGITS, [toText(text)]);
    return found ? Number(found[0]) : undefined;
  };
  const commonAncestor = (nodes) => {
    let common = null;
    for (let i = 0; i < nodes.length; i += 1) {
      const parent = nodes[i].parentElement;
      if (!parent) return null;
      if (common === null) common = parent;
      while (common && common !== parent && !common.contains(parent)) common = common.parentElement;
      if (!common) return null;
    }
    return common;
  };
  const unreadChanged = () => {
    if (!unreadTimer) {
      unreadTimer = after(1000, () => {
        unreadTimer = 0;
        unreadCount();
      });
    }
  };
  const observeUnread = (scope) => {
    const root = document.documentElement;
    if (!root) return;
    if (unreadWatch) unreadWatch.disconnect();
    else unreadWatch = new MutationObserver(unreadChanged);
    const options = { childList: true, subtree: true, attributes: true, attributeFilter: WATCHED };
    // Text cannot make a new element match, so text is watched only inside the scope; ":empty" can start
    // matching when text is typed anywhere.
    if (scope && scope.isConnected && scope !== root && !test(EMPTY_WORD, unreadSelector)) {
      unreadWatch.observe(root, options);
      unreadWatch.observe(scope, { childList: true, subtree: true, attributes: true, attributeFilter: WATCHED, characterData: true });
    } else {
      unreadWatch.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: WATCHED, characterData: true });
    }
  };
  const unreadCount = () => {
    let matches;
    try {
      matches = document.querySelectorAll(unreadSelector);
    } catch (error) {
      // a rule the engine rejects counts nothing; the title still counts at the program
      return;
    }
    let count = null;
    for (let i = 0; i < matches.length; i += 1) {
      let n = numberIn(matches[i].textContent);
      if (n === undefined) {
        const label = matches[i].getAttribute('aria-label');
        n = label === null ? undefined : numberIn(label);
      }
      count = (count === null ? 0 : count) + (n === undefined ? 1 : n);
    }
    if (count !== null && count > COUNT_MAX) count = COUNT_MAX;
    const scope = matches.length > 0 ? commonAncestor(matches) : null;
    if (!unreadSent || count !== unreadLast) {
      unreadSent = true;
      unreadLast = count;
      send({ kind: 'unread', n: count });
    }
    if (scope !== unreadScope) {
      unreadScope = scope;
      observeUnread(scope);
    }
  };
  const unreadStart = () => {
    try {
      unreadCount();
    } catch (error) {
      // the page's own markup
    }
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', unreadStart, { once: true });
  else unreadStart();
}
