// The router's later behaviours, taken now so that updates and relative links
// work as they will in its next major version (and it stops warning about them).
export const routerFuture = { v7_startTransition: true, v7_relativeSplatPath: true } as const;
