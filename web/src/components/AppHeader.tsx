export function AppHeader() {
  return <h1>AppHeader</h1>;
}
