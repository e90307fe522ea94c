// Sets custom properties on an element through the style object: the page's policy refuses style attributes,
// never the object model.
export function cssVars(node: HTMLElement, vars: Record<string, string | number | null | undefined>) {
  let names: string[] = [];
  function apply(next: Record<string, string | number | null | undefined>) {
    for (const name of names) if (!(name in next)) node.style.removeProperty(name);
    names = Object.keys(next);
    for (const [name, value] of Object.entries(next)) {
      if (value === null || value === undefined) node.style.removeProperty(name);
      else node.style.setProperty(name, String(value));
    }
  }
  apply(vars);
  return { update: apply };
}
