// The development server's and the unit tests' counterpart of jsx-runtime.ts.
import * as runtime from 'react/jsx-dev-runtime';

export const jsxDEV = runtime.jsxDEV;
export const Fragment = runtime.Fragment;
