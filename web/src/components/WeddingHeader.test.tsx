import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useSessionStore } from '../stores/session';
import { answer, stubFetch } from '../test/networkDoubles';
import { WeddingHeader } from './WeddingHeader';

function renderHeader(weddingName: string | null, reply: () => Response | Promise<Response>) {
  useSessionStore.setState({ weddingId: 42, weddingName });
  stubFetch(reply);
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <WeddingHeader />
    </QueryClientProvider>,
  );
}

const detail = (wedding: Record<string, unknown>) => () => answer(200, { wedding });

describe('WeddingHeader', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('shows the placeholder while the first load runs and no name is stored', async () => {
    let release: (response: Response) => void = () => {};
    renderHeader(null, () => new Promise<Response>((resolve) => (release = resolve)));
    expect(screen.getByLabelText('Loading wedding')).toHaveAttribute('aria-busy', 'true');
    release(answer(200, { wedding: { name: 'Ana & Tom', location: 'Lisbon' } }));
    expect(await screen.findByRole('heading', { level: 1, name: 'Ana & Tom' })).toBeInTheDocument();
    expect(screen.queryByLabelText('Loading wedding')).not.toBeInTheDocument();
  });

  it('shows the stored name at once, then the detail with the status as received', async () => {
    renderHeader(
      'Stored name',
      detail({ name: '', date: 'Summer 2027', location: 'Lisbon', planAnalytics: { subscription: { status: 'Trial' } } }),
    );
    expect(screen.getByRole('heading', { level: 1, name: 'Stored name' })).toBeInTheDocument();
    const pill = await screen.findByText('Subscription: Trial');
    expect(pill).toHaveClass('bg-[#fef9c3]', 'text-[#a16207]', 'uppercase');
    expect(screen.getByText('Summer 2027')).toBeInTheDocument();
    expect(screen.getByText('Lisbon')).toBeInTheDocument();
  });

  it('falls back to the stored name without details when the load fails, and draws nothing without one', async () => {
    const failed = renderHeader('Stored name', () => answer(500, { detail: 'down' }));
    expect(await screen.findByRole('heading', { name: 'Stored name' })).toBeInTheDocument();
    await vi.waitFor(() => expect(screen.queryByText(/Subscription/)).not.toBeInTheDocument());
    failed.unmount();

    const { container } = renderHeader(null, () => answer(500, { detail: 'down' }));
    await vi.waitFor(() => expect(container).toBeEmptyDOMElement());
  });

  it.each([
    ['a detail that is no object', 'just text'],
    ['fields of the wrong types', { wedding: { name: 12, date: { d: 1 }, location: ['x'], planAnalytics: 'gold' } }],
    ['a null wedding', { wedding: null }],
  ])('falls back to the stored name for %s', async (_, body) => {
    renderHeader('Stored name', () => answer(200, body));
    expect(await screen.findByRole('heading', { level: 1, name: 'Stored name' })).toBeInTheDocument();
    await vi.waitFor(() => expect(screen.queryByText(/Subscription/)).not.toBeInTheDocument());
  });

  it('cuts long texts to one line, with the whole text as a tooltip only while it is cut', async () => {
    const name = 'Marguerite '.repeat(200).trim();
    const location = 'Château '.repeat(100).trim();
    // jsdom lays nothing out: let every element read as overflowing its box.
    const scroll = vi.spyOn(HTMLElement.prototype, 'scrollWidth', 'get').mockReturnValue(5_000);
    const client = vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(300);
    const cut = renderHeader(null, detail({ name, location, planAnalytics: { subscription: { status: 'past_due' } } }));
    const heading = await screen.findByRole('heading', { level: 1 });
    expect(heading).toHaveClass('truncate');
    expect(heading).toHaveAttribute('title', name);
    expect(screen.getByText(location)).toHaveClass('truncate');
    expect(screen.getByText(location)).toHaveAttribute('title', location);
    expect(screen.getByText('Subscription: past_due')).toHaveClass('truncate');
    cut.unmount();

    scroll.mockReturnValue(300);
    renderHeader(null, detail({ name: 'Ana & Tom', location: 'Lisbon' }));
    expect(await screen.findByRole('heading', { level: 1, name: 'Ana & Tom' })).not.toHaveAttribute('title');
    expect(screen.getByText('Lisbon')).not.toHaveAttribute('title');
    scroll.mockRestore();
    client.mockRestore();
  });
});
