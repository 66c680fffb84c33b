import { Component, Fragment, type ErrorInfo, type ReactNode } from 'react';
import { joinClasses } from './classes';

export interface ErrorBoundaryProps {
  children: ReactNode;
  /** The whole window: the failure stands alone on the page's background. */
  fullScreen?: boolean;
  /** A change of this value (such as the path) clears a failure. */
  resetKey?: unknown;
}

interface ErrorBoundaryState {
  failed: boolean;
  resetKey: unknown;
  /** Bumped by "Reload screen" so the children start over from scratch. */
  attempt: number;
}

/**
 * Catches a failed drawing below it and shows a short text with a way to try
 * again, instead of leaving the window empty.
 */
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { failed: false, resetKey: this.props.resetKey, attempt: 0 };

  static getDerivedStateFromError(): Partial<ErrorBoundaryState> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: ErrorBoundaryProps, state: ErrorBoundaryState): Partial<ErrorBoundaryState> | null {
    if (Object.is(props.resetKey, state.resetKey)) return null;
    return state.failed
      ? { failed: false, resetKey: props.resetKey, attempt: state.attempt + 1 }
      : { resetKey: props.resetKey };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('Dovra Desktop: a screen failed to draw', error, info.componentStack);
  }

  private reload = () => this.setState(({ attempt }) => ({ failed: false, attempt: attempt + 1 }));

  render() {
    if (!this.state.failed) return <Fragment key={this.state.attempt}>{this.props.children}</Fragment>;
    return (
      <div
        role="alert"
        className={joinClasses(
          'flex flex-col items-center justify-center gap-3 p-6 text-center',
          this.props.fullScreen ? 'min-h-screen bg-paper' : 'rounded-lg bg-status-redSoft',
        )}
      >
        <p className="text-sm text-status-red">Something went wrong while showing this screen.</p>
        <button
          type="button"
          onClick={this.reload}
          className="rounded-lg bg-brand-g1 px-4 py-2 text-sm font-medium text-white transition-colors hover:bg-brand-g2"
        >
          Reload screen
        </button>
      </div>
    );
  }
}
