import type { Catalogue } from '../messages';

export const toasts: Catalogue = {
  'fail.line': '{what}: {error}',
  'toast.dismiss': 'Dismiss',
  'toast.updatedTo': 'Updated to {version}',
  'toast.unresponsive': '{name} isn’t responding.',
  'toast.unresponsivePrivate': 'Reload signs it out.',
  'toast.thisService': 'This service',
  'toast.reload': 'Reload',
  'toast.reloading': 'Reloading {name}',
  'toast.reloadFailed': 'Couldn’t reload',
  'toast.openFailed': 'Couldn’t open {name}',
  'toast.tryAgain': 'Try again',
  'toast.openLinkFailed': 'Couldn’t open the link',
  'toast.switchFailed': 'Couldn’t switch workspace',
  'toast.settingsFailed': 'Couldn’t save settings',
  'toast.panelFailed': 'Couldn’t open this panel',
  'toast.googleSignin': 'Google won’t sign in here. A different user agent usually helps.',
  'toast.setUserAgent': 'Set user agent',
  'toast.selectorFilled': 'Selector filled in. Save to follow it.',
  'toast.firstHint': 'Right-click a service for sleep, mute and more · {key} searches everything',
};
