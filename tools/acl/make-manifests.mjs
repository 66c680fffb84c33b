// Writes the plug-ins' permission manifests (config/permissions/*.json) from
// the compact command and folder lists below. Run it after changing a list:
//   node tools/acl/make-manifests.mjs
// With --check it writes nothing and fails when a committed file differs.
// The build reads only the JSON files.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const outDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'config', 'permissions');

const slug = (command) => command.replace(/_/g, '-');

function permission(identifier, { allow = [], deny = [], scopeAllow, scopeDeny } = {}) {
  const entry = { identifier, commands: { allow, deny } };
  if (scopeAllow || scopeDeny) entry.scope = { allow: scopeAllow ?? [], deny: scopeDeny ?? [] };
  return entry;
}

// One allow- and one deny-permission per command.
function commandPermissions(commands) {
  return commands.flatMap((command) => [
    permission(`allow-${slug(command)}`, { allow: [command] }),
    permission(`deny-${slug(command)}`, { deny: [command] }),
  ]);
}

function manifest({ permissions = [], sets = [], defaults }) {
  const byId = (a, b) => (a.identifier < b.identifier ? -1 : a.identifier > b.identifier ? 1 : 0);
  return {
    default_permission: { identifier: 'default', description: '', permissions: defaults },
    permissions: [...permissions].sort(byId),
    permission_sets: [...sets].sort(byId),
  };
}

// Core plug-ins: `granted` are the commands of the default set, `other` the
// commands that stay ungranted unless a capability names them.
const core = {
  path: {
    granted: ['resolve_directory', 'resolve', 'normalize', 'join', 'dirname', 'extname', 'basename', 'is_absolute'],
    other: [],
  },
  event: { granted: ['listen', 'unlisten', 'emit', 'emit_to'], other: [] },
  window: {
    granted: [
      'get_all_windows', 'scale_factor', 'inner_position', 'outer_position', 'inner_size', 'outer_size',
      'is_fullscreen', 'is_minimized', 'is_maximized', 'is_focused', 'is_decorated', 'is_resizable',
      'is_maximizable', 'is_minimizable', 'is_closable', 'is_visible', 'is_enabled', 'title',
      'current_monitor', 'primary_monitor', 'monitor_from_point', 'available_monitors', 'cursor_position',
      'theme', 'is_always_on_top', 'activity_name', 'scene_identifier', 'internal_toggle_maximize',
    ],
    other: [
      'create', 'center', 'close', 'destroy', 'hide', 'show', 'maximize', 'minimize', 'unmaximize',
      'unminimize', 'toggle_maximize', 'set_title', 'set_size', 'set_min_size', 'set_max_size',
      'set_size_constraints', 'set_position', 'set_resizable', 'set_maximizable', 'set_minimizable',
      'set_closable', 'set_decorations', 'set_shadow', 'set_always_on_top', 'set_always_on_bottom',
      'set_content_protected', 'set_fullscreen', 'set_simple_fullscreen', 'set_focus', 'set_focusable',
      'set_enabled', 'set_icon', 'set_skip_taskbar', 'set_cursor_grab', 'set_cursor_visible',
      'set_cursor_icon', 'set_cursor_position', 'set_ignore_cursor_events', 'set_progress_bar',
      'set_badge_count', 'set_badge_label', 'set_overlay_icon', 'set_title_bar_style', 'set_theme',
      'set_background_color', 'set_visible_on_all_workspaces', 'set_effects', 'start_dragging',
      'start_resize_dragging', 'request_user_attention',
    ],
  },
  webview: {
    granted: ['get_all_webviews', 'webview_position', 'webview_size', 'internal_toggle_devtools'],
    other: [
      'create_webview', 'create_webview_window', 'webview_close', 'webview_show', 'webview_hide',
      'set_webview_position', 'set_webview_size', 'set_webview_focus', 'set_webview_zoom',
      'set_webview_background_color', 'set_webview_auto_resize', 'reparent', 'clear_all_browsing_data',
      'print',
    ],
  },
  app: {
    granted: [
      'version', 'name', 'shell_version', 'identifier', 'bundle_type', 'supports_multiple_windows',
      'register_listener', 'remove_listener',
    ],
    other: ['app_show', 'app_hide', 'default_window_icon', 'set_app_theme', 'set_dock_visibility',
      'list_data_stores', 'remove_data_store'],
  },
  image: { granted: ['new', 'from_bytes', 'from_path', 'rgba', 'size'], other: [] },
  resources: { granted: ['close'], other: [] },
  menu: {
    granted: [
      'new', 'append', 'prepend', 'insert', 'remove', 'remove_at', 'items', 'get', 'popup',
      'create_default', 'set_as_app_menu', 'set_as_window_menu', 'text', 'set_text', 'is_enabled',
      'set_enabled', 'set_accelerator', 'set_as_windows_menu_for_nsapp', 'set_as_help_menu_for_nsapp',
      'is_checked', 'set_checked', 'set_icon',
    ],
    other: [],
  },
  tray: {
    granted: [
      'new', 'get_by_id', 'remove_by_id', 'set_icon', 'set_menu', 'set_tooltip', 'set_title',
      'set_visible', 'set_temp_dir_path', 'set_icon_as_template', 'set_icon_with_as_template',
      'set_show_menu_on_left_click',
    ],
    other: [],
  },
};

