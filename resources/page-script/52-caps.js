
// Once per page load, so the program can say why calls or passkey sign-in fail. Outside a secure context the
// passkey API never exists, and its absence would read as no support.
if (FRAME === 0) {
  const caps = { kind: 'caps', rtc: typeof window.RTCPeerConnection === 'function' };
  if (window.isSecureContext) caps.pk = typeof window.PublicKeyCredential === 'function';
  send(caps);
}
