#!/usr/bin/env python3
"""Synthesises every sound Haymaw plays: the farmyard soundtrack and the effects.

Run from anywhere (Python 3, standard library, and oggenc and oggdec from Debian's vorbis-tools; under a minute):

    python3 tools/sounds/make_sounds.py            # writes Assets/Resources/Sounds/*.ogg
    python3 tools/sounds/make_sounds.py --out DIR  # writes somewhere else, e.g. to compare

Every sound is kept as Ogg Vorbis, which SDL_mixer plays on the desktop and in the browser alike. The music is
one seamless loop of sections (2:26, stereo, 44.1 kHz); Sounds/Page/background.ogg is the page's short mono
loop of its first two sections, which the page build packs in its place. Each generator below owns its own
seeded random source and each Ogg stream has a fixed serial number, so running the script twice gives
byte-identical files. It prints length, peak and RMS of every file, and exits non-zero when a file clips (as
written or as decoded) or when a music loop would click at its seam.
"""

import argparse
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

TAU = 2.0 * math.pi

MUSIC_RATE = 44100
FX_RATE = 44100

# The loop's last sample must land next to its first one; this is far below any audible tick
# but well above the rounding of a smooth waveform.
SEAM_MAX_STEP = 0.01
MUSIC_RMS_DB = -20.0
MUSIC_PEAK_DB = -6.0
FX_PEAK_DB = -3.0
DECODED_PEAK_DB = -1.0

# The mix: how loud each effect's loudest 100 ms is (RMS, dBFS, in the file; the game's table of sounds may play a
# clip quieter still). The player's rewards (the eat, the crops' collapse, the level's fanfare) come out on top, the
# critter's idle squeaks and the interface well under them: pure tones near 2-3 kHz sound louder than their RMS says.
LOUDNESS_DB = {
    "eat": -13.5,  # its crackles lose the most to Vorbis: -14.3 as decoded
    "combine": -12.5,
    "nextLevel": -12.5,
    "addMoves": -13.0,  # played at half volume: -19 as heard
    "move": -21.0,
    "button": -23.0,
    "shakeNose": -22.0,
    "sniff": -22.0,
    "kwik1": -19.5,
    "kwik2": -19.5,
    "kwik3": -19.5,
    "kwik7": -19.5,
    "kwik8": -19.5,
}
LOUDNESS_WINDOW = 0.1


# --------------------------------------------------------------------------------------------
# Small DSP helpers. Buffers are plain lists of floats in [-1, 1].
# --------------------------------------------------------------------------------------------

def db(x):
    return 20.0 * math.log10(x) if x > 0 else -math.inf


def undb(d):
    return 10.0 ** (d / 20.0)


def midi_hz(m):
    return 440.0 * 2.0 ** ((m - 69) / 12.0)


def peak(buf):
    return max(abs(v) for v in buf)


def rms(buf):
    return math.sqrt(sum(v * v for v in buf) / len(buf))


def silence(seconds, rate):
    return [0.0] * int(round(seconds * rate))


def mix_into(dst, src, start, gain=1.0, wrap=False):
    """Adds src into dst from sample `start`; with wrap, what falls off the end re-enters at
    the start, which is how note tails cross the music loop's seam."""
    n = len(dst)
    for i, v in enumerate(src):
        j = start + i
        if wrap:
            dst[j % n] += v * gain
        elif 0 <= j < n:
            dst[j] += v * gain


def fade_edges(buf, rate, fade_in=0.003, fade_out=0.012):
    """Raised-cosine edges so an effect never starts or stops on a step."""
    n_in = max(1, int(fade_in * rate))
    n_out = max(1, int(fade_out * rate))
    n = len(buf)
    for i in range(min(n_in, n)):
        buf[i] *= 0.5 - 0.5 * math.cos(math.pi * i / n_in)
    for i in range(min(n_out, n)):
        buf[n - 1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / n_out)
    return buf


def loudness(buf, rate):
    """The RMS of the loudest LOUDNESS_WINDOW of buf, in dBFS: a short clip's loudness as heard."""
    win = max(1, int(LOUDNESS_WINDOW * rate))
    sq = [v * v for v in buf]
    acc = best = sum(sq[:win])
    for i in range(win, len(sq)):
        acc += sq[i] - sq[i - win]
        best = max(best, acc)
    return 10.0 * math.log10(best / win) if best > 0 else -math.inf


def soft_limit(buf, ceiling):
    """Memoryless soft knee: untouched below 70 % of the ceiling, rounded off towards it above."""
    knee = ceiling * 0.7
    out = []
    for v in buf:
        a = abs(v)
        if a > knee:
            v = math.copysign(knee + (ceiling - knee) * math.tanh((a - knee) / (ceiling - knee)), v)
        out.append(v)
    return out


def set_loudness(buf, rate, target_db, ceiling_db):
    """Scales buf to the loudness target; a clip whose crackles would then rise over the ceiling has them
    rounded off, with the gain found again so the target still holds."""
    ceiling = undb(ceiling_db - 0.3)
    g = undb(target_db - loudness(buf, rate))
    if peak(buf) * g <= ceiling * 0.7:
        return [v * g for v in buf]
    lo, hi = g, g * 8.0
    for _ in range(30):
        mid = math.sqrt(lo * hi)
        if loudness(soft_limit([v * mid for v in buf], ceiling), rate) < target_db:
            lo = mid
        else:
            hi = mid
    return soft_limit([v * hi for v in buf], ceiling)


def normalise(buf, target_db):
    g = undb(target_db) / peak(buf)
    return [v * g for v in buf]


def svf_bandpass(x, rate, cutoff, q=0.7):
    """Chamberlin state-variable band-pass. `cutoff` is a number or a per-sample list, which
    lets whooshes and sniffs sweep their colour."""
    low = band = 0.0
    damp = 1.0 / q
    out = [0.0] * len(x)
    for i, s in enumerate(x):
        fc = cutoff[i] if isinstance(cutoff, list) else cutoff
        f = 2.0 * math.sin(math.pi * min(fc, rate / 6.5) / rate)
        low += f * band
        high = s - low - damp * band
        band += f * high
        out[i] = band
    return out


def bandpass2(x, rate, cutoff, q=0.7):
    """Two band-pass stages in a row: a single stage leaves white noise with too much
    fizz at the top for anything meant to sound soft."""
    return svf_bandpass(svf_bandpass(x, rate, cutoff, q), rate, cutoff, q)


def highpass(x, rate, cutoff):
    a = math.exp(-TAU * cutoff / rate)
    out = [0.0] * len(x)
    prev_x = prev_y = 0.0
    for i, s in enumerate(x):
        prev_y = a * (prev_y + s - prev_x)
        prev_x = s
        out[i] = prev_y
    return out


def lowpass(x, rate, cutoff):
    a = 1.0 - math.exp(-TAU * cutoff / rate)
    out = [0.0] * len(x)
    y = 0.0
    for i, s in enumerate(x):
        y += a * (s - y)
        out[i] = y
    return out


