// The key under which the page's script provides the open settings store to the display
// controller.
export const SETTINGS_STORE = Symbol("settings store");
