import { create } from 'zustand';
import { persist, type PersistStorage, type StorageValue } from 'zustand/middleware';
import { isRecord } from '../api/records';
import type { User, WeddingId } from '../api/types';

/** The online service's address used until the user sets another. */
export const defaultBaseUrl = 'https://app.dovra.com';

export const sessionStorageKey = 'dovra-desktop';

export interface SessionFields {
  baseUrl: string;
  user: User | null;
  weddingId: WeddingId | null;
  weddingName: string | null;
}

export interface SessionStore extends SessionFields {
  setBaseUrl: (baseUrl: string) => void;
  setUser: (user: User | null) => void;
  setWedding: (weddingId: WeddingId, weddingName?: string | null) => void;
  logout: () => void;
}

const fieldNames = ['baseUrl', 'user', 'weddingId', 'weddingName'] as const;

function localStorageOrNull(): Storage | null {
  try {
    return window.localStorage ?? null;
  } catch {
    return null;
  }
}

// Reads only records this page version wrote (version 0, or no version
// number at all); anything else leaves the defaults and is overwritten by
// the next action. Storage that cannot be reached leaves the store in memory.
const sessionPersistence: PersistStorage<SessionFields> = {
  getItem(name) {
    let raw: string | null;
    try {
      raw = localStorageOrNull()?.getItem(name) ?? null;
    } catch {
      return null;
    }
    if (raw === null) return null;
    let stored: unknown;
    try {
      stored = JSON.parse(raw);
    } catch {
      return null;
    }
    if (!isRecord(stored)) return null;
    if (typeof stored.version === 'number' && stored.version !== 0) return null;
    const state: Partial<SessionFields> = {};
    if (isRecord(stored.state)) {
      for (const field of fieldNames) {
        if (field in stored.state) Object.assign(state, { [field]: stored.state[field] });
      }
    }
    return { state, version: 0 } as StorageValue<SessionFields>;
  },
  setItem(name, value) {
    try {
      localStorageOrNull()?.setItem(name, JSON.stringify(value));
    } catch {
      // Full or blocked storage: the session lives on in memory.
    }
  },
  removeItem(name) {
    try {
      localStorageOrNull()?.removeItem(name);
    } catch {
      // Nothing to remove from storage that cannot be reached.
    }
  },
};

export const useSessionStore = create<SessionStore>()(
  persist(
    (set) => ({
      baseUrl: defaultBaseUrl,
      user: null,
      weddingId: null,
      weddingName: null,
      setBaseUrl: (baseUrl) => set({ baseUrl }),
      setUser: (user) => set({ user }),
      setWedding: (weddingId, weddingName) => set({ weddingId, weddingName: weddingName ?? null }),
      logout: () => set({ user: null, weddingId: null, weddingName: null }),
    }),
    {
      name: sessionStorageKey,
      version: 0,
      storage: sessionPersistence,
      partialize: ({ baseUrl, user, weddingId, weddingName }) => ({
        baseUrl,
        user,
        weddingId,
        weddingName,
      }),
    },
  ),
);
