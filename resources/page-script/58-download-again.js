
// A failed download tried again: the page asks for the file itself, with its own cookies and referrer, as when
// its user first did. A page that has moved to another origin meanwhile asks for nothing. The link is built with
// the engine's own functions, so a page that replaced them neither stops nor sees the request.
if (FRAME === 0) {
  const descriptor = (proto, name) => Object.getOwnPropertyDescriptor(proto, name);
  const createElementOf = Document.prototype.createElement;
  const bodyOf = descriptor(Document.prototype, 'body').get;
  const rootOf = descriptor(Document.prototype, 'documentElement').get;
  const setHref = descriptor(HTMLAnchorElement.prototype, 'href').set;
  const setDownload = descriptor(HTMLAnchorElement.prototype, 'download').set;
  const setTarget = descriptor(HTMLAnchorElement.prototype, 'target').set;
  const setRel = descriptor(HTMLAnchorElement.prototype, 'rel').set;
  const appendOf = Element.prototype.append;
  const removeOf = Element.prototype.remove;
  const clickOf = HTMLElement.prototype.click;
  const originOf = descriptor(URL.prototype, 'origin').get;
  const pageOrigin = () => location.origin;
  callIn('__ombrixDownloadAgain', (href, origin) => {
    if (typeof href !== 'string' || typeof origin !== 'string') return false;
    try {
      if (pageOrigin() !== origin || apply(originOf, new URLOf(href), []) !== origin) return false;
      const a = apply(createElementOf, document, ['a']);
      apply(setHref, a, [href]);
      apply(setDownload, a, ['']);
      apply(setTarget, a, ['_blank']);
      apply(setRel, a, ['noopener']);
      apply(appendOf, apply(bodyOf, document, []) || apply(rootOf, document, []), [a]);
      apply(clickOf, a, []);
      apply(removeOf, a, []);
      return true;
    } catch (error) {
      return false;
    }
  }, true);
}
