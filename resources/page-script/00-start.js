(() => {
'use strict';
// The host object is what the program gives this document; without it (a frame of another site) nothing runs.
const ipc = window.__OMBRIX_HOST__;
if (!ipc || typeof ipc.invoke !== 'function' || '__ombrixBridge' in window) return;
Object.defineProperty(window, '__ombrixBridge', { value: true, writable: false, enumerable: false, configurable: false });

// Taken before any script of the page can replace them.
const apply = Reflect.apply;
const define = Object.defineProperty;
const isArray = Array.isArray;
const toText = String;
const slice = String.prototype.slice;
const then = Promise.prototype.then;
const regexTest = RegExp.prototype.test;
const startsWith = String.prototype.startsWith;
const random = Math.random;
const floor = Math.floor;
const invoke = ipc.invoke;
const savedPrint = window.print;
const savedOpen = window.open;
const visibilityOf = Object.getOwnPropertyDescriptor(Document.prototype, 'visibilityState').get;
const baseOf = Object.getOwnPropertyDescriptor(Node.prototype, 'baseURI').get;
const URLOf = URL;
const setT = setTimeout;
const clearT = clearTimeout;
const raf = requestAnimationFrame;
const perf = performance;
const perfNow = performance.now;
const now = () => apply(perfNow, perf, []);
const hasOwn = Object.prototype.hasOwnProperty;
const keysOf = Object.keys;
const isInteger = Number.isInteger;
const isFiniteNumber = Number.isFinite;
const NativePromise = Promise;
const promiseResolve = Promise.resolve;
const resolved = (value) => apply(promiseResolve, NativePromise, [value]);
const stringify = JSON.stringify;
const NativeEvent = Event;
const dispatchOf = EventTarget.prototype.dispatchEvent;
const microtask = queueMicrotask;
const trimOf = String.prototype.trim;
const matchMediaOf = window.matchMedia;
const media = (query) => apply(matchMediaOf, window, [query]);

// 0 in the top frame; in a frame a number of its own, so that one frame's "off" never ends another's "on".
const FRAME = window.top === window ? 0 : 1 + floor(random() * 2147483647);

/*DEFER*/

const ignore = () => {};
// Fire and forget: a refused or failed call is invisible to the page.
const send = (msg) => {
  try {
    apply(then, apply(invoke, undefined, ['service_bridge', { msg }]), [undefined, ignore]);
  } catch (error) {
    // the channel is gone with the document
  }
};
const str = (value, max) => (value === null || value === undefined ? '' : apply(slice, toText(value), [0, max]));
const shortcut = (combo) => send({ kind: 'shortcut', combo });
const test = (re, text) => apply(regexTest, re, [text]);
const stop = (event) => {
  event.preventDefault();
  event.stopImmediatePropagation();
};
// setTimeout and clearTimeout taken before the page could replace them, called without a receiver.
const after = (ms, fn) => apply(setT, window, [fn, ms]);
const cancel = (timer) => {
  if (timer) apply(clearT, window, [timer]);
  return 0;
};
const nextFrame = (fn) => apply(raf, window, [fn]);
