// The page's small inline icons, all on a 24-unit grid. They are markup
// strings so that a view can write them straight into its template.

const LINE = 'fill="none" stroke-linecap="round" stroke-linejoin="round"';

function icon(size, body, attrs = '', className = 'icon') {
  return `<svg class="${className}" width="${size}" height="${size}" viewBox="0 0 24 24" aria-hidden="true" focusable="false" ${attrs}>${body}</svg>`;
}

export const appleIcon = icon(
  18,
  '<path fill="#fff" d="M16.37 12.6c.02 2.5 2.2 3.33 2.22 3.34-.02.06-.35 1.19-1.15 2.36-.69 1.01-1.41 2.02-2.54 2.04-1.11.02-1.47-.66-2.74-.66s-1.67.64-2.72.68c-1.09.04-1.92-1.1-2.62-2.1-1.42-2.06-2.51-5.82-1.05-8.36.73-1.26 2.02-2.06 3.43-2.08 1.07-.02 2.08.72 2.74.72.65 0 1.88-.89 3.17-.76.54.02 2.05.22 3.02 1.64-.08.05-1.8 1.05-1.76 3.14zM14.28 5.17c.58-.7.97-1.68.86-2.65-.84.03-1.85.56-2.45 1.26-.54.62-1.01 1.61-.88 2.57.93.07 1.89-.48 2.47-1.18z"/>',
);

export const googleIcon = icon(
  18,
  '<path fill="#4285F4" d="M22.56 12.25c0-.78-.07-1.53-.2-2.25H12v4.26h5.92a5.06 5.06 0 0 1-2.2 3.32v2.77h3.57c2.08-1.92 3.27-4.74 3.27-8.1z"/>'
  + '<path fill="#34A853" d="M12 23c2.97 0 5.46-.98 7.28-2.66l-3.57-2.77c-.98.66-2.23 1.06-3.71 1.06-2.86 0-5.29-1.93-6.16-4.53H2.18v2.84A11 11 0 0 0 12 23z"/>'
  + '<path fill="#FBBC05" d="M5.84 14.09A6.6 6.6 0 0 1 5.5 12c0-.73.13-1.43.34-2.09V7.07H2.18A11 11 0 0 0 1 12c0 1.78.43 3.45 1.18 4.93l3.66-2.84z"/>'
  + '<path fill="#EA4335" d="M12 5.38c1.62 0 3.06.56 4.21 1.64l3.15-3.15C17.45 2.09 14.97 1 12 1A11 11 0 0 0 2.18 7.07l3.66 2.84C6.71 7.31 9.14 5.38 12 5.38z"/>',
);

// A round speech bubble whose tail points to the lower left.
export const newChatIcon = icon(
  16,
  '<path d="M21 11.5a8.5 8.5 0 0 1-12.4 7.55L3 21l1.95-5.6A8.5 8.5 0 1 1 21 11.5z"/>',
  `${LINE} stroke="currentColor" stroke-width="2"`,
);

// A window with a side panel: rounded frame plus a line near its left edge.
export const sidebarIcon = icon(
  18,
  '<rect x="3" y="4" width="18" height="16" rx="3"/><path d="M9 4v16"/>',
  `fill="none" stroke="currentColor" stroke-width="2"`,
);

export const upArrowIcon = icon(
  20,
  '<path d="M12 19V5M5.5 11.5 12 5l6.5 6.5"/>',
  `${LINE} stroke="#0915FF" stroke-width="2.2"`,
);

export const backIcon = icon(
  24,
  '<path d="M15 5l-7 7 7 7"/>',
  `fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"`,
);

export const checkIcon = icon(
  20,
  '<path d="M5 12.5l4.5 4.5L19 7.5"/>',
  `${LINE} stroke="#0915FF" stroke-width="2.4"`,
  'icon check-icon',
);
