export function ScenesPage() {
  return <h1>ScenesPage</h1>;
}
