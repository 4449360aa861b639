#!/usr/bin/env python3
"""Matches bench_heard's "pass" lines with the passes heard in the heard tool's recording of the
level-coded tone, and prints, per pass and as the worst pass per player, format and rate:

  start   ms of the clip's first 100 ms heard, minus what it lasts at the rate (negative: the pass
          began late into the clip; the tempo filter's smear at 0.5x and 1.5x shows as a few ms
          either way, equally for mpv's own loop);
  length  ms of the clip heard (first 100 ms and body) minus its length at the rate;
  past    ms heard of what follows the clip's end (0: the pass stopped on its end).

    ../shared/tools/heard --keep rec.raw -- build/bench/bench_heard > passes.txt
    bench/heard_levels.py passes.txt rec.raw
"""
import array, math, re, sys
from collections import OrderedDict

RATE = 48000
WINDOW = 48  # 1 ms: one period of the 1 kHz tone
FIRST_MS = 100.0
LEVELS = (0.8, 0.4, 0.1)  # first 100 ms, body, after the end

def classify(rms):
    a = [level / math.sqrt(2) * 32767 for level in LEVELS]
    if rms > math.sqrt(a[0] * a[1]):
        return 1
    if rms > math.sqrt(a[1] * a[2]):
        return 2
    if rms > a[2] / 3:
        return 3
    return 0

def heard_passes(path):
    samples = array.array('h')
    with open(path, 'rb') as f:
        samples.frombytes(f.read())
    if sys.byteorder != 'little':
        samples.byteswap()
    runs = []
    for i in range(0, len(samples) - WINDOW, WINDOW):
        block = samples[i:i + WINDOW]
        c = classify(math.sqrt(sum(x * x for x in block) / WINDOW))
        if runs and runs[-1][0] == c:
            runs[-1][2] += 1
        else:
            runs.append([c, i // WINDOW, 1])
    # A window that straddles two levels reads as a third for a millisecond or two: give it to
    # the run before.
    clean = []
    for c, at, n in runs:
        if n <= 2 and clean:
            clean[-1][2] += n
        elif clean and clean[-1][0] == c:
            clean[-1][2] += n
        else:
            clean.append([c, at, n])
    passes, cur = [], None
    for c, at, n in clean:
        if c == 0:
            if cur and n >= 300:  # a silence between passes, not a drop-out
                passes.append(cur)
                cur = None
            elif cur:
                cur['dropout'] += n
            continue
        # A pass begins with the first level, or with the body when its start was lost; mpv's
        # A-B loop has no silence between passes.
        # At 0.5x the tempo filter's overlapping windows mix the first level into the body's
        # first few ms: only the first level after a real body (60 ms: the shortest body lasts
        # 133 ms at 1.5x) begins another pass.
        # The tempo filter also eases a pass in: its first few ms can read as the quietest level.
        if cur is None or (c == 1 and cur[2] >= 60):
            if cur:
                passes.append(cur)
            cur = {'at': at / 1000.0, 1: 0, 2: 0, 3: 0, 'dropout': 0}
        cur[c] += n
    if cur:
        passes.append(cur)
    # A stretch far shorter than any pass is a stray sound, not a pass: list it apart.
    blips = [p for p in passes if p[1] + p[2] + p[3] < 40]
    return [p for p in passes if p[1] + p[2] + p[3] >= 40], blips

def main():
    lines = []
    for line in open(sys.argv[1]):
        m = re.match(r'pass (\S+) (\S+) ([\d.]+) (\S+) (\d+) start ([\d.]+) end ([\d.]+)', line)
        if m:
            lines.append((m.group(1), m.group(2), float(m.group(3)), m.group(4), int(m.group(5)),
                          float(m.group(6)), float(m.group(7))))
    heard, blips = heard_passes(sys.argv[2])
    if len(lines) != len(heard):
        print('mismatch: %d passes printed, %d heard' % (len(lines), len(heard)))
        for p in heard:
            print('  %8.3f s  first %4d  body %5d  after %4d ms' % (p['at'], p[1], p[2], p[3]))
        return 1
    print('| player | format | rate | clip | pass | start (ms) | length (ms) | past the end (ms) |')
    print('|---|---|---|---|---|---|---|---|')
    worst = OrderedDict()
    for (player, fmt, rate, kind, n, start, end), p in zip(lines, heard):
        first = min(FIRST_MS, (end - start) * 1000) / rate
        expected = (end - start) * 1000 / rate
        d_start = p[1] - first
        d_length = p[1] + p[2] + p['dropout'] - expected
        print('| %s | %s | %.1fx | %s | %d | %+.0f | %+.0f | %d |' % (player, fmt, rate, kind, n, d_start, d_length, p[3]))
        w = worst.setdefault((player, fmt, rate), {'start': [], 'length': [], 'past': [], 'n': 0})
        w['start'].append(d_start)
        w['length'].append(d_length)
        w['past'].append(p[3])
        w['n'] += 1
    print()
    print('| player | format | rate | passes | start: worst / range (ms) | length: worst / range (ms) | past the end: worst (ms) |')
    print('|---|---|---|---|---|---|---|')
    for (player, fmt, rate), w in worst.items():
        ws = max(w['start'], key=abs)
        wl = max(w['length'], key=abs)
        print('| %s | %s | %.1fx | %d | %+.0f / %+.0f … %+.0f | %+.0f / %+.0f … %+.0f | %d |' % (
            player, fmt, rate, w['n'], ws, min(w['start']), max(w['start']), wl, min(w['length']),
            max(w['length']), max(w['past'])))
    print()
    print('stray sounds (under 40 ms, between passes): %d%s' % (len(blips), ''.join(
        '\n  at %.3f s: %d ms, after the pass at %.3f s (%s)' % (b['at'], b[1] + b[2] + b[3], prev['at'], ' '.join(map(str, line[:5])))
        for b in blips for prev, line in [max(((p, l) for p, l in zip(heard, lines) if p['at'] < b['at']),
                                               key=lambda pl: pl[0]['at'], default=({'at': 0}, ('-',) * 5))])))
    return 0

if __name__ == '__main__':
    sys.exit(main())
