// Page side of the command channel. The host places `window.__veloria__` into the page before
// any page script runs; its `invoke(command, args)` answers with a promise that fulfils with the
// command's JSON result or rejects with the failure's message text.

// Encodes the arguments the way they travel to the host: members whose value is undefined are
// left out and numbers that are not finite become null. Doing it here makes what a command
// receives independent of how the bridge serialises.
function asJson(args) {
  return JSON.parse(JSON.stringify(args));
}

// Turns whatever a failed call rejected with into the message text the page works with.
function messageOf(failure) {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

// Sends `command` with the named arguments `args`. Resolves to the host's answer; rejects with
// the failure's message text. The bridge is looked up at every call, not at import.
export async function invoke(command, args = {}) {
  const bridge = window.__veloria__;
  if (!bridge || typeof bridge.invoke !== "function") {
    throw "the command channel to the host is not available";
  }
  try {
    return await bridge.invoke(command, asJson(args));
  } catch (failure) {
    throw messageOf(failure);
  }
}
