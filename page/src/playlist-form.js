// The settings form's rows of addresses. The first row is the URL field (the stored `url`) with
// the first address's seconds and width; each further address is a row of its own. Fields hold
// text as typed; `playlistOf` turns them into the stored `playlist`.

let nextKey = 1;

// A text for a field from a stored value: numbers as written, anything else empty.
function fieldText(value) {
  return typeof value === "number" && Number.isFinite(value) ? String(value) : "";
}

// The form's fields for a stored `playlist`: the first address's seconds and width, and the
// further addresses as rows ({key, url, seconds, width}; `key` tells rows apart while they move).
export function formRows(stored) {
  const items = Array.isArray(stored) ? stored.map((item) => (item !== null && typeof item === "object" ? item : {})) : [];
  const [head = {}, ...rest] = items;
  return {
    first: { seconds: fieldText(head.seconds), width: fieldText(head.width) },
    rows: rest.map((item) => newRow(item)),
  };
}

export function newRow(item = {}) {
  const key = nextKey;
  nextKey += 1;
  return { key, url: typeof item.url === "string" ? item.url : "", seconds: fieldText(item.seconds), width: fieldText(item.width) };
}

// A number typed into a field: blanks around it allowed; "" for an empty field; NaN otherwise
// (stored as null, which the display takes as unusable and names).
function typedNumber(text) {
  const trimmed = String(text ?? "").trim();
  if (trimmed === "") return "";
  return Number(trimmed);
}

// The `playlist` to store for the URL field `url`, the first address's fields and the further
// rows, in the order shown: [] while there is no further row and neither seconds nor width is
// given for the first address (the display then does what it does with `url` alone).
export function playlistOf(url, first, rows) {
  const entries = [{ url, seconds: first.seconds, width: first.width }, ...rows];
  if (rows.length === 0 && typedNumber(first.seconds) === "" && typedNumber(first.width) === "") return [];
  return entries.map((entry) => {
    const item = { url: String(entry.url ?? "") };
    const seconds = typedNumber(entry.seconds);
    item.seconds = seconds === "" ? null : seconds;
    const width = typedNumber(entry.width);
    if (width !== "") item.width = width;
    return item;
  });
}

// The form's fields with entry `index` of [first address, ...rows] moved by `by` (-1 up, 1
// down); out of range: unchanged. The URL field always holds the first address.
export function movedRows(url, first, rows, index, by) {
  const entries = [{ key: 0, url, seconds: first.seconds, width: first.width }, ...rows];
  const to = index + by;
  if (index < 0 || index >= entries.length || to < 0 || to >= entries.length) return { url, first, rows };
  [entries[index], entries[to]] = [entries[to], entries[index]];
  const [head, ...rest] = entries;
  return {
    url: head.url,
    first: { seconds: head.seconds, width: head.width },
    // The entry that was the first gets a row key of its own.
    rows: rest.map((entry) => (entry.key === 0 ? { ...newRow(), url: entry.url, seconds: entry.seconds, width: entry.width } : entry)),
  };
}
