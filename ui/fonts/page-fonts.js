// The page's font files, taken from their npm packages at build time and
// served under /fonts/ by the names the style sheet asks for. The files are
// not copied into the repository; their licences are, beside this list.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';

const require = createRequire(import.meta.url);

function packageFile(packageName, relativePath) {
  return join(dirname(require.resolve(`${packageName}/package.json`)), relativePath);
}

/** Served name → file in node_modules. */
export const PAGE_FONTS = Object.freeze({
  'SUIT-Variable.ttf': packageFile('@sun-typeface/suit', 'fonts/variable/ttf/SUIT-Variable.ttf'),
  'NotoSansJP-VF.ttf': packageFile('@expo-google-fonts/noto-sans-jp', '400Regular/NotoSansJP_400Regular.ttf'),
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
  return {
    name: 'nomari-page-fonts',
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const match = /^\/fonts\/([^/?#]+)/.exec(request.url ?? '');
        const file = match && Object.hasOwn(PAGE_FONTS, match[1]) ? PAGE_FONTS[match[1]] : null;
        if (!file) {
          next();
          return;
        }
        response.setHeader('Content-Type', 'font/ttf');
        response.end(readFileSync(file));
      });
    },
    generateBundle() {
      for (const [name, file] of Object.entries(PAGE_FONTS)) {
        this.emitFile({ type: 'asset', fileName: `fonts/${name}`, source: readFileSync(file) });
      }
    },
  };
}
