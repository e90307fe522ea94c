// Writes resources/recipes.json and resources/logos/ from recipes.source.json.
//
// Brand marks and their colours come from simple-icons (CC0). A recipe whose brand simple-icons does not
// carry gets a monogram of our own: an SVG, or a PNG rendered from the same drawing, as the source says.
// Every rule the core and the chrome rely on is checked here, so a bad edit of the source stops the run
// instead of reaching the program.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import * as simpleIcons from 'simple-icons';
import opentype from 'opentype.js';
import { Resvg } from '@resvg/resvg-js';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(HERE, '..', '..');
const SOURCE = path.join(HERE, 'recipes.source.json');
const OUT_JSON = path.join(ROOT, 'resources', 'recipes.json');
const OUT_LOGOS = path.join(ROOT, 'resources', 'logos');
const FONT = process.env.OMBRIX_MONOGRAM_FONT ?? '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf';

const CATEGORIES = ['productivity', 'chat', 'social', 'dev', 'mail', 'ai'];
const MAX_NAME = 22;
const TILE = 128;
const PNG_SIZE = 128;
// Letters on a light tile are drawn dark, with the same threshold and colour the chrome uses for glyphs.
const DARK_INK = '#111114';

const problems = [];
function fail(id, text) {
    problems.push(`${id}: ${text}`);
}

function marksBySlug() {
    const map = new Map();
    for (const icon of Object.values(simpleIcons)) {
        if (icon && typeof icon === 'object' && typeof icon.slug === 'string') map.set(icon.slug, icon);
    }
    return map;
}

