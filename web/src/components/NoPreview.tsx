/** What a thumbnail shows when it has nothing to show. */
export function NoPreview() {
  return (
    <div className="flex h-full w-full items-center justify-center bg-[#f3f4f6] text-xs text-ink-faint">
      No preview
    </div>
  );
}
