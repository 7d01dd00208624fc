// The page's font files, taken from their npm packages at build time and
// served under /fonts/ by the names the style sheet asks for. The files are
// not copied into the repository; their licences are, beside this list.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, renameSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const VARIABLE_JP_BUILDER = fileURLToPath(new URL('./build_noto_sans_jp_vf.py', import.meta.url));

function packageFolder(packageName) {
  return dirname(require.resolve(`${packageName}/package.json`));
}

function packageFile(packageName, relativePath) {
  return () => join(packageFolder(packageName), relativePath);
}

function findFontToolsPython() {
  for (const python of ['python3', '/usr/bin/python3']) {
    const probe = spawnSync(python, ['-c', 'import fontTools'], { stdio: 'ignore' });
    if (probe.status === 0) return python;
  }
  return null;
}

// Noto Sans JP is packaged only as static weights: the variable font is
// interpolated from three of them once (about a minute) and cached by the
// package's version. Without fontTools the static Regular stands in, and
// bold Japanese text then shows at regular weight.
function variableNotoSansJp(logger) {
  const folder = packageFolder('@expo-google-fonts/noto-sans-jp');
  const { version } = JSON.parse(readFileSync(join(folder, 'package.json'), 'utf8'));
  const cacheFolder = join(folder, '..', '..', '.cache', 'nomari-fonts');
  const cached = join(cacheFolder, `NotoSansJP-VF-${version}.ttf`);
  if (existsSync(cached)) return cached;
  const python = findFontToolsPython();
  if (!python) {
    logger.warn('fontTools (Debian: python3-fonttools) is missing: shipping the static Noto Sans JP Regular as NotoSansJP-VF.ttf');
    return join(folder, '400Regular/NotoSansJP_400Regular.ttf');
  }
  mkdirSync(cacheFolder, { recursive: true });
  const partial = `${cached}.${process.pid}.partial`;
  execFileSync(python, [VARIABLE_JP_BUILDER, folder, partial], { stdio: 'inherit' });
  renameSync(partial, cached);
  return cached;
}

/** Served name → function giving the file to serve under that name. */
export const PAGE_FONTS = Object.freeze({
  'SUIT-Variable.ttf': packageFile('@sun-typeface/suit', 'fonts/variable/ttf/SUIT-Variable.ttf'),
  'NotoSansJP-VF.ttf': variableNotoSansJp,
  'Poppins-Regular.ttf': packageFile('@expo-google-fonts/poppins', '400Regular/Poppins_400Regular.ttf'),
  'Poppins-Medium.ttf': packageFile('@expo-google-fonts/poppins', '500Medium/Poppins_500Medium.ttf'),
  'Poppins-SemiBold.ttf': packageFile('@expo-google-fonts/poppins', '600SemiBold/Poppins_600SemiBold.ttf'),
  'Poppins-Bold.ttf': packageFile('@expo-google-fonts/poppins', '700Bold/Poppins_700Bold.ttf'),
});

/**
 * Emits the fonts into the build as fonts/<name> and serves them from the
 * dev server under the same paths.
 */
export function pageFonts() {
  let logger = console;
  return {
    name: 'nomari-page-fonts',
    configResolved(config) {
      logger = config.logger;
    },
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const match = /^\/fonts\/([^/?#]+)/.exec(request.url ?? '');
        if (!match || !Object.hasOwn(PAGE_FONTS, match[1])) {
          next();
          return;
        }
        response.setHeader('Content-Type', 'font/ttf');
        response.end(readFileSync(PAGE_FONTS[match[1]](logger)));
      });
    },
    generateBundle() {
      for (const [name, locate] of Object.entries(PAGE_FONTS)) {
        this.emitFile({ type: 'asset', fileName: `fonts/${name}`, source: readFileSync(locate(logger)) });
      }
    },
  };
}

/**
 * Vite's logger without its notice that /fonts/… in the style sheet is not
 * a file it knows: those files come from pageFonts(), not from public/.
 */
export function loggerForPageFonts(createLogger) {
  const logger = createLogger();
  const fontNotice = /^\/fonts\/[^ ]+\.ttf referenced in .* didn't resolve at build time/;
  for (const method of ['warn', 'warnOnce']) {
    const original = logger[method].bind(logger);
    logger[method] = (message, options) => {
      if (!fontNotice.test(String(message).trim())) original(message, options);
    };
  }
  return logger;
}
