/** The loading layer that covers a thumbnail's positioned box. */
export function ShimmerOverlay() {
  return (
    <div
      aria-hidden="true"
      className="skeleton-shimmer absolute inset-0 rounded-lg border border-[#f3f4f6] bg-[#e5e7eb]"
    />
  );
}
