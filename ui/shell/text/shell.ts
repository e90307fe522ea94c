import type { Catalogue } from '../messages';

export const shell: Catalogue = {
  'boot.failed': 'Couldn’t load Ombrix',
  'boot.retry': 'Try again',
  'boot.untilMorning': 'Until {time}',
  'shell.services': 'Services',
  'shell.allServices': 'All services',
  'shell.workspace': 'Workspace: {name}',
  'shell.stage': 'Service',
  'sidebar.resize': 'Resize sidebar',
  'sidebar.resizeValue': { one: '{n} pixel wide', other: '{n} pixels wide' },
  'sidebar.resizeTip': 'Drag to resize. Double-click for the default width',
};
