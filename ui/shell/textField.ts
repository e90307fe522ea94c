// Escape typed into a field that holds text belongs to the field: the panel around it stays, with what was typed.
const NOT_TEXT = new Set(['color', 'checkbox', 'radio', 'range', 'button', 'submit', 'reset', 'file', 'image']);

export function textFieldWithText(target: EventTarget | null): HTMLInputElement | HTMLTextAreaElement | null {
  if (target instanceof HTMLTextAreaElement) return target.value ? target : null;
  if (target instanceof HTMLInputElement && !NOT_TEXT.has(target.type)) return target.value ? target : null;
  return null;
}

// The field whose text keeps Escape from the shortcuts, outside the palette (which closes on it).
export function keepsEscape(target: EventTarget | null): HTMLInputElement | HTMLTextAreaElement | null {
  const field = textFieldWithText(target);
  return field && !field.closest('[data-palette]') ? field : null;
}
