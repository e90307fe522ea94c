
// The page draws its own icon, in its own browsing context with its cookies, so that the program fetches
// nothing from any site; one drawing at a time, and at least 1.2 s between sends.
const ICON_SIZE = 64;
const ICON_PACE_MS = 1200;
let lastIcon = '';
let iconAt = -Infinity;
let iconRetry = 0;
let iconDrawing = false;
const ICON_LINK = 'link[rel~="icon" i][href], link[rel="apple-touch-icon" i][href]';
const ICON_SCHEME = /^(?:https?:|data:image\/)/;
const DATA_IMAGE = /^data:image\//;

const ownIconAddress = () => {
  try {
    return new URLOf('/favicon.ico', location.href).href;
  } catch (error) {
    return '';
  }
};
const drawIcon = (address, fallback) => {
  iconDrawing = true;
  const image = new Image();
  const done = () => {
    iconDrawing = false;
    reportIcon();
  };
  image.crossOrigin = 'anonymous';
  image.onload = () => {
    try {
      const width = image.naturalWidth || ICON_SIZE;
      const height = image.naturalHeight || ICON_SIZE;
      const scale = Math.min(ICON_SIZE / width, ICON_SIZE / height);
      const canvas = document.createElement('canvas');
      canvas.width = ICON_SIZE;
      canvas.height = ICON_SIZE;
      const w = width * scale;
      const h = height * scale;
      canvas.getContext('2d').drawImage(image, (ICON_SIZE - w) / 2, (ICON_SIZE - h) / 2, w, h);
      const url = canvas.toDataURL('image/png');
      iconAt = now();
      send({ kind: 'favicon', url });
    } catch (error) {
      // a picture that cannot be read sends nothing
    }
    done();
  };
  image.onerror = () => {
    if (fallback) {
      drawIcon(fallback, '');
      return;
    }
    done();
  };
  image.src = address;
};
const reportIcon = () => {
  if (iconDrawing || iconRetry) return;
  const own = ownIconAddress();
  let address = own;
  try {
    const link = document.querySelector(ICON_LINK);
    if (link && typeof link.href === 'string' && link.href !== '') address = link.href;
  } catch (error) {
    address = own;
  }
  if (address === '' || address === lastIcon) return;
  if (test(DATA_IMAGE, address) ? address.length > 200000 : address.length > 2048) return;
  if (!test(ICON_SCHEME, address)) return;
  const since = now() - iconAt;
  if (since < ICON_PACE_MS) {
    iconRetry = after(ICON_PACE_MS - since, () => {
      iconRetry = 0;
      reportIcon();
    });
    return;
  }
  lastIcon = address;
  drawIcon(address, address === own ? '' : own);
};
const watchIcon = () => {
  if (!document.head) return;
  reportIcon();
  new MutationObserver(reportIcon).observe(document.head, {
    childList: true, subtree: true, attributes: true, attributeFilter: ['href'],
  });
};
if (document.head) watchIcon();
else document.addEventListener('DOMContentLoaded', watchIcon, { once: true });
