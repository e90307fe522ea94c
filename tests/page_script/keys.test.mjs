import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { browserSuite, openPage, settle, uniquePath } from './harness.mjs';

const combos = async (t) => (await t.sent('shortcut')).map((m) => m.combo);
// A page that records whether its own listeners saw each key and whether its default was still open.
const RECORDING_PAGE = `<!doctype html><body><script>
window.seen = [];
window.addEventListener('keydown', (e) => seen.push(e.code + (e.defaultPrevented ? ':prevented' : '')));
</script></body>`;

describe('key forwarding', () => {
  const suite = browserSuite();

  it('tells a held Ctrl after 400 ms, and its end before the key that ended it', async () => {
    const t = await openPage(suite);
    await t.page.keyboard.down('Control');
    await t.run(399);
    assert.deepEqual(await combos(t), []);
    await t.run(1);
    assert.deepEqual(await combos(t), ['mod+hold']);
    await t.page.keyboard.press('Digit1');
    await t.page.keyboard.up('Control');
    assert.deepEqual(await combos(t), ['mod+hold', 'mod+release', 'mod+1']);
    await t.close();
  });

  it('tells no hold for Ctrl pressed with Shift, nor for one let go early', async () => {
    const t = await openPage(suite);
    await t.page.keyboard.down('Shift');
    await t.page.keyboard.down('Control');
    await t.run(500);
    await t.page.keyboard.up('Control');
    await t.page.keyboard.up('Shift');
    await t.page.keyboard.down('Control');
    await t.run(300);
    await t.page.keyboard.up('Control');
    await t.run(500);
    assert.deepEqual(await combos(t), []);
    await t.close();
  });

  const CASES = [
    ['Control+Shift+KeyR', 'mod+r', 'the hard reload is the reload'],
    ['Control+KeyR', 'mod+r', 'reload'],
    ['Control+Digit9', 'mod+9', 'a service by its place'],
    ['Control+Comma', 'mod+,', 'settings'],
    ['Control+BracketLeft', 'mod+[', 'back'],
    ['Control+Tab', 'ctrl+tab', 'next service'],
    ['Control+Shift+Tab', 'ctrl+shift+tab', 'previous service'],
    ['Control+Alt+PageDown', 'mod+alt+pagedown', 'next workspace'],
    ['Control+Alt+Equal', 'mod+alt+=', 'interface size'],
    ['F6', 'f6', 'to the sidebar'],
    ['Shift+F6', 'shift+f6', 'to the sidebar, backwards'],
    ['Control+KeyX', null, 'not the program\'s'],
    ['Control+Digit0', null, 'zoom reset is a late key, see below'],
  ];
  for (const [keys, combo, what] of CASES) {
    it(`forwards ${keys} as ${combo} (${what}), out of the page's sight`, async () => {
      const t = await openPage(suite, { html: RECORDING_PAGE, pathname: uniquePath() });
      await t.page.keyboard.press(keys);
      await settle(t.page);
      const sent = (await combos(t)).filter((c) => c !== 'mod+0');
      assert.deepEqual(sent, combo ? [combo] : []);
      const seen = await t.page.evaluate(() => window.seen.filter((s) => !/^(Control|Shift|Alt)/.test(s)));
      if (combo) assert.deepEqual(seen, []);
      else assert.equal(seen.length, 1);
      await t.close();
    });
  }

  it('leaves a combination the user turned off to the page, and follows a new push of the lists', async () => {
    const t = await openPage(suite, { html: RECORDING_PAGE, pathname: uniquePath(), fill: { keysOff: ['mod+1'] } });
    await t.page.keyboard.press('Control+Digit1');
    assert.deepEqual(await combos(t), []);
    assert.deepEqual(await t.page.evaluate(() => window.seen.filter((s) => s.startsWith('Digit'))), ['Digit1']);
    await t.call('__ombrixKeysOff', ['mod+2'], { 'mod+alt+k': 'mod+shift+p' });
    await t.page.keyboard.press('Control+Digit1');
    await t.page.keyboard.press('Control+Digit2');
    await t.page.keyboard.press('Control+Alt+KeyK');
    assert.deepEqual(await combos(t), ['mod+1', 'mod+alt+k']);
    await t.call('__ombrixKeysOff', 'not a list', 'not a map');
    await t.page.keyboard.press('Control+Digit2');
    await t.page.keyboard.press('Control+Alt+KeyK');
    assert.deepEqual(await combos(t), ['mod+1', 'mod+alt+k', 'mod+2']);
    await t.close();
  });

  it('sends a key the user assigned as typed, from the lists built into the script', async () => {
    const t = await openPage(suite, { fill: { keyMap: { 'mod+alt+k': 'mod+k', f2: 'mod+shift+p' } } });
    await t.page.keyboard.press('Control+Alt+KeyK');
    await t.page.keyboard.press('F2');
    await t.page.keyboard.press('F3');
    assert.deepEqual(await combos(t), ['mod+alt+k', 'f2']);
    await t.close();
  });

  it('repeats only the stepping keys: Ctrl+Tab every time, Ctrl+Shift+P once', async () => {
    const t = await openPage(suite);
    await t.page.keyboard.down('Control');
    await t.page.keyboard.down('Tab');
    await t.page.keyboard.down('Tab');
    await t.page.keyboard.down('Tab');
    await t.page.keyboard.up('Tab');
    await t.page.keyboard.down('Shift');
    await t.page.keyboard.down('KeyP');
    await t.page.keyboard.down('KeyP');
    await t.page.keyboard.down('KeyP');
    await t.page.keyboard.up('KeyP');
    await t.page.keyboard.up('Shift');
    await t.page.keyboard.up('Control');
    assert.deepEqual(await combos(t), ['ctrl+tab', 'ctrl+tab', 'ctrl+tab', 'mod+shift+p']);
    await t.close();
  });

  it('gives AltGr typing a character to the page, and takes Ctrl+Alt with the digit itself', async () => {
    const t = await openPage(suite, { html: RECORDING_PAGE, pathname: uniquePath() });
    const cdp = await t.context.newCDPSession(t.page);
    const key = (type, key, text) => cdp.send('Input.dispatchKeyEvent', {
      type, modifiers: 3, code: 'Digit7', key, text, windowsVirtualKeyCode: 55,
    });
    await key('keyDown', '{', '{');
    await key('keyUp', '{');
    assert.deepEqual(await combos(t), []);
    await key('keyDown', '7', '7');
    await key('keyUp', '7');
    assert.deepEqual(await combos(t), ['mod+alt+7']);
    await t.close();
  });

  // The page takes Ctrl+F in its own handler (on the document, ahead of the window) and Ctrl+W in a window
  // listener added after the page script's.
  const LATE_PAGE = (takes) => `<!doctype html><body><script>
document.addEventListener('keydown', (e) => { if (e.ctrlKey && e.code === 'KeyF' && ${JSON.stringify(takes)}.includes('KeyF')) e.preventDefault(); });
window.addEventListener('load', () => {
  window.addEventListener('keydown', (e) => { if (e.ctrlKey && e.code === 'KeyW' && ${JSON.stringify(takes)}.includes('KeyW')) e.preventDefault(); });
  window.defaults = [];
  window.addEventListener('keydown', (e) => defaults.push(e.code + ':' + e.defaultPrevented));
});
</script></body>`;

  it('sends find, zoom and close only when the page did not take the key', async () => {
    const taking = await openPage(suite, { html: LATE_PAGE(['KeyF', 'KeyW']), pathname: uniquePath() });
    await taking.page.keyboard.press('Control+KeyF');
    await taking.page.keyboard.press('Control+KeyW');
    await settle(taking.page);
    assert.deepEqual(await combos(taking), []);
    await taking.close();

    const ignoring = await openPage(suite, { html: LATE_PAGE([]), pathname: uniquePath() });
    await ignoring.page.keyboard.press('Control+KeyF');
    await ignoring.page.keyboard.press('Control+KeyW');
    await ignoring.page.keyboard.press('Control+Shift+KeyD');
    await settle(ignoring.page);
    assert.deepEqual(await combos(ignoring), ['mod+f', 'mod+w', 'mod+shift+d']);
    // Find holds the engine's own find back; close has no default to hold back.
    assert.deepEqual(await ignoring.page.evaluate(() => window.defaults.filter((d) => !d.startsWith('Control') && !d.startsWith('Shift'))),
      ['KeyF:true', 'KeyW:false', 'KeyD:false']);
    await ignoring.close();
  });

  it('repeats zoom keys but not italics, whose repeats are still held back', async () => {
    const t = await openPage(suite, { html: LATE_PAGE([]), pathname: uniquePath() });
    await t.page.keyboard.down('Control');
    for (let i = 0; i < 3; i += 1) await t.page.keyboard.down('Equal');
    await t.page.keyboard.up('Equal');
    for (let i = 0; i < 3; i += 1) await t.page.keyboard.down('KeyI');
    await t.page.keyboard.up('KeyI');
    await t.page.keyboard.up('Control');
    assert.deepEqual(await combos(t), ['mod+=', 'mod+=', 'mod+=', 'mod+i']);
    const italics = await t.page.evaluate(() => window.defaults.filter((d) => d.startsWith('KeyI')));
    assert.deepEqual(italics, ['KeyI:true', 'KeyI:true', 'KeyI:true']);
    await t.close();
  });

  it('takes one zoom step for wheel notches 50 ms apart, and the next after 120 ms', async () => {
    const t = await openPage(suite);
    await t.page.mouse.move(100, 100);
    await t.page.keyboard.down('Control');
    await t.page.mouse.wheel(0, -100);
    await t.run(50);
    await t.page.mouse.wheel(0, -100);
    await t.run(70);
    await t.page.mouse.wheel(0, 100);
    await t.page.keyboard.up('Control');
    await t.page.mouse.wheel(0, 100);
    assert.deepEqual((await combos(t)).filter((c) => c.startsWith('mod+') && !c.includes('hold') && !c.includes('release')),
      ['mod+=', 'mod+-']);
    await t.close();
  });
});

