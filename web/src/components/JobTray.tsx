export function JobTray() {
  return <h1>JobTray</h1>;
}
