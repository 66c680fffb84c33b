import { StrictMode } from 'react';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Button } from './Button';
import { ImageThumb } from './ImageThumb';
import { MediaGridSkeleton } from './MediaGridSkeleton';
import { ProgressBar } from './ProgressBar';
import { TextField } from './TextField';
import { VideoThumb } from './VideoThumb';

describe('Button', () => {
  it('never submits a form, even when asked to', () => {
    const submit = vi.fn((event: Event) => event.preventDefault());
    render(
      <form onSubmit={(event) => submit(event.nativeEvent)}>
        <Button {...({ type: 'submit' } as object)}>Go</Button>
      </form>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Go' }));
    expect(screen.getByRole('button')).toHaveAttribute('type', 'button');
    expect(submit).not.toHaveBeenCalled();
  });

  it('while loading shows only its spinner and cannot be pressed', () => {
    const onClick = vi.fn();
    render(
      <Button loading onClick={onClick}>
        Save
      </Button>,
    );
    const button = screen.getByRole('button');
    expect(button).toBeDisabled();
    expect(button).not.toHaveTextContent('Save');
    expect(button.querySelector('.animate-spin')).not.toBeNull();
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
  });

  it('dims only the primary variant when disabled', () => {
    render(
      <>
        <Button disabled>primary</Button>
        <Button disabled variant="ghost">
          ghost
        </Button>
      </>,
    );
    expect(screen.getByText('primary')).toHaveClass('own:disabled:opacity-60');
    expect(screen.getByText('ghost').className).not.toMatch(/opacity/);
    expect(screen.getByText('ghost')).toBeDisabled();
  });
});

describe('ProgressBar', () => {
  it.each([
    [-5, 'brand', '0%', 'bg-btn-gradient'],
    [140, 'brand', '100%', 'bg-btn-gradient'],
    [37, 'error', '37%', 'bg-status-red'],
    [50, 'success', '50%', 'bg-btn-gradient'],
  ])('value %d tone %s fills %s with %s', (value, tone, width, fill) => {
    render(<ProgressBar value={value} tone={tone} className="flex-1" />);
    const track = screen.getByRole('progressbar');
    expect(track).toHaveClass('flex-1');
    const bar = track.firstElementChild as HTMLElement;
    expect(bar.style.width).toBe(width);
    expect(bar).toHaveClass(fill);
  });
});

describe('TextField', () => {
  it('shows the error instead of the hint and derives its id from the label', () => {
    render(<TextField label="Export folder" hint="Pick one" error="Folder missing" />);
    const input = screen.getByRole('textbox', { name: /^Export folder/ });
    expect(input).toHaveAttribute('id', 'export-folder');
    expect(input).toHaveClass('border-status-red');
    expect(screen.getByText('Folder missing')).toBeInTheDocument();
    expect(screen.queryByText('Pick one')).toBeNull();
  });

  it('shows the hint without an error and has no id without label or id', () => {
    const { container } = render(<TextField hint="Pick one" placeholder="x" className="font-mono" />);
    const input = container.querySelector('input')!;
    expect(input).not.toHaveAttribute('id');
    expect(input).toHaveClass('dovra-input', 'font-mono');
    expect(screen.getByText('Pick one')).toBeInTheDocument();
  });
});

describe('MediaGridSkeleton', () => {
  it('draws 18 shimmering tiles by default, marked busy', () => {
    render(<MediaGridSkeleton />);
    const grid = screen.getByLabelText('Loading media');
    expect(grid).toHaveAttribute('aria-busy', 'true');
    expect(grid.querySelectorAll('.skeleton-shimmer')).toHaveLength(18);
  });
});

describe('shimmer in and out of view', () => {
  it('a shimmer moves only while its layer is in view', () => {
    const observed: Element[] = [];
    let report: (entries: Partial<IntersectionObserverEntry>[]) => void = () => {};
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(callback: (entries: Partial<IntersectionObserverEntry>[]) => void) {
          report = callback;
        }
        observe(element: Element) {
          observed.push(element);
        }
        unobserve() {}
      },
    );
    try {
      const { container } = render(
        <>
          <ImageThumb src="/a.jpg" />
          <MediaGridSkeleton count={2} />
        </>,
      );
      const [overlay, skeleton] = observed;
      expect(overlay).toHaveClass('skeleton-shimmer');
      expect(skeleton).toBe(screen.getByLabelText('Loading media'));
      expect(container.querySelectorAll('.shimmer-still')).toHaveLength(2);
      act(() => report([{ target: overlay, isIntersecting: true }]));
      expect(overlay).not.toHaveClass('shimmer-still');
      expect(skeleton).toHaveClass('shimmer-still');
      act(() => report([{ target: skeleton, isIntersecting: true }, { target: overlay, isIntersecting: false }]));
      expect(overlay).toHaveClass('shimmer-still');
      expect(skeleton).not.toHaveClass('shimmer-still');
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('thumbnails', () => {
  it('an image that fails shows "No preview"; a new source shimmers and tries again', () => {
    const { rerender, container } = render(<ImageThumb src="/a.jpg" alt="a" />);
    expect(container.querySelector('.skeleton-shimmer')).not.toBeNull();
    fireEvent.error(screen.getByAltText('a'));
    expect(screen.getByText('No preview')).toBeInTheDocument();

    rerender(<ImageThumb src="/b.jpg" alt="b" />);
    expect(screen.queryByText('No preview')).toBeNull();
    expect(container.querySelector('.skeleton-shimmer')).not.toBeNull();
    const image = screen.getByAltText('b');
    expect(image).toHaveAttribute('loading', 'lazy');
    fireEvent.load(image);
    expect(container.querySelector('.skeleton-shimmer')).toBeNull();
    expect(image).toHaveClass('opacity-100');
  });

  it('without a source shows "No preview"', () => {
    render(
      <>
        <ImageThumb />
        <VideoThumb poster="/p.jpg" />
      </>,
    );
    expect(screen.getAllByText('No preview')).toHaveLength(2);
  });

  it('a thumbnail taken out of the document gives up its load, and keeps its source while it stays', () => {
    // Development runs effects twice: the element stays and must keep loading.
    const { container, unmount } = render(
      <StrictMode>
        <ImageThumb src="/a.jpg" alt="a" />
        <VideoThumb src="/v.mp4" poster="/p.jpg" />
      </StrictMode>,
    );
    const image = screen.getByAltText('a');
    const video = container.querySelector('video')!;
    expect(image).toHaveAttribute('src', '/a.jpg');
    expect(video).toHaveAttribute('src', '/v.mp4');
    expect(video).toHaveAttribute('poster', '/p.jpg');
    const load = vi.spyOn(HTMLMediaElement.prototype, 'load');

    unmount();
    expect(image).not.toHaveAttribute('src');
    expect(video).not.toHaveAttribute('src');
    expect(video).not.toHaveAttribute('poster');
    expect(load.mock.contexts).toEqual([video]);
  });

  it('a video that fails only ends the shimmer', () => {
    const { container } = render(<VideoThumb src="/v.mp4" poster="/p.jpg" />);
    const video = container.querySelector('video')!;
    expect(video).toHaveAttribute('preload', 'metadata');
    expect(video).toHaveAttribute('poster', '/p.jpg');
    expect(video.muted).toBe(true);
    fireEvent.error(video);
    expect(container.querySelector('.skeleton-shimmer')).toBeNull();
    expect(screen.queryByText('No preview')).toBeNull();
    expect(container.querySelector('video')).not.toBeNull();
  });
});
