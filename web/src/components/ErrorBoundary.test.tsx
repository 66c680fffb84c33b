import { fireEvent, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';

let failing = true;
let mounts = 0;

function Drawn() {
  useEffect(() => {
    mounts += 1;
  }, []);
  return <p>drawn</p>;
}

function Fragile({ what }: { what: unknown }) {
  if (failing) throw what;
  return <Drawn />;
}

let consoleError: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  failing = true;
  mounts = 0;
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => consoleError.mockRestore());

describe('ErrorBoundary', () => {
  it.each([
    ['an Error', new TypeError("Cannot read properties of null (reading 'id')")],
    ['a thrown text', 'bad'],
    ['a thrown null', null],
  ])('shows a short text and a reload button for %s, logs it, and draws afresh on reload', (_, what) => {
    render(
      <ErrorBoundary>
        <Fragile what={what} />
      </ErrorBoundary>,
    );
    expect(screen.getByRole('alert')).toHaveTextContent('Something went wrong while showing this screen.');
    const logged = consoleError.mock.calls.find((call: unknown[]) => call[0] === 'Dovra Desktop: a screen failed to draw');
    expect(logged).toBeDefined();
    // A development build of the renderer hands over its own TypeError for a thrown null.
    if (what !== null) expect(logged).toContain(what);

    failing = false;
    fireEvent.click(screen.getByRole('button', { name: 'Reload screen' }));
    expect(screen.getByText('drawn')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('clears a failure when its reset key changes, and leaves working children alone otherwise', () => {
    const { rerender } = render(
      <ErrorBoundary resetKey="/people">
        <Fragile what={new Error('x')} />
      </ErrorBoundary>,
    );
    expect(screen.getByRole('alert')).toBeInTheDocument();
    failing = false;
    rerender(
      <ErrorBoundary resetKey="/gallery">
        <Fragile what={new Error('x')} />
      </ErrorBoundary>,
    );
    expect(screen.getByText('drawn')).toBeInTheDocument();
    rerender(
      <ErrorBoundary resetKey="/shortlist">
        <Fragile what={new Error('x')} />
      </ErrorBoundary>,
    );
    expect(mounts).toBe(1);
    expect(screen.getByText('drawn')).toBeInTheDocument();
  });
});