def noise(rng, n):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def adsr_exp(t, attack, tau):
    """Soft attack, then exponential ring-down: the shape of struck and plucked things."""
    if t < attack:
        return 0.5 - 0.5 * math.cos(math.pi * t / attack)
    return math.exp(-(t - attack) / tau)


def tail_fade(i, n, n_fade):
    """1 until the last n_fade samples of a rendered note, then a cosine to zero."""
    k = n - 1 - i
    if k >= n_fade:
        return 1.0
    return 0.5 - 0.5 * math.cos(math.pi * k / n_fade)


def tone(rate, seconds, freq_of_t, partials, env_of_t, vibrato=(0.0, 0.0)):
    """Phase-accumulating oscillator: pitch can glide without the waveform jumping.
    partials: list of (harmonic, amplitude)."""
    n = int(seconds * rate)
    out = [0.0] * n
    phase = 0.0
    vib_rate, vib_depth = vibrato
    for i in range(n):
        t = i / rate
        f = freq_of_t(t) * (1.0 + vib_depth * math.sin(TAU * vib_rate * t))
        phase += TAU * f / rate
        s = 0.0
        for h, a in partials:
            if h * f < rate * 0.45:
                s += a * math.sin(h * phase)
        out[i] = s * env_of_t(t)
    return out


# --------------------------------------------------------------------------------------------
# The soundtrack (44100 Hz, stereo). Each instrument renders a note once per pitch and length
# (notes are cached and mixed in at their velocity), so minutes of music stay quick to make.
# --------------------------------------------------------------------------------------------

def add_at(dst, src, start, gain=1.0):
    """Adds src into the circular buffer dst from `start`: a tail that runs past the end comes
    back in at the beginning, so notes ring across the loop's seam."""
    n = len(dst)
    start %= n
    i = 0
    while i < len(src):
        j = (start + i) % n
        k = min(len(src) - i, n - j)
        dst[j:j + k] = [a + b * gain for a, b in zip(dst[j:j + k], src[i:i + k])]
        i += k


def pan_gains(pan):
    """Equal-power pan: -1 is hard left, 0 the middle, +1 hard right."""
    angle = (pan + 1.0) * math.pi / 4.0
    return math.cos(angle), math.sin(angle)


class Bus:
    """A stereo pair of circular buffers the arrangement mixes its notes into."""

    def __init__(self, n):
        self.left = [0.0] * n
        self.right = [0.0] * n

    def add(self, src, start, gain, pan=0.0):
        gl, gr = pan_gains(pan)
        add_at(self.left, src, start, gain * gl)
        add_at(self.right, src, start, gain * gr)


_NOTES = {}


def cached(key, render):
    if key not in _NOTES:
        _NOTES[key] = render()
    return _NOTES[key]


def marimba_note(rate, freq, vel=1.0):
    """Sine body plus the wooden bar's ~4x and ~10x modes, which die away quickly: reads as a
    soft mallet on wood rather than an electronic beep."""
    length = 1.3
    n = int(length * rate)
    tau = 0.42 * (440.0 / freq) ** 0.35
    modes = [(1.0, 1.0, tau), (3.93, 0.22, 0.06), (9.2, 0.05, 0.018)]
    modes = [m for m in modes if m[0] * freq < rate * 0.45]
    out = [0.0] * n
    n_fade = int(0.2 * rate)
    for i in range(n):
        t = i / rate
        att = 0.5 - 0.5 * math.cos(math.pi * t / 0.002) if t < 0.002 else 1.0
        s = 0.0
        for ratio, amp, tau_m in modes:
            s += amp * math.exp(-t / tau_m) * math.sin(TAU * ratio * freq * t)
        out[i] = s * att * vel * tail_fade(i, n, n_fade)
    return out


def pluck_note(rate, freq, vel=1.0, length=0.55):
    """Soft harp-like pluck for the off-beat chords; the upper harmonics fade first."""
    n = int(length * rate)
    harmonics = [(h, 1.0 / h ** 1.6, 0.35 / h ** 0.8) for h in range(1, 7) if h * freq < rate * 0.45]
    out = [0.0] * n
    n_fade = int(0.12 * rate)
    for i in range(n):
        t = i / rate
        att = 0.5 - 0.5 * math.cos(math.pi * t / 0.004) if t < 0.004 else 1.0
        s = 0.0
        for h, amp, tau in harmonics:
            s += amp * math.exp(-t / tau) * math.sin(TAU * h * freq * t)
        out[i] = s * att * vel * tail_fade(i, n, n_fade)
    return out


def bass_note(rate, freq, seconds, vel=1.0):
    """Round upright-ish bass: fundamental, a little octave, a short release so repeated roots
    don't smear together."""
    n = int((seconds + 0.08) * rate)
    out = [0.0] * n
    n_rel = int(0.08 * rate)
    for i in range(n):
        t = i / rate
        env = adsr_exp(t, 0.012, 0.9)
        s = math.sin(TAU * freq * t) + 0.28 * math.sin(TAU * 2 * freq * t) * math.exp(-t / 0.25)
        out[i] = s * env * vel * tail_fade(i, n, n_rel)
    return out


def whistle_note(rate, freq, seconds, seed):
    """Tin-whistle lead: a breathy near-sine that swells in, with vibrato that arrives late as a
    player's does on held notes."""
    rng = random.Random(seed)
    n = int((seconds + 0.06) * rate)
    hiss = bandpass2(noise(rng, n), rate, min(freq * 2.0, 6000.0), q=2.0)
    out = [0.0] * n
    phase = 0.0
    n_rel = int(0.06 * rate)
    for i in range(n):
        t = i / rate
        vib = 1.0 + 0.0045 * math.sin(TAU * 5.2 * t) * min(1.0, max(0.0, (t - 0.18) / 0.25))
        phase += TAU * freq * vib / rate
        env = (0.5 - 0.5 * math.cos(math.pi * t / 0.035)) if t < 0.035 else 0.85 + 0.15 * math.exp(-(t - 0.035) / 0.1)
        s = math.sin(phase) + 0.1 * math.sin(2 * phase) + 0.04 * math.sin(3 * phase) + 0.1 * hiss[i]
        out[i] = s * env * tail_fade(i, n, n_rel)
    return out


def reed_note(rate, freqs, seconds):
    """Accordion chord stab: every note two reeds a few cents apart (the beating gives the
    squeezebox its shimmer), the top partials rolled off."""
    n = int((seconds + 0.05) * rate)
    out = [0.0] * n
    n_rel = int(0.05 * rate)
    voices = []
    for f in freqs:
        for detune in (0.9982, 1.0021):
            fd = f * detune
            voices.append((fd, [(h, 1.0 / h ** 1.4) for h in range(1, 9) if h * fd < rate * 0.4]))
    for i in range(n):
        t = i / rate
        env = (0.5 - 0.5 * math.cos(math.pi * t / 0.02)) if t < 0.02 else 0.75 + 0.25 * math.exp(-(t - 0.02) / 0.08)
        s = 0.0
        for f, partials in voices:
            w = TAU * f * t
            for h, a in partials:
                s += a * math.sin(h * w)
        out[i] = s * env * tail_fade(i, n, n_rel)
    return out


