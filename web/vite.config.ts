/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { fileURLToPath } from 'node:url';
import { minify as terser } from 'terser';

const ownSource = fileURLToPath(new URL('./src/', import.meta.url));
// React and its JSX runtime are CommonJS modules; src/jsx/ re-exports what the
// page uses as plain bindings (see there).
const bindingsFor: Record<string, string> = {
  react: fileURLToPath(new URL('./src/jsx/react.ts', import.meta.url)),
  'react/jsx-runtime': fileURLToPath(new URL('./src/jsx/jsx-runtime.ts', import.meta.url)),
};

// In the build the page's own modules import React through src/jsx/; those
// modules and the libraries get React itself.
function reactThroughBindings(): Plugin {
  const bindings = new Set(Object.values(bindingsFor));
  return {
    name: 'dovra:react-bindings',
    enforce: 'pre',
    apply: 'build',
    resolveId(id, importer) {
      if (!Object.hasOwn(bindingsFor, id) || !importer) return null;
      const from = importer.split('?')[0];
      return from.startsWith(ownSource) && !bindings.has(from) ? bindingsFor[id] : null;
    },
  };
}

// The bundler wraps each dynamic import in a helper that first preloads the
// imported module's dependencies and style sheets. The one lazily loaded
// module here has none (checked below), so the helper only loads it.
const preloadHelper = '\0vite/preload-helper.js';
function importWithoutPreload(): Plugin {
  return {
    name: 'dovra:import-without-preload',
    enforce: 'pre',
    apply: 'build',
    resolveId: (id) => (id === preloadHelper ? id : null),
    load: (id) => (id === preloadHelper ? 'export const __vitePreload = (load) => load();' : null),
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type !== 'chunk' || file.isEntry) continue;
        const needs = [...file.imports, ...(file.viteMetadata?.importedCss ?? [])];
        if (needs.length > 0) this.error(`${file.fileName} needs ${needs.join(', ')} loaded first; the import helper does not do that`);
      }
    },
  };
}

// The bundler's minifier stops short of what terser's compressor finds (about
// 3.7 KB of the main script, most of it in the libraries). Compressing with
// terser first, with its safe options only, and then minifying as usual
// gives the smaller script; names are left to the bundler's minifier.
function compressFirst(): Plugin {
  return {
    name: 'dovra:compress-first',
    apply: 'build',
    async renderChunk(code, _chunk, options) {
      const sourceMap = Boolean(options.sourcemap);
      const result = await terser(code, {
        module: true,
        ecma: 2020,
        compress: { passes: 3 },
        mangle: false,
        format: { comments: false },
        sourceMap,
      });
      if (result.code === undefined) return null;
      return { code: result.code, map: sourceMap ? (result.map as string) : null };
    },
  };
}

// The host embeds dist/ file by file, so the build must emit only the page's
// own files: the shell, one style sheet, the main script and the lazily loaded
// dialog module, plus the brand images from public/.
export default defineConfig({
  plugins: [react(), tailwindcss(), reactThroughBindings(), importWithoutPreload(), compressFirst()],
  build: {
    outDir: fileURLToPath(new URL('../dist', import.meta.url)),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    // One main script and one lazily loaded module without dependencies: there
    // is nothing to preload, so the preload polyfill and helper stay out.
    modulePreload: false,
  },
  server: { host: '127.0.0.1', port: 5173, strictPort: true },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
    // The suite shares the machine with builds and browser tests; a drawing
    // test may then take several seconds without being wrong.
    testTimeout: 30_000,
  },
});
