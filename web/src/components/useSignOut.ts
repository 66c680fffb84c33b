import { useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';
import { useNavigate } from 'react-router-dom';
import { apiRequest } from '../api/client';
import { useSessionStore } from '../stores/session';

/**
 * Signs the page out: tells the sidecar, then forgets the user and wedding
 * (the service address stays), drops every cached answer and goes to /login.
 * A failed logout request still signs the page out.
 */
export function useSignOut(): (beforeLeaving?: () => void) => Promise<void> {
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  return useCallback(
    async (beforeLeaving?: () => void) => {
      try {
        await apiRequest('/api/auth/logout', { method: 'POST' });
      } catch {
        // The local sign-out goes on whatever the sidecar said.
      }
      useSessionStore.getState().logout();
      queryClient.clear();
      beforeLeaving?.();
      navigate('/login');
    },
    [queryClient, navigate],
  );
}
