// The product's own addresses, the same three the core lets `open_link` open, and the host updates come from.
export const WEBSITE = 'https://ombrix.app';
export const RELEASE_NOTES = `${WEBSITE}/changelog`;
export const REPORT_PROBLEM = 'mailto:hello@ombrix.app';
export const UPDATE_HOST = 'updates.ombrix.app';
