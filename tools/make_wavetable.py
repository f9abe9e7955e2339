#!/usr/bin/python3
"""The synthesiser's wave table (".wt") and sample set (".pcm"), made from a SoundFont 2 file.

  make_wavetable.py IN.sf2 OUT.wt OUT.pcm BANK:PROGRAM... [--keys BANK:PROGRAM=LO-HI]
                    [--pcm16] [--dump]
  make_wavetable.py --dump IN.wt

Bank 0 presets fill programs 0-127 of the table; bank 128 presets (drum kits) fill entries
128 + program. `--keys` keeps only the zones of a preset that cover keys LO..HI (a drum kit cut
to the keys a song plays). Samples above 22,050 Hz are resampled to 22,050 Hz; each is encoded as
DSP-ADPCM (tools/make_dsp.py's encoder) or, with `--pcm16`, kept as big-endian 16-bit PCM.
`--dump` prints the table as text (after writing it, or of an existing .wt).

".wt", all values big-endian:
  header, 32 bytes: 0 "KWTB"; 4 u16 version 1; 6 u16 header bytes (32); 8 u16 program entries
    (256); 10 u16 region bytes (96); 12 u32 region count; 16 u32 file bytes; 20..31 zero.
  program table, 256 x 4 bytes: u16 first region, u16 region count (0: no instrument).
  regions, 96 bytes each:
    0 u8 key low   1 u8 key high   2 u8 velocity low   3 u8 velocity high
    4 u8 root key  5 u8 loop (0/1) 6 s16 tune (cents)  8 s16 pan (-500 left .. 500 right)
    10 u16 attenuation (centibels) 12 u16 format (0 DSP-ADPCM, 10 PCM16)   14 u16 zero
    16 u32 sample rate (Hz)        20 u32 sample offset (bytes from the start of the .pcm file)
    24 u32 sample count            28 u32 loop start (sample)  32 u32 loop end (sample, inclusive)
    36 s16 delay  38 s16 attack  40 s16 hold  42 s16 decay  44 s16 release (timecents: 2^(t/1200)
       seconds; -32768 for none)   46 u16 sustain (centibels below the peak)
    48 16 x s16 ADPCM coefficients (8 pairs, 11 fraction bits)
    80 u16 first predictor-and-scale  82 s16 history 1  84 s16 history 2 (0)
    86 u16 loop predictor-and-scale   88 s16 loop history 1  90 s16 loop history 2   92..95 zero
  (the ADPCM fields are zero for PCM16).
".pcm": 0 "KPCM"; 4 u32 file bytes; 8..31 zero; then the sample blocks, each at an offset that
  is a multiple of 32: ADPCM frames of 8 bytes (no block header: it lives in the region), or
  PCM16 samples.
"""
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_dsp  # noqa: E402

MAX_RATE = 22050
WT_HEADER = 32
PROGRAMS = 256
REGION = 96
PCM_HEADER = 32
NO_TIME = -12000  # the SoundFont's default envelope time: about 1 ms

# Generators that are taken.
G_START, G_END, G_STARTLOOP, G_ENDLOOP = 0, 1, 2, 3
G_START_COARSE, G_END_COARSE, G_STARTLOOP_COARSE, G_ENDLOOP_COARSE = 4, 12, 45, 50
G_PAN = 17
G_DELAY, G_ATTACK, G_HOLD, G_DECAY, G_SUSTAIN, G_RELEASE = 33, 34, 35, 36, 37, 38
G_INSTRUMENT, G_KEYRANGE, G_VELRANGE, G_ATTEN = 41, 43, 44, 48
G_COARSE, G_FINE, G_SAMPLE, G_MODES, G_ROOT = 51, 52, 53, 54, 58
ADDITIVE = (G_PAN, G_DELAY, G_ATTACK, G_HOLD, G_DECAY, G_SUSTAIN, G_RELEASE, G_ATTEN, G_COARSE,
            G_FINE)


class Sf2Error(ValueError):
    pass


def chunks(data, start, end):
    out = {}
    while start + 8 <= end:
        cid, size = data[start:start + 4], struct.unpack_from("<I", data, start + 4)[0]
        body = start + 8
        if body + size > end:
            raise Sf2Error("chunk %r runs past its list" % cid)
        if cid == b"LIST":
            out[data[body:body + 4]] = chunks(data, body + 4, body + size)
        else:
            out[cid] = data[body:body + size]
        start = body + size + (size & 1)
    return out


