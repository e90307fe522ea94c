import { messages } from '../messages';
import { card } from './card';
import { errors } from './errors';
import { shell } from './shell';
import { toasts } from './toasts';

export const t = messages({ ...card, ...shell, ...toasts, ...errors });
