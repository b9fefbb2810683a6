import { describe, expect, it } from "vitest";
import { refreshPeriod } from "../src/refresh-period.js";

describe("refreshPeriod", () => {
  it.each([
    [300000, 300000],
    [1, 1],
    [90000.5, 90000.5],
    [2147483647, 2147483647],
    [2147483648, 2147483647],
    [7200000 * 1000, 2147483647],
    [0, 5000],
    [-0, 5000],
    [-1, 5000],
    [NaN, 5000],
    [Infinity, 5000],
    [-Infinity, 5000],
    [null, 5000],
    [undefined, 5000],
    ["300000", 5000],
    [true, 5000],
  ])("%s gives %s", (stored, period) => {
    expect(refreshPeriod(stored)).toBe(period);
  });
});