def pad_chord(rate, freqs, seconds, detune):
    """Very quiet breathy organ behind everything: slow swell in and out, so consecutive chords
    cross-fade and the pad never steps. Each side is tuned a hair apart, which widens it."""
    rise = 0.35
    n = int((seconds + rise) * rate)
    out = [0.0] * n
    fs = [f * detune for f in freqs]
    for i in range(n):
        t = i / rate
        if t < rise:
            env = 0.5 - 0.5 * math.cos(math.pi * t / rise)
        elif t > seconds:
            env = 0.5 + 0.5 * math.cos(math.pi * (t - seconds) / rise)
        else:
            env = 1.0
        s = 0.0
        for f in fs:
            s += math.sin(TAU * f * t) + 0.12 * math.sin(TAU * 2 * f * t)
        out[i] = s * env
    return out


def shaker_hit(rate, seed):
    rng = random.Random(seed)
    n = int(0.07 * rate)
    x = highpass(noise(rng, n), rate, 4500.0)
    return [v * adsr_exp(i / rate, 0.004, 0.018) for i, v in enumerate(x)]


def kick_soft(rate):
    """A felt-beater thump, more felt than heard: it gives the bar its downbeat."""
    dur = 0.28
    return tone(rate, dur, lambda t: 52.0 + 70.0 * math.exp(-t / 0.03), [(1, 1.0)],
                lambda t: adsr_exp(t, 0.003, 0.07) * (1.0 - t / dur))


def woodblock(rate, seed):
    rng = random.Random(seed)
    n = int(0.09 * rate)
    tick = highpass(noise(rng, n), rate, 2500.0)
    out = [0.0] * n
    for i in range(n):
        t = i / rate
        att = 0.5 - 0.5 * math.cos(math.pi * t / 0.001) if t < 0.001 else 1.0
        body = math.sin(TAU * 820.0 * t) * math.exp(-t / 0.018) + 0.45 * math.sin(TAU * 1910.0 * t) * math.exp(-t / 0.008)
        out[i] = att * (body + 0.25 * tick[i] * math.exp(-t / 0.002))
    return fade_edges(out, rate, 0.0005, 0.01)


# The tune, in G major at 105 BPM, 4/4. Chords by name: (bass root, chord tones), midi.
BPM = 105
BEATS_PER_BAR = 4
CHORD = {
    "G": (43, (55, 59, 62)), "Em": (40, (55, 59, 64)), "C": (48, (55, 60, 64)), "D": (50, (54, 57, 62)),
    "Am": (45, (57, 60, 64)), "D7": (50, (54, 57, 60)), "Bm": (47, (54, 59, 62)),
}
SCALE = (0, 2, 4, 6, 7, 9, 11)  # G major's pitch classes, from C

# A: a call (G Em C D), the answer that lands home, and a lift to C that walks back round through D.
A_CHORDS = ["G", "Em", "C", "D", "G", "Em", "C D", "G", "C", "G", "Am", "D7"]
# (bar, beat, length in beats, midi)
A_TUNE = [
    (0, 0, 1, 74), (0, 1, .5, 71), (0, 1.5, .5, 74), (0, 2, 1, 79), (0, 3, 1, 74),
    (1, 0, 1, 76), (1, 1, .5, 79), (1, 1.5, .5, 76), (1, 2, 2, 71),
    (2, 0, .5, 72), (2, .5, .5, 76), (2, 1, .5, 79), (2, 1.5, .5, 76), (2, 2, 1, 81), (2, 3, 1, 79),
    (3, 0, 1, 78), (3, 1, .5, 76), (3, 1.5, .5, 74), (3, 2, 1, 69), (3, 3, .5, 71), (3, 3.5, .5, 72),
    (4, 0, 1, 74), (4, 1, .5, 71), (4, 1.5, .5, 74), (4, 2, 1, 79), (4, 3, 1, 83),
    (5, 0, .5, 81), (5, .5, .5, 79), (5, 1, 1, 76), (5, 2, .5, 79), (5, 2.5, .5, 76), (5, 3, 1, 71),
    (6, 0, .5, 72), (6, .5, .5, 76), (6, 1, 1, 79), (6, 2, .5, 78), (6, 2.5, .5, 76), (6, 3, .5, 74),
    (6, 3.5, .5, 78),
    (7, 0, 2, 79), (7, 2, .5, 74), (7, 2.5, .5, 71), (7, 3, 1, 67),
    (8, 0, .5, 76), (8, .5, .5, 79), (8, 1, .5, 76), (8, 1.5, .5, 79), (8, 2, 1, 84), (8, 3, 1, 79),
    (9, 0, .5, 74), (9, .5, .5, 79), (9, 1, .5, 74), (9, 1.5, .5, 79), (9, 2, 1, 83), (9, 3, 1, 79),
    (10, 0, .5, 72), (10, .5, .5, 76), (10, 1, .5, 81), (10, 1.5, .5, 76), (10, 2, 1.5, 84),
    (10, 3.5, .5, 83),
    (11, 0, 1, 81), (11, 1, 1, 78), (11, 2, .5, 76), (11, 2.5, .5, 74), (11, 3, .5, 72),
    (11, 3.5, .5, 69),
]

# B: the tune moves to C and sings in longer notes, through B minor and E minor, and turns on D7.
B_CHORDS = ["C", "D", "Bm", "Em", "Am", "D", "G", "D7"]
B_TUNE = [
    (0, 0, 1.5, 76), (0, 1.5, .5, 74), (0, 2, 1, 72), (0, 3, 1, 76),
    (1, 0, 2, 78), (1, 2, 1, 74), (1, 3, 1, 81),
    (2, 0, 1.5, 78), (2, 1.5, .5, 76), (2, 2, 2, 74),
    (3, 0, 1, 71), (3, 1, 1, 74), (3, 2, 2, 79),
    (4, 0, 1.5, 76), (4, 1.5, .5, 72), (4, 2, 1, 69), (4, 3, 1, 72),
    (5, 0, 1, 74), (5, 1, 1, 78), (5, 2, 1.5, 81), (5, 3.5, .5, 79),
    (6, 0, 1, 79), (6, 1, 1, 83), (6, 2, 1, 81), (6, 3, 1, 79),
    (7, 0, 2, 78), (7, 2, 1, 74), (7, 3, 1, 72),
]

# The bridge: quieter, in E minor, slow notes over a held pad; it climbs back up on D.
BRIDGE_CHORDS = ["Em", "C", "G", "D", "Em", "C", "Am", "D"]
BRIDGE_TUNE = [
    (0, 0, 2, 71), (0, 2, 1, 67), (0, 3, 1, 71),
    (1, 0, 2, 72), (1, 2, 2, 76),
    (2, 0, 3, 74), (2, 3, 1, 71),
    (3, 0, 2, 69), (3, 2, 2, 74),
    (4, 0, 2, 76), (4, 2, 1, 79), (4, 3, 1, 76),
    (5, 0, 1.5, 79), (5, 1.5, .5, 76), (5, 2, 2, 72),
    (6, 0, 1, 69), (6, 1, 1, 72), (6, 2, 1, 76), (6, 3, 1, 81),
    (7, 0, 2, 78), (7, 2, .5, 74), (7, 2.5, .5, 76), (7, 3, .5, 78), (7, 3.5, .5, 79),
]