describe('the extras for a user agent that does not name Windows', () => {
  const suite = browserSuite();
  const LINK_PAGE = `<!doctype html><body><a id="web" href="/next">web</a> <a id="mail" href="mailto:a@b.example">mail</a>
<p id="text">some selected words</p></body>`;

  it('turns F5, Alt+arrows and the mouse\'s side buttons into the program\'s keys', async () => {
    const t = await openPage(suite);
    await t.page.keyboard.press('F5');
    await t.page.keyboard.press('Alt+ArrowLeft');
    await t.page.keyboard.press('Alt+ArrowRight');
    const cdp = await t.context.newCDPSession(t.page);
    for (const button of ['back', 'forward']) {
      for (const type of ['mousePressed', 'mouseReleased']) {
        await cdp.send('Input.dispatchMouseEvent', { type, x: 50, y: 50, button, clickCount: 1 });
      }
    }
    assert.deepEqual(await combos(t), ['mod+r', 'mod+[', 'mod+]', 'mod+[', 'mod+]']);
    await t.close();
  });

  it('leaves F5 to the page when reload is turned off', async () => {
    const t = await openPage(suite, { fill: { keysOff: ['mod+r'] } });
    await t.page.keyboard.press('F5');
    assert.deepEqual(await combos(t), []);
    await t.close();
  });

  it('opens a web link clicked with Ctrl, Shift or the middle button in a new window, and no other link', async () => {
    const t = await openPage(suite, { html: LINK_PAGE, pathname: uniquePath() });
    await t.page.click('#web', { modifiers: ['Control'] });
    await t.page.click('#web', { button: 'middle' });
    await t.page.click('#mail', { modifiers: ['Shift'] });
    const opened = await t.page.evaluate(() => window.__opened);
    assert.deepEqual(opened, [[`${suite.server.origin}/next`, '_blank', 'noopener'], [`${suite.server.origin}/next`, '_blank', 'noopener']]);
    await t.close();
  });

  it('reports the selected text once it rests, trimmed, and only when it changed', async () => {
    const t = await openPage(suite, { html: LINK_PAGE, pathname: uniquePath() });
    await t.page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.getElementById('text'));
      getSelection().addRange(range);
    });
    await settle(t.page);
    await t.run(119);
    assert.deepEqual(await t.sent('selection'), []);
    await t.run(1);
    await t.page.mouse.click(300, 300);
    await t.run(120);
    assert.deepEqual((await t.sent('selection')).map((m) => m.text), ['some selected words', '']);
    await t.close();
  });

  it('does none of this for a user agent that names Windows', async () => {
    const t = await openPage(suite, {
      html: LINK_PAGE, pathname: uniquePath(),
      context: { userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)' },
    });
    await t.page.keyboard.press('F5');
    await t.page.keyboard.press('Alt+ArrowLeft');
    assert.deepEqual(await combos(t), []);
    assert.deepEqual(await t.page.evaluate(() => window.__opened), []);
    await t.close();
  });
});
