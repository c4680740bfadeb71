#!/usr/bin/env python3
"""Draws the two demo skeletons of the "Demo laden" menu and writes them under assets/demo/:
a jointed puppet (weighted and linked meshes, two outfits as skins, IK legs) and a bird with 18
animations. All art is drawn here from simple shapes; nothing is read from elsewhere. Skeletons use
the 3.8 dialect of the JSON format, atlases the 3.8 atlas text. Run from the repository root; the
output is committed."""
import json
import math
import os
import struct
import zlib

OUT = os.path.join("assets", "demo")


# --- drawing: signed distance fields with a one-pixel anti-aliased edge

class Image:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [0.0] * (w * h * 4)  # premultiplied RGBA, 0..1

    def over(self, i, r, g, b, a):
        p = self.px
        k = 1.0 - a
        p[i] = r * a + p[i] * k
        p[i + 1] = g * a + p[i + 1] * k
        p[i + 2] = b * a + p[i + 2] * k
        p[i + 3] = a + p[i + 3] * k

    def shape(self, sdf, box, colour, shade=0.18, outline=None, width=2.5, alpha=1.0):
        """Fills the shape sdf < 0 with a top-left lit colour and, when given, a dark outline that
        grows the shape by `width` pixels. box = (x0, y0, x1, y1) bounds the shape."""
        x0, y0, x1, y1 = box
        grow = width if outline else 0.0
        xa = max(int(x0 - grow - 2), 0)
        xb = min(int(x1 + grow + 2), self.w)
        ya = max(int(y0 - grow - 2), 0)
        yb = min(int(y1 + grow + 2), self.h)
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        hw, hh = max((x1 - x0) / 2, 1), max((y1 - y0) / 2, 1)
        for y in range(ya, yb):
            fy = y + 0.5
            for x in range(xa, xb):
                fx = x + 0.5
                d = sdf(fx, fy)
                if d - grow > 0.5:
                    continue
                i = (y * self.w + x) * 4
                if outline:
                    c = min(max(0.5 - (d - grow), 0.0), 1.0) * alpha
                    if c > 0:
                        self.over(i, outline[0], outline[1], outline[2], c)
                c = min(max(0.5 - d, 0.0), 1.0) * alpha
                if c > 0:
                    t = 1.0 + shade * (0.6 - 0.55 * (fx - cx) / hw - 0.75 * (fy - cy) / hh) * 0.5
                    self.over(i, min(colour[0] * t, 1), min(colour[1] * t, 1), min(colour[2] * t, 1), c)

    def rgba8(self):
        out = bytearray(self.w * self.h * 4)
        p = self.px
        for i in range(0, len(p), 4):
            a = p[i + 3]
            if a <= 0.0005:
                continue
            for c in range(3):
                out[i + c] = min(max(int(p[i + c] / a * 255 + 0.5), 0), 255)
            out[i + 3] = min(max(int(a * 255 + 0.5), 0), 255)
        return out


def hexc(s):
    return (int(s[0:2], 16) / 255, int(s[2:4], 16) / 255, int(s[4:6], 16) / 255)


INK = hexc("2a2230")


def ellipse(cx, cy, rx, ry):
    m = min(rx, ry)
    return (lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1) * m), (cx - rx, cy - ry, cx + rx, cy + ry)


def rbox(x0, y0, x1, y1, r):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return f, (x0, y0, x1, y1)


def capsule(ax, ay, bx, by, ra, rb):
    """A segment from a to b whose radius runs from ra to rb."""
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy

    def f(x, y):
        h = min(max(((x - ax) * dx + (y - ay) * dy) / ll, 0), 1)
        return math.hypot(x - ax - dx * h, y - ay - dy * h) - (ra + (rb - ra) * h)
    r = max(ra, rb)
    return f, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)


def polygon(points):
    """A convex polygon, corners rounded by the outline."""
    n = len(points)

    def f(x, y):
        d = -1e9
        for i in range(n):
            x0, y0 = points[i]
            x1, y1 = points[(i + 1) % n]
            ex, ey = x1 - x0, y1 - y0
            l = math.hypot(ex, ey)
            d = max(d, ((x - x0) * ey - (y - y0) * ex) / l)
        return d
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return f, (min(xs), min(ys), max(xs), max(ys))


def draw(img, shape, colour, **kw):
    f, box = shape
    img.shape(f, box, colour, **kw)


# --- files