# The intro: the band comes in over G C G D, the marimba leading back into the tune.
INTRO_CHORDS = ["G", "C", "G", "D"]
INTRO_TUNE = [(3, 2, .5, 62), (3, 2.5, .5, 66), (3, 3, .5, 67), (3, 3.5, .5, 69)]


def scale_step(m, steps):
    """The note `steps` degrees up (or down) the G major scale from m (which is in it)."""
    pcs = sorted(SCALE)
    octave, pc = divmod(m, 12)
    k = pcs.index(pc) if pc in pcs else min(range(7), key=lambda i: abs(pcs[i] - pc))
    k += steps
    octave += k // 7
    return octave * 12 + pcs[k % 7]


def embellish(tune, rng):
    """A player's second time through: some quarter notes on the off-beats become two eighths
    that step up and come back, some long notes gain a grace turn."""
    out = []
    for bar, beat, length, m in tune:
        if length == 1 and beat in (1, 3) and rng.random() < 0.6:
            out += [(bar, beat, .5, m), (bar, beat + .5, .5, scale_step(m, 1 if rng.random() < 0.5 else -1))]
        elif length >= 2 and rng.random() < 0.7:
            out += [(bar, beat, length - .5, m), (bar, beat + length - .5, .5, scale_step(m, 1))]
        else:
            out.append((bar, beat, length, m))
    return out


def harmony(tune):
    """A third under the tune on its longer notes: the whistle's second voice."""
    return [(bar, beat, length, scale_step(m, -2)) for bar, beat, length, m in tune if length >= 1]


# The soundtrack: (name, chords, lead tune, lead instrument, arrangement). Each section runs
# into the next, and the last one leads back into the first, so the whole track loops.
SECTIONS = [
    ("intro", INTRO_CHORDS, INTRO_TUNE, "marimba", {"comp": "pluck", "bass": "two", "drums": "shaker"}),
    ("A", A_CHORDS, A_TUNE, "marimba", {"comp": "pluck", "bass": "two", "drums": "full"}),
    ("A2", A_CHORDS, "embellish A", "whistle", {"comp": "pluck", "bass": "two", "drums": "full",
                                                "counter": True}),
    ("B", B_CHORDS, B_TUNE, "whistle", {"comp": "reed", "bass": "walk", "drums": "full"}),
    ("bridge", BRIDGE_CHORDS, BRIDGE_TUNE, "marimba", {"comp": "none", "bass": "whole", "drums": "light",
                                                       "bells": True, "pad": 2.0}),
    ("B2", B_CHORDS, "embellish B", "marimba", {"comp": "reed", "bass": "walk", "drums": "full",
                                               "second": True}),
    ("A3", A_CHORDS, "embellish A", "marimba", {"comp": "pluck", "bass": "two", "drums": "full",
                                               "second": True}),
]


# The page's music: the intro and the first tune on their own, which loop too (the tune ends on D7, which leads
# into the intro's G). The whole soundtrack is larger than the rest of the page's start together.
PAGE_SECTIONS = ("intro", "A")
PAGE_RATE = 22050


def arrangement(names=None):
    """The sections laid end to end: a list of (first bar, chords, tune, lead, style), and the bar count."""
    rng = random.Random(2207)
    plan = []
    bar = 0
    for name, chords, tune, lead, style in SECTIONS:
        if names is not None and name not in names:
            continue
        if tune == "embellish A":
            tune = embellish(A_TUNE, rng)
        elif tune == "embellish B":
            tune = embellish(B_TUNE, rng)
        plan.append((bar, chords, tune, lead, style))
        bar += len(chords)
    return plan, bar