function luminance(hex) {
    const channel = (i) => {
        const c = parseInt(hex.slice(i, i + 2), 16) / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
}

function isHttpsUrl(text) {
    try {
        const u = new URL(text);
        return u.protocol === 'https:' && u.hostname.length > 0 && u.username === '' && u.password === '';
    } catch {
        return false;
    }
}

function checkTemplate(r) {
    const t = r.urlTemplate;
    if (t.split('{}').length !== 2) return fail(r.id, 'urlTemplate needs exactly one {}');
    if (!isHttpsUrl(t.replace('{}', 'x'))) return fail(r.id, 'urlTemplate is not an https address');
    if (!r.urlHint || !r.urlExample) fail(r.id, 'a template recipe needs urlHint and urlExample');
    // The example must be the template filled in, so that the chrome's hint and its field agree.
    const [before, after] = t.split('{}');
    const ex = r.urlExample ?? '';
    const filled = ex.startsWith(before) && ex.endsWith(after) ? ex.slice(before.length, ex.length - after.length) : '';
    if (!/^[a-z0-9-]+$/.test(filled)) fail(r.id, 'urlExample does not fill urlTemplate');
}

function checkRecipe(r, category, seen) {
    if (!/^[a-z0-9]+$/.test(r.id ?? '')) fail(r.id, 'id must be lower-case letters and digits');
    if (seen.has(r.id)) fail(r.id, 'id given twice');
    seen.add(r.id);
    if (typeof r.name !== 'string' || r.name.length === 0 || [...r.name].length > MAX_NAME)
        fail(r.id, `name must have 1 to ${MAX_NAME} characters`);
    if (!isHttpsUrl(r.url)) fail(r.id, 'url must be an https address');
    if (r.urlTemplate !== undefined) checkTemplate(r);
    if (r.urlHint !== undefined && !r.urlHint.startsWith('Your')) fail(r.id, 'urlHint must begin with "Your"');
    if (r.urlExample !== undefined) {
        if (r.urlHint === undefined) fail(r.id, 'urlExample needs urlHint');
        if (!isHttpsUrl(r.urlExample)) fail(r.id, 'urlExample must be an https address');
        if (!r.urlHint?.endsWith(r.urlExample)) fail(r.id, 'urlHint must end with urlExample');
    }
    for (const h of r.linkHosts ?? []) {
        const host = h.startsWith('*.') ? h.slice(2) : h;
        if (!/^[a-z0-9-]+(\.[a-z0-9-]+)+$/.test(host)) fail(r.id, `bad link host ${h}`);
    }
    if (r.calls !== undefined && r.calls !== true) fail(r.id, 'calls is either true or left out');
    if (r.logo && !/^#[0-9A-F]{6}$/.test(r.color ?? '')) fail(r.id, 'a logo recipe needs its colour');
    if (!r.logo && r.color !== undefined) fail(r.id, 'the colour of a brand mark comes from simple-icons');
    if (r.logo && !['svg', 'png'].includes(r.logo.format)) fail(r.id, 'logo format is svg or png');
    if (!CATEGORIES.includes(category)) fail(r.id, `unknown category ${category}`);
}

let font = null;
function monogramPath(text, box) {
    font ??= opentype.loadSync(FONT);
    const probe = font.getPath(text, 0, 0, 100);
    const b = probe.getBoundingBox();
    const w = b.x2 - b.x1;
    const h = b.y2 - b.y1;
    // One size for the cap height keeps single letters alike; long monograms shrink to the width.
    const scale = Math.min(box.height / h, box.width / w, (box.height * 1.05) / 72);
    const size = 100 * scale;
    const x = box.cx - (b.x1 + w / 2) * scale;
    const y = box.cy - (b.y1 + h / 2) * scale;
    return font.getPath(text, x, y, size).toPathData(2);
}

function defaultMonogram(name) {
    const first = [...name].find((c) => /[\p{L}\p{N}]/u.test(c)) ?? '?';
    return first.toUpperCase();
}

// A filling logo covers its whole tile with the brand colour; any other logo is a colour disc that the
// chrome shows on a white tile.
function monogramSvg(recipe) {
    const color = recipe.color;
    const ink = luminance(color) > 0.5 ? DARK_INK : '#FFFFFF';
    const text = recipe.logo.text ?? defaultMonogram(recipe.name);
    const fill = recipe.logo.fill ?? recipe.logo.format === 'png';
    const c = TILE / 2;
    const ground = fill
        ? `<rect width="${TILE}" height="${TILE}" fill="${color}"/>`
        : `<circle cx="${c}" cy="${c}" r="${c - 8}" fill="${color}"/>`;
    const box = fill
        ? { cx: c, cy: c, width: TILE * 0.7, height: TILE * 0.4 }
        : { cx: c, cy: c, width: TILE * 0.56, height: TILE * 0.34 };
    const letters = `<path fill="${ink}" d="${monogramPath(text, box)}"/>`;
    return {
        fill,
        svg: `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${TILE} ${TILE}" width="${TILE}" height="${TILE}">` +
            `<title>${recipe.name.replace(/&/g, '&amp;').replace(/</g, '&lt;')}</title>${ground}${letters}</svg>\n`,
    };
}

function build() {
    const source = JSON.parse(fs.readFileSync(SOURCE, 'utf8'));
    const marks = marksBySlug();
    const byId = new Map();
    const seen = new Set();
    const order = [];
    for (const category of Object.keys(source)) {
        for (const r of source[category]) {
            checkRecipe(r, category, seen);
            byId.set(r.id, r);
            order.push([category, r]);
        }
    }
    if (JSON.stringify(Object.keys(source)) !== JSON.stringify(CATEGORIES))
        fail('source', `categories must be ${CATEGORIES.join(', ')} in that order`);

    const recipes = [];
    const logos = new Map();
    for (const [category, r] of order) {
        let color = r.color;
        let icon = null;
        if (!r.logo) {
            const owner = r.parent ? byId.get(r.parent) : r;
            if (r.parent && !owner) fail(r.id, `parent ${r.parent} is not in the catalogue`);
            const slug = owner?.mark ?? owner?.id;
            const mark = marks.get(slug);
            if (!mark) {
                fail(r.id, `simple-icons has no mark ${slug}; give the recipe a logo`);
                continue;
            }
            color = `#${mark.hex.toUpperCase()}`;
            icon = mark.path;
        } else if (marks.has(r.id)) {
            fail(r.id, 'simple-icons carries this brand; use its mark instead of a logo');
        }

        const out = { id: r.id, name: r.name, url: r.url };
        if (r.urlTemplate !== undefined) out.urlTemplate = r.urlTemplate;
        if (r.urlHint !== undefined) out.urlHint = r.urlHint;
        if (r.urlExample !== undefined) out.urlExample = r.urlExample;
        out.color = color;
        out.icon = icon;
        if (r.logo) {
            const file = `${r.id}.${r.logo.format}`;
            const drawn = monogramSvg(r);
            out.logo = file;
            if (drawn.fill) out.logoFill = true;
            logos.set(file, r.logo.format === 'svg'
                ? Buffer.from(drawn.svg, 'utf8')
                : Buffer.from(new Resvg(drawn.svg, { fitTo: { mode: 'width', value: PNG_SIZE } }).render().asPng()));
        }
        out.category = category;
        if (r.unread !== undefined) out.unread = r.unread;
        if (r.linkHosts !== undefined) out.linkHosts = r.linkHosts;
        if (r.calls) out.calls = true;
        if (r.parent !== undefined) out.parent = r.parent;
        recipes.push(out);
    }
    return { recipes, logos };
}

const { recipes, logos } = build();
if (problems.length > 0) {
    console.error(problems.join('\n'));
    console.error(`${problems.length} problem(s); nothing written`);
    process.exit(1);
}

fs.mkdirSync(OUT_LOGOS, { recursive: true });
for (const stale of fs.readdirSync(OUT_LOGOS)) {
    if (!logos.has(stale)) fs.rmSync(path.join(OUT_LOGOS, stale));
}
for (const [file, bytes] of logos) fs.writeFileSync(path.join(OUT_LOGOS, file), bytes);
fs.writeFileSync(OUT_JSON, JSON.stringify(recipes, null, 2) + '\n');

const count = (pred) => recipes.filter(pred).length;
console.log(`${recipes.length} recipes, ${count((r) => r.icon !== null)} brand marks, ` +
    `${count((r) => r.logo?.endsWith('.svg'))} SVG and ${count((r) => r.logo?.endsWith('.png'))} PNG logos ` +
    `(${count((r) => r.logoFill !== undefined)} filling), ${fs.statSync(OUT_JSON).size} bytes`);
