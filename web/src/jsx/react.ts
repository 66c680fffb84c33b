// React is a CommonJS module too: imported directly, every hook call in the
// bundle goes through the module object, `(0,g.useState)(…)`. In the build the
// page's own modules get React from here instead (vite.config.ts), so the
// calls minify to plain bindings. Types still come from React itself; a value
// the page starts importing from React must be added here, or the build stops.
import * as React from 'react';

export const {
  Component,
  Fragment,
  Profiler,
  StrictMode,
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} = React;
