// The page shows no error to the operator: every failure, of a command or of a handler, is
// written to the web engine's console and nowhere else.
export function reportFailure(failure) {
  console.error(failure);
}