def make_music(rate=MUSIC_RATE, names=None):
    """Returns (left, right): the soundtrack (or only the sections named), one seamless loop."""
    beat_samples = rate * 60 // BPM
    assert beat_samples * BPM == rate * 60, "beat must be a whole number of samples"
    plan, bars = arrangement(names)
    _NOTES.clear()  # notes are cached at one rate
    n = bars * BEATS_PER_BAR * beat_samples
    rng = random.Random(1105)
    beat_secs = beat_samples / rate

    def at(bar, beat):
        return int(round((bar * BEATS_PER_BAR + beat) * beat_samples))

    lead = Bus(n)      # the tune, which also feeds the echo
    band = Bus(n)      # everything else
    for first, chords, tune, lead_name, style in plan:
        for bar, beat, length, m in tune:
            accent = 1.0 if beat in (0, 2) else 0.82
            vel = accent * rng.uniform(0.9, 1.0)
            if lead_name == "marimba":
                note = cached(("marimba", m), lambda: marimba_note(rate, midi_hz(m)))
                lead.add(note, at(first + bar, beat), vel, -0.18)
            else:
                secs = length * beat_secs * 0.92
                note = cached(("whistle", m, secs), lambda: whistle_note(rate, midi_hz(m), secs, m))
                lead.add(note, at(first + bar, beat), 0.55 * vel, 0.22)
        if style.get("second"):
            # The whistle joins the marimba a third below on its longer notes.
            for bar, beat, length, m in harmony(tune):
                secs = length * beat_secs * 0.92
                note = cached(("whistle", m, secs), lambda: whistle_note(rate, midi_hz(m), secs, m))
                band.add(note, at(first + bar, beat), 0.24, 0.3)

        for k, name in enumerate(chords):
            bar = first + k
            parts = name.split()
            span = BEATS_PER_BAR / len(parts)
            next_name = chords[k + 1].split()[0] if k + 1 < len(chords) else None
            for p, part in enumerate(parts):
                root, tones = CHORD[part]
                start_beat = p * span
                # Off-beat comping: an "oom-pah" lilt that keeps the tune gently walking.
                offs = [1, 3] if span == 4 else [1]
                if style["comp"] == "pluck":
                    for off in offs:
                        for idx, m in enumerate(tones):
                            note = cached(("pluck", m), lambda: pluck_note(rate, midi_hz(m)))
                            band.add(note, at(bar, start_beat + off) + int(idx * 0.012 * rate),
                                     0.23 * rng.uniform(0.9, 1.0), 0.38)
                elif style["comp"] == "reed":
                    for off in offs:
                        note = cached(("reed", tones), lambda: reed_note(rate, [midi_hz(m) for m in tones],
                                                                         0.42 * beat_secs * 2))
                        band.add(note, at(bar, start_beat + off), 0.05 * rng.uniform(0.9, 1.0), -0.4)
                # Bass: root and fifth, a walking line in B, or one long root in the bridge.
                if style["bass"] == "whole":
                    hits = [(0, span - 0.2, root)]
                elif style["bass"] == "walk" and span == 4:
                    third = min((t for t in range(root + 3, root + 5) if t % 12 in SCALE), default=root + 4)
                    target = CHORD[next_name][0] if next_name else CHORD[chords[0].split()[0]][0]
                    approach = target - 2 if (target - 2) % 12 in SCALE else target - 1
                    hits = [(0, .9, root), (1, .9, third), (2, .9, root + 7), (3, .9, approach)]
                elif span == 4:
                    hits = [(0, 1.8, root), (2, 1.8, root + 7)]
                else:
                    hits = [(0, 1.8, root)]
                for b, length, m in hits:
                    secs = length * beat_secs
                    note = cached(("bass", m, secs), lambda: bass_note(rate, midi_hz(m), secs))
                    band.add(note, at(bar, start_beat + b), 0.45, 0.0)
                secs = span * beat_secs
                pad_gain = 0.03 * style.get("pad", 1.0)
                for side, detune in ((-1.0, 0.9985), (1.0, 1.0015)):
                    note = cached(("pad", tones, secs, detune),
                                  lambda: pad_chord(rate, [midi_hz(m) for m in tones], secs, detune))
                    band.add(note, at(bar, start_beat), pad_gain, side)
            if style.get("counter"):
                # A marimba line under the whistle: the chord broken in eighths, up and back.
                root, tones = CHORD[parts[0]]
                line = [tones[0], tones[1], tones[2], tones[0] + 12, tones[2], tones[1], tones[0], tones[1]]
                for e, m in enumerate(line):
                    note = cached(("marimba", m + 12), lambda: marimba_note(rate, midi_hz(m + 12)))
                    band.add(note, at(bar, e * 0.5), 0.28 * (1.0 if e % 2 == 0 else 0.8), -0.45)
            if style.get("bells") and k % 2 == 0:
                top = CHORD[parts[0]][1][-1] + 24
                note = cached(("bell", top), lambda: bell(rate, 1.2, midi_hz(top), 1.0, 0.5))
                band.add(note, at(bar, 0), 0.07, 0.5 if k % 4 == 0 else -0.5)

            # Percussion: a felt kick on one and three, a woodblock on the backbeat, a shaker in
            # eighths; the bridge keeps only a soft shaker and the block on four.
            drums = style["drums"]
            last_bar = k == len(chords) - 1
            for e in range(8):
                shake = cached(("shaker", e % 4), lambda: shaker_hit(rate, 50 + e % 4))
                vel = 1.0 if e % 2 else 0.55
                band.add(shake, at(bar, e * 0.5), (0.05 if drums == "light" else 0.075) * vel *
                         rng.uniform(0.85, 1.0), 0.3)
            if drums == "full":
                for b in (0, 2):
                    band.add(cached(("kick",), lambda: kick_soft(rate)), at(bar, b), 0.3, 0.0)
            if drums in ("full", "light"):
                blocks = [1, 3] if drums == "full" else [3]
                if last_bar and drums == "full":
                    blocks = [1, 2.5, 3, 3.5]  # a little pickup into the next section
                for b in blocks:
                    wb = cached(("block", int(b * 2) % 2), lambda: woodblock(rate, 60 + int(b * 2) % 2))
                    band.add(wb, at(bar, b), 0.09 if b == int(b) else 0.06, -0.25)

    # A dotted-eighth echo gives the lead an open-air feel, crossing sides (ping-pong);
    # circular, so it wraps too, and filtered twice round so the filter's state is periodic.
    delay = int(0.75 * beat_samples)
    left, right = band.left, band.right
    for src, dst, tap, g in ((lead.left, right, 1, 0.26), (lead.right, left, 1, 0.26),
                             (lead.left, left, 2, 0.11), (lead.right, right, 2, 0.11)):
        shifted = src[-tap * delay:] + src[:-tap * delay]
        echo = lowpass(shifted * 2, rate, 2500.0)[n:]
        dst[:] = [a + g * b for a, b in zip(dst, echo)]
    left = [a + b for a, b in zip(left, lead.left)]
    right = [a + b for a, b in zip(right, lead.right)]

    # Set the level by RMS so the music sits under the effects; a gentle memoryless soft-knee
    # on the rare mallet peaks keeps them below the ceiling without touching the loop's seam.
    level = math.sqrt((sum(v * v for v in left) + sum(v * v for v in right)) / (2 * n))
    g = undb(MUSIC_RMS_DB) / level
    ceiling = undb(MUSIC_PEAK_DB - 0.5)
    knee = ceiling * 0.7

    def limit(v):
        v *= g
        a = abs(v)
        if a > knee:
            a = knee + (ceiling - knee) * math.tanh((a - knee) / (ceiling - knee))
            return math.copysign(a, v)
        return v

    return [limit(v) for v in left], [limit(v) for v in right]


# --------------------------------------------------------------------------------------------
# Effects (44100 Hz).
# --------------------------------------------------------------------------------------------

def make_move():
    """Air sliding past: noise through a band-pass sweeping upward, swelling then settling."""
    rate = FX_RATE
    rng = random.Random(201)
    dur = 0.2
    n = int(dur * rate)
    sweep = [700.0 * (3.2 ** (i / n)) for i in range(n)]
    x = bandpass2(noise(rng, n), rate, sweep, q=1.1)
    body = []
    for i, v in enumerate(x):
        t = i / n
        env = math.sin(math.pi * min(1.0, t / 0.9)) ** 1.5
        body.append(v * env)
    # A faint low glide under the hiss reads as the crop row's weight.
    thud = tone(rate, dur, lambda t: 180.0 + 140.0 * t / dur, [(1, 1.0)],
                lambda t: 0.06 * math.sin(math.pi * min(1.0, t / dur)))
    out = [a + b for a, b in zip(body, thud)]
    return normalise(fade_edges(out, rate, 0.004, 0.03), -8.0)


def bell(rate, seconds, freq, amp, tau=0.25):
    """Glassy chime: inharmonic partials like a small struck bar, the high ones fading first."""
    partials = [(1.0, 1.0, tau), (2.76, 0.45, tau * 0.45), (5.4, 0.22, tau * 0.22),
                (8.93, 0.08, tau * 0.12)]
    n = int(seconds * rate)
    out = [0.0] * n
    for i in range(n):
        t = i / rate
        att = 0.5 - 0.5 * math.cos(math.pi * t / 0.0015) if t < 0.0015 else 1.0
        s = 0.0
        for r, a, tm in partials:
            if r * freq < rate * 0.45:
                s += a * math.exp(-t / tm) * math.sin(TAU * r * freq * t)
        out[i] = s * att * amp
    return out


def make_combine():
    """A bubbly pop (pitch flicks upward) topped by a two-note chime."""
    rate = FX_RATE
    dur = 0.3
    out = silence(dur, rate)
    pop = tone(rate, 0.06, lambda t: 320.0 + 900.0 * (1.0 - math.exp(-t / 0.012)), [(1, 1.0), (2, 0.2)],
               lambda t: adsr_exp(t, 0.002, 0.014))
    mix_into(out, pop, 0, 0.9)
    mix_into(out, bell(rate, 0.28, midi_hz(88), 0.55, 0.12), int(0.012 * rate))   # E6
    mix_into(out, bell(rate, 0.24, midi_hz(95), 0.5, 0.1), int(0.055 * rate))     # B6
    return normalise(fade_edges(out, rate, 0.003, 0.04), -4.0)


