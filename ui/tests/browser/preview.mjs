// Opening the built chrome in preview mode with a mock state chosen by the test.
import { outputPath, watchPage } from './setup.mjs';

export function service(id, name, recipeId = 'custom', extra = {}) {
  return {
    id,
    recipeId,
    name,
    url: `https://${id}.example.com/`,
    workspaceIds: [],
    enabled: true,
    notifications: true,
    badge: true,
    keepAwake: false,
    muted: false,
    darkPages: false,
    private: false,
    ...extra,
  };
}

// `seed` is {services, settings, runtime, workspaces, extra (more state keys), failures (command → error text)}; runs in the page before the chrome's first call.
// `width` and `height` size the window; `prepare` (page) runs before the page loads (a clock, more scripts).
export async function openPreview(chrome, seed = {}, { width = 1280, height = 800, prepare } = {}) {
  const page = await chrome.browser.newPage({ viewport: { width, height }, deviceScaleFactor: 1 });
  const problems = await watchPage(page);
  await page.addInitScript((seed) => {
    window.__ombrixMockReady = (mock) => {
      mock.state.services = seed.services ?? [];
      mock.state.workspaces = seed.workspaces ?? [];
      mock.state.activeWorkspace = null;
      mock.state.activeService = null;
      Object.assign(mock.state.settings, seed.settings ?? {});
      mock.runtime = seed.runtime ?? [];
      Object.assign(mock.state, seed.extra ?? {});
      for (const [name, text] of Object.entries(seed.failures ?? {})) {
        mock.override(name, () => {
          throw text;
        });
      }
    };
  }, seed);
  // What the live region said and which toasts showed, in order: a later one may replace an earlier one before
  // a test looks.
  await page.addInitScript(() => {
    window.__said = [];
    window.__toasts = [];
    new MutationObserver(() => {
      const said = document.querySelector('.live')?.textContent;
      if (said && window.__said.at(-1) !== said) window.__said.push(said);
      const toast = document.querySelector('.toast .text')?.textContent;
      if (toast && window.__toasts.at(-1) !== toast) window.__toasts.push(toast);
    }).observe(document, { childList: true, subtree: true, characterData: true });
  });
  await prepare?.(page);
  await page.goto(chrome.server.origin + '/', { waitUntil: 'networkidle' });
  // The preview host is made when the entry's module runs, which a quiet network does not promise on a
  // busy machine.
  await page.waitForFunction(() => window.__ombrixChrome !== undefined, null, { timeout: 30_000 });
  return { page, problems };
}

export async function calls(page, name) {
  return page.evaluate((name) => window.__ombrixMock.calls.filter((c) => c.name === name).map((c) => c.args), name);
}

export async function focusedLabel(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    return el?.getAttribute('aria-label') || el?.textContent?.trim() || el?.tagName;
  });
}

export async function shot(page, name) {
  await page.screenshot({ path: outputPath(name) });
}

// Waits, in the page, until `check` (a function source over window) holds.
export async function until(page, check, arg) {
  await page.waitForFunction(check, arg, { timeout: 10_000 });
}

// Until the start's brand pass has saved what it found (a brand, or none) for each of `ids`: it fetches the
// brand files first, and a test that takes the network away before then fails those fetches.
export async function brandsLooked(page, ids) {
  await until(
    page,
    (ids) =>
      ids.every((id) =>
        window.__ombrixMock.calls.some((c) => c.name === 'update_service' && c.args?.service?.id === id && c.args.service.brand !== undefined),
      ),
    ids,
  );
}
