import { api, redeliver } from './api';
import { takeEarlyAsks } from './earlyAsks';
import { openAddress, refreshDownloads, refreshRuntime, refreshState, refreshSystemAccent, showService } from './client';
import { shownService } from './derived';
import { checkNudge, startNudge } from './nudge';
import { holdNotice, subscribeAll } from './events.svelte';
import { formatTime } from './format';
import { app, ui } from './stores.svelte';
import { t } from './text';
import { holdToast, releaseToast, showToast } from './toasts';
import type { MediaAsk, UpdateInfo } from './types';

type Phase = 'idle' | 'running' | 'done';
let phase: Phase = 'idle';

export const bootInfo = { appMenuShown: false };

function untilMorningLabel(): string {
  const morning = new Date();
  morning.setHours(8, 0, 0, 0);
  return t('boot.untilMorning', { time: formatTime(morning) });
}

let listenersInstalled = false;

function installPageListeners(): void {
  if (listenersInstalled) return;
  listenersInstalled = true;
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) holdToast('hidden');
    else {
      releaseToast('hidden');
      void refreshSystemAccent();
    }
    checkNudge();
  });
  window.addEventListener('focus', () => void refreshSystemAccent());
}

// The chrome's start-up; "Try again" runs it again after a failure.
export async function boot(): Promise<void> {
  if (phase !== 'idle') return;
  phase = 'running';

  api.setUiLang(navigator.language, untilMorningLabel()).catch(() => undefined);
  api.appMenu().then(
    (answer: unknown) => {
      bootInfo.appMenuShown = answer === 'missing' || answer === 'added';
    },
    () => undefined,
  );

  let started = true;
  try {
    await subscribeAll();
  } catch {
    started = false;
  }

  // The entry page asked for the lock and the state as it started. Its answers stand unless the core spoke of
  // either before the chrome listened: then both are asked again, and what it said is heard once they are in.
  const early = await takeEarlyAsks();
  const missed = early?.heard ?? [];
  const fresh = !early || missed.length > 0;
  // The state is asked for beside the lock rather than after it, and still taken in only once the lock is
  // known, so that a locked chrome never shows it.
  const lockAsked = fresh ? api.isLocked() : early.locked;
  const stateAsked = fresh ? api.getState() : early.state;
  stateAsked.catch(() => undefined);
  const [stateRead] = await Promise.all([
    lockAsked
      .then((locked: unknown) => {
        app.locked = locked === true;
      })
      .then(() => refreshState(stateAsked))
      .then(
        () => true,
        () => false,
      ),
    refreshRuntime().catch(() => undefined),
    refreshDownloads().catch(() => undefined),
    api.updateReady().then(
      (update: unknown) => {
        app.update = (update as UpdateInfo | null) ?? null;
      },
      () => undefined,
    ),
    api.getMedia().then(
      (ask: unknown) => {
        if (ask && !app.media) app.media = ask as MediaAsk;
      },
      () => undefined,
    ),
  ]);

  // What the core said before the chrome listened reaches the chrome's listeners now, in order.
  for (const message of missed) redeliver(message);

  if (!started || !stateRead) {
    ui.initFailed = true;
    phase = 'idle';
    return;
  }
  ui.initFailed = false;
  phase = 'done';

  // The service that was on screen when the app last ran opens again, unless an open request shows another.
  // Safe mode exists to keep a page that breaks the app from loading: its card waits for Wake instead.
  const openShown = () => {
    const shown = app.s ? shownService(app.s) : null;
    if (!app.locked && !app.s?.safeMode && shown?.enabled) void showService(shown.id, true);
  };
  if (!app.locked) {
    api.takeOpenRequest().then(
      (request: unknown) => {
        if (Array.isArray(request) && typeof request[1] === 'string') void openAddress(request[0], request[1], 'url');
        else openShown();
      },
      openShown,
    );
  }
  api.updatedTo().then(
    (version: unknown) => {
      if (typeof version !== 'string' || !version) return;
      const text = t('toast.updatedTo', { version });
      if (app.locked) holdNotice(text);
      else showToast(text, true);
    },
    () => undefined,
  );
  startNudge();
  installPageListeners();
}
