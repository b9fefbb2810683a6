"""The picture of a kiosk benchmark run: each soak's memory against its reloads, as SVG."""
from launch import PROGRAMS


def soak_plot(soaks, width=900, height=420):
    """An SVG line chart of each soak's PSS (MiB, solid) and memory counted alone (dashed)
    against its reloads. PSS falls while other programs on the same engine run beside the soak
    (shared pages are divided among more processes); the memory counted alone does not."""
    left, right, top, bottom = 70, 20, 30, 50
    points = [(s["program"], [(x["reloads"], x["pss_mib"]) for x in s["samples"]]) for s in soaks]
    points += [(s["program"] + " alone", [(x["reloads"], x["alone_mib"]) for x in s["samples"]])
               for s in soaks]
    xs = [r for _, p in points for r, _ in p] or [0, 1]
    ys = [m for _, p in points for _, m in p] or [0, 1]
    x_max = max(xs) or 1
    y_min, y_max = min(ys) - 5, max(ys) + 5

    def sx(v):
        return left + (width - left - right) * v / x_max

    def sy(v):
        return top + (height - top - bottom) * (1 - (v - y_min) / (y_max - y_min))

    colours = {"ours": "#c0392b", "before": "#e67e22", "engine": "#2c3e50",
               "chromium": "#27ae60"}
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<line x1="{left}" y1="{height - bottom}" x2="{width - right}" '
           f'y2="{height - bottom}" stroke="black"/>',
           f'<line x1="{left}" y1="{top}" x2="{left}" y2="{height - bottom}" stroke="black"/>',
           f'<text x="{width / 2}" y="{height - 12}" text-anchor="middle">reloads</text>',
           f'<text x="14" y="{height / 2}" transform="rotate(-90 14 {height / 2})" '
           f'text-anchor="middle">memory of the process tree (MiB)</text>']
    for i in range(6):
        v = x_max * i / 5
        out.append(f'<text x="{sx(v):.0f}" y="{height - bottom + 16}" '
                   f'text-anchor="middle">{v:,.0f}</text>')
        w = y_min + (y_max - y_min) * i / 5
        out.append(f'<text x="{left - 6}" y="{sy(w) + 4:.0f}" text-anchor="end">{w:.0f}</text>')
    for n, (kind, p) in enumerate(points):
        program, _, alone = kind.partition(" ")
        colour = colours.get(program, "#888")
        dash = ' stroke-dasharray="6 3"' if alone else ""
        path = " ".join(f"{sx(r):.1f},{sy(m):.1f}" for r, m in p)
        out.append(f'<polyline fill="none" stroke="{colour}" stroke-width="1.5"{dash} '
                   f'points="{path}"/>')
        label = PROGRAMS.get(program, program) + (": memory counted alone" if alone else ": PSS")
        out.append(f'<text x="{left + 10 + 300 * (n % 2)}" y="{top - 14 + 14 * (n // 2)}" '
                   f'fill="{colour}">{label}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"
