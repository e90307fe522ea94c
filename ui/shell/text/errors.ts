import type { Catalogue } from '../messages';

export const errors: Catalogue = {
  'err.generic': 'Something went wrong.',
};
