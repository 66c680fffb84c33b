// The dialog plug-in's page module. The main script loads it with a dynamic
// import() on first use, so it is built as a chunk of its own.
import { invoke } from './invoke';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageDialogOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
}

export interface ConfirmDialogOptions extends MessageDialogOptions {
  cancelLabel?: string;
}

// The chosen path (a list when `multiple`), or null when cancelled.
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { options });
}

// The chosen path, or null when cancelled.
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke('plugin:dialog|save', { options });
}

type Buttons = 'Ok' | 'OkCancel' | 'YesNo' | { ok?: string; cancel?: string };

function messageArgs(text: string, options: string | ConfirmDialogOptions, preset: Buttons) {
  const opts = typeof options === 'string' ? { title: options } : options;
  const custom = opts.okLabel !== undefined || opts.cancelLabel !== undefined;
  let buttons = preset;
  if (custom) buttons = preset === 'Ok' ? { ok: opts.okLabel } : { ok: opts.okLabel, cancel: opts.cancelLabel };
  const args: Record<string, unknown> = { message: text, buttons };
  if (opts.title !== undefined) args.title = opts.title;
  if (opts.kind !== undefined) args.kind = opts.kind;
  return args;
}

export async function message(text: string, options: string | MessageDialogOptions = {}): Promise<void> {
  await invoke('plugin:dialog|message', messageArgs(text, options, 'Ok'));
}

// True when the user answers Yes.
export async function ask(text: string, options: string | ConfirmDialogOptions = {}): Promise<boolean> {
  return (await invoke('plugin:dialog|message', messageArgs(text, options, 'YesNo'))) === true;
}

// True when the user answers Ok.
export async function confirm(text: string, options: string | ConfirmDialogOptions = {}): Promise<boolean> {
  return (await invoke('plugin:dialog|message', messageArgs(text, options, 'OkCancel'))) === true;
}
