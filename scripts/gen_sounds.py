#!/usr/bin/env python3
"""Writes the four alert sounds into data/ (16-bit PCM mono, 22,050 Hz).

ringin.wav   an incoming call: two soft warbling rings
ringout.wav  our call is ringing at the other end: one gentle ring-back tone
mesgin.wav   a message or popnote arrived: a two-note chime
filein.wav   files are being offered: a rising three-note arpeggio
"""
import math
import os
import struct
import wave

RATE = 22050


def tone(freq, dur, amp=0.5, attack=0.01, decay=None, harmonics=(1.0, 0.3, 0.1)):
    """A note with soft attack; with decay (seconds) it fades exponentially,
    otherwise it holds and releases over the last 40 ms."""
    n = int(dur * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) if attack > 0 else 1.0
        if decay:
            env *= math.exp(-t / decay)
        else:
            env *= min(1.0, (dur - t) / 0.04)
        s = sum(h * math.sin(2 * math.pi * freq * (k + 1) * t) for k, h in enumerate(harmonics))
        out.append(amp * env * s / sum(harmonics))
    return out


def silence(dur):
    return [0.0] * int(dur * RATE)


def mix(*tracks):
    n = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(n)]


def offset(track, start):
    return silence(start) + track


def ring_burst(dur):
    """Alternates two notes twenty times a second, like a desk phone's bell."""
    out = []
    step = 1.0 / 20
    t = 0.0
    k = 0
    while t < dur - 1e-9:
        out += tone(698.5 if k % 2 == 0 else 880.0, step, 0.45, 0.004)
        t += step
        k += 1
    # soften the burst's ends
    fade = int(0.03 * RATE)
    for i in range(fade):
        out[i] *= i / fade
        out[-1 - i] *= i / fade
    return out


def ringin():
    return ring_burst(0.45) + silence(0.15) + ring_burst(0.45) + silence(0.1)


def ringout():
    return mix(tone(425.0, 0.9, 0.35, 0.05), tone(450.0, 0.9, 0.15, 0.05)) + silence(0.2)


def mesgin():
    return mix(tone(1318.5, 0.9, 0.5, 0.005, 0.25),
               offset(tone(1046.5, 0.8, 0.5, 0.005, 0.3), 0.18))


def filein():
    notes = (523.25, 659.25, 783.99, 1046.5)
    return mix(*[offset(tone(f, 0.8 - 0.12 * k, 0.35, 0.005, 0.22), 0.12 * k)
                 for k, f in enumerate(notes)])


def write(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    gain = min(1.0, 0.9 / peak)
    frames = b''.join(struct.pack('<h', int(s * gain * 32767)) for s in samples)
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    data = os.path.join(root, 'data')
    os.makedirs(data, exist_ok=True)
    for name, make in (('ringin.wav', ringin), ('ringout.wav', ringout),
                       ('mesgin.wav', mesgin), ('filein.wav', filein)):
        write(os.path.join(data, name), make())


if __name__ == '__main__':
    main()
