// The page's small inline icons, all on a 24-unit grid. They are markup
// strings so that a view can write them straight into its template.

const BRAND_STROKE = '#0915FF';

// Every icon is an outline; most have round line ends and corners.
function icon(size, body, { stroke = 'currentColor', width = 2, round = true, className = 'icon' } = {}) {
  const ends = round ? ' stroke-linecap="round" stroke-linejoin="round"' : '';
  return `<svg class="${className}" width="${size}" height="${size}" viewBox="0 0 24 24" aria-hidden="true" focusable="false" fill="none" stroke="${stroke}" stroke-width="${width}"${ends}>${body}</svg>`;
}

// A round speech bubble whose tail points to the lower left.
export const newChatIcon = icon(16, '<path d="M21 11.5a8.5 8.5 0 0 1-12.4 7.55L3 21l1.95-5.6A8.5 8.5 0 1 1 21 11.5z"/>');

// A window with a side panel: rounded frame plus a line near its left edge.
export const sidebarIcon = icon(18, '<rect x="3" y="4" width="18" height="16" rx="3"/><path d="M9 4v16"/>', {
  round: false,
});

export const upArrowIcon = icon(20, '<path d="M12 19V5M5.5 11.5 12 5l6.5 6.5"/>', {
  stroke: BRAND_STROKE,
  width: 2.2,
});

export const backIcon = icon(24, '<path d="M15 5l-7 7 7 7"/>', { width: 2.2 });

export const checkIcon = icon(20, '<path d="M5 12.5l4.5 4.5L19 7.5"/>', {
  stroke: BRAND_STROKE,
  width: 2.4,
  className: 'icon check-icon',
});

// A pencil, tip to the lower left: the sidebar's mark of a conversation
// with a draft.
export const draftIcon = icon(14, '<path d="M4 20l1-4.5L16 4.5a2.1 2.1 0 0 1 3 3L8 18.5z"/><path d="M14 6.5l3 3"/>', {
  className: 'icon draft-icon',
});

// Copying and finding in the conversation: two overlapping sheets, a tick,
// a magnifying glass, chevrons up and down, a cross.
export const copyIcon = icon(16, '<rect x="9" y="9" width="11" height="11" rx="2"/><path d="M5 15V6a2 2 0 0 1 2-2h8"/>');
export const copiedIcon = icon(16, '<path d="M5 12.5l4.5 4.5L19 7.5"/>', { width: 2.4 });
export const searchIcon = icon(18, '<circle cx="11" cy="11" r="6.5"/><path d="M16 16l4.5 4.5"/>');
export const chevronUpIcon = icon(16, '<path d="M6 15l6-6 6 6"/>');
export const chevronDownIcon = icon(16, '<path d="M6 9l6 6 6-6"/>');
export const closeIcon = icon(16, '<path d="M6 6l12 12M18 6 6 18"/>');
