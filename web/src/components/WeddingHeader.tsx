export function WeddingHeader() {
  return <h1>WeddingHeader</h1>;
}
