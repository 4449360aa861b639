#!/usr/bin/env python3
"""Matches bench_heard's "pass" lines with the stretches of sound that the heard tool prints
(one stretch per pass, in order) and prints a table: heard minus expected per pass (ms), and the
silence between passes of one clip (ms).

    ../shared/tools/heard -- build/bench/bench_heard | bench/heard_table.py
"""
import re, statistics, sys
from collections import OrderedDict

passes, stretches, starts = [], [], []
for line in sys.stdin:
    m = re.match(r'pass (\S+) ([\d.]+) (\S+) (\d+) start [\d.]+ end [\d.]+ expected_ms ([\d.]+)', line)
    if m:
        passes.append((m.group(1), float(m.group(2)), m.group(3), int(m.group(4)), float(m.group(5))))
        continue
    m = re.match(r'\s+\d+\s+([\d.]+) s \.\.\s+([\d.]+) s', line)
    if m:
        stretches.append((float(m.group(1)), float(m.group(2))))
        continue
    if line.startswith('start '):
        starts.append(line.strip())

# A gap much shorter than the pause between passes is a drop-out inside a pass (the output ran
# dry, as it can on a loaded machine): count it, and take the pass from its first sound to its last.
merged, dropouts = [], []
for s_, e_ in stretches:
    if merged and s_ - merged[-1][1] < 0.5:
        gap = s_ - merged[-1][1]
        dropouts.append(gap * 1000)
        merged[-1] = (merged[-1][0], e_, merged[-1][2] + gap)
    else:
        merged.append((s_, e_, 0.0))
stretches = merged

if len(passes) != len(stretches):
    print('mismatch: %d passes, %d stretches of sound' % (len(passes), len(stretches)))
    sys.exit(1)

rows = OrderedDict()
for i, (fmt, rate, kind, n, expected) in enumerate(passes):
    s, e, gaps = stretches[i]
    row = rows.setdefault((fmt, rate, kind), {'diff': [], 'silence': [], 'expected': expected})
    row['diff'].append((e - s - gaps) * 1000 - expected)
    if n > 1:
        row['silence'].append((s - stretches[i - 1][1]) * 1000)

print('| format | rate | clip | expected ms | heard - expected, per pass (ms) | silence between passes (ms) |')
print('|---|---|---|---|---|---|')
for (fmt, rate, kind), row in rows.items():
    print('| %s | %.1fx | %s | %.0f | %s | %s |' % (fmt, rate, kind, row['expected'],
          ', '.join('%+.0f' % d for d in row['diff']), ', '.join('%.0f' % d for d in row['silence'])))
print()
print('| format | rate | heard - expected: min / median / max (ms) | silence between passes: min / median / max (ms) |')
print('|---|---|---|---|')
groups = OrderedDict()
for (fmt, rate, kind), row in rows.items():
    g = groups.setdefault((fmt, rate), {'diff': [], 'silence': []})
    g['diff'] += row['diff']
    g['silence'] += row['silence']
for (fmt, rate), g in groups.items():
    print('| %s | %.1fx | %+.0f / %+.0f / %+.0f | %.0f / %.0f / %.0f |' % (fmt, rate, min(g['diff']),
          statistics.median(g['diff']), max(g['diff']), min(g['silence']), statistics.median(g['silence']),
          max(g['silence'])))
diffs = [d for r in rows.values() for d in r['diff']]
sil = [d for r in rows.values() for d in r['silence']]
print()
print('passes %d: heard - expected min %+.0f, median %+.0f, max %+.0f ms; silences min %.0f, median %.0f, max %.0f ms'
      % (len(diffs), min(diffs), statistics.median(diffs), max(diffs), min(sil), statistics.median(sil), max(sil)))
def pct(values, p):
    values = sorted(values)
    k = p * (len(values) - 1)
    lo = int(k)
    hi = min(lo + 1, len(values) - 1)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)
late = [d - 1000 for d in sil]
print('silence - 1000 ms (the restart until its sound, output start included): p50 %+.0f, p95 %+.0f, max %+.0f ms'
      % (pct(late, 0.5), pct(late, 0.95), max(late)))
print('drop-outs inside passes: %d (%s ms)' % (len(dropouts), ', '.join('%.0f' % d for d in dropouts)))
for s in starts:
    print(s)
