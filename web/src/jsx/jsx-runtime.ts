// React's JSX runtime is a CommonJS module; imported directly, every element
// in the bundle becomes a call through the module object, `(0,b.jsx)(…)`.
// Re-exported as plain bindings, the calls minify to `x(…)`: about 3 KB less
// main script for the same elements.
import * as runtime from 'react/jsx-runtime';

export const jsx = runtime.jsx;
export const jsxs = runtime.jsxs;
export const Fragment = runtime.Fragment;