def png_bytes(w, h, rgba):
    raw = b"".join(b"\x00" + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def pack(images, page_width=1024, pad=2):
    """Shelf packing, tallest first. Returns {name: (x, y)} and the page size."""
    order = sorted(images, key=lambda n: (-images[n].h, n))
    x = y = shelf = pad
    shelf = 0
    spots = {}
    for n in order:
        im = images[n]
        if x + im.w + pad > page_width:
            x = pad
            y += shelf + pad
            shelf = 0
        spots[n] = (x, y)
        x += im.w + pad
        shelf = max(shelf, im.h)
    height = 1
    while height < y + shelf + pad:
        height *= 2
    return spots, (page_width, height)


def write_demo(name, images, skeleton):
    folder = os.path.join(OUT, name)
    os.makedirs(folder, exist_ok=True)
    spots, (pw, ph) = pack(images)
    page = bytearray(pw * ph * 4)
    for n, (x, y) in spots.items():
        im = images[n]
        data = im.rgba8()
        for row in range(im.h):
            o = ((y + row) * pw + x) * 4
            page[o:o + im.w * 4] = data[row * im.w * 4:(row + 1) * im.w * 4]
    with open(os.path.join(folder, name + ".png"), "wb") as f:
        f.write(png_bytes(pw, ph, page))
    lines = ["", name + ".png", "size: %d,%d" % (pw, ph), "format: RGBA8888", "filter: Linear,Linear",
             "repeat: none"]
    for n in sorted(images):
        im = images[n]
        x, y = spots[n]
        lines += [n, "  rotate: false", "  xy: %d, %d" % (x, y), "  size: %d, %d" % (im.w, im.h),
                  "  orig: %d, %d" % (im.w, im.h), "  offset: 0, 0", "  index: -1"]
    with open(os.path.join(folder, name + ".atlas"), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(folder, name + ".json"), "w", newline="\n") as f:
        json.dump(skeleton, f, indent=1, ensure_ascii=False)
        f.write("\n")


# --- bones placed in world space; their local transforms are derived

class Rig:
    def __init__(self):
        self.bones = []  # dicts with the JSON keys plus world placement
        self.world = {}  # name -> (a, b, c, d, x, y, rotation)

    def bone(self, name, parent, x, y, rotation, length=0, colour=None):
        """A bone whose origin lies at world (x, y), pointing at `rotation` degrees in the world."""
        b = {"name": name}
        if parent:
            b["parent"] = parent
            pa, pb, pc, pd, px, py, pr = self.world[parent]
            det = pa * pd - pb * pc
            dx, dy = x - px, y - py
            lx = (pd * dx - pb * dy) / det
            ly = (-pc * dx + pa * dy) / det
            lr = rotation - pr
        else:
            lx, ly, lr = x, y, rotation
        for key, v in (("x", lx), ("y", ly), ("rotation", lr), ("length", length)):
            v = round(v, 2)
            if v != 0:
                b[key] = v
        if colour:
            b["color"] = colour
        r = math.radians(rotation)
        self.world[name] = (math.cos(r), -math.sin(r), math.sin(r), math.cos(r), x, y, rotation)
        self.bones.append(b)
        return name

    def index(self, name):
        return [b["name"] for b in self.bones].index(name)

    def to_local(self, bone, x, y):
        a, b, c, d, wx, wy, _ = self.world[bone]
        det = a * d - b * c
        dx, dy = x - wx, y - wy
        return (d * dx - b * dy) / det, (-c * dx + a * dy) / det

    def region(self, bone, image, cx, cy, rotation=0.0, path=None):
        """A region whose image centre lies at world (cx, cy), turned by `rotation` in the world."""
        lx, ly = self.to_local(bone, cx, cy)
        r = {"x": round(lx, 2), "y": round(ly, 2), "rotation": round(rotation - self.world[bone][6], 2),
             "width": image.w, "height": image.h}
        if path:
            r["path"] = path
        return r


def grid_mesh(image, cols, rows):
    """Vertices of a cols × rows grid over the image, the hull (the border, clockwise from the
    top-left) first; returns region UVs, triangles, the hull count and the vertex positions in
    image pixels."""
    border = []
    for c in range(cols):
        border.append((c, 0))
    for r in range(1, rows):
        border.append((cols - 1, r))
    for c in range(cols - 2, -1, -1):
        border.append((c, rows - 1))
    for r in range(rows - 2, 0, -1):
        border.append((0, r))
    inner = [(c, r) for r in range(1, rows - 1) for c in range(1, cols - 1)]
    cells = border + inner
    index = {cell: i for i, cell in enumerate(cells)}
    uvs, pixels = [], []
    for c, r in cells:
        u, v = c / (cols - 1), r / (rows - 1)
        uvs += [round(u, 4), round(v, 4)]
        pixels.append((u * image.w, v * image.h))
    tris = []
    for r in range(rows - 1):
        for c in range(cols - 1):
            a, b, cc, d = index[(c, r)], index[(c + 1, r)], index[(c + 1, r + 1)], index[(c, r + 1)]
            tris += [a, b, cc, a, cc, d]
    return uvs, tris, len(border), pixels


# --- the puppet

SKIN = hexc("f2c9a5")
HAIR = hexc("5b3a29")
PANTS = hexc("3d4656")
SHOE = hexc("2e2b2f")
OUTFITS = {"blau": hexc("3f74c0"), "rot": hexc("c4473d")}


def puppet_images():
    im = {}
    head = Image(130, 150)
    draw(head, ellipse(14, 84, 11, 15), SKIN, outline=INK)
    draw(head, ellipse(116, 84, 11, 15), SKIN, outline=INK)
    draw(head, ellipse(65, 60, 52, 50), HAIR, outline=INK)
    draw(head, ellipse(65, 88, 48, 54), SKIN, outline=INK)
    draw(head, ellipse(65, 44, 46, 22), HAIR, shade=0.25)
    for ex in (46, 84):
        draw(head, ellipse(ex, 86, 10, 12), (1, 1, 1), outline=INK, width=1.8, shade=0.05)
        draw(head, ellipse(ex + 2, 88, 5, 6), INK, shade=0)
        draw(head, ellipse(ex + 4, 85, 1.8, 1.8), (1, 1, 1), shade=0)
    draw(head, ellipse(34, 110, 9, 6), hexc("f09a8c"), shade=0, alpha=0.6)
    draw(head, ellipse(96, 110, 9, 6), hexc("f09a8c"), shade=0, alpha=0.6)
    draw(head, ellipse(65, 104, 5, 4), hexc("d9a07e"), shade=0)
    draw(head, capsule(54, 121, 65, 125, 2.2, 2.2), hexc("9b4a45"), shade=0)
    draw(head, capsule(65, 125, 76, 121, 2.2, 2.2), hexc("9b4a45"), shade=0)
    im["head"] = head

    for outfit, colour in OUTFITS.items():
        torso = Image(150, 214)
        draw(torso, rbox(58, 2, 92, 30, 10), SKIN, outline=INK)
        draw(torso, polygon([(14, 22), (136, 22), (126, 200), (24, 200)]), colour, outline=INK, width=3)
        draw(torso, polygon([(56, 22), (94, 22), (75, 52)]), SKIN, outline=INK, width=2)
        draw(torso, rbox(22, 178, 128, 198, 4), hexc("4a3426"), outline=INK, width=2)
        draw(torso, rbox(66, 180, 84, 196, 3), hexc("d8b25a"), outline=INK, width=1.5)
        for by in (80, 112, 144):
            draw(torso, ellipse(75, by, 4.5, 4.5), hexc("f4f0e6"), outline=INK, width=1.5)
        im["torso_" + outfit] = torso
        sleeve = Image(46, 112)
        draw(sleeve, capsule(23, 20, 23, 92, 19, 15), colour, outline=INK)
        im["sleeve_" + outfit] = sleeve

    fore = Image(40, 118)
    draw(fore, capsule(20, 14, 20, 84, 12, 10), SKIN, outline=INK)
    draw(fore, ellipse(20, 96, 15, 17), SKIN, outline=INK)
    im["forearm"] = fore
    thigh = Image(56, 128)
    draw(thigh, capsule(28, 22, 28, 104, 24, 19), PANTS, outline=INK)
    im["thigh"] = thigh
    shin = Image(48, 124)
    draw(shin, capsule(24, 18, 24, 104, 19, 15), PANTS, outline=INK)
    im["shin"] = shin
    foot = Image(84, 44)
    draw(foot, rbox(6, 8, 78, 38, 15), SHOE, outline=INK)
    draw(foot, rbox(10, 30, 76, 38, 4), hexc("6b6470"), shade=0)
    im["foot"] = foot
    return im


def puppet():
    im = puppet_images()
    rig = Rig()
    rig.bone("root", None, 0, 0, 0)
    rig.bone("hip", "root", 0, 235, 90, 45, "e0a040ff")
    rig.bone("torso1", "hip", 0, 280, 90, 70)
    rig.bone("torso2", "torso1", 0, 350, 90, 72)
    rig.bone("neck", "torso2", 0, 422, 90, 24)
    rig.bone("head", "neck", 0, 446, 90, 120)
    for side, sx in (("l", -1), ("r", 1)):
        rig.bone("upperarm_" + side, "torso2", sx * 62, 405, -90 + sx * 8, 92)
        ex = sx * 62 + math.cos(math.radians(-90 + sx * 8)) * 92
        ey = 405 + math.sin(math.radians(-90 + sx * 8)) * 92
        rig.bone("forearm_" + side, "upperarm_" + side, ex, ey, -90 + sx * 4, 96)
        rig.bone("thigh_" + side, "hip", sx * 30, 232, -90, 106)
        rig.bone("shin_" + side, "thigh_" + side, sx * 30, 126, -90, 100)
        rig.bone("foot_" + side, "shin_" + side, sx * 30, 26, 0, 40)
        rig.bone("target_" + side, "root", sx * 30, 26, 0, 0, "ff3f3fff")

    slots, default, outfits = [], {}, {o: {} for o in OUTFITS}

    def slot(name, bone, attachment):
        slots.append({"name": name, "bone": bone, "attachment": attachment})

    for side, sx in (("r", 1), ("l", -1)):
        slot("thigh_" + side, "thigh_" + side, "thigh")
        default["thigh_" + side] = {"thigh": rig.region("thigh_" + side, im["thigh"], sx * 30, 176)}
        slot("shin_" + side, "shin_" + side, "shin")
        default["shin_" + side] = {"shin": rig.region("shin_" + side, im["shin"], sx * 30, 72)}
        slot("foot_" + side, "foot_" + side, "foot")
        default["foot_" + side] = {"foot": rig.region("foot_" + side, im["foot"], sx * 30 + sx * 12, 18,
                                                      path=None)}

    # The torso: one mesh weighted to the three spine bones; the second outfit links to it.
    slot("torso", "hip", "torso")
    torso = im["torso_blau"]
    uvs, tris, hull, pixels = grid_mesh(torso, 3, 6)
    left, top = -75, 446  # world position of the image's top-left corner
    spine = [("hip", 235, 280), ("torso1", 280, 350), ("torso2", 350, 422)]
    vertices = []
    for px, py in pixels:
        wx, wy = left + px, top - py
        weights = []
        for name, y0, y1 in spine:
            mid = (y0 + y1) / 2
            weights.append(max(0.0, 1 - abs(wy - mid) / 75))
        total = sum(weights) or 1
        influences = [(rig.index(n), w / total) for (n, _, _), w in zip(spine, weights) if w > 0.001]
        vertices.append(len(influences))
        for bone_index, w in influences:
            lx, ly = rig.to_local(rig.bones[bone_index]["name"], wx, wy)
            vertices += [bone_index, round(lx, 2), round(ly, 2), round(w, 4)]
    outfits["blau"]["torso"] = {"torso": {"type": "mesh", "path": "torso_blau", "uvs": uvs, "triangles": tris,
                                          "vertices": vertices, "hull": hull, "width": torso.w,
                                          "height": torso.h}}
    outfits["rot"]["torso"] = {"torso": {"type": "linkedmesh", "path": "torso_rot", "parent": "torso",
                                         "skin": "blau", "deform": True, "width": torso.w, "height": torso.h}}
    slot("head", "head", "head")
    default["head"] = {"head": rig.region("head", im["head"], 0, 500)}

    for side, sx in (("r", 1), ("l", -1)):
        # Sleeves: an unweighted mesh on the upper arm in one outfit, linked in the other.
        slot("sleeve_" + side, "upperarm_" + side, "sleeve")
        sleeve = im["sleeve_blau"]
        uvs, tris, hull, pixels = grid_mesh(sleeve, 2, 4)
        a, b, c, d, wx, wy, rot = rig.world["upperarm_" + side]
        verts = []
        ccx = sx * 62 + math.cos(math.radians(-90 + sx * 8)) * 40
        ccy = 405 + math.sin(math.radians(-90 + sx * 8)) * 40
        ang = math.radians(sx * 8)
        for px, py in pixels:
            ox, oy = px - sleeve.w / 2, -(py - sleeve.h / 2)
            rx = ox * math.cos(ang) - oy * math.sin(ang)
            ry = ox * math.sin(ang) + oy * math.cos(ang)
            lx, ly = rig.to_local("upperarm_" + side, ccx + rx, ccy + ry)
            verts += [round(lx, 2), round(ly, 2)]
        outfits["blau"]["sleeve_" + side] = {"sleeve": {"type": "mesh", "path": "sleeve_blau", "uvs": uvs,
                                                        "triangles": tris, "vertices": verts, "hull": hull,
                                                        "width": sleeve.w, "height": sleeve.h}}
        outfits["rot"]["sleeve_" + side] = {"sleeve": {"type": "linkedmesh", "path": "sleeve_rot",
                                                       "parent": "sleeve", "skin": "blau", "deform": True,
                                                       "width": sleeve.w, "height": sleeve.h}}
        slot("forearm_" + side, "forearm_" + side, "forearm")
        fa = rig.world["forearm_" + side]
        fcx = fa[4] + math.cos(math.radians(fa[6])) * 50
        fcy = fa[5] + math.sin(math.radians(fa[6])) * 50
        default["forearm_" + side] = {"forearm": rig.region("forearm_" + side, im["forearm"], fcx, fcy,
                                                            rotation=fa[6] + 90)}

    ik = [{"name": "leg_" + side, "order": i, "bones": ["thigh_" + side, "shin_" + side], "target": "target_" + side,
           "bendPositive": side == "r"} for i, side in enumerate(("l", "r"))]

    def key(t, **kw):
        k = {"time": round(t, 4)}
        k.update(kw)
        return k

    ease = {"curve": 0.25, "c2": 0, "c3": 0.75, "c4": 1}
    walk_bones = {
        "target_l": {"translate": [key(0, x=-40, **ease), key(0.5, x=40, y=0, **ease), key(0.75, x=0, y=34, **ease),
                                   key(1, x=-40)]},
        "target_r": {"translate": [key(0, x=40, **ease), key(0.25, x=0, y=34, **ease), key(0.5, x=-40, **ease),
                                   key(1, x=40)]},
        "hip": {"translate": [key(0, y=-14, **ease), key(0.25, y=0, **ease), key(0.5, y=-14, **ease),
                              key(0.75, y=0, **ease), key(1, y=-14)]},
        "torso2": {"rotate": [key(0, angle=3, **ease), key(0.5, angle=-3, **ease), key(1, angle=3)]},
        "upperarm_l": {"rotate": [key(0, angle=-24, **ease), key(0.5, angle=24, **ease), key(1, angle=-24)]},
        "upperarm_r": {"rotate": [key(0, angle=24, **ease), key(0.5, angle=-24, **ease), key(1, angle=24)]},
        "forearm_l": {"rotate": [key(0, angle=10, **ease), key(0.5, angle=30, **ease), key(1, angle=10)]},
        "forearm_r": {"rotate": [key(0, angle=30, **ease), key(0.5, angle=10, **ease), key(1, angle=30)]},
        "head": {"rotate": [key(0, angle=-2, **ease), key(0.5, angle=2, **ease), key(1, angle=-2)]},
    }
    wave_bones = {
        "upperarm_r": {"rotate": [key(0, **ease), key(0.3, angle=150, **ease), key(1.7, angle=150, **ease),
                                  key(2, angle=0)]},
        "forearm_r": {"rotate": [key(0, **ease), key(0.3, angle=20, **ease), key(0.6, angle=-25, **ease),
                                 key(0.9, angle=20, **ease), key(1.2, angle=-25, **ease), key(1.5, angle=20, **ease),
                                 key(2, angle=0)]},
        "head": {"rotate": [key(0, **ease), key(0.4, angle=-8, **ease), key(1.6, angle=-8, **ease), key(2, angle=0)]},
        "torso2": {"rotate": [key(0, **ease), key(0.4, angle=-4, **ease), key(1.6, angle=-4, **ease), key(2)]},
    }
    crouch_bones = {
        "hip": {"translate": [key(0, **ease), key(0.5, y=-70, **ease), key(1.1, y=-70, **ease), key(1.5)]},
        "torso1": {"rotate": [key(0, **ease), key(0.5, angle=-8, **ease), key(1.1, angle=-8, **ease), key(1.5)]},
        "upperarm_l": {"rotate": [key(0, **ease), key(0.5, angle=35, **ease), key(1.1, angle=35, **ease), key(1.5)]},
        "upperarm_r": {"rotate": [key(0, **ease), key(0.5, angle=-35, **ease), key(1.1, angle=-35, **ease),
                                  key(1.5)]},
    }

    skins = [{"name": "default", "attachments": default}]
    for outfit in OUTFITS:
        skins.append({"name": outfit, "attachments": outfits[outfit]})
    skeleton = {
        "skeleton": {"hash": "rigwright-demo-puppet", "spine": "3.8.99", "x": -140, "y": -4, "width": 280,
                     "height": 580, "images": "./", "audio": ""},
        "bones": rig.bones,
        "slots": slots,
        "ik": ik,
        "skins": skins,
        "animations": {"gehen": {"bones": walk_bones}, "winken": {"bones": wave_bones},
                       "hocken": {"bones": crouch_bones}},
    }
    write_demo("puppet", im, skeleton)


# --- the bird

PLUMAGE = hexc("f2b632")
BELLY = hexc("fbe3a0")
WING = hexc("d9862a")
BEAK = hexc("f07a2a")
LEG = hexc("e8863a")


def bird_images():
    im = {}
    body = Image(220, 180)
    draw(body, ellipse(110, 92, 100, 80), PLUMAGE, outline=INK, width=3)
    draw(body, ellipse(128, 112, 62, 52), BELLY, shade=0.1)
    im["body"] = body
    head = Image(140, 130)
    draw(head, polygon([(112, 54), (138, 70), (112, 84)]), BEAK, outline=INK, width=2.5)
    draw(head, ellipse(66, 66, 56, 54), PLUMAGE, outline=INK, width=3)
    draw(head, capsule(52, 14, 40, 2, 5, 3), PLUMAGE, outline=INK, width=2)
    draw(head, capsule(64, 12, 62, 0, 5, 3), PLUMAGE, outline=INK, width=2)
    im["head"] = head
    eye = Image(34, 38)
    draw(eye, ellipse(17, 19, 13, 15), (1, 1, 1), outline=INK, width=2, shade=0.05)
    draw(eye, ellipse(20, 21, 7, 8), INK, shade=0)
    draw(eye, ellipse(22, 17, 2.4, 2.4), (1, 1, 1), shade=0)
    im["eye_open"] = eye
    shut = Image(34, 38)
    draw(shut, capsule(5, 20, 17, 25, 2.4, 2.4), INK, shade=0)
    draw(shut, capsule(17, 25, 29, 20, 2.4, 2.4), INK, shade=0)
    im["eye_closed"] = shut
    cheek = Image(34, 24)
    draw(cheek, ellipse(17, 12, 14, 9), hexc("f27d8a"), shade=0)
    im["cheek"] = cheek
    wing = Image(150, 90)
    draw(wing, capsule(22, 30, 128, 56, 20, 10), WING, outline=INK, width=3)
    for i, y in enumerate((46, 58, 70)):
        draw(wing, capsule(60 + i * 8, y - 8, 118 + i * 6, y + 4, 3, 2), hexc("b86a1e"), shade=0)
    im["wing"] = wing
    tail = Image(110, 100)
    for ang in (-28, 0, 28):
        r = math.radians(ang)
        draw(tail, capsule(96, 50, 96 - math.cos(r) * 76, 50 + math.sin(r) * 76, 9, 15), WING, outline=INK,
             width=2.5)
    im["tail"] = tail
    leg = Image(44, 90)
    draw(leg, capsule(22, 6, 22, 70, 5, 4), LEG, outline=INK, width=2)
    for tx in (6, 22, 38):
        draw(leg, capsule(22, 72, tx, 84, 4, 3), LEG, outline=INK, width=2)
    im["leg"] = leg
    note = Image(50, 64)
    draw(note, capsule(36, 8, 36, 48, 3, 3), INK, shade=0)
    draw(note, capsule(36, 8, 46, 16, 3, 3), INK, shade=0)
    draw(note, ellipse(26, 50, 12, 9), INK, shade=0)
    im["note"] = note
    zzz = Image(60, 50)
    for (x, y, s) in ((8, 36, 8), (26, 22, 10), (44, 6, 7)):
        draw(zzz, capsule(x, y, x + s, y, 1.8, 1.8), hexc("8fb4ff"), shade=0)
        draw(zzz, capsule(x + s, y, x, y + s, 1.8, 1.8), hexc("8fb4ff"), shade=0)
        draw(zzz, capsule(x, y + s, x + s, y + s, 1.8, 1.8), hexc("8fb4ff"), shade=0)
    im["zzz"] = zzz
    return im


def bird():
    im = bird_images()
    rig = Rig()
    rig.bone("root", None, 0, 0, 0)
    rig.bone("body", "root", 0, 150, 90, 60, "e0a040ff")
    rig.bone("head", "body", 55, 230, 60, 70)
    rig.bone("eye", "head", 78, 262, 0, 0)
    rig.bone("fx", "head", 120, 330, 0, 0)
    rig.bone("wing", "body", -20, 170, -160, 110)
    rig.bone("wing_back", "body", 10, 185, -150, 90)
    rig.bone("tail", "body", -85, 140, 190, 70)
    rig.bone("leg_l", "root", -22, 78, -90, 60)
    rig.bone("leg_r", "root", 26, 78, -90, 60)

    slots, default = [], {}

    def slot(name, bone, attachment, colour=None):
        s = {"name": name, "bone": bone}
        if attachment:
            s["attachment"] = attachment
        if colour:
            s["color"] = colour
        slots.append(s)

    slot("wing_back", "wing_back", "wing", "c8c8c8ff")
    default["wing_back"] = {"wing": rig.region("wing_back", im["wing"], -20, 175, rotation=208)}
    slot("leg_r", "leg_r", "leg")
    default["leg_r"] = {"leg": rig.region("leg_r", im["leg"], 26, 40)}
    slot("tail", "tail", "tail")
    default["tail"] = {"tail": rig.region("tail", im["tail"], -125, 150, rotation=10)}
    slot("body", "body", "body")
    default["body"] = {"body": rig.region("body", im["body"], 0, 165)}
    slot("leg_l", "leg_l", "leg")
    default["leg_l"] = {"leg": rig.region("leg_l", im["leg"], -22, 40)}
    slot("head", "head", "head")
    default["head"] = {"head": rig.region("head", im["head"], 70, 262)}
    slot("cheek", "head", "cheek", "ffffff00")
    default["cheek"] = {"cheek": rig.region("head", im["cheek"], 70, 236)}
    slot("eye", "eye", "eye_open")
    default["eye"] = {"eye_open": rig.region("eye", im["eye_open"], 80, 266),
                      "eye_closed": rig.region("eye", im["eye_closed"], 80, 266)}
    slot("wing", "wing", "wing")
    default["wing"] = {"wing": rig.region("wing", im["wing"], -35, 150, rotation=218)}
    slot("fx", "fx", None)
    default["fx"] = {"note": rig.region("fx", im["note"], 130, 340), "zzz": rig.region("fx", im["zzz"], 130, 340)}

    bezier = {"curve": 0.25, "c2": 0, "c3": 0.75, "c4": 1}
    soft = {"curve": 0.4, "c2": 0, "c3": 0.6, "c4": 1}
    step = {"curve": "stepped"}

    def k(t, curve=None, **kw):
        key = {"time": round(t, 4)}
        key.update(kw)
        if curve:
            key.update(curve)
        return key

    def wave(times, name, values, curve=bezier, **fixed):
        """A timeline key list: one key per time with `name` = value."""
        out = []
        for i, (t, v) in enumerate(zip(times, values)):
            key = k(t, curve if i + 1 < len(times) else None, **fixed)
            if isinstance(name, tuple):
                for n, vv in zip(name, v):
                    key[n] = vv
            else:
                key[name] = v
            out.append(key)
        return out

    def blink(t0):
        return [k(t0, step, name="eye_closed"), k(t0 + 0.12, None, name="eye_open")]

    A = {}
    A["idle"] = {"bones": {"body": {"scale": wave([0, 1, 2], ("x", "y"), [(1, 1), (1.03, 0.97), (1, 1)])},
                           "head": {"rotate": wave([0, 1, 2], "angle", [0, 4, 0])},
                           "wing": {"rotate": wave([0, 1, 2], "angle", [0, -5, 0])}},
                 "slots": {"eye": {"attachment": [k(0, name="eye_open")] + blink(1.4)}}}
    A["blinzeln"] = {"slots": {"eye": {"attachment": [k(0, name="eye_open")] + blink(0.3) + blink(0.6)}}}
    A["huepfen"] = {"bones": {"body": {"translate": wave([0, 0.15, 0.4, 0.6], ("x", "y"), [(0, 0), (0, 70), (0, 70), (0, 0)]),
                                       "scale": wave([0, 0.1, 0.5, 0.6, 0.7], ("x", "y"),
                                                     [(1, 1), (0.92, 1.1), (1, 1), (1.12, 0.88), (1, 1)])},
                              "leg_l": {"translate": wave([0, 0.15, 0.4, 0.6], "y", [0, 60, 60, 0])},
                              "leg_r": {"translate": wave([0, 0.15, 0.4, 0.6], "y", [0, 60, 60, 0])},
                              "wing": {"rotate": wave([0, 0.2, 0.4, 0.6], "angle", [0, 40, 0, 0])}},
                    "events": [k(0.6, name="landen")]}
    A["gehen"] = {"bones": {"leg_l": {"rotate": wave([0, 0.4, 0.8], "angle", [20, -20, 20])},
                            "leg_r": {"rotate": wave([0, 0.4, 0.8], "angle", [-20, 20, -20])},
                            "body": {"translate": wave([0, 0.2, 0.4, 0.6, 0.8], "y", [0, 8, 0, 8, 0])},
                            "head": {"rotate": wave([0, 0.2, 0.4, 0.6, 0.8], "angle", [0, -6, 0, -6, 0])}},
                  "events": [k(0.2, name="schritt", string="links"), k(0.6, name="schritt", string="rechts")]}
    flap = wave([0, 0.15, 0.3], "angle", [0, 70, 0])
    A["fliegen"] = {"bones": {"body": {"translate": wave([0, 0.3, 0.6], "y", [80, 110, 80])},
                              "wing": {"rotate": flap + [k(0.45, bezier, angle=70), k(0.6, angle=0)]},
                              "wing_back": {"rotate": wave([0, 0.15, 0.3, 0.45, 0.6], "angle", [0, 60, 0, 60, 0])},
                              "leg_l": {"rotate": [k(0, angle=40)], "translate": [k(0, y=80)]},
                              "leg_r": {"rotate": [k(0, angle=40)], "translate": [k(0, y=80)]}},
                    "events": [k(0.15, name="flattern"), k(0.45, name="flattern")]}
    A["flattern"] = {"bones": {"wing": {"rotate": wave([0, 0.1, 0.2, 0.3, 0.4], "angle", [0, 50, 0, 50, 0])},
                               "wing_back": {"rotate": wave([0, 0.1, 0.2, 0.3, 0.4], "angle", [0, 45, 0, 45, 0])}},
                     "events": [k(0.1, name="flattern"), k(0.3, name="flattern")]}
    A["picken"] = {"bones": {"body": {"rotate": wave([0, 0.2, 0.3, 0.5], "angle", [0, -35, -35, 0])},
                             "head": {"rotate": wave([0, 0.2, 0.25, 0.3, 0.5], "angle", [0, -30, -20, -30, 0])}},
                   "events": [k(0.25, name="picken")]}
    A["links_schauen"] = {"bones": {"head": {"rotate": [k(0, step, angle=0), k(0.2, None, angle=20)],
                                             "scale": [k(0, step, x=1), k(0.2, None, x=-1)]}}}
    A["rechts_schauen"] = {"bones": {"head": {"rotate": wave([0, 0.3, 1], "angle", [0, -15, -15])},
                                     "eye": {"translate": wave([0, 0.3], "x", [0, 4])}}}
    A["singen"] = {"bones": {"head": {"rotate": wave([0, 0.25, 0.5, 0.75, 1], "angle", [0, 14, 4, 14, 0])},
                             "fx": {"translate": wave([0, 1], ("x", "y"), [(0, 0), (20, 50)]),
                                    "scale": wave([0, 0.3, 1], ("x", "y"), [(0.5, 0.5), (1.1, 1.1), (1, 1)])}},
                   "slots": {"fx": {"attachment": [k(0, name="note"), k(1, name=None)],
                                    "color": wave([0, 0.7, 1], "color", ["ffffffff", "ffffffff", "ffffff00"])},
                             "cheek": {"color": wave([0, 0.5, 1], "color", ["ffffff00", "ffffffc0", "ffffff00"])}},
                   "events": [k(0, name="zwitschern", int=1), k(0.5, name="zwitschern", int=2)]}
    A["schlafen"] = {"bones": {"head": {"rotate": wave([0, 0.5, 2], "angle", [0, -25, -25])},
                               "body": {"scale": wave([0, 1, 2], ("x", "y"), [(1, 1), (1.04, 0.96), (1, 1)])},
                               "fx": {"translate": wave([0, 2], "y", [0, 40])}},
                     "slots": {"eye": {"attachment": [k(0, step, name="eye_open"), k(0.4, name="eye_closed")]},
                               "fx": {"attachment": [k(0, name=None), k(0.6, name="zzz")],
                                      "color": wave([0.6, 1.8, 2], "color", ["ffffff00", "ffffffff", "ffffff00"])}}}
    A["aufwachen"] = {"bones": {"head": {"rotate": wave([0, 0.4, 0.6], "angle", [-25, 8, 0])},
                                "body": {"scale": wave([0, 0.3, 0.6], ("x", "y"), [(1, 1), (0.95, 1.08), (1, 1)])}},
                      "slots": {"eye": {"attachment": [k(0, name="eye_closed"), k(0.3, name="eye_open")] + blink(0.5)}},
                      "events": [k(0.3, name="zwitschern", int=3)]}
    A["schuetteln"] = {"bones": {"body": {"rotate": wave([0, 0.08, 0.16, 0.24, 0.32, 0.4], "angle",
                                                         [0, 8, -8, 8, -8, 0], curve=soft)},
                                 "head": {"rotate": wave([0, 0.08, 0.16, 0.24, 0.32, 0.4], "angle",
                                                         [0, -12, 12, -12, 12, 0], curve=soft)}}}
    A["tanzen"] = {"bones": {"body": {"rotate": wave([0, 0.25, 0.5, 0.75, 1], "angle", [0, 10, 0, -10, 0]),
                                      "translate": wave([0, 0.25, 0.5, 0.75, 1], "y", [0, 20, 0, 20, 0])},
                             "wing": {"rotate": wave([0, 0.25, 0.5, 0.75, 1], "angle", [0, 60, 0, 60, 0])},
                             "leg_l": {"translate": wave([0, 0.25, 0.5], "y", [0, 20, 0])},
                             "leg_r": {"translate": wave([0.5, 0.75, 1], "y", [0, 20, 0])}},
                   "slots": {"cheek": {"color": [k(0, step, color="ffffff00"), k(0.5, step, color="ffffffff"),
                                                 k(1, color="ffffff00")]}}}
    # Turning round: the far wing comes to the front and the near one goes behind.
    A["umdrehen"] = {"bones": {"root": {"scale": [k(0, bezier, x=1), k(0.4, x=-1)]}},
                     "drawOrder": [k(0.2, offsets=[{"slot": "wing_back", "offset": 8},
                                                   {"slot": "wing", "offset": -8}])]}
    A["fallen"] = {"bones": {"root": {"rotate": wave([0, 0.5], "angle", [0, -90]),
                                      "translate": wave([0, 0.5], ("x", "y"), [(0, 0), (60, 0)])},
                             "wing": {"rotate": wave([0, 0.2, 0.5], "angle", [0, 80, 20])}},
                   "slots": {"eye": {"attachment": [k(0, name="eye_open"), k(0.45, name="eye_closed")]}},
                   "events": [k(0.5, name="landen")]}
    A["landen"] = {"bones": {"body": {"translate": wave([0, 0.3, 0.4, 0.6], "y", [120, 0, -10, 0]),
                                      "scale": wave([0, 0.3, 0.4, 0.6], ("x", "y"), [(1, 1), (1, 1), (1.15, 0.85), (1, 1)])},
                             "wing": {"rotate": wave([0, 0.1, 0.2, 0.3], "angle", [60, 0, 60, 0])}},
                   "events": [k(0.3, name="landen")]}
    A["erschrecken"] = {"bones": {"body": {"scale": wave([0, 0.1, 0.5], ("x", "y"), [(1, 1), (0.85, 1.2), (1, 1)]),
                                           "translate": wave([0, 0.1, 0.5], "y", [0, 30, 0])},
                                  "head": {"rotate": wave([0, 0.1, 0.5], "angle", [0, 15, 0])}},
                        "slots": {"body": {"color": [k(0, step, color="ffffffff"), k(0.05, color="ff7070ff", curve=soft),
                                                     k(0.4, color="ffffffff")]},
                                  "head": {"color": [k(0, step, color="ffffffff"), k(0.05, color="ff7070ff", curve=soft),
                                                     k(0.4, color="ffffffff")]},
                                  "eye": {"attachment": [k(0, name="eye_closed"), k(0.3, name="eye_open")]}},
                        "events": [k(0.05, name="zwitschern", int=9, float=0.5)]}
    assert len(A) == 18, len(A)

    skeleton = {
        "skeleton": {"hash": "rigwright-demo-bird", "spine": "3.8.99", "x": -180, "y": 0, "width": 360,
                     "height": 330, "images": "./", "audio": ""},
        "bones": rig.bones,
        "slots": slots,
        "skins": [{"name": "default", "attachments": default}],
        "events": {"schritt": {"string": ""}, "flattern": {}, "picken": {}, "landen": {"float": 1.0},
                   "zwitschern": {"int": 0}},
        "animations": A,
    }
    write_demo("bird", im, skeleton)


if __name__ == "__main__":
    puppet()
    bird()
