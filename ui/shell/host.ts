// The one host object the program installs on the page before any page script runs. Outside the program
// (a plain browser previewing the chrome) it is absent and the chrome answers from its mock instead.

export interface HostEvent {
  event: string;
  payload: unknown;
}

export interface Host {
  // Resolves to the command's JSON result; rejects with its one error text, or with an Error when the
  // channel itself failed.
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  // Resolves once the subscription is in place, to the function that ends it.
  listen(event: string, handler: (message: HostEvent) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __OMBRIX_HOST__?: Host;
  }
}

export function programHost(): Host | undefined {
  return typeof window === 'undefined' ? undefined : window.__OMBRIX_HOST__;
}

export const inApp = programHost() !== undefined;

let preview: Promise<Host> | null = null;

// The mock is a chunk of its own, fetched only in preview mode.
export function host(): Promise<Host> {
  const own = programHost();
  if (own) return Promise.resolve(own);
  preview ??= import('./mock').then((module) => module.previewHost());
  return preview;
}
