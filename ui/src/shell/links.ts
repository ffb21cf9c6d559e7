// Where the shell's links lead.
export const WEBSITE_URL = 'https://scrivel.app';
export const SUPPORT_URL = 'https://scrivel.app/support';

export const PRIVACY_ROUTE = '/privacy';
export const TERMS_ROUTE = '/terms';
export const LEGAL_ROUTE = '/legal';
export const HOME_ROUTE = '/';