def make_eat():
    """Three bites into something crisp: each a burst of tiny crackles through a woody band,
    with a soft jaw thump underneath; crackle density thins as the bite finishes."""
    rate = FX_RATE
    rng = random.Random(303)
    dur = 0.56
    out = silence(dur, rate)
    for k, (t0, size) in enumerate(((0.005, 1.0), (0.19, 0.85), (0.365, 0.95))):
        burst_len = 0.085 + 0.015 * k
        burst = silence(burst_len + 0.01, rate)
        grains = int(55 * size)
        for _ in range(grains):
            pos = burst_len * rng.random() ** 1.7  # denser at the start of the bite
            g_len = int(rng.uniform(0.0006, 0.0035) * rate)
            g_amp = rng.uniform(0.3, 1.0) * (1.0 - pos / burst_len) ** 0.6
            start = int(pos * rate)
            for j in range(g_len):
                w = math.sin(math.pi * j / g_len)
                if start + j < len(burst):
                    burst[start + j] += rng.uniform(-1.0, 1.0) * g_amp * w
        crisp = svf_bandpass(burst, rate, rng.uniform(2200.0, 3200.0), q=0.9)
        crack = highpass(burst, rate, 5000.0)
        crunch = [a * 1.0 + b * 0.35 for a, b in zip(crisp, crack)]
        mix_into(out, crunch, int(t0 * rate), size)
        thump = tone(rate, 0.05, lambda t: 170.0 - 600.0 * t, [(1, 1.0)],
                     lambda t: adsr_exp(t, 0.003, 0.012))
        mix_into(out, thump, int(t0 * rate), 0.25 * size)
    return normalise(fade_edges(out, rate, 0.003, 0.03), -5.0)


def make_add_moves():
    """Rising major arpeggio of chimes, with a sprinkle of high glints on top."""
    rate = FX_RATE
    rng = random.Random(404)
    dur = 0.52
    out = silence(dur, rate)
    notes = [79, 84, 88, 91, 96]  # G5 C6 E6 G6 C7
    step = 0.065
    for k, m in enumerate(notes):
        start = int(k * step * rate)
        tail = dur - k * step
        mix_into(out, bell(rate, tail, midi_hz(m), 0.5 + 0.08 * k, 0.11 + 0.02 * k), start)
    for _ in range(14):
        t0 = rng.uniform(0.05, dur - 0.12)
        f = rng.uniform(5000.0, 8500.0)
        glint = tone(rate, 0.06, lambda t, f=f: f, [(1, 1.0)], lambda t: adsr_exp(t, 0.002, 0.012))
        mix_into(out, glint, int(t0 * rate), rng.uniform(0.05, 0.12))
    return normalise(fade_edges(out, rate, 0.003, 0.06), -4.0)


def brass(rate, seconds, freq, amp, vib=True):
    """Little toy-trumpet voice: harmonic series whose top opens up during the attack."""
    n = int(seconds * rate)
    out = [0.0] * n
    phase = 0.0
    n_fade = int(min(0.05, seconds * 0.3) * rate)
    for i in range(n):
        t = i / rate
        v = 1.0 + (0.006 * math.sin(TAU * 5.5 * t) * min(1.0, t / 0.15) if vib else 0.0)
        phase += TAU * freq * v / rate
        bright = min(1.0, t / 0.03)
        s = 0.0
        for h in range(1, 11):
            if h * freq > rate * 0.45:
                break
            s += math.sin(h * phase) / h * (bright ** (h * 0.4) if h > 1 else 1.0)
        env = (0.5 - 0.5 * math.cos(math.pi * t / 0.008)) if t < 0.008 else (0.8 + 0.2 * math.exp(-(t - 0.008) / 0.06))
        out[i] = s * env * amp * tail_fade(i, n, n_fade)
    return out


def make_next_level():
    """Ta-da-da-DAAH: three quick pickups climbing to a held major chord and a closing chime."""
    rate = FX_RATE
    dur = 1.05
    out = silence(dur, rate)
    quick = 0.095
    for k, m in enumerate((67, 72, 76)):  # G4 C5 E5
        mix_into(out, brass(rate, quick * 0.92, midi_hz(m), 0.5, vib=False), int(k * quick * rate))
    hold_start = 3 * quick
    hold = dur - hold_start - 0.02
    for m, a in ((79, 0.5), (76, 0.28), (72, 0.28), (60, 0.22)):  # G5 over C major
        mix_into(out, brass(rate, hold, midi_hz(m), a), int(hold_start * rate))
    mix_into(out, bell(rate, dur - hold_start, midi_hz(96), 0.35, 0.2), int(hold_start * rate))
    # The held chord bows out over its last third rather than stopping.
    n = len(out)
    s0 = int(0.7 * n)
    for i in range(s0, n):
        out[i] *= 0.5 + 0.5 * math.cos(math.pi * (i - s0) / (n - s0))
    return normalise(fade_edges(out, rate, 0.003, 0.02), -3.5)


def make_button():
    """A light tap on a wooden block: two damped body modes and a tick of contact noise."""
    rate = FX_RATE
    rng = random.Random(606)
    dur = 0.07
    n = int(dur * rate)
    out = [0.0] * n
    tick = highpass(noise(rng, n), rate, 3000.0)
    for i in range(n):
        t = i / rate
        att = 0.5 - 0.5 * math.cos(math.pi * t / 0.001) if t < 0.001 else 1.0
        body = (math.sin(TAU * 1150.0 * t) * math.exp(-t / 0.011)
                + 0.5 * math.sin(TAU * 2630.0 * t) * math.exp(-t / 0.006)
                + 0.3 * math.sin(TAU * 520.0 * t) * math.exp(-t / 0.015))
        out[i] = att * (body + 0.35 * tick[i] * math.exp(-t / 0.0025))
    return normalise(fade_edges(out, rate, 0.002, 0.015), -7.0)


def make_shake_nose():
    """A quick flutter of the nose: breathy noise chopped by a wobble that starts fast and
    slows, like whiskers shaken dry."""
    rate = FX_RATE
    rng = random.Random(707)
    dur = 0.42
    n = int(dur * rate)
    colour = [2600.0 - 900.0 * (i / n) for i in range(n)]
    breath = bandpass2(noise(rng, n), rate, colour, q=1.5)
    nasal = bandpass2(noise(rng, n), rate, 900.0, q=2.5)
    out = [0.0] * n
    phase = 0.0
    for i in range(n):
        t = i / rate
        rate_hz = 34.0 - 16.0 * (t / dur)
        phase += TAU * rate_hz / rate
        flutter = (0.5 + 0.5 * math.sin(phase)) ** 2.5
        env = math.sin(math.pi * min(1.0, t / dur)) ** 0.7
        out[i] = (breath[i] + 0.5 * nasal[i]) * flutter * env
    return normalise(fade_edges(out, rate, 0.004, 0.03), -6.0)


