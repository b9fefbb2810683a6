// What the framed site may do inside its frame: everything a page normally may, except navigate
// the top frame. The top frame is the display page itself, which alone holds the refresh timer,
// Escape and the power button; a link or form aimed at _top, or top.location set from a click,
// is refused by the engine before any request leaves. Dialogs stay allowed in the frame so that
// the program can answer them and report them.
export const FRAME_SANDBOX = [
  "allow-downloads",
  "allow-forms",
  "allow-modals",
  "allow-orientation-lock",
  "allow-pointer-lock",
  "allow-popups",
  "allow-popups-to-escape-sandbox",
  "allow-presentation",
  "allow-same-origin",
  "allow-scripts",
  "allow-storage-access-by-user-activation",
].join(" ");
