import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// Vitest runs without globals, so Testing Library cannot clean up by itself.
afterEach(() => cleanup());

// On a machine busy with builds and browser tests, a drawing can take longer
// than the one second that findBy and waitFor wait by default.
configure({ asyncUtilTimeout: 5_000 });

// jsdom loads no media and reports every load() call as not implemented.
// Assigned rather than spied on, so restoring the mocks after each test keeps it.
HTMLMediaElement.prototype.load = () => {};