def make_sniff():
    """Three short inhales, each brightening as the air speeds up, the last one longest."""
    rate = FX_RATE
    rng = random.Random(808)
    dur = 0.55
    out = silence(dur, rate)
    for t0, length, amp in ((0.01, 0.075, 0.8), (0.17, 0.07, 0.7), (0.32, 0.14, 1.0)):
        m = int(length * rate)
        colour = [3200.0 + 2400.0 * (i / m) for i in range(m)]
        air = bandpass2(noise(rng, m), rate, colour, q=1.3)
        nose = bandpass2(noise(rng, m), rate, 1300.0, q=3.0)
        s = []
        for i in range(m):
            x = i / m
            env = (x / 0.25) ** 1.5 if x < 0.25 else 1.0 - ((x - 0.25) / 0.75) ** 2
            s.append((air[i] + 0.4 * nose[i]) * env * amp)
        mix_into(out, s, int(t0 * rate))
    return normalise(fade_edges(out, rate, 0.003, 0.02), -6.0)


def chirp(rate, seconds, pitch, amp=1.0, vibrato=(0.0, 0.0), breath=0.0, rng=None):
    """One critter squeak: a glide with a few voice-like harmonics and an optional breath."""
    n_att = 0.006

    def env(t):
        if t < n_att:
            return 0.5 - 0.5 * math.cos(math.pi * t / n_att)
        x = (t - n_att) / max(1e-6, seconds - n_att)
        return (1.0 - x) ** 0.6 * (1.0 - 0.2 * x)

    voice = tone(rate, seconds, pitch, [(1, 1.0), (2, 0.32), (3, 0.12), (4, 0.04)], env, vibrato)
    if breath and rng is not None:
        hiss = svf_bandpass(noise(rng, len(voice)), rate, 4500.0, q=1.0)
        voice = [v + breath * h * env(i / rate) for i, (v, h) in enumerate(zip(voice, hiss))]
    return [v * amp for v in voice]


def glide(f0, f1, seconds, curve=1.0):
    return lambda t: f0 + (f1 - f0) * min(1.0, t / seconds) ** curve


def critter(dur, parts, seed, peak_db=-8.0):
    """Lays out a sequence of chirps (start, length, pitch function, amp, vibrato). Pure tones
    around 2-3 kHz carry far, so the squeaks peak lower than the other effects."""
    rate = FX_RATE
    rng = random.Random(seed)
    out = silence(dur, rate)
    for t0, length, pitch, amp, vib in parts:
        mix_into(out, chirp(rate, length, pitch, amp, vib, 0.05, rng), int(t0 * rate))
    return normalise(fade_edges(out, rate, 0.003, 0.02), peak_db)


def make_kwik1():
    # One bright questioning squeak that swoops up.
    return critter(0.26, [(0.0, 0.24, glide(1500.0, 2700.0, 0.24, 1.6), 1.0, (0.0, 0.0))], 901)


def make_kwik2():
    # Two quick downward chirps, the second a touch lower: "kwik-kwik".
    return critter(0.34, [
        (0.0, 0.11, glide(2900.0, 1900.0, 0.11, 0.7), 1.0, (0.0, 0.0)),
        (0.16, 0.13, glide(2600.0, 1600.0, 0.13, 0.7), 0.9, (0.0, 0.0)),
    ], 902)


def make_kwik3():
    # A climbing three-step trill of tiny pips.
    return critter(0.42, [
        (0.0, 0.07, glide(1800.0, 2000.0, 0.07), 0.8, (0.0, 0.0)),
        (0.12, 0.07, glide(2200.0, 2450.0, 0.07), 0.9, (0.0, 0.0)),
        (0.24, 0.16, glide(2650.0, 3100.0, 0.16, 0.5), 1.0, (0.0, 0.0)),
    ], 903)


def make_kwik7():
    # A long, happy "wheeek" that rises, wobbles at the top and falls away.
    def arch(t):
        x = min(1.0, t / 0.62)
        return 1250.0 + 1350.0 * math.sin(math.pi * x ** 0.8) ** 1.3
    return critter(0.66, [(0.0, 0.64, arch, 1.0, (11.0, 0.025))], 907)


def make_kwik8():
    # Low, soft burble: a warbling chirp followed by a short up-flick.
    return critter(0.4, [
        (0.0, 0.2, lambda t: 1050.0 + 250.0 * math.sin(TAU * 16.0 * t) - 300.0 * t, 1.0, (0.0, 0.0)),
        (0.25, 0.12, glide(1100.0, 1900.0, 0.12, 2.0), 0.85, (0.0, 0.0)),
    ], 908)


# --------------------------------------------------------------------------------------------
# Output.
# --------------------------------------------------------------------------------------------

def to_int16(buf):
    return [max(-32768, min(32767, int(round(v * 32767.0)))) for v in buf]


def write_wav(path, samples, rate, channels=1):
    """samples: one list, or for stereo the left and right lists (interleaved here)."""
    if channels == 2:
        left, right = samples
        samples = [0] * (2 * len(left))
        samples[0::2] = left
        samples[1::2] = right
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


# Quality 0 for the music (about 47 kb/s in stereo), which has no sharp attacks; the effects are short, and quality 2
# keeps theirs clean. The page's music is the lowest quality Vorbis has, in mono at half the rate: it is a phone's
# download.
MUSIC_QUALITY = 0
FX_QUALITY = 2
PAGE_QUALITY = -1
PAGE_FOLDER = "Page"


def write_ogg(path, samples, rate, quality, channels=1):
    oggenc = shutil.which("oggenc")
    if not oggenc:
        sys.exit("make_sounds: oggenc is missing (apt-get install vorbis-tools)")
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "sound.wav")
        write_wav(wav, samples, rate, channels)
        subprocess.run([oggenc, "-Q", "-q", str(quality), "-s", "1", "-o", path, wav], check=True)


# The maker of each effect, by the file it makes. Which files the game loads comes from the game's own table
# of its sounds (kClipTable in Assets/Code/SoundManager.h); the music is its one looping Ogg file.
MUSIC = "background"
EFFECTS = {
    "move": make_move,
    "combine": make_combine,
    "eat": make_eat,
    "addMoves": make_add_moves,
    "nextLevel": make_next_level,
    "button": make_button,
    "shakeNose": make_shake_nose,
    "sniff": make_sniff,
    "kwik1": make_kwik1,
    "kwik2": make_kwik2,
    "kwik3": make_kwik3,
    "kwik7": make_kwik7,
    "kwik8": make_kwik8,
}


# The collapse sound of a cascade's later passes: the same pop and chime, raised by an interval per pass, so that a
# chain climbs as it goes on.
def make_combine_raised(semitones):
    """The collapse sound `semitones` higher: its pop flicks further up and its chime rises by the interval."""
    rate = FX_RATE
    f = 2.0 ** (semitones / 12.0)
    dur = 0.3
    out = silence(dur, rate)
    pop = tone(rate, 0.06, lambda t: (320.0 + 900.0 * (1.0 - math.exp(-t / 0.012))) * f, [(1, 1.0), (2, 0.2)],
               lambda t: adsr_exp(t, 0.002, 0.014))
    mix_into(out, pop, 0, 0.9)
    mix_into(out, bell(rate, 0.28, midi_hz(88 + semitones), 0.55, 0.12), int(0.012 * rate))
    mix_into(out, bell(rate, 0.24, midi_hz(95 + semitones), 0.5, 0.1), int(0.055 * rate))
    return normalise(fade_edges(out, rate, 0.003, 0.04), -4.0)


