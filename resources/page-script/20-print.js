
// A page off screen prints nothing anybody sees, and the print dialog would hold the whole main window.
const hidden = () => apply(visibilityOf, document, []) === 'hidden';
window.print = function print() {
  if (!hidden()) apply(savedPrint, window, []);
};
callIn('__ombrixPrint', () => {
  if (!hidden()) apply(savedPrint, window, []);
}, false);
