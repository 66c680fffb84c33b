export function WeddingsPage() {
  return <h1>WeddingsPage</h1>;
}
