// React's JSX runtime is a CommonJS module; imported directly, every element
// in the bundle becomes a call through the module object, `(0,b.jsx)(…)`.
// In the build the page's own modules get it from here (vite.config.ts), where
// the calls minify to `x(…)`: about 3 KB less main script for the same elements.
import * as runtime from 'react/jsx-runtime';

export const jsx = runtime.jsx;
export const jsxs = runtime.jsxs;
export const Fragment = runtime.Fragment;
