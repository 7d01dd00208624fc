// What makes an overlay modal for the keyboard and for assistive
// technology: while it is the top layer, everything else in the page's root
// is inert, Tab goes round its own controls only and Escape is its own;
// when it goes, focus goes back to the control that opened it. Layers stack:
// one opened over another makes the lower one inert in turn and gives it
// back when it goes, so closing them top first walks focus back down.

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** The controls under `root` that Tab reaches, in document order. */
export function tabStops(root) {
  return [...root.querySelectorAll(FOCUSABLE)].filter((element) => !element.closest('[inert], [hidden]'));
}

// Where focus may be put back: a control still in the document that no
// layer above has made inert.
function canTakeFocus(element) {
  return element instanceof HTMLElement && element.isConnected && !element.closest('[inert]');
}

const quoted = (value) => `"${value.replace(/["\\]/g, '\\$&')}"`;

// A selector that finds the opener again when its view has drawn it anew
// (a language change rebuilds the account panel, for instance).
function locatorOf(element) {
  if (!(element instanceof HTMLElement)) return null;
  if (element.id) return `[id=${quoted(element.id)}]`;
  const data = [...element.attributes]
    .filter((attribute) => attribute.name.startsWith('data-'))
    .map((attribute) => `[${attribute.name}=${quoted(attribute.value)}]`);
  return data.length > 0 ? `${element.localName}${data.join('')}` : null;
}

// WebKitGTK names Shift+Tab (GTK's ISO_Left_Tab) "Unidentified"; the
// physical key still says Tab.
const isTab = (event) => event.key === 'Tab' || event.code === 'Tab';

function focusLost(layer) {
  const active = document.activeElement;
  return active === null || active === document.body || layer.contains(active);
}

/**
 * Makes `layer`, a child of `app` already in the document, the modal top
 * layer. `onEscape` runs for Escape while this layer is the top one.
 * Returns `close()`, which ends it (focus goes back to the opener when it
 * was inside the layer or lost) and is safe to call twice.
 */
export function openModalLayer(app, layer, { onEscape }) {
  const opener = document.activeElement;
  const openerLocator = locatorOf(opener);
  const madeInert = [];
  for (const sibling of app.children) {
    if (sibling === layer || sibling.hasAttribute('inert')) continue;
    sibling.setAttribute('inert', '');
    madeInert.push(sibling);
  }

  // A layer under another one is inert, and the keys are the upper one's.
  const isTop = () => layer.isConnected && !layer.hasAttribute('inert');

  function onKeydown(event) {
    if (!isTop()) return;
    if (event.key === 'Escape') {
      onEscape(event);
    } else if (isTab(event)) {
      keepTabInside(event);
    }
  }

  function keepTabInside(event) {
    const stops = tabStops(layer);
    if (stops.length === 0) {
      event.preventDefault();
      return;
    }
    const first = stops[0];
    const last = stops.at(-1);
    const active = document.activeElement;
    const outside = !layer.contains(active);
    if (event.shiftKey && (outside || active === first)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (outside || active === last)) {
      event.preventDefault();
      first.focus();
    }
  }

  document.addEventListener('keydown', onKeydown);
  let open = true;

  return function close() {
    if (!open) return;
    open = false;
    document.removeEventListener('keydown', onKeydown);
    for (const sibling of madeInert) sibling.removeAttribute('inert');
    if (!focusLost(layer)) return;
    const target = canTakeFocus(opener) ? opener : openerLocator && app.querySelector(openerLocator);
    if (canTakeFocus(target)) target.focus();
  };
}

/**
 * Keeps focus in `container` across a redraw of its content: the control
 * that had it, found again by its attributes, or else the first control.
 */
export function redrawKeepingFocus(container, redraw) {
  const active = document.activeElement;
  const hadFocus = active !== null && active !== container && container.contains(active);
  const locator = hadFocus ? locatorOf(active) : null;
  redraw();
  if (!hadFocus) return;
  const again = locator && container.querySelector(locator);
  (again ?? tabStops(container)[0] ?? container).focus();
}
