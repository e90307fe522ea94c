import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { describeLoops, findLoops, importGraph, importsOf } from './importLoops.mjs';

let root = '';

function tree(files: Record<string, string>): string {
  root = mkdtempSync(path.join(tmpdir(), 'import-loops-'));
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
    writeFileSync(path.join(root, name), text);
  }
  return root;
}

function loopsIn(files: Record<string, string>): string[] {
  const { edges, unresolved } = importGraph([tree(files)]);
  expect(unresolved).toEqual([]);
  return describeLoops(findLoops(edges), root);
}

afterEach(() => {
  if (root) rmSync(root, { recursive: true, force: true });
  root = '';
});

describe('the import loop check', () => {
  it('reads what a file loads at run time and leaves out what only its types need', () => {
    const text = [
      "import { a } from './a';",
      "import type { B } from './b';",
      "import './c.css';",
      "export { d } from './d';",
      "export type { E } from './e';",
      "export * from './f';",
      "type G = import('./g').G;",
      "const h = () => import('./h.svelte');",
      "import { tick } from 'svelte';",
    ].join('\n');
    expect(importsOf('x.ts', text)).toEqual([
      { specifier: './a', dynamic: false },
      { specifier: './c.css', dynamic: false },
      { specifier: './d', dynamic: false },
      { specifier: './f', dynamic: false },
      { specifier: './h.svelte', dynamic: true },
      { specifier: 'svelte', dynamic: false },
    ]);
    const component = [
      '<script lang="ts" module>',
      "  import { x } from './x';",
      '</script>',
      '<p>{1}</p>',
      '<script lang="ts">',
      "  import type { Y } from './y';",
      "  import { z } from './z';",
      '</script>',
    ].join('\n');
    expect(importsOf('X.svelte', component).map((i) => i.specifier)).toEqual(['./x', './z']);
  });

  // Each case: the files, and the loops the check prints (none for a tree that only points one way).
  const cases: { name: string; files: Record<string, string>; loops: string[] }[] = [
    {
      name: 'a tree pointing one way',
      files: {
        'shell/api.ts': "export const api = 1;\n",
        'shell/client.ts': "import { api } from './api';\nexport const client = api;\n",
        'shell/views.ts': "import { client } from './client';\nexport const open = () => import('../views/Panel.svelte');\n",
        'views/Panel.svelte':
          "<script lang=\"ts\">\n  import { client } from '../shell/client';\n  import type { open } from '../shell/views';\n</script>\n",
      },
      loops: [],
    },
    {
      name: 'a loop closed by a dynamic import of a panel',
      files: {
        'shell/api.ts': "export const api = 1;\n",
        'shell/views.ts': "import { api } from './api';\nexport const open = () => import('../views/Panel.svelte');\n",
        'views/Panel.svelte': "<script lang=\"ts\">\n  import { open } from '../shell/views';\n</script>\n",
      },
      loops: ['shell/views.ts ~> views/Panel.svelte -> shell/views.ts'],
    },
    {
      name: 'a longer loop through a rune module, named by its shortest round',
      files: {
        'shell/api.ts': "import { host } from './host';\nexport const api = host;\n",
        'shell/host.ts': "export const host = () => import('./mock');\n",
        'shell/mock.ts': "import { ui } from './stores.svelte';\nexport const mock = ui;\n",
        'shell/stores.svelte.ts': "import { api } from './api';\nexport const ui = api;\n",
      },
      loops: ['shell/api.ts -> shell/host.ts ~> shell/mock.ts -> shell/stores.svelte.ts -> shell/api.ts'],
    },
    {
      name: 'two loops apart, and a file that loads itself',
      files: {
        'shell/a.ts': "import './b';\n",
        'shell/b.ts': "export * from './a';\n",
        'shell/c.ts': "import { c } from './c';\nexport { c };\n",
        'shell/d.ts': "import { e } from './e';\nexport const d = e;\n",
        'shell/e.ts': "import { d } from './d.ts';\nexport const e = () => d;\n",
      },
      loops: ['shell/a.ts -> shell/b.ts -> shell/a.ts', 'shell/c.ts -> shell/c.ts', 'shell/d.ts -> shell/e.ts -> shell/d.ts'],
    },
  ];

  it.each(cases)('finds the loops of $name', ({ files, loops }) => {
    expect(loopsIn(files).sort()).toEqual(loops);
  });

  it('names every file of a tangle beside its shortest round', () => {
    const [line] = loopsIn({
      'shell/a.ts': "import './b';\nimport './c';\n",
      'shell/b.ts': "import './a';\n",
      'shell/c.ts': "import './d';\n",
      'shell/d.ts': "import './a';\n",
    });
    expect(line).toBe(
      'shell/a.ts -> shell/b.ts -> shell/a.ts (4 files loop together: shell/a.ts, shell/b.ts, shell/c.ts, shell/d.ts)',
    );
  });

  it('reports an import of the tree that names no file', () => {
    const { unresolved } = importGraph([path.join(tree({ 'shell/a.ts': "import { b } from './b';\n" }), 'shell')]);
    expect(unresolved).toEqual([{ file: path.join(root, 'shell/a.ts'), specifier: './b' }]);
  });
});
