/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { fileURLToPath } from 'node:url';

// The host embeds dist/ file by file, so the build must emit only the page's
// own files: the shell, one style sheet, the main script and the lazily loaded
// dialog module, plus the brand images from public/.
export default defineConfig({
  // JSX goes through src/jsx/ so that elements call plain bindings instead of
  // going through React's CommonJS module object (see jsx-runtime.ts there).
  plugins: [react({ jsxImportSource: '/src/jsx' }), tailwindcss()],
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