const manifests = {};
// The umbrella manifest's default set, in the order the plug-ins start.
manifests.core = manifest({ defaults: Object.keys(core).map((name) => `core:${name}:default`) });
for (const [name, { granted, other }] of Object.entries(core)) {
  manifests[`core:${name}`] = manifest({
    permissions: commandPermissions([...granted, ...other]),
    defaults: granted.map((command) => `allow-${slug(command)}`),
  });
}

// Dialog: ask and confirm are questions shown through the message command.
manifests.dialog = manifest({
  permissions: [
    ...commandPermissions(['message', 'open', 'save']),
    permission('allow-ask', { allow: ['message'] }),
    permission('deny-ask', { deny: ['message'] }),
    permission('allow-confirm', { allow: ['message'] }),
    permission('deny-confirm', { deny: ['message'] }),
  ],
  defaults: ['allow-message', 'allow-save', 'allow-open'],
});

// Child processes: no permission carries a scope; capabilities add one.
manifests.shell = manifest({
  permissions: commandPermissions(['execute', 'kill', 'open', 'spawn', 'stdin_write']),
  defaults: ['allow-open'],
});

// File system.
const fsCommands = [
  'copy_file', 'create', 'exists', 'fstat', 'ftruncate', 'lstat', 'mkdir', 'open', 'read', 'read_dir',
  'read_file', 'read_text_file', 'read_text_file_lines', 'read_text_file_lines_next', 'remove', 'rename',
  'seek', 'size', 'stat', 'truncate', 'unwatch', 'watch', 'write', 'write_file', 'write_text_file',
  'close', 'set_times',
];
const readCommands = ['read_dir', 'read_file', 'read_text_file', 'read_text_file_lines',
  'read_text_file_lines_next', 'read', 'open', 'close', 'exists', 'stat', 'lstat', 'fstat', 'size', 'seek',
  'watch', 'unwatch'];
const writeCommands = ['mkdir', 'create', 'copy_file', 'remove', 'rename', 'truncate', 'ftruncate', 'write',
  'write_file', 'write_text_file', 'open', 'close', 'seek', 'set_times'];
