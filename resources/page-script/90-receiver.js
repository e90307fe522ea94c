
// The program's page calls reach the top frame only, through the host object; they carry no user activation,
// so nothing is deferred.
if (FRAME === 0 && typeof ipc.receive === 'function') {
  ipc.receive((data) => {
    if (data === null || typeof data !== 'object') return;
    const name = data.ombrix;
    const args = data.args;
    if (typeof name !== 'string' || !isArray(args)) return;
    const fn = registry[name];
    if (typeof fn === 'function') apply(fn, undefined, args);
  });
}
