import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { apiRequest, errorText } from '../api/client';
import { queryKeys } from '../api/queryKeys';
import type { LoginAnswer, Session } from '../api/types';
import { Button } from '../components/Button';
import { Card } from '../components/Card';
import { TextField } from '../components/TextField';
import { defaultBaseUrl, useSessionStore } from '../stores/session';
import { cleanBaseUrl, loginBody, sessionAfterLogin } from './login/loginRules';

const savedNoticeMs = 2_000;

/** Sign-in with the service account; the developer options change the service address. */
export function LoginPage() {
  const baseUrl = useSessionStore((state) => state.baseUrl);
  const queryClient = useQueryClient();
  const navigate = useNavigate();

  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [signInsRunning, setSignInsRunning] = useState(0);
  const [devOpen, setDevOpen] = useState(false);
  const [addressText, setAddressText] = useState(baseUrl);
  const [savedNotice, setSavedNotice] = useState(false);
  const noticeTimers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => setAddressText(baseUrl), [baseUrl]);

  useEffect(() => {
    const timers = noticeTimers.current;
    return () => timers.forEach(clearTimeout);
  }, []);

  // Runs to its end even when the gate's wait screen replaces this page meanwhile.
  async function signIn() {
    setSignInsRunning((count) => count + 1);
    let running = true;
    const requestEnded = () => {
      if (running) setSignInsRunning((count) => count - 1);
      running = false;
    };
    try {
      const { setUser, baseUrl: storedBaseUrl } = useSessionStore.getState();
      const answer = await apiRequest<LoginAnswer>('/api/auth/login', {
        method: 'POST',
        body: loginBody(email, password, storedBaseUrl),
      });
      setUser(answer?.user ?? null);
      setError('');
      queryClient.setQueryData<Session>(queryKeys.session, (previous) =>
        sessionAfterLogin(previous, answer?.user, storedBaseUrl),
      );
      requestEnded();
      await queryClient.refetchQueries({ queryKey: queryKeys.session, exact: true });
      navigate('/weddings', { replace: true });
    } catch (failure) {
      requestEnded();
      setError(errorText(failure));
    }
  }

  function saveAddress() {
    const cleaned = cleanBaseUrl(addressText);
    const { baseUrl: stored, setBaseUrl } = useSessionStore.getState();
    setBaseUrl(cleaned);
    // Refill the field in the same render as "Saved!" rather than one effect
    // later; saving the stored value again leaves the field as typed.
    if (cleaned !== stored) setAddressText(cleaned);
    setSavedNotice(true);
    const timer = setTimeout(() => {
      noticeTimers.current.delete(timer);
      setSavedNotice(false);
    }, savedNoticeMs);
    noticeTimers.current.add(timer);
  }

  return (
    <div className="flex min-h-screen items-center justify-center bg-hero-gradient p-6">
      <div className="w-full max-w-md">
        <div className="mb-8 flex flex-col items-center text-center">
          <img
            src="/brand/dovra-logo.png"
            alt=""
            aria-hidden="true"
            className="dovra-logo-glow h-20 w-auto rounded-2xl"
          />
          <h1 className="mt-4 font-display text-[44px] leading-tight font-bold italic text-white">Dovra</h1>
          <p className="mt-1 text-sm text-white/80">Desktop — manage your weddings</p>
        </div>

        <Card padding="lg" className="border-[#e5e7eb]/80 shadow-none">
          <h2 className="mb-1 text-center font-display text-2xl font-bold text-ink">Sign in</h2>
          <p className="mb-6 text-center text-sm text-ink-faint">Connect to your Harvenne account</p>
          <div className="flex flex-col gap-4">
            <TextField
              label="Email"
              type="email"
              autoComplete="email"
              value={email}
              onChange={(event) => setEmail(event.target.value)}
            />
            <TextField
              label="Password"
              type="password"
              autoComplete="current-password"
              value={password}
              onChange={(event) => setPassword(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') void signIn();
              }}
            />
            {error && (
              <div role="alert" className="rounded-lg bg-status-redSoft px-3 py-2 text-sm text-status-red">
                {error}
              </div>
            )}
            <Button variant="primary" size="lg" className="w-full" loading={signInsRunning > 0} onClick={() => void signIn()}>
              Sign in
            </Button>
          </div>
        </Card>

        <button
          type="button"
          aria-expanded={devOpen}
          onClick={() => setDevOpen((open) => !open)}
          className="mt-4 w-full py-2 text-center text-xs text-white/50 transition-colors hover:text-white/70"
        >
          {devOpen ? '▲' : '▼'} Developer options
        </button>

        {devOpen && (
          <Card padding="md" className="mt-1 border-[#e5e7eb]/80 shadow-none">
            <label htmlFor="api-base-url" className="mb-2 block text-sm font-semibold text-ink-soft">
              API Base URL
            </label>
            <div className="flex items-center gap-2">
              <input
                id="api-base-url"
                type="url"
                autoCapitalize="off"
                autoCorrect="off"
                placeholder={defaultBaseUrl}
                value={addressText}
                onChange={(event) => setAddressText(event.target.value)}
                className="min-w-0 flex-1"
              />
              <Button variant="secondary" size="sm" onClick={saveAddress}>
                {savedNotice ? 'Saved!' : 'Save'}
              </Button>
            </div>
          </Card>
        )}
      </div>
    </div>
  );
}
