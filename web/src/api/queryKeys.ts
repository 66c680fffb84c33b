import type { WeddingId } from './types';

/**
 * Keys of the server data. Wedding-scoped keys carry the stored wedding as
 * their second element, so `invalidateWeddingData` can match them by name.
 */
export const queryKeys = {
  session: ['session'] as const,
  weddings: ['weddings'] as const,
  wedding: (weddingId: WeddingId | null) => ['wedding', weddingId] as const,
  media: (weddingId: WeddingId | null) => ['media', weddingId] as const,
  /** Without a sort: the prefix of the wedding's uploads in every order. */
  myUploads: (weddingId: WeddingId | null, sort?: string) =>
    sort === undefined ? (['media', 'my-uploads', weddingId] as const) : (['media', 'my-uploads', weddingId, sort] as const),
  syncConfig: (weddingId: WeddingId | null) => ['sync-config', weddingId] as const,
  albums: (weddingId: WeddingId | null) => ['albums', weddingId] as const,
  selections: (weddingId: WeddingId | null, albumId: string | number | null) =>
    ['selections', weddingId, albumId] as const,
  people: (weddingId: WeddingId | null) => ['people', weddingId] as const,
};

/** First elements of every wedding-scoped key. */
export const weddingScopedKeyNames = ['wedding', 'media', 'sync-config', 'albums', 'selections', 'people'] as const;