def records(blob, size, fmt):
    return [struct.unpack_from(fmt, blob, i * size) for i in range(len(blob) // size)]


def zones(bags, gens, first, last):
    """The generator dictionaries of bags first..last-1 (ranges as (lo, hi))."""
    out = []
    for b in range(first, last):
        g = {}
        for oper, amount in gens[bags[b][0]:bags[b + 1][0]]:
            if oper in (G_KEYRANGE, G_VELRANGE):
                g[oper] = (amount & 0xFF, amount >> 8)
            else:
                g[oper] = amount - 65536 if amount >= 32768 else amount
        out.append(g)
    return out


class SoundFont:
    def __init__(self, path):
        data = open(path, "rb").read()
        if data[:4] != b"RIFF" or data[8:12] != b"sfbk":
            raise Sf2Error("%s: not a SoundFont 2 file" % path)
        top = chunks(data, 12, min(len(data), 8 + struct.unpack_from("<I", data, 4)[0]))
        pdta, sdta = top.get(b"pdta", {}), top.get(b"sdta", {})
        for name in (b"phdr", b"pbag", b"pgen", b"inst", b"ibag", b"igen", b"shdr"):
            if name not in pdta:
                raise Sf2Error("%s: no %s chunk" % (path, name.decode()))
        if b"smpl" not in sdta:
            raise Sf2Error("%s: no smpl chunk" % path)
        self.smpl = np.frombuffer(sdta[b"smpl"][:len(sdta[b"smpl"]) & ~1], dtype="<i2")
        self.phdr = records(pdta[b"phdr"], 38, "<20sHHHIII")
        self.pbag = records(pdta[b"pbag"], 4, "<HH")
        self.pgen = records(pdta[b"pgen"], 4, "<HH")
        self.inst = records(pdta[b"inst"], 22, "<20sH")
        self.ibag = records(pdta[b"ibag"], 4, "<HH")
        self.igen = records(pdta[b"igen"], 4, "<HH")
        self.shdr = records(pdta[b"shdr"], 46, "<20sIIIIIBbHH")

    def preset(self, bank, program):
        for i in range(len(self.phdr) - 1):
            if self.phdr[i][2] == bank and self.phdr[i][1] == program:
                return zones(self.pbag, self.pgen, self.phdr[i][3], self.phdr[i + 1][3])
        raise Sf2Error("no preset %d:%d" % (bank, program))

    def instrument(self, index):
        if index + 1 >= len(self.inst):
            raise Sf2Error("instrument %d out of range" % index)
        return zones(self.ibag, self.igen, self.inst[index][1], self.inst[index + 1][1])


def split_global(zs, key):
    if zs and key not in zs[0]:
        return zs[0], zs[1:]
    return {}, zs


def intersect(a, b):
    return (max(a[0], b[0]), min(a[1], b[1]))


def regions_of(sf, bank, program, keys):
    """The preset's zones as regions: dictionaries of the generators that matter, summed."""
    pglobal, pzones = split_global(sf.preset(bank, program), G_INSTRUMENT)
    out = []
    for pz in pzones:
        p = dict(pglobal)
        p.update(pz)
        iglobal, izones = split_global(sf.instrument(p[G_INSTRUMENT]), G_SAMPLE)
        for iz in izones:
            g = dict(iglobal)
            g.update(iz)
            kr = intersect(p.get(G_KEYRANGE, (0, 127)), g.get(G_KEYRANGE, (0, 127)))
            vr = intersect(p.get(G_VELRANGE, (0, 127)), g.get(G_VELRANGE, (0, 127)))
            if keys:
                kr = intersect(kr, keys)
            if kr[0] > kr[1] or vr[0] > vr[1]:
                continue
            for oper in ADDITIVE:
                if oper in p:
                    g[oper] = g.get(oper, 0) + p[oper]
            g[G_KEYRANGE], g[G_VELRANGE] = kr, vr
            out.append(g)
    return out


def resample(x, rate):
    if rate <= MAX_RATE:
        return x, rate, 1.0
    ratio = MAX_RATE / rate
    n = max(1, int(len(x) * ratio))
    # A short moving average first: the linear resampler alone would fold the top octave down.
    k = int(np.ceil(1 / ratio))
    smooth = np.convolve(x.astype(np.float64), np.ones(k) / k, mode="same")
    y = np.interp(np.arange(n) / ratio, np.arange(len(x)), smooth)
    return np.clip(np.round(y), -32768, 32767).astype(np.int64), MAX_RATE, ratio


def clamp_time(tc):
    return max(-32767, min(32767, tc))


class Builder:
    def __init__(self, sf, pcm16):
        self.sf, self.pcm16 = sf, pcm16
        self.pcm = bytearray(PCM_HEADER)
        self.samples = {}  # (sample, start, end, loop start, loop end, looped) -> block fields

    def block(self, g):
        s = self.sf.shdr[g[G_SAMPLE]]
        _, start, end, sloop, eloop, rate, pitch, corr, _, _ = s
        start += g.get(G_START, 0) + 32768 * g.get(G_START_COARSE, 0)
        end += g.get(G_END, 0) + 32768 * g.get(G_END_COARSE, 0)
        sloop += g.get(G_STARTLOOP, 0) + 32768 * g.get(G_STARTLOOP_COARSE, 0)
        eloop += g.get(G_ENDLOOP, 0) + 32768 * g.get(G_ENDLOOP_COARSE, 0)
        looped = g.get(G_MODES, 0) & 1 == 1
        end = min(end, len(self.sf.smpl))
        if rate == 0 or end <= start:
            raise Sf2Error("sample %r is empty" % s[0].rstrip(b"\0"))
        if looped and not (start <= sloop < eloop <= end):
            looped = False
        key = (g[G_SAMPLE], start, end, sloop if looped else 0, eloop if looped else 0)
        if key in self.samples:
            return self.samples[key]
        x, rate, ratio = resample(self.sf.smpl[start:end].astype(np.int64), rate)
        n = len(x)
        ls = min(n - 1, int(round((sloop - start) * ratio))) if looped else 0
        le = min(n - 1, max(ls, int(round((eloop - start) * ratio)) - 1)) if looped else 0
        while len(self.pcm) % 32:
            self.pcm.append(0)
        offset = len(self.pcm)
        coefs = [0] * 16
        ps = y1 = y2 = lps = ly1 = ly2 = 0
        if self.pcm16:
            self.pcm += struct.pack(">%dh" % n, *[int(v) for v in x])
            fmt = 10
        else:
            c = make_dsp.choose_coefs(x)
            frames, decoded, states = make_dsp.encode_channel(x, c)
            self.pcm += frames
            coefs = [int(v) for v in c.reshape(-1)]
            ps = frames[0]
            if looped:
                lps = states[ls // make_dsp.FRAME_SAMPLES][0]
                ly1 = int(decoded[ls - 1]) if ls >= 1 else 0
                ly2 = int(decoded[ls - 2]) if ls >= 2 else 0
            fmt = 0
        fields = dict(rate=rate, offset=offset, count=n, ls=ls, le=le, loop=looped, fmt=fmt,
                      coefs=coefs, ps=ps, y1=y1, y2=y2, lps=lps, ly1=ly1, ly2=ly2, pitch=pitch,
                      corr=corr)
        self.samples[key] = fields
        return fields

    def region(self, g):
        b = self.block(g)
        root = g.get(G_ROOT, -1)
        root = b["pitch"] if root < 0 or root > 127 else root
        if root > 127:
            root = 60
        tune = g.get(G_COARSE, 0) * 100 + g.get(G_FINE, 0) + b["corr"]
        out = bytearray(REGION)
        struct.pack_into(">BBBBBBhhHHHIIIII", out, 0, g[G_KEYRANGE][0], g[G_KEYRANGE][1],
                         g[G_VELRANGE][0], g[G_VELRANGE][1], root, 1 if b["loop"] else 0,
                         max(-32768, min(32767, tune)), max(-500, min(500, g.get(G_PAN, 0))),
                         max(0, min(1440, g.get(G_ATTEN, 0))), b["fmt"], 0, b["rate"],
                         b["offset"], b["count"], b["ls"], b["le"])
        struct.pack_into(">hhhhhH", out, 36, *[clamp_time(g.get(k, NO_TIME)) for k in
                                               (G_DELAY, G_ATTACK, G_HOLD, G_DECAY, G_RELEASE)],
                         max(0, min(1440, g.get(G_SUSTAIN, 0))))
        struct.pack_into(">16h", out, 48, *b["coefs"])
        struct.pack_into(">HhhHhh", out, 80, b["ps"], b["y1"], b["y2"], b["lps"], b["ly1"],
                         b["ly2"])
        return bytes(out)


def build(sf2, wt_path, pcm_path, presets, keys, pcm16):
    sf = SoundFont(sf2)
    builder = Builder(sf, pcm16)
    table = [(0, 0)] * PROGRAMS
    regions = []
    for bank, program in presets:
        if bank not in (0, 128) or not 0 <= program < 128:
            raise Sf2Error("preset %d:%d: only banks 0 and 128, programs 0-127" % (bank, program))
        entry = program + (128 if bank == 128 else 0)
        rs = [builder.region(g) for g in regions_of(sf, bank, program, keys.get((bank, program)))]
        table[entry] = (len(regions), len(rs))
        regions += rs
    size = WT_HEADER + 4 * PROGRAMS + REGION * len(regions)
    head = bytearray(WT_HEADER)
    struct.pack_into(">4sHHHHII", head, 0, b"KWTB", 1, WT_HEADER, PROGRAMS, REGION,
                     len(regions), size)
    body = b"".join(struct.pack(">HH", *t) for t in table)
    with open(wt_path, "wb") as f:
        f.write(bytes(head) + body + b"".join(regions))
    while len(builder.pcm) % 32:
        builder.pcm.append(0)
    struct.pack_into(">4sI", builder.pcm, 0, b"KPCM", len(builder.pcm))
    with open(pcm_path, "wb") as f:
        f.write(bytes(builder.pcm))


def dump(wt_path):
    data = open(wt_path, "rb").read()
    magic, version, hbytes, programs, rbytes, count, size = struct.unpack_from(">4sHHHHII", data)
    if magic != b"KWTB" or size != len(data):
        raise Sf2Error("%s: not a wave table" % wt_path)
    print("wave table version %d, %d regions, %d bytes" % (version, count, size))
    for p in range(programs):
        first, n = struct.unpack_from(">HH", data, hbytes + 4 * p)
        if n == 0:
            continue
        print("%s %d: regions %d-%d" % ("kit" if p >= 128 else "program", p & 127, first,
                                        first + n - 1))
        for r in range(first, first + n):
            at = hbytes + 4 * programs + rbytes * r
            (klo, khi, vlo, vhi, root, loop, tune, pan, atten, fmt, _, rate, offset, count_,
             ls, le) = struct.unpack_from(">BBBBBBhhHHHIIIII", data, at)
            env = struct.unpack_from(">hhhhhH", data, at + 36)
            print("  keys %d-%d vel %d-%d root %d tune %d pan %d atten %d %s %d Hz at %d, %d "
                  "samples, loop %s, env %d %d %d %d %d sustain %d" %
                  (klo, khi, vlo, vhi, root, tune, pan, atten, "adpcm" if fmt == 0 else "pcm16",
                   rate, offset, count_, "%d-%d" % (ls, le) if loop else "none", *env))


def main(argv):
    args = argv[1:]
    try:
        if len(args) == 2 and args[0] == "--dump":
            dump(args[1])
            return 0
        want_dump = "--dump" in args
        pcm16 = "--pcm16" in args
        args = [a for a in args if a not in ("--dump", "--pcm16")]
        keys = {}
        while "--keys" in args:
            i = args.index("--keys")
            preset, span = args[i + 1].split("=")
            b, p = preset.split(":")
            lo, hi = span.split("-")
            keys[(int(b), int(p))] = (int(lo), int(hi))
            del args[i:i + 2]
        if len(args) < 4:
            raise SystemExit(__doc__.split("\n\n")[1])
        presets = [tuple(int(v) for v in a.split(":")) for a in args[3:]]
        build(args[0], args[1], args[2], presets, keys, pcm16)
        if want_dump:
            dump(args[1])
    except (OSError, ValueError, IndexError, struct.error) as e:
        print("make_wavetable.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
