
// A window opened with a size (sign-in, compose, file pickers) opens blank first and is sent on from here, so
// that the program keeps it whatever site it shows.
const SIZED = /(?:^|[,\s])(?:width|height|popup)\s*(?:=|,|$)/i;
const DETACHED = /noopener|noreferrer/i;
window.open = function open(url, name, features) {
  if (url !== undefined && typeof features === 'string' && apply(regexTest, SIZED, [features]) &&
      !apply(regexTest, DETACHED, [features])) {
    let resolved = '';
    try {
      resolved = new URLOf(toText(url), apply(baseOf, document, [])).href;
    } catch (error) {
      resolved = '';
    }
    if (apply(startsWith, resolved, ['http:']) || apply(startsWith, resolved, ['https:'])) {
      const opened = apply(savedOpen, window, ['about:blank', name, features]);
      if (opened) opened.location.replace(resolved);
      return opened;
    }
  }
  return apply(savedOpen, window, arguments);
};
