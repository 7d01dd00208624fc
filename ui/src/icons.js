// The page's small inline icons, all on a 24-unit grid. They are markup
// strings so that a view can write them straight into its template.

const LINE = 'fill="none" stroke-linecap="round" stroke-linejoin="round"';

function icon(size, body, attrs = '', className = 'icon') {
  return `<svg class="${className}" width="${size}" height="${size}" viewBox="0 0 24 24" aria-hidden="true" focusable="false" ${attrs}>${body}</svg>`;
}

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
