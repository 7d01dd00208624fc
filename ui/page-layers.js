// The page's layers and which way their imports may point, as zones for
// ESLint's `import-x/no-restricted-paths`. Every folder of ui/src is a
// layer; only the composition root (main.js, start.js) sits beside them and
// may import anything.
import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const REPOSITORY = fileURLToPath(new URL('..', import.meta.url));
const SOURCES = 'ui/src';
const VIEWS = `${SOURCES}/views`;

/** Each layer, what it may import besides itself, and why. */
export const PAGE_LAYERS = Object.freeze({
  state: { imports: [], why: 'the state and its rules stand on nothing else' },
  text: { imports: [], why: 'texts and their lookup know no state and no view' },
  markdown: { imports: [], why: 'the renderer is a pure function of the text' },
  platform: { imports: [], why: 'the native side and web storage know nothing of the page' },
  connection: {
    imports: ['state', 'platform/build-settings.js'],
    why: 'the worker connection turns frames into state changes; storing and texts are the actions\' part',
  },
  actions: {
    imports: ['state', 'text', 'markdown', 'platform', 'connection'],
    why: 'actions change the state and call the native side and the connection; they know no view',
  },
  views: {
    imports: ['state', 'text', 'markdown'],
    why: 'views show the state and call the actions they are given; they never reach storage, the native side or the connection',
  },
});

// A view's own modules are its folder (or file); what views share is in views/shared.
function viewZones() {
  const units = readdirSync(`${REPOSITORY}/${VIEWS}`).filter((entry) => entry !== 'shared');
  return [
    ...units.map((unit) => ({
      target: `${VIEWS}/${unit}`,
      from: VIEWS,
      except: [`./${unit}`, './shared'],
      message: 'A view imports no other view; put what views share in views/shared.',
    })),
    {
      target: `${VIEWS}/shared`,
      from: VIEWS,
      except: ['./shared'],
      message: 'What views share imports no view.',
    },
  ];
}

/** The options of `import-x/no-restricted-paths` for the page's sources. */
export function pageImportZones() {
  const layerZones = Object.entries(PAGE_LAYERS).map(([layer, { imports, why }]) => ({
    target: `${SOURCES}/${layer}`,
    from: SOURCES,
    except: [`./${layer}`, ...imports.map((allowed) => `./${allowed}`)],
    message: `${layer} may import ${[layer, ...imports].join(', ')} only: ${why}.`,
  }));
  return { basePath: REPOSITORY, zones: [...layerZones, ...viewZones()] };
}
