// The real core on the simulated platform, serving the chrome over HTTP (ombrix-sim --serve-chrome), with what
// it prints collected line by line.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

export const simPath = process.env.OMBRIX_SIM;

// `root` reuses the folders of an earlier run (its stop then leaves them, for the next one); `keep` leaves a new
// run's folders too.
// `env` adds to the program's environment; "@root@" in a value stands for the run's folder. `args` go to the
// driver after `--serve-chrome`.
export async function startCore({ root: given, keep = false, env: extraEnv = {}, args = [] } = {}) {
  const root = given ?? mkdtempSync(path.join(os.tmpdir(), 'ombrix-core-'));
  const leave = keep || given !== undefined;
  const env = { ...process.env };
  for (const kind of ['CONFIG', 'DATA', 'CACHE', 'STATE']) env[`XDG_${kind}_HOME`] = path.join(root, kind.toLowerCase());
  for (const [name, value] of Object.entries(extraEnv)) env[name] = value.replaceAll('@root@', root);
  // The shared browser folder is there, as after a first run: the first service of a new profile waits a
  // moment on the simulated clock ("warming"), and nothing moves that clock while the chrome is served.
  mkdirSync(path.join(root, 'data', 'app.ombrix.desktop', 'EBWebView'), { recursive: true, mode: 0o700 });
  const child = spawn(simPath, ['--serve-chrome', ...args], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  // A driver that ended on its own (an update installing ends it) must not turn a later `stop` into an error.
  child.stdin.on('error', () => undefined);
  const lines = [];
  const waiters = new Set();
  readline.createInterface({ input: child.stdout }).on('line', (text) => {
    if (!text.startsWith('{')) return;
    lines.push(JSON.parse(text));
    for (const waiter of waiters) waiter();
  });

  // The first line that matches, once it has been printed.
  function waitFor(match, what = 'a line') {
    return new Promise((resolve, reject) => {
      const check = () => {
        const found = lines.find(match);
        if (found) {
          waiters.delete(check);
          clearTimeout(timer);
          resolve(found);
        }
      };
      const timer = setTimeout(() => {
        waiters.delete(check);
        // What it printed last tells a hang from a slow machine.
        const last = lines.slice(-8).map((l) => JSON.stringify(l).slice(0, 300)).join('\n  ');
        reject(new Error(`ombrix-sim never printed ${what}; its last lines:\n  ${last}`));
      }, 20_000);
      waiters.add(check);
      check();
    });
  }

  const serving = await waitFor((l) => 'serving' in l, 'its address');
  const origin = serving.serving.replace(/\/$/, '');

  async function invoke(name, args = {}) {
    const send = () =>
      fetch(origin + '/__ombrix/invoke', {
        method: 'POST',
        headers: { 'content-type': 'application/json', origin },
        body: JSON.stringify({ name, args }),
      });
    let response;
    try {
      response = await send();
    } catch (error) {
      // A connection that failed before any answer (a busy machine resets one now and then): a read is
      // asked again, a command that changes something is not, since it may have run.
      if (!name.startsWith('get_')) throw new Error(`${name}: ${error.cause?.message ?? error.message}`);
      response = await send();
    }
    const answer = await response.json();
    if ('error' in answer) throw new Error(answer.error);
    return answer.ok;
  }

  return {
    origin,
    root,
    // The program's state file in this run's folders.
    statePath: path.join(root, 'config', 'app.ombrix.desktop', 'state.json'),
    lines,
    waitFor,
    invoke,
    // One line for the driver, as its standard input takes them (an event, an inspect).
    send: (line) => child.stdin.write(JSON.stringify(line) + '\n'),
    invoked: (name) => lines.filter((l) => l.http_invoke === name).map((l) => l.args),
    // The driver's exit code, once it has ended (on its own, or after `stop`).
    exited: new Promise((resolve) => child.once('exit', (code) => resolve(code))),
    async stop() {
      child.stdin.end();
      let hung = false;
      if (child.exitCode === null && child.signalCode === null) {
        // Standard input closed ends the driver; the half minute only ends a hang, which then fails the test.
        let timer;
        await new Promise((resolve) => {
          child.once('exit', resolve);
          timer = setTimeout(() => {
            hung = true;
            child.kill('SIGKILL');
          }, 30_000);
        });
        clearTimeout(timer);
      }
      if (!leave) rmSync(root, { recursive: true, force: true });
      if (hung) throw new Error('ombrix-sim did not end when its standard input closed');
    },
  };
}
