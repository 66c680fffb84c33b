import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { QueryClientProvider } from '@tanstack/react-query';
import { BrowserRouter } from 'react-router-dom';
import { routerFuture } from './app/routerFuture';
// The stores are created (and the session restored from storage) on import,
// before anything is drawn.
import './stores/session';
import './stores/jobs';
import { queryClient } from './app/queryClient';
import { SessionGate } from './app/SessionGate';
import { ErrorBoundary } from './components/ErrorBoundary';
import './styles/index.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <QueryClientProvider client={queryClient}>
      <BrowserRouter future={routerFuture}>
        <ErrorBoundary fullScreen>
          <SessionGate />
        </ErrorBoundary>
      </BrowserRouter>
    </QueryClientProvider>
  </StrictMode>,
);
