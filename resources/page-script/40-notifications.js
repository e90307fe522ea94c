
// Notifications never reach the engine: the page is told they are allowed, each one goes to the program, and a
// click on the system's notification comes back to the page's own object, as a browser would deliver it.
const LIVE_MAX = 20;
const noteLive = Object.create(null);
const noteOrder = Object.create(null);
let noteHead = 0;
let noteTail = 0;
let noteCount = 0;
// Random start, so that a notification of the page before a reload never matches one made after it.
let noteSeq = floor(random() * 1000000);

const noteOptions = (options) => (options !== null && typeof options === 'object' ? options : {});
const notifyMsg = (title, options, id, data) => {
  const o = noteOptions(options);
  const msg = { kind: 'notify', title: str(title, 200), body: str(o.body, 600) };
  if (id !== undefined) msg.id = id;
  if (data !== undefined) msg.data = data;
  msg.silent = o.silent === true;
  msg.tag = str(o.tag, 128);
  return msg;
};
const fireOn = (target, type) => {
  let event;
  try {
    event = new NativeEvent(type);
    apply(dispatchOf, target, [event]);
  } catch (error) {
    // the page's listeners are its own business
  }
  try {
    const handler = target['on' + type];
    if (typeof handler === 'function') apply(handler, target, [event]);
  } catch (error) {
    // a handler that throws does not stop the others
  }
};

// The order table holds only live notifications (closed and clicked ones leave it at once), so a page that keeps
// one notification and shows and closes many others holds no more than 20.
const forget = (id, slot) => {
  delete noteLive[id];
  delete noteOrder[slot];
  noteCount -= 1;
};
let forgetNote;

class OmbrixNotification extends EventTarget {
  #id;
  #slot;
  static {
    forgetNote = (note) => forget(note.#id, note.#slot);
  }
  constructor(title, options) {
    super();
    const o = noteOptions(options);
    this.title = toText(title);
    this.body = o.body === undefined ? '' : toText(o.body);
    this.tag = o.tag === undefined ? '' : toText(o.tag);
    this.icon = o.icon === undefined ? '' : toText(o.icon);
    this.data = o.data === undefined ? null : o.data;
    this.onclick = null;
    this.onclose = null;
    this.onerror = null;
    this.onshow = null;
    noteSeq = (noteSeq + 1) % 1000000;
    const id = noteSeq;
    this.#id = id;
    this.#slot = noteTail;
    noteLive[id] = this;
    noteOrder[noteTail] = this;
    noteTail += 1;
    noteCount += 1;
    while (noteCount > LIVE_MAX && noteHead < noteTail) {
      const oldest = noteOrder[noteHead];
      noteHead += 1;
      if (oldest) forget(oldest.#id, oldest.#slot);
    }
    send(notifyMsg(title, options, id));
    apply(microtask, window, [() => fireOn(this, 'show')]);
  }
  close() {
    const id = this.#id;
    if (noteLive[id] !== this) return;
    forget(id, this.#slot);
    if (this.tag !== '') send({ kind: 'closeNotify', tag: str(this.tag, 128), id });
    fireOn(this, 'close');
  }
  static get permission() {
    return 'granted';
  }
  static get maxActions() {
    return 0;
  }
  static requestPermission(callback) {
    if (typeof callback === 'function') {
      apply(microtask, window, [() => {
        try {
          callback('granted');
        } catch (error) {
          // the page's own callback
        }
      }]);
    }
    return resolved('granted');
  }
}
define(window, 'Notification', { value: OmbrixNotification, writable: true, enumerable: false, configurable: true });

// Runs inside the program's own call, so that the page's click handler carries the click on the notification.
callIn('__ombrixClick', (id) => {
  if (typeof id !== 'number' || !isInteger(id)) return;
  const note = noteLive[id];
  if (!note) return;
  forgetNote(note);
  fireOn(note, 'click');
}, true);

// A service worker's notification cannot receive the click here; its data may carry the link to open.
if (typeof ServiceWorkerRegistration === 'function') {
  define(ServiceWorkerRegistration.prototype, 'showNotification', {
    value: function showNotification(title, options) {
      let data;
      try {
        const text = stringify(noteOptions(options).data);
        if (typeof text === 'string' && text.length <= 2048) data = text;
      } catch (error) {
        data = undefined;
      }
      send(notifyMsg(title, options, undefined, data));
      return resolved(undefined);
    },
    writable: true, enumerable: true, configurable: true,
  });
}

if (typeof Permissions === 'function' && typeof Permissions.prototype.query === 'function') {
  const nativeQuery = Permissions.prototype.query;
  define(Permissions.prototype, 'query', {
    value: function query(descriptor) {
      let name;
      try {
        name = descriptor !== null && typeof descriptor === 'object' ? descriptor.name : undefined;
      } catch (error) {
        name = undefined;
      }
      if (name === 'notifications' || name === 'push') {
        return resolved({ name, state: 'granted', onchange: null, addEventListener() {}, removeEventListener() {} });
      }
      return apply(nativeQuery, this, arguments);
    },
    writable: true, enumerable: true, configurable: true,
  });
}
