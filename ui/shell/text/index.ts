import { messages } from '../messages';
import { card } from './card';
import { errors } from './errors';
import { onboarding, rowTexts } from './onboarding';
import { shell } from './shell';
import { sidebar } from './sidebar';
import { stageTexts } from './stage';
import { toasts } from './toasts';

export const t = messages({ ...card, ...shell, ...toasts, ...errors, ...onboarding, ...rowTexts, ...stageTexts, ...sidebar });
