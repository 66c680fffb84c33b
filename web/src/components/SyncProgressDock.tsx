export function SyncProgressDock() {
  return <h1>SyncProgressDock</h1>;
}
