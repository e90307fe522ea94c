// The chrome's modules import each other one way: inside a loop, what a module finds when it starts depends on
// which module of the loop happened to be asked for first. A dynamic import is an edge as well (a panel fetched
// on demand still calls back into what fetched it); `import type` and `export type` are not, since they vanish
// from the built code.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const SOURCE = /\.(ts|mts|js|mjs|svelte)$/;
const TRIES = ['', '.ts', '.js', '.mjs', '.svelte', '/index.ts', '/index.js'];

/** @param {string} dir @returns {string[]} */
function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === 'node_modules' ? [] : filesUnder(full);
    return SOURCE.test(entry.name) && !entry.name.endsWith('.d.ts') ? [full] : [];
  });
}

/** A Svelte component's scripts, module and instance, as one text. @param {string} text */
function scriptOf(text) {
  return [...text.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)].map((m) => m[1]).join('\n;\n');
}

/**
 * The modules one file loads when it runs, as written.
 * @param {string} file @param {string} text
 * @returns {{ specifier: string; dynamic: boolean }[]}
 */
export function importsOf(file, text) {
  const code = file.endsWith('.svelte') ? scriptOf(text) : text;
  const source = ts.createSourceFile(file, code, ts.ScriptTarget.Latest, false, ts.ScriptKind.TS);
  /** @type {{ specifier: string; dynamic: boolean }[]} */
  const found = [];
  /** @param {ts.Node} node */
  const visit = (node) => {
    if (ts.isImportDeclaration(node) && ts.isStringLiteral(node.moduleSpecifier)) {
      if (!node.importClause?.isTypeOnly) found.push({ specifier: node.moduleSpecifier.text, dynamic: false });
    } else if (ts.isExportDeclaration(node) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      if (!node.isTypeOnly) found.push({ specifier: node.moduleSpecifier.text, dynamic: false });
    } else if (
      ts.isCallExpression(node) &&
      node.expression.kind === ts.SyntaxKind.ImportKeyword &&
      node.arguments.length > 0 &&
      ts.isStringLiteralLike(node.arguments[0])
    ) {
      found.push({ specifier: node.arguments[0].text, dynamic: true });
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

/** @param {string} from @param {string} specifier @returns {string | null} */
function resolve(from, specifier) {
  const base = path.resolve(path.dirname(from), specifier.split('?')[0]);
  for (const tail of TRIES) {
    const candidate = base + tail;
    try {
      if (statSync(candidate).isFile()) return candidate;
    } catch {
      // not this one
    }
  }
  return null;
}

/**
 * Every edge between the files under the given folders; imports of packages and virtual modules are left out.
 * @param {string[]} dirs
 * @returns {{ edges: Map<string, { to: string; dynamic: boolean }[]>; unresolved: { file: string; specifier: string }[] }}
 */
export function importGraph(dirs) {
  /** @type {Map<string, { to: string; dynamic: boolean }[]>} */
  const edges = new Map();
  /** @type {{ file: string; specifier: string }[]} */
  const unresolved = [];
  for (const file of dirs.flatMap(filesUnder)) {
    /** @type {{ to: string; dynamic: boolean }[]} */
    const out = [];
    for (const { specifier, dynamic } of importsOf(file, readFileSync(file, 'utf8'))) {
      if (!specifier.startsWith('.')) continue;
      const to = resolve(file, specifier);
      if (to) out.push({ to, dynamic });
      else unresolved.push({ file, specifier });
    }
    edges.set(file, out);
  }
  return { edges, unresolved };
}

/**
 * The strongly connected parts of the graph that hold a loop, each with one shortest loop through it.
 * @param {Map<string, { to: string; dynamic: boolean }[]>} edges
 * @returns {{ members: string[]; loop: { file: string; dynamic: boolean }[] }[]}
 */
export function findLoops(edges) {
  /** @type {Map<string, number>} */
  const index = new Map();
  /** @type {Map<string, number>} */
  const low = new Map();
  /** @type {string[]} */
  const stack = [];
  const onStack = new Set();
  /** @type {string[][]} */
  const parts = [];
  let next = 0;
  // Tarjan's walk, kept on an explicit stack so a long chain of imports cannot overflow the call stack.
  for (const root of edges.keys()) {
    if (index.has(root)) continue;
    /** @type {{ node: string; at: number }[]} */
    const walk = [{ node: root, at: 0 }];
    index.set(root, next);
    low.set(root, next++);
    stack.push(root);
    onStack.add(root);
    while (walk.length) {
      const top = walk[walk.length - 1];
      const out = edges.get(top.node) ?? [];
      if (top.at < out.length) {
        const to = out[top.at++].to;
        if (!index.has(to)) {
          index.set(to, next);
          low.set(to, next++);
          stack.push(to);
          onStack.add(to);
          walk.push({ node: to, at: 0 });
        } else if (onStack.has(to)) {
          low.set(top.node, Math.min(/** @type {number} */ (low.get(top.node)), /** @type {number} */ (index.get(to))));
        }
        continue;
      }
      walk.pop();
      if (walk.length) {
        const parent = walk[walk.length - 1].node;
        low.set(parent, Math.min(/** @type {number} */ (low.get(parent)), /** @type {number} */ (low.get(top.node))));
      }
      if (low.get(top.node) === index.get(top.node)) {
        /** @type {string[]} */
        const part = [];
        let member;
        do {
          member = /** @type {string} */ (stack.pop());
          onStack.delete(member);
          part.push(member);
        } while (member !== top.node);
        const selfLoop = (edges.get(top.node) ?? []).some((e) => e.to === top.node);
        if (part.length > 1 || selfLoop) parts.push(part.sort());
      }
    }
  }
  return parts.map((members) => ({ members, loop: shortestLoop(edges, members) }));
}

/**
 * A shortest loop through the part's first member, found breadth first inside the part.
 * @param {Map<string, { to: string; dynamic: boolean }[]>} edges @param {string[]} members
 * @returns {{ file: string; dynamic: boolean }[]}
 */
function shortestLoop(edges, members) {
  const inside = new Set(members);
  const start = members[0];
  /** @type {Map<string, { from: string; dynamic: boolean }>} */
  const came = new Map();
  /** @type {string[]} */
  let frontier = [start];
  while (frontier.length) {
    /** @type {string[]} */
    const ahead = [];
    for (const node of frontier) {
      for (const { to, dynamic } of edges.get(node) ?? []) {
        if (!inside.has(to) || came.has(to)) continue;
        came.set(to, { from: node, dynamic });
        if (to === start) {
          /** @type {{ file: string; dynamic: boolean }[]} */
          const loop = [];
          let at = start;
          do {
            const step = /** @type {{ from: string; dynamic: boolean }} */ (came.get(at));
            loop.unshift({ file: step.from, dynamic: step.dynamic });
            at = step.from;
          } while (at !== start);
          return loop;
        }
        ahead.push(to);
      }
    }
    frontier = ahead;
  }
  return [];
}

/** @param {string} root @param {string} file */
function shortName(root, file) {
  return path.relative(root, file).split(path.sep).join('/');
}

/**
 * One line per loop: each file with the way it loads the next (`->` static, `~>` dynamic), back to the first.
 * @param {{ members: string[]; loop: { file: string; dynamic: boolean }[] }[]} loops @param {string} root
 */
export function describeLoops(loops, root) {
  const name = (/** @type {string} */ file) => shortName(root, file);
  return loops.map(({ members, loop }) => {
    const steps = loop.map((step) => `${name(step.file)} ${step.dynamic ? '~>' : '->'} `).join('');
    const others =
      members.length > loop.length ? ` (${members.length} files loop together: ${members.map(name).join(', ')})` : '';
    return `${steps}${name(loop[0].file)}${others}`;
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
  const { edges, unresolved } = importGraph(['shell', 'views', 'build'].map((dir) => path.join(root, dir)));
  const name = (/** @type {string} */ file) => shortName(root, file);
  for (const { file, specifier } of unresolved) console.error(`an import names no file: ${name(file)}: ${specifier}`);
  const lines = describeLoops(findLoops(edges), root);
  for (const line of lines) console.error(`import loop: ${line}`);
  if (unresolved.length || lines.length) process.exit(1);
  console.log(`${edges.size} files, no import loop`);
}