EFFECTS["combine2"] = lambda: make_combine_raised(3)  # the second pass: a minor third up
EFFECTS["combine3"] = lambda: make_combine_raised(7)  # the third and later: a fifth up

def game_sound_files(source_root):
    """The files the game loads, in the order of its table of sounds."""
    header = os.path.join(source_root, "Assets", "Code", "SoundManager.h")
    with open(header, encoding="utf-8") as f:
        text = f.read()
    table = re.search(r"kClipTable\[\] = \{(.*?)\n\};", text, re.S)
    return re.findall(r'\{Clips::\w+, "\w+", "(\w+)",', table.group(1)) if table else []


def report(name, ints, rate):
    p = max(abs(v) for v in ints) / 32768.0
    r = math.sqrt(sum(v * v for v in ints) / len(ints)) / 32768.0
    print("%-14s %6.3f s  peak %6.1f dBFS  rms %6.1f dBFS" % (name, len(ints) / rate, db(p), db(r)))
    return p


def decode(path):
    """The Ogg file as a player decodes it (oggdec, from the same vorbis-tools): a list of samples per channel."""
    oggdec = shutil.which("oggdec")
    if not oggdec:
        sys.exit("make_sounds: oggdec is missing (apt-get install vorbis-tools)")
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "decoded.wav")
        subprocess.run([oggdec, "-Q", "-o", wav, path], check=True)
        with wave.open(wav) as w:
            channels = w.getnchannels()
            frames = w.readframes(w.getnframes())
    ints = struct.unpack("<%dh" % (len(frames) // 2), frames)
    return [list(ints[c::channels]) for c in range(channels)]


def decoded_peak_db(path):
    return db(max(abs(v) for ints in decode(path) for v in ints) / 32768.0)


def decoded_seam_failures(path):
    """Vorbis does not keep every sample: as decoded, the step over the loop's seam must still be no bigger than
    the steps the music takes on most of its length."""
    failures = []
    for c, ints in enumerate(decode(path)):
        steps = sorted(abs(ints[i] - ints[i - 1]) for i in range(1, len(ints)))
        usual = max(steps[len(steps) * 9 // 10], 16)
        seam = abs(ints[0] - ints[-1])
        print("%-14s decoded, channel %d: seam step %d (9 steps in 10 under %d)" % ("", c, seam, usual))
        if seam > usual:
            failures.append("%s: decoded, channel %d steps by %d at the loop's seam" % (path, c, seam))
    return failures


def check_music(name, channels, rate):
    """Level, clipping and the loop's seam, for each side of the music."""
    failures = []
    both = [v for ints in channels for v in ints]
    p = max(abs(v) for v in both) / 32768.0
    r = math.sqrt(sum(v * v for v in both) / len(both)) / 32768.0
    n = len(channels[0])
    print("%-14s %6.3f s  peak %6.1f dBFS  rms %6.1f dBFS  (%s, %d Hz)"
          % (name, n / rate, db(p), db(r), "stereo" if len(channels) == 2 else "mono", rate))
    for side, ints in zip(("left", "right") if len(channels) == 2 else ("mono",), channels):
        seam = abs(ints[-1] - ints[0]) / 32768.0
        typical = sum(abs(ints[i + 1] - ints[i]) for i in range(n - 1)) / (n - 1) / 32768.0
        print("%-14s %-5s seam step %.4f (mean step %.4f, limit %.4f)" % ("", side, seam, typical, SEAM_MAX_STEP))
        if seam > SEAM_MAX_STEP:
            failures.append("%s: the %s side's loop seam jumps by %.4f" % (name, side, seam))
    if db(p) > MUSIC_PEAK_DB + 0.05:
        failures.append("%s: peak %.1f dBFS is above %.1f" % (name, db(p), MUSIC_PEAK_DB))
    if max(abs(v) for v in both) >= 32767:
        failures.append(name + " clips")
    return failures


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source_root = os.path.normpath(os.path.join(here, "..", ".."))
    default_out = os.path.join(source_root, "Assets", "Resources", "Sounds")
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=default_out, help="folder for the sound files")
    args = ap.parse_args()
    files = game_sound_files(source_root)
    made = set(EFFECTS) | {MUSIC}
    if len(files) != len(set(files)) or set(files) != made:
        sys.exit("make_sounds: the game's table of sounds lists %s, this script makes %s"
                 % (sorted(files), sorted(made)))
    os.makedirs(args.out, exist_ok=True)

    failures = []

    music_file = MUSIC + ".ogg"
    left, right = make_music()
    music = (to_int16(left), to_int16(right))
    write_ogg(os.path.join(args.out, music_file), music, MUSIC_RATE, MUSIC_QUALITY, channels=2)
    failures += check_music(music_file, music, MUSIC_RATE)
    # The page's variant, in a folder of its own that the page build packs in the music's place.
    os.makedirs(os.path.join(args.out, PAGE_FOLDER), exist_ok=True)
    left, right = make_music(PAGE_RATE, PAGE_SECTIONS)
    page = to_int16([0.5 * (a + b) for a, b in zip(left, right)])
    page_file = os.path.join(PAGE_FOLDER, music_file)
    write_ogg(os.path.join(args.out, page_file), page, PAGE_RATE, PAGE_QUALITY)
    failures += check_music(page_file, (page,), PAGE_RATE)
    for f in (music_file, page_file):
        p = decoded_peak_db(os.path.join(args.out, f))
        if p > DECODED_PEAK_DB:
            failures.append("%s: decoded, it peaks at %.1f dBFS" % (f, p))
        failures += decoded_seam_failures(os.path.join(args.out, f))

    for stem in files:
        if stem == MUSIC:
            continue
        name = stem + ".ogg"
        path = os.path.join(args.out, name)
        sound = EFFECTS[stem]()
        # Vorbis rings over sharp crackles by up to ~3 dB: a clip whose decoded peak comes too near full scale
        # is made again under a lower ceiling, at the same loudness.
        for ceiling_db in (FX_PEAK_DB, FX_PEAK_DB - 1.5, FX_PEAK_DB - 3.0, FX_PEAK_DB - 4.5):
            if stem in LOUDNESS_DB:
                levelled = set_loudness(sound, FX_RATE, LOUDNESS_DB[stem], ceiling_db)
            else:
                levelled = [v * undb(ceiling_db - FX_PEAK_DB) for v in sound]
            ints = to_int16(levelled)
            write_ogg(path, ints, FX_RATE, FX_QUALITY)
            if decoded_peak_db(path) <= DECODED_PEAK_DB:
                break
        p = report(name, ints, FX_RATE)
        if max(abs(v) for v in ints) >= 32767:
            failures.append(name + " clips")
        elif db(p) > FX_PEAK_DB + 0.05:
            failures.append("%s: peak %.1f dBFS is above %.1f" % (name, db(p), FX_PEAK_DB))
        if decoded_peak_db(path) > DECODED_PEAK_DB:
            failures.append("%s: decoded, it peaks at %.1f dBFS" % (name, decoded_peak_db(path)))

    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
