// Jobs run later, each as a task of its own and in posting order, so that no code of the page ever runs
// inside a script the program runs (which would count as the user's activation). The message's data is never
// read: the page could own a getter on it.
const deferJobs = Object.create(null);
let deferNext = 0;
let deferRun = 0;
const deferChannel = new MessageChannel();
deferChannel.port1.onmessage = () => {
  const n = deferRun;
  const job = deferJobs[n];
  delete deferJobs[n];
  deferRun = n + 1;
  if (typeof job === 'function') job();
};
const deferPost = deferChannel.port2.postMessage.bind(deferChannel.port2);
const later = (job) => {
  deferJobs[deferNext] = job;
  deferPost(deferNext);
  deferNext += 1;
};
