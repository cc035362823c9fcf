#!/usr/bin/env python3
"""Levels of a recorded mix: float32 stereo at 48 kHz, as SDL's disk audio
driver writes the program's output (SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=a.raw)
and as `mix_bench --raw=FILE` writes the offline mix.

    scripts/mix-levels.py a.raw [NAME:FROM:TO ...]

Prints the whole recording's sample count, the samples beyond full scale and
the peak, then for each NAME:FROM:TO part (seconds) its RMS (and in dBFS), peak
and samples beyond full scale, and the RMS of its loudest 2-s window.
"""
import array
import math
import sys

RATE = 48000
CHANNELS = 2


def levels(samples):
    squares = sum(s * s for s in samples)
    rms = math.sqrt(squares / len(samples)) if samples else 0.0
    peak = max((abs(s) for s in samples), default=0.0)
    over = sum(1 for s in samples if abs(s) > 1.0)
    return rms, peak, over


def loudest_window(samples, seconds=2):
    size = RATE * CHANNELS * seconds
    best = 0.0
    for at in range(0, len(samples) - size + 1, size):
        best = max(best, levels(samples[at:at + size])[0])
    return best


def db(value):
    return 20 * math.log10(value) if value > 0 else float("-inf")


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip())
        return 2
    data = open(argv[1], "rb").read()
    samples = array.array("f")
    samples.frombytes(data[: len(data) // 4 * 4])
    rms, peak, over = levels(samples)
    print(f"{len(samples)} samples ({len(samples) / (RATE * CHANNELS):.1f} s), "
          f"{over} beyond full scale, peak {peak:.3f}, RMS {rms:.4f}")
    for part in argv[2:]:
        name, start, end = part.split(":")
        piece = samples[int(float(start) * RATE) * CHANNELS:int(float(end) * RATE) * CHANNELS]
        rms, peak, over = levels(piece)
        print(f"{name} {start}-{end} s: RMS {rms:.4f} ({db(rms):.1f} dBFS), peak {peak:.3f}, "
              f"{over} of {len(piece)} beyond full scale, loudest 2 s RMS {loudest_window(piece):.4f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
