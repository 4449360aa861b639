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

if len(passes) != len(stretches):
    print('mismatch: %d passes, %d stretches of sound' % (len(passes), len(stretches)))
    sys.exit(1)

rows = OrderedDict()
for i, (fmt, rate, kind, n, expected) in enumerate(passes):
    s, e = stretches[i]
    row = rows.setdefault((fmt, rate, kind), {'diff': [], 'silence': [], 'expected': expected})
    row['diff'].append((e - s) * 1000 - expected)
    if n > 1:
        row['silence'].append((s - stretches[i - 1][1]) * 1000)

print('| format | rate | clip | expected ms | heard - expected, per pass (ms) | silence between passes (ms) |')
print('|---|---|---|---|---|---|')
for (fmt, rate, kind), row in rows.items():
    print('| %s | %.1fx | %s | %.0f | %s | %s |' % (fmt, rate, kind, row['expected'],
          ', '.join('%+.0f' % d for d in row['diff']), ', '.join('%.0f' % d for d in row['silence'])))
diffs = [d for r in rows.values() for d in r['diff']]
sil = [d for r in rows.values() for d in r['silence']]
print()
print('passes %d: heard - expected min %+.0f, median %+.0f, max %+.0f ms; silences min %.0f, median %.0f, max %.0f ms'
      % (len(diffs), min(diffs), statistics.median(diffs), max(diffs), min(sil), statistics.median(sil), max(sil)))
for s in starts:
    print(s)
