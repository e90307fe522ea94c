// Whether a page paints its own dark theme. The first layer at least half opaque is the page's background;
// with none the canvas shows. 0.18 is where white and black text contrast equally (about #767676): anything
// darker reads better with light text, and a mid-grey is still inverted.
function ombrixOwnDark(layers, darkCanvas) {
  let background = null;
  for (let i = 0; i < layers.length; i += 1) {
    const layer = layers[i];
    if (layer && layer[3] >= 0.5) {
      background = layer;
      break;
    }
  }
  if (background === null) return darkCanvas === true;
  const linear = (v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(background[0]) + 0.7152 * linear(background[1]) + 0.0722 * linear(background[2]) < 0.18;
}
