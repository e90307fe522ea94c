import { describe, expect, it } from 'vitest';
import { memoryLine, welcomeInputs } from './adding';

describe('the welcome screen picks', () => {
  it.each([
    [['whatsapp', 'slack', 'gmail'], 2, ['whatsapp', 'slack']],
    [['gmail', 'slack', 'whatsapp'], 2, ['slack', 'whatsapp']],
    [['gmail', 'slack', 'whatsapp'], 1, ['slack']],
    [['whatsapp', 'slack', 'gmail'], 0, ['whatsapp', 'slack', 'gmail']],
    [['whatsapp', 'slack', 'gmail'], 5, ['whatsapp', 'slack', 'gmail']],
  ])('%j with maxBackground %i keeps %j awake', (ids, max, awake) => {
    const inputs = welcomeInputs(ids, max);
    expect(inputs.map((i) => i.recipeId)).toEqual(ids);
    expect(inputs.filter((i) => i.keepAwake).map((i) => i.recipeId).sort()).toEqual([...awake].sort());
  });

  it('adds each with its recipe name and address', () => {
    expect(welcomeInputs(['gmail'], 0, ['ws'])).toEqual([
      { recipeId: 'gmail', name: 'Gmail', url: 'https://mail.google.com/', workspaceIds: ['ws'], keepAwake: true },
    ]);
  });

  it.each([
    [['whatsapp', 'slack', 'gmail'], { maxBackground: 2 }, 'WhatsApp and Slack stay awake; the rest sleep until opened.'],
    [['gmail'], { maxBackground: 1 }, 'Gmail stays awake; the rest sleep until opened.'],
    [[], { maxBackground: 2 }, 'Chat and mail apps stay awake; up to 2 others stay loaded and the rest sleep until opened.'],
    [['whatsapp'], { maxBackground: 0, hibernateAfterMinutes: 30 }, 'Chat and mail apps stay awake; others sleep after 30 minutes in the background.'],
    [['whatsapp'], { maxBackground: 0, hibernateAfterMinutes: 0 }, ''],
  ])('memory line for %j under %j', (ids, settings, line) => {
    expect(memoryLine(ids, settings)).toBe(line);
  });
});
