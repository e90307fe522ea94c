// The unit tests see the chrome as it is once started: the recipe glyphs in.
import { loadGlyphs } from '../shell/recipes';

if (!(await loadGlyphs())) throw new Error('the recipe glyphs did not load');
