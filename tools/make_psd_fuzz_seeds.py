#!/usr/bin/env python3
"""Writes the generated fuzz seeds of the PSD reader and the PSD import (run once; the files are committed):
deep group nesting, layers without channels, long names, ZIP channels with and without prediction, and a
merged group. Usage: tools/make_psd_fuzz_seeds.py [tests/fixtures/fuzz]"""
import os
import struct
import sys
import zlib


def u16(v):
    return struct.pack('>H', v & 0xFFFF)


def u32(v):
    return struct.pack('>I', v & 0xFFFFFFFF)


def pixels(w, h, seed):
    return [bytes(((x * 17 + y * 5 + seed * (c + 1)) & 255) if c < 3 else (1 + (x * y + seed) % 255)
                  for y in range(h) for x in range(w)) for c in range(4)]


def channel(samples, w, compression):
    if compression == 0:
        return u16(0) + samples
    if compression == 3:
        rows = [samples[i:i + w] for i in range(0, len(samples), w)]
        samples = b''.join(bytes([r[0]] + [(r[x] - r[x - 1]) & 255 for x in range(1, len(r))]) for r in rows)
    return u16(compression) + zlib.compress(samples, 9)


def layer(name, left=0, top=0, w=0, h=0, compression=0, seed=1, section=None, unicode=False, channels=None,
          hidden=False):
    chans = []
    if channels is None and w and h:
        planes = pixels(w, h, seed)
        chans = [(-1, channel(planes[3], w, compression))] + [(i, channel(planes[i], w, compression)) for i in range(3)]
    elif channels:
        chans = channels
    return dict(name=name, box=(top, left, top + h, left + w), chans=chans, section=section, unicode=unicode,
                hidden=hidden)


def psd(width, height, layers):
    info, data = bytearray(u16(len(layers))), bytearray()
    for l in layers:
        info += b''.join(u32(v) for v in l['box']) + u16(len(l['chans']))
        for cid, d in l['chans']:
            info += u16(cid) + u32(len(d))
            data += d
        info += b'8BIMnorm' + bytes([255, 0, 2 if l['hidden'] else 0, 0])
        name = l['name'].encode('utf-8')
        pascal = b'' if l['unicode'] else name[:255]
        extra = bytearray(u32(0) + u32(0) + bytes([len(pascal)]) + pascal)
        while len(extra) % 4:
            extra += b'\0'
        if l['unicode']:
            units = l['name'].encode('utf-16-be')
            body = u32(len(units) // 2) + units
            body += b'\0' * (-len(body) % 4)
            extra += b'8BIMluni' + u32(len(body)) + body
        if l['section'] is not None:
            extra += b'8BIMlsct' + u32(4) + u32(l['section'])
        info += u32(len(extra)) + extra
    info += data
    if len(info) % 2:
        info += b'\0'
    head = b'8BPS' + u16(1) + b'\0' * 6 + u16(4) + u32(height) + u32(width) + u16(8) + u16(3) + u32(0) + u32(0)
    return head + u32(len(info) + 8) + u32(len(info)) + bytes(info) + u32(0)


def nested(depth, inner):
    return [layer('</Layer group>', section=3) for _ in range(depth)] + inner + \
           [layer('g%d' % i, section=1) for i in range(depth)]


seeds = {
    'deep_groups.psd': psd(16, 16, nested(300, [layer('inner', 1, 1, 2, 2)])),
    'deep_folders.psd': psd(16, 16, nested(40, [layer('inner', 1, 1, 2, 2)])),
    'deep_merge.psd': psd(16, 16, [layer('</Layer group>', section=3)] + nested(30, [layer('a', 0, 0, 3, 3)]) +
                          [layer('all [merge]', section=1)]),
    'no_channels.psd': psd(30000, 30000, [layer('empty%d' % i, 0, 0, 16000, 16000, channels=[]) for i in range(4)]),
    'mask_only.psd': psd(64, 64, [layer('mask', 0, 0, 40, 40, channels=[(-2, u16(0) + b'\0' * 1600)])]),
    'long_names.psd': psd(16, 16, [layer('n' * 250, 0, 0, 2, 2), layer('\u00e4' * 300, 2, 2, 2, 2, unicode=True),
                                   layer('[bone:' + 'b' * 240 + ']', section=3),
                                   layer('n' * 250, 4, 4, 2, 2), layer('[bone:' + 'b' * 240 + ']', section=1)]),
    'zip.psd': psd(32, 16, [layer('a', 1, 2, 9, 5, compression=2), layer('b', 10, 3, 17, 4, compression=2, seed=3)]),
    'zip_predicted.psd': psd(32, 16, [layer('a', 1, 2, 9, 5, compression=3), layer('eye', 10, 3, 17, 4, 3, seed=4),
                                      layer('eye', 0, 0, 3, 3, 3, seed=5, hidden=True)]),
}

out = sys.argv[1] if len(sys.argv) > 1 else 'tests/fixtures/fuzz'
for folder in ('psd', 'psd_import'):
    os.makedirs(os.path.join(out, folder), exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, folder, name), 'wb') as f:
            f.write(data)
print('wrote', len(seeds), 'seeds into', out + '/psd and', out + '/psd_import')