const fsGroups = [
  permission('read-all', { allow: readCommands }),
  permission('write-all', { allow: writeCommands }),
  permission('read-files', { allow: ['read_file', 'read_text_file', 'read_text_file_lines',
    'read_text_file_lines_next', 'read', 'open', 'close', 'exists', 'stat', 'lstat', 'fstat', 'size', 'seek'] }),
  permission('write-files', { allow: ['create', 'copy_file', 'remove', 'rename', 'truncate', 'ftruncate',
    'write', 'write_file', 'write_text_file', 'open', 'close', 'seek'] }),
  permission('read-dirs', { allow: ['read_dir', 'exists', 'stat', 'lstat'] }),
  permission('read-meta', { allow: ['read_dir', 'exists', 'stat', 'lstat', 'fstat', 'size'] }),
  permission('create-app-specific-dirs', { allow: ['mkdir'] }),
  permission('read-app-specific-dirs-recursive', { allow: ['read_dir', 'read_file', 'read_text_file',
    'read_text_file_lines', 'read_text_file_lines_next', 'exists'] }),
  permission('deny-webview-data-linux'),
  permission('deny-webview-data-windows'),
  permission('scope'),
];
const appFolders = ['appcache', 'appconfig', 'appdata', 'applocaldata', 'applog'];
const knownFolders = [...appFolders, 'audio', 'cache', 'config', 'data', 'desktop', 'document', 'download',
  'exe', 'font', 'home', 'localdata', 'log', 'picture', 'public', 'resource', 'runtime', 'temp', 'template',
  'video'];
const variable = (folder) => `$${folder.toUpperCase()}`;
// Three scope permissions per folder group: the folder itself, its entries,
// and everything below it.
function scopePermissions(group, folders) {
  const paths = (suffix) => folders.flatMap((f) => [{ path: variable(f) }, { path: `${variable(f)}${suffix}` }]);
  return [
    permission(`scope-${group}-index`, { scopeAllow: folders.map((f) => ({ path: variable(f) })) }),
    permission(`scope-${group}`, { scopeAllow: paths('/*') }),
    permission(`scope-${group}-recursive`, { scopeAllow: paths('/**') }),
  ];
}
function folderSets(group) {
  const set = (kind, members) => ({ identifier: `allow-${group}-${kind}`, description: '', permissions: members });
  return [
    set('read-recursive', ['read-all', `scope-${group}-recursive`]),
    set('write-recursive', ['write-all', `scope-${group}-recursive`]),
    set('read', ['read-all', `scope-${group}`]),
    set('write', ['write-all', `scope-${group}`]),
    set('meta-recursive', ['read-meta', `scope-${group}-recursive`]),
    set('meta', ['read-meta', `scope-${group}-index`]),
  ];
}
const folderGroups = [['app', appFolders], ...knownFolders.map((f) => [f, [f]])];
manifests.fs = manifest({
  permissions: [
    ...commandPermissions(fsCommands),
    ...fsGroups,
    ...folderGroups.flatMap(([group, folders]) => scopePermissions(group, folders)),
  ],
  sets: [
    ...folderGroups.flatMap(([group]) => folderSets(group)),
    { identifier: 'deny-default', description: '', permissions: ['deny-webview-data-linux', 'deny-webview-data-windows'] },
  ],
  defaults: ['create-app-specific-dirs', 'read-app-specific-dirs-recursive', 'deny-default'],
});

const checkOnly = process.argv.includes('--check');
mkdirSync(outDir, { recursive: true });
const stale = [];
for (const [key, value] of Object.entries(manifests)) {
  const file = join(outDir, `${key.replace(':', '-')}.json`);
  const text = `${JSON.stringify({ key, ...value }, null, 2)}\n`;
  if (!checkOnly) writeFileSync(file, text);
  else if (!existsSync(file) || readFileSync(file, 'utf8') !== text) stale.push(file);
}
if (stale.length > 0) {
  console.error(`out of date, run node tools/acl/make-manifests.mjs:\n  ${stale.join('\n  ')}`);
  process.exit(1);
}
const totals = Object.values(manifests).reduce(
  (sum, m) => [sum[0] + m.permissions.length, sum[1] + m.permission_sets.length], [0, 0]);
console.log(`${Object.keys(manifests).length} manifests, ${totals[0]} permissions, ${totals[1]} named sets`);
