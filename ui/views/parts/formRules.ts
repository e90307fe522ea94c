// The Add service form's checks: what the address field turns into and the one sentence it shows when it can't.
import { hostWithoutWww, isHostLabel, normaliseAddress, templateAddress } from '../../shell/recipes';
import { t } from '../../shell/text';

export interface AddressRules {
  urlTemplate?: string;
  urlExample?: string;
}

export function teamExample(rules: AddressRules): string {
  if (rules.urlTemplate && rules.urlExample) {
    const [before, after] = rules.urlTemplate.split('{}');
    const example = rules.urlExample;
    if (example.startsWith(before) && example.endsWith(after ?? '')) {
      const team = example.slice(before.length, example.length - (after ?? '').length);
      if (isHostLabel(team)) return team;
    }
  }
  return 'acme';
}

// The stored address, or the error text.
export function readAddress(text: string, rules: AddressRules): { url: string } | { error: string } {
  const typed = text.trim();
  if (rules.urlTemplate) {
    if (!typed) return { error: t('form.errTeam') };
    const url = templateAddress(rules.urlTemplate, typed);
    return url ? { url } : { error: t('form.errTeamBad', { team: teamExample(rules) }) };
  }
  if (!typed) return { error: t('form.errUrl') };
  const url = normaliseAddress(typed);
  return url ? { url } : { error: t('form.errAddr') };
}

// What a template's field shows behind a team name being typed: the part of the template after "{}".
export function endsIn(text: string, template: string | undefined): string | null {
  if (!template || !/^[a-z0-9-]{0,63}$/i.test(text.trim())) return null;
  return template.split('{}')[1] ?? '';
}

// The name a custom site is stored under when none was typed.
export function defaultName(name: string, url: string): string {
  return name.trim() || hostWithoutWww(url);
}
