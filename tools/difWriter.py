#!/usr/bin/python3
"""Interior files (".dif", container version 44) and bare detail-level blocks, built from
axis-aligned boxes.

    difWriter.py PRESET OUT [--version 0..14] [--block] [OPTIONS]
        writes the preset's interior to OUT: the ".dif" resource, or with --block only the first
        detail level's block; --version chooses the block layout (14 by default; the container
        is always version 44)

Options (records added to the preset):
    --mirror        a mirror on room 2's far wall x = 20 (two-rooms only, alpha 0.5), the wall
                    taken out of zone 2's surface list (the mirror draws it)
    --static-mesh   two static meshes in the first level: a two-triangle strip without materials,
                    and one with a shape material list (two materials, a texture for the first)
    --force-field   one force field "ff1" switched by "door1Trigger"
    --entities      an AI node "aiNode1" and a game entity of class "StaticShape" (datablock
                    "CrateShape", properties skin=base and rotate=1)
    --preview       a 16 x 16 preview image

Presets:
    empty       one detail level with nothing in it
    box         one closed room (zone 1) in a solid shell, no way in
    two-rooms   the demo building: two rooms joined by a doorway, an entrance from the outside,
                light maps (room 1 grey 128, room 2 warm (192, 160, 128), the outer walls grey
                96, the alarm state (160, 32, 32)), room 2's walls in "tile", the animated light
                "hall", an alarm state, a door on a path
    hulls       three hulls for the hull poly-list encoding: one polygon, a seven-sided prism
                (nine planes) and 75 quads on one plane (300 points)
    grid N      N x N rooms of 4 x 4 x 3 (walls 0.5 thick) joined by doorways with portals, one
                zone per room (N from 1 to 15): `difWriter.py grid N OUT`

    difWriter.py textures DIR
        writes the pictures of the presets' materials into DIR, 16 x 16 of one colour each
        (opaque RGBA but the placeholder):
        brick.png (200, 80, 60), floor.png (90, 90, 90), ceiling.png (230, 230, 230), tile.png
        (60, 90, 200) and trim_WALL_STUCCO_128X128.png (the placeholder, never drawn but looked
        for); "NULL" only flags surfaces and has none

The block layout is docs/interior-files.md's. Light maps are PNG files written with the same
choices as the engine's PNG writer (adaptive row filters by the smallest sum of absolute values,
zlib level 6, the window shrunk to the data, 8 KiB IDAT chunks), so that the engine writes back
exactly these bytes. Used as a module: build(preset) gives the Resource, and
Resource.write(version) / Level.block(version) its bytes. Runs with Debian's Python and numpy.
"""

import struct
import sys
import zlib

import numpy as np

F32 = np.float32

# ---- PNG ---------------------------------------------------------------------------------------


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _cost(row):
    return int(np.where(row < 128, row, 256 - row.astype(np.int32)).sum())


def _filtered(rows, bpp):
    """Each row with the filter of the smallest sum of absolute values (none, sub, up, average,
    Paeth; the earlier wins a tie), as the filter byte and the filtered bytes."""
    out = bytearray()
    prev = np.zeros(rows.shape[1], dtype=np.int32)
    for raw in rows:
        row = raw.astype(np.int32)
        left = np.concatenate([np.zeros(bpp, np.int32), row[:-bpp]])
        upleft = np.concatenate([np.zeros(bpp, np.int32), prev[:-bpp]])
        p = left + prev - upleft
        pa, pb, pc = np.abs(p - left), np.abs(p - prev), np.abs(p - upleft)
        paeth = np.where((pa <= pb) & (pa <= pc), left, np.where(pb <= pc, prev, upleft))
        cands = [row, row - left, row - prev, row - ((left + prev) >> 1), row - paeth]
        cands = [(c & 255).astype(np.uint8) for c in cands]
        best = 0
        cost = _cost(cands[0])
        for k in range(1, 5):
            c = _cost(cands[k])
            if c < cost:
                best, cost = k, c
        out += bytes([best]) + cands[best].tobytes()
        prev = row
    return bytes(out)


def png_rgb(pixels):
    """PNG bytes of an RGB or RGBA image (numpy array height x width x 3 or 4 of uint8)."""
    h, w, bpp = pixels.shape
    data = _filtered(pixels.reshape(h, w * bpp), bpp)
    size = len(data)
    wbits = 15
    if size <= 16384:
        half = 1 << (wbits - 1)
        while size + 262 <= half:
            half >>= 1
            wbits -= 1
    z = zlib.compressobj(6, zlib.DEFLATED, wbits, 8, zlib.Z_DEFAULT_STRATEGY)
    comp = bytearray(z.compress(data) + z.flush())
    if size <= 16384 and (comp[0] & 0x0F) == 8 and (comp[0] & 0xF0) <= 0x70:
        # The header names the smallest window that covers the data.
        cinfo = comp[0] >> 4
        half = 1 << (cinfo + 7)
        if size <= half:
            while True:
                half >>= 1
                cinfo -= 1
                if not (cinfo > 0 and size <= half):
                    break
            comp[0] = (comp[0] & 0x0F) | (cinfo << 4)
            flags = comp[1] & 0xE0
            comp[1] = flags + 0x1F - ((comp[0] << 8) + flags) % 0x1F
    out = b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6 if bpp == 4 else 2, 0, 0, 0))
    for i in range(0, len(comp), 8192):
        out += _chunk(b"IDAT", bytes(comp[i:i + 8192]))
    return out + _chunk(b"IEND", b"")


def solid_image(size, rgb):
    return np.tile(np.array(rgb, dtype=np.uint8), (size, size, 1))


# ---- Bytes -------------------------------------------------------------------------------------


class Out:
    def __init__(self):
        self.b = bytearray()

    def u8(self, v):
        self.b += struct.pack("<B", v)

    def u16(self, v):
        self.b += struct.pack("<H", v)

    def u32(self, v):
        self.b += struct.pack("<I", v & 0xFFFFFFFF)

    def f32(self, v):
        self.b += struct.pack("<f", float(F32(v)))

    def sized(self, wide, v):
        if wide:
            self.u32(v)
        else:
            if v > 255:
                raise ValueError("value %d does not fit the byte of this version" % v)
            self.u8(v)

    def string(self, s):
        data = s.encode()[:255]
        self.u8(len(data))
        self.b += data

    def raw(self, data):
        self.b += data

    def table(self, values, put):
        """A count, then put(value) for each value."""
        self.u32(len(values))
        for x in values:
            put(x)

    def bytes_table(self, data):
        self.u32(len(data))
        self.b += data


def color_byte(c):
    """The byte a ColorF channel is stored as."""
    return int(F32(c) * F32(255) + F32(0.5)) & 0xFF


# ---- Hull poly lists ---------------------------------------------------------------------------


def fan_positions(count):
    """Winding positions in collision-fan order: 0, 1, 3, 5, ..., then the evens down to 2."""
    order = [0] if count else []
    order += list(range(1, count, 2))
    if count > 2:
        order += list(range((count - 1) & ~1, 1, -2))
    return order


def strip_order(polygon):
    """The strip-ordered winding whose collision fan is the polygon."""
    strip = [None] * len(polygon)
    for k, pos in enumerate(fan_positions(len(polygon))):
        strip[pos] = polygon[k]
    return strip


def poly_list(polys, normal_of):
    """The hull poly-list encoding of polygons [(plane index, [point indices])]: the distinct
    planes, the distinct points and the string."""
    planes, points = [], []
    for plane, pts in polys:
        if plane not in planes:
            planes.append(plane)
        for p in pts:
            if p not in points:
                points.append(p)
    if len(planes) >= 256 or len(points) >= 65536 or len(polys) >= 256:
        raise ValueError("hull beyond the poly-list limits")
    groups = [[p] for p in planes]
    while len(groups) > 8:
        best, bi, bj = F32(2.0), 0, 1
        for i in range(len(groups)):
            for j in range(i + 1, len(groups)):
                value = F32(-2.0)
                for a in groups[i]:
                    na = normal_of(a)
                    for b in groups[j]:
                        nb = normal_of(b)
                        d = F32(F32(na[0] * nb[0]) + F32(na[1] * nb[1])) + F32(na[2] * nb[2])
                        if d > value:
                            value = d
                if value < best:
                    best, bi, bj = value, i, j
        groups[bi] += list(reversed(groups[bj]))
        del groups[bj]

    def mask(plane):
        for t, g in enumerate(groups):
            if plane in g:
                return 1 << t
        return 0
    point_masks = [0] * len(points)
    for plane, pts in polys:
        for p in pts:
            point_masks[points.index(p)] |= mask(plane)
    s = bytearray([len(planes)] + [mask(p) for p in planes])
    s += bytes([len(points) >> 8, len(points) & 0xFF]) + bytes(point_masks)
    s.append(len(polys))
    for plane, pts in polys:
        s += bytes([len(pts), mask(plane), planes.index(plane)])
        for p in pts:
            k = points.index(p)
            s += bytes([k >> 8, k & 0xFF])
    return planes, points, bytes(s)


def box_emit_string(corner):
    """The emit string of corner `corner` (bit a = max side on axis a) of a box hull whose points
    are numbered that way and whose planes are x min, x max, y min, y max, z min, z max: the
    corner, its three neighbours and the three far corners of its faces; its three edges; its
    three faces."""
    pts = [corner]
    for a in range(3):
        pts.append(corner ^ (1 << a))
    for a in range(3):
        b, c = (a + 1) % 3, (a + 2) % 3
        pts.append(corner ^ (1 << b) ^ (1 << c))
    s = bytearray([len(pts)] + pts)
    s.append(3)
    for a in range(3):
        s += bytes([0, 1 + a])
    s.append(3)
    for a in range(3):
        b, c = (a + 1) % 3, (a + 2) % 3
        quad = [corner, corner ^ (1 << b), corner ^ (1 << b) ^ (1 << c), corner ^ (1 << c)]
        s += bytes([4, 2 * a + ((corner >> a) & 1)] + [pts.index(q) for q in quad])
    return bytes(s)


# ---- The detail level --------------------------------------------------------------------------


SURFACE_HIDDEN = 0x40
PLACEHOLDER = "WALL_STUCCO_128X128"


class Level:
    """One detail-level block: the engine's members by name."""

    def __init__(self):
        self.detail_level = 0
        self.min_pixels = 0
        self.box = ((0, 0, 0), (0, 0, 0))
        self.sphere = ((0, 0, 0), 0)
        self.has_alarm = False
        self.num_light_state_entries = 0
        self.planes = []          # (nx, ny, nz, d)
        self.points = []          # (x, y, z)
        self.point_visibility = b""
        self.texgens = []         # ((x y z d), (x y z d))
        self.bsp = []             # (plane index, front, back); children ("node"|"solid"|"empty", n)
        self.solid_leaves = []    # (surfaceStart, surfaceCount)
        self.materials = []
        self.windings = []
        self.winding_runs = []    # (start, count)
        self.edges = []           # four ints
        self.zones = []           # dicts
        self.zone_surfaces = []
        self.zone_static_meshes = []
        self.zone_portals = []
        self.portals = []         # dicts
        self.surfaces = []        # dicts
        self.normal_lmaps = []
        self.alarm_lmaps = []
        self.null_surfaces = []   # (windingStart, planeIndex, flags, windingCount)
        self.light_maps = []      # (png bytes, keep)
        self.solid_leaf_surfaces = []
        self.lights = []          # (nameIndex, stateIndex, stateCount, flags, duration)
        self.light_states = []    # (r, g, b, activeTime, dataIndex, dataCount)
        self.state_data = []      # (surfaceIndex, mapIndex, lightStateIndex)
        self.state_buffer = b""
        self.names = b""
        self.hulls = []           # dicts
        self.emit_strings = b""
        self.hull_indices = []
        self.hull_planes = []
        self.hull_emit_indices = []
        self.hull_surfaces = []
        self.pl_planes = []
        self.pl_points = []
        self.pl_strings = b""
        self.coord_bins = [(0, 0)] * 256
        self.coord_bin_indices = []
        self.coord_bin_mode = 0
        self.base_ambient = (0, 0, 0, 0)
        self.alarm_ambient = (0, 0, 0, 0)
        self.normals = []
        self.tex_matrices = []    # (T, N, B)
        self.tex_mat_indices = []
        self.border = 0
        self.vehicle = Vehicle()
        self.hide_placeholders = True
        self.mirrors = []         # dicts: detailLevel zone alpha surfaceCount surfaceStart centroid
        self.static_meshes = []   # StaticMesh

    def hidden(self, surface):
        """The engine hides the surfaces of a placeholder material when it reads a resource; the
        tool stores that flag already, so that a file read and written again is unchanged."""
        return self.hide_placeholders and surface["texture"] < len(self.materials) and \
            PLACEHOLDER in self.materials[surface["texture"]]

    def child(self, ref, version):
        kind, n = ref
        if kind == "node":
            return n
        if version >= 14:
            return 0x80000 | (0x40000 if kind == "solid" else 0) | n
        return 0x8000 | (0x4000 if kind == "solid" else 0) | n

    def block(self, version=14):
        o, v = Out(), version
        wide = v >= 13
        o.u32(v)
        o.u32(self.detail_level)
        o.u32(self.min_pixels)
        for c in self.box[0] + self.box[1]:
            o.f32(c)
        for c in self.sphere[0]:
            o.f32(c)
        o.f32(self.sphere[1])
        o.u8(1 if self.has_alarm else 0)
        o.u32(self.num_light_state_entries)
        normals = []
        for p in self.planes:
            n = tuple(float(F32(c)) for c in p[:3])
            if n not in normals:
                normals.append(n)
        o.u32(len(normals))
        for n in normals:
            for c in n:
                o.f32(c)
        o.u32(len(self.planes))
        for p in self.planes:
            o.u16(normals.index(tuple(float(F32(c)) for c in p[:3])))
            o.f32(p[3])
        o.u32(len(self.points))
        for p in self.points:
            for c in p:
                o.f32(c)
        o.u32(len(self.point_visibility))
        o.raw(self.point_visibility)
        o.u32(len(self.texgens))
        for tx, ty in self.texgens:
            for c in tx + ty:
                o.f32(c)
        o.u32(len(self.bsp))
        for plane, front, back in self.bsp:
            o.u16(plane)
            for ref in (front, back):
                (o.u32 if v >= 14 else o.u16)(self.child(ref, v))
        o.u32(len(self.solid_leaves))
        for start, count in self.solid_leaves:
            o.u32(start)
            o.u16(count)
        o.u8(1)
        o.u32(len(self.materials))
        for m in self.materials:
            o.string(m)
        o.u32(len(self.windings))
        for w in self.windings:
            o.u32(w)
        o.u32(len(self.winding_runs))
        for start, count in self.winding_runs:
            o.u32(start)
            o.u32(count)
        if v >= 12:
            o.u32(len(self.edges))
            for e in self.edges:
                for x in e:
                    o.u32(x)
        o.u32(len(self.zones))
        for z in self.zones:
            o.u16(z["portalStart"])
            o.u16(z["portalCount"])
            o.u32(z["surfaceStart"])
            o.u16(z["surfaceCount"])
            if v >= 12:
                o.u32(0)
                o.u32(0)
            o.u16(z.get("flags", 0))
        o.u32(len(self.zone_surfaces))
        for s in self.zone_surfaces:
            o.u16(s)
        if v >= 12:
            o.u32(len(self.zone_static_meshes))
        o.u32(len(self.zone_portals))
        for p in self.zone_portals:
            o.u16(p)
        o.u32(len(self.portals))
        for p in self.portals:
            o.u16(p["plane"])
            o.u16(p["triFanCount"])
            o.u32(p["triFanStart"])
            o.u16(p["zoneFront"])
            o.u16(p["zoneBack"])
        o.u32(len(self.surfaces))
        for s in self.surfaces:
            o.u32(s["windingStart"])
            o.sized(wide, s["windingCount"])
            o.u16(s["plane"])
            o.u16(s["texture"])
            o.u32(s["texGen"])
            o.u8(s["flags"] | (SURFACE_HIDDEN if self.hidden(s) else 0))
            o.u32(s["fanMask"])
            o.raw(lmap_texgen(*s["lmap"]))
            o.u16(s["lightCount"])
            o.u32(s["lightStateInfoStart"])
            for k in ("mapOffsetX", "mapOffsetY", "mapSizeX", "mapSizeY"):
                o.sized(wide, s[k])
            if v == 1 or v >= 12:
                o.u8(0)
        for table in (self.normal_lmaps, self.alarm_lmaps):
            o.u32(len(table))
            for x in table:
                o.sized(wide, x)
        o.u32(len(self.null_surfaces))
        for start, plane, flags, count in self.null_surfaces:
            o.u32(start)
            o.u16(plane)
            o.u8(flags)
            o.sized(wide, count)
        o.u32(len(self.light_maps))
        for png, keep in self.light_maps:
            o.raw(png)
            if v == 1 or v >= 12:
                o.raw(png)
            o.u8(1 if keep else 0)
        o.u32(len(self.solid_leaf_surfaces))
        for s in self.solid_leaf_surfaces:
            o.u32(s)
        o.u32(len(self.lights))
        for name, state, count, flags, duration in self.lights:
            o.u32(name)
            o.u32(state)
            o.u16(count)
            o.u16(flags)
            o.u32(duration)
        o.u32(len(self.light_states))
        for r, g, b, active, start, count in self.light_states:
            o.u8(r)
            o.u8(g)
            o.u8(b)
            o.u32(active)
            o.u32(start)
            o.u16(count)
        o.u32(len(self.state_data))
        for surface, offset, entry in self.state_data:
            o.u32(surface)
            o.u32(offset)
            o.u16(entry)
        o.u32(len(self.state_buffer))
        o.u32(0)
        o.raw(self.state_buffer)
        o.u32(len(self.names))
        o.raw(self.names)
        o.u32(len(self.mirrors))
        self.mirror_offset = len(o.b)
        for m in self.mirrors:
            o.u32(1)  # the mirror's sub-object key
            o.u32(m["detailLevel"])
            o.u32(m["zone"])
            o.f32(m["alpha"])
            o.u32(m["surfaceCount"])
            o.u32(m["surfaceStart"])
            for x in m["centroid"]:
                o.f32(x)
        o.u32(len(self.hulls))
        for h in self.hulls:
            write_hull(o, h, v >= 12)
        write_hull_tables(o, self)
        for start, count in self.coord_bins:
            o.u32(start)
            o.u32(count)
        o.u32(len(self.coord_bin_indices))
        for x in self.coord_bin_indices:
            o.u16(x)
        o.u32(self.coord_bin_mode)
        for colour in (self.base_ambient, self.alarm_ambient):
            for c in colour:
                o.u8(color_byte(c))
        if v >= 10:
            o.u32(len(self.static_meshes))
            for m in self.static_meshes:
                o.raw(m.block())
        elif self.static_meshes:
            raise ValueError("static meshes need block version 10 or later")
        if v >= 11:
            o.u32(len(self.normals))
            for n in self.normals:
                for c in n:
                    o.f32(c)
            o.u32(len(self.tex_matrices))
            for m in self.tex_matrices:
                for x in m:
                    o.u32(x)
            o.u32(len(self.tex_mat_indices))
            for x in self.tex_mat_indices:
                o.u32(x)
        for _ in range((1 if v < 10 else 0) + (2 if v < 11 else 0)):
            o.u32(0)
        if self.border:
            o.u32(1)
            o.u32(self.border)
            o.u32(0)
        else:
            o.u32(0)
        return bytes(o.b)


class Vehicle:
    def __init__(self):
        self.hulls = []
        self.emit_strings = b""
        self.hull_indices = []
        self.hull_planes = []
        self.hull_emit_indices = []
        self.hull_surfaces = []
        self.pl_planes = []
        self.pl_points = []
        self.pl_strings = b""
        self.null_surfaces = []
        self.points = []
        self.planes = []
        self.windings = []
        self.winding_runs = []

    def block(self):
        o = Out()
        o.u32(14)
        o.u32(len(self.hulls))
        for h in self.hulls:
            write_hull(o, h, False)
        write_hull_tables(o, self)
        o.u32(len(self.null_surfaces))
        for start, plane, flags, count in self.null_surfaces:
            o.u32(start)
            o.u16(plane)
            o.u8(flags)
            o.u32(count)
        o.u32(len(self.points))
        for p in self.points:
            for c in p:
                o.f32(c)
        o.u32(len(self.planes))
        for p in self.planes:
            for c in p:
                o.f32(c)
        o.u32(len(self.windings))
        for w in self.windings:
            o.u32(w)
        o.u32(len(self.winding_runs))
        for start, count in self.winding_runs:
            o.u32(start)
            o.u32(count)
        return bytes(o.b)


def write_hull_tables(o, t):
    """The tables after the hulls, alike in both blocks."""
    o.bytes_table(t.emit_strings)
    o.table(t.hull_indices, o.u32)
    o.table(t.hull_planes, o.u16)
    o.table(t.hull_emit_indices, o.u32)
    o.table(t.hull_surfaces, o.u32)
    o.table(t.pl_planes, o.u16)
    o.table(t.pl_points, o.u32)
    o.bytes_table(t.pl_strings)


def write_hull(o, h, static_mesh_byte):
    o.u32(h["hullStart"])
    o.u16(h["hullCount"])
    for c in h["box"]:
        o.f32(c)
    o.u32(h["surfaceStart"])
    o.u16(h["surfaceCount"])
    o.u32(h["planeStart"])
    o.u32(h["polyListPlaneStart"])
    o.u32(h["polyListPointStart"])
    o.u32(h["polyListStringStart"])
    if static_mesh_byte:
        o.u8(0)


# Axis codes of the packed light-map plane pair: (axis of planeX, axis of planeY).
LMAP_AXES = [(0, 1), (0, 2), (1, 0), (1, 2), (2, 0), (2, 1)]


def lmap_texgen(axis_x, shift_x, offset_x, axis_y, shift_y, offset_y):
    """The packed light-map plane pair: planeX[axis_x] = 1 / 2^shift_x, likewise for Y."""
    code = LMAP_AXES.index((axis_x, axis_y))
    return struct.pack("<Hff", (code << 13) | (shift_x << 6) | shift_y, offset_x, offset_y)


# ---- Building from boxes -----------------------------------------------------------------------

AXES_UV = {0: (1, 2), 1: (2, 0), 2: (0, 1)}  # u x v = +axis
LMAP_SIZE, LMAP_TILE, LMAP_SHIFT = 64, 8, 8
# Light maps: the rooms (GREY), room 2 (WARM), the alarm state and the outer walls (OUTER).
GREY, WARM, ALARM, OUTER = (128, 128, 128), (192, 160, 128), (160, 32, 32), (96, 96, 96)


class Builder:
    """An interior from a solid outer box with empty boxes (rooms, each in a zone) inside it; the
    outside of the outer box is zone 0."""

    def __init__(self, outer, rooms, zones, materials):
        self.lv = Level()
        self.outer = outer
        self.rooms = rooms            # [(min, max, zone)]
        self.zone_count = zones       # including the outside
        self.lv.materials = materials
        self.plane_ix = {}
        self.point_ix = {}
        self.lv.box = (tuple(outer[0]), tuple(outer[1]))
        centre = tuple((outer[0][a] + outer[1][a]) / 2 for a in range(3))
        radius = float(np.sqrt(sum((outer[1][a] - centre[a]) ** 2 for a in range(3))))
        self.lv.sphere = (centre, radius)
        self.lv.texgens = []
        for a in range(3):
            u, v = AXES_UV[a]
            tx, ty = [0.0] * 4, [0.0] * 4
            tx[u], ty[v] = 0.25, 0.25
            self.lv.texgens.append((tuple(tx), tuple(ty)))
        self.tiles = {}
        self.balanced = False         # BSP splits: the first room face found, or balanced
        self.surface_rects = []       # per surface: (axis, coord, facing +1/-1, (u0, u1, v0, v1))

    def plane(self, axis, coord, flipped=False):
        key = (axis, float(F32(coord)))
        if key not in self.plane_ix:
            n = [0.0, 0.0, 0.0]
            n[axis] = 1.0
            self.plane_ix[key] = len(self.lv.planes)
            self.lv.planes.append((n[0], n[1], n[2], -float(F32(coord))))
        return self.plane_ix[key] | (0x8000 if flipped else 0)

    def point(self, p):
        key = tuple(float(F32(c)) for c in p)
        if key not in self.point_ix:
            self.point_ix[key] = len(self.lv.points)
            self.lv.points.append(key)
        return self.point_ix[key]

    def corner(self, axis, coord, u, v):
        p = [0.0, 0.0, 0.0]
        ua, va = AXES_UV[axis]
        p[axis], p[ua], p[va] = coord, u, v
        return self.point(p)

    def quad(self, axis, coord, facing, rect):
        """Point indices of a rectangle in polygon order, clockwise seen from its front (the
        engine's winding: the ray cast's point-in-polygon test and the scoping planes rely on
        it)."""
        u0, u1, v0, v1 = rect
        poly = [(u0, v0), (u1, v0), (u1, v1), (u0, v1)]
        if facing > 0:
            poly = [poly[0], poly[3], poly[2], poly[1]]
        return [self.corner(axis, coord, u, v) for u, v in poly]

    def add_surface(self, axis, coord, facing, rect, zone, texture, flags, lmap):
        lv = self.lv
        poly = self.quad(axis, coord, facing, rect)
        start = len(lv.windings)
        lv.windings += strip_order(poly)
        tile = self.tiles.get(lmap, 0)
        self.tiles[lmap] = tile + 1
        per_row = LMAP_SIZE // LMAP_TILE
        tx, ty = (tile % per_row) * LMAP_TILE, (tile // per_row) * LMAP_TILE
        ua, va = AXES_UV[axis]
        scale = 1.0 / (1 << LMAP_SHIFT)
        off_x = (tx + 0.5) / LMAP_SIZE - rect[0] * scale
        off_y = (ty + 0.5) / LMAP_SIZE - rect[2] * scale
        lv.surfaces.append({
            "windingStart": start, "windingCount": 4,
            "plane": self.plane(axis, coord, facing < 0), "texture": texture, "texGen": axis,
            "flags": flags, "fanMask": 0xF,
            "lmap": (ua, LMAP_SHIFT, off_x, va, LMAP_SHIFT, off_y),
            "lightCount": 0, "lightStateInfoStart": 0,
            "mapOffsetX": tx, "mapOffsetY": ty, "mapSizeX": LMAP_TILE, "mapSizeY": LMAP_TILE,
            "zone": zone, "axis": axis})
        lv.normal_lmaps.append(lmap)
        self.surface_rects.append((axis, coord, facing, rect))
        for k in range(4):
            lv.edges.append((poly[k], poly[(k + 1) % 4], len(lv.surfaces) - 1, -1 & 0xFFFFFFFF))
        return len(lv.surfaces) - 1

    @staticmethod
    def open_parts(axis, coord, rect, openings):
        """The rectangle cut into grid cells along the openings' edges, the cells no opening
        covers, merged along u within each row."""
        u0, u1, v0, v1 = rect
        us, vs = {u0, u1}, {v0, v1}
        for (a0, a1, b0, b1) in openings:
            us |= {min(max(a0, u0), u1), min(max(a1, u0), u1)}
            vs |= {min(max(b0, v0), v1), min(max(b1, v0), v1)}
        us, vs = sorted(us), sorted(vs)
        parts = []
        for j in range(len(vs) - 1):
            run = None
            for i in range(len(us) - 1):
                cu, cv = (us[i] + us[i + 1]) / 2, (vs[j] + vs[j + 1]) / 2
                covered = any(a0 < cu < a1 and b0 < cv < b1 for (a0, a1, b0, b1) in openings)
                if covered:
                    if run:
                        parts.append(run)
                    run = None
                elif run:
                    run = (run[0], us[i + 1], run[2], run[3])
                else:
                    run = (us[i], us[i + 1], vs[j], vs[j + 1])
            if run:
                parts.append(run)
        return parts

    def faces(self, lo, hi, inward, zone_of, material_of, flags, lmap_of):
        """Surfaces of one box's six faces (inward for rooms, outward for the shell), minus the
        openings where another room or the outside touches them."""
        out = []
        for axis in range(3):
            ua, va = AXES_UV[axis]
            rect = (lo[ua], hi[ua], lo[va], hi[va])
            for side in (0, 1):
                coord = (lo, hi)[side][axis]
                facing = (1 if side == 0 else -1) * (1 if inward else -1)
                openings = []
                for (rlo, rhi, _) in self.rooms:
                    touches = (rhi[axis] == coord) if (side == 0) == inward else (rlo[axis] == coord)
                    overlaps = (min(rhi[ua], rect[1]) > max(rlo[ua], rect[0])
                                and min(rhi[va], rect[3]) > max(rlo[va], rect[2]))
                    if touches and overlaps and (rlo, rhi) != (lo, hi):
                        openings.append((rlo[ua], rhi[ua], rlo[va], rhi[va]))
                if inward and coord == (self.outer[0], self.outer[1])[side][axis]:
                    openings.append(rect)
                for part in self.open_parts(axis, coord, rect, openings):
                    out.append(self.add_surface(axis, coord, facing, part, zone_of, material_of(axis, side),
                                                flags, lmap_of))
        return out

    def bsp(self):
        lv = self.lv
        self.solid_cells = []

        def leaf_surfaces(cell):
            lo, hi = cell
            found = []
            for k, (axis, coord, facing, (u0, u1, v0, v1)) in enumerate(self.surface_rects):
                ua, va = AXES_UV[axis]
                if (hi[axis] if facing > 0 else lo[axis]) != coord:
                    continue
                if min(u1, hi[ua]) > max(u0, lo[ua]) and min(v1, hi[va]) > max(v0, lo[va]):
                    found.append(k)
            return found

        def build(lo, hi):
            inside = []
            for (rlo, rhi, zone) in self.rooms:
                if all(min(rhi[a], hi[a]) > max(rlo[a], lo[a]) for a in range(3)):
                    inside.append((rlo, rhi, zone))
            if not inside:
                self.solid_cells.append((lo, hi))
                return ("solid", len(self.solid_cells) - 1)
            if len(inside) == 1:
                rlo, rhi, zone = inside[0]
                if all(rlo[a] <= lo[a] and rhi[a] >= hi[a] for a in range(3)):
                    return ("empty", zone)
            def split(axis, c):
                index = len(lv.bsp)
                lv.bsp.append(None)
                back_hi = list(hi)
                back_hi[axis] = c
                front_lo = list(lo)
                front_lo[axis] = c
                front = build(tuple(front_lo), hi)
                back = build(lo, tuple(back_hi))
                lv.bsp[index] = (self.plane(axis, c), front, back)
                return ("node", index)

            if self.balanced:
                # The room face nearest the rooms' median on the axis that splits them most evenly.
                best = None
                for axis in range(3):
                    coords = sorted({c for (rlo, rhi, _) in inside for c in (rlo[axis], rhi[axis])
                                     if lo[axis] < c < hi[axis]})
                    if not coords:
                        continue
                    centres = sorted((rlo[axis] + rhi[axis]) / 2 for (rlo, rhi, _) in inside)
                    median = centres[len(centres) // 2]
                    c = min(coords, key=lambda v: abs(v - median))
                    score = max(sum(1 for (rlo, _, _) in inside if rlo[axis] < c),
                                sum(1 for (_, rhi, _) in inside if rhi[axis] > c))
                    if best is None or score < best[0]:
                        best = (score, axis, c)
                if best:
                    return split(best[1], best[2])
            for (rlo, rhi, _) in inside:
                for axis in range(3):
                    for c in (rlo[axis], rhi[axis]):
                        if lo[axis] < c < hi[axis]:
                            return split(axis, c)
            raise AssertionError("no split")

        lo, hi = self.outer
        peel = []
        for axis in range(3):
            for side in (0, 1):
                peel.append((axis, side))
        first = len(lv.bsp)
        for i, (axis, side) in enumerate(peel):
            lv.bsp.append(None)
        for i, (axis, side) in enumerate(peel):
            coord = (lo, hi)[side][axis]
            nxt = ("node", first + i + 1) if i + 1 < len(peel) else None
            if nxt is None:
                nxt = build(tuple(lo), tuple(hi))
            lv.bsp[first + i] = (self.plane(axis, coord, side == 0), ("empty", 0), nxt)
        # Solid leaves list the surfaces on their cell's faces (null surfaces with bit 31).
        for cell in self.solid_cells:
            start = len(lv.solid_leaf_surfaces)
            surfaces = leaf_surfaces(cell)
            entries = list(surfaces) + [0x80000000 | n for n, s in self.null_of.items() if s in surfaces]
            lv.solid_leaf_surfaces += entries
            lv.solid_leaves.append((start, len(entries)))
        return [leaf_surfaces(c) for c in self.solid_cells]

    def hulls(self, cell_surfaces):
        """One convex hull per solid cell, its poly list, the coord bins and the vehicle
        hulls."""
        lv, vh = self.lv, self.lv.vehicle
        for cell, surfaces in zip(self.solid_cells, cell_surfaces):
            lo, hi = cell
            corners = [self.point(((hi if i & 1 else lo)[0], (hi if i & 2 else lo)[1],
                                   (hi if i & 4 else lo)[2])) for i in range(8)]
            hull_planes = [self.plane(a, (lo, hi)[s][a], s == 0) for a in range(3) for s in (0, 1)]
            entries = list(surfaces) + [0x80000000 | n for n, s in self.null_of.items() if s in surfaces]
            polys = []
            for e in entries:
                if e & 0x80000000:
                    start, plane, _, count = lv.null_surfaces[e & 0x7FFFFFFF]
                    polys.append((plane, lv.windings[start:start + count]))
                else:
                    s = lv.surfaces[e]
                    strip = lv.windings[s["windingStart"]:s["windingStart"] + s["windingCount"]]
                    fan = [strip[p] for k, p in enumerate(fan_positions(len(strip)))
                           if k < 32 and s["fanMask"] & (1 << k)]
                    polys.append((s["plane"], fan))
            h = {"hullStart": len(lv.hull_indices), "hullCount": 8,
                 "box": (lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]),
                 "surfaceStart": len(lv.hull_surfaces), "surfaceCount": len(entries),
                 "planeStart": len(lv.hull_planes)}
            self.poly_lists(lv, h, polys, self.normal)
            for i in range(8):
                lv.hull_emit_indices.append(len(lv.emit_strings))
                lv.emit_strings += box_emit_string(i)
            lv.hull_indices += corners
            lv.hull_planes += hull_planes
            lv.hull_surfaces += entries
            lv.hulls.append(h)
            # The same box as a vehicle hull: its own points, planes and six null surfaces.
            vcorners = []
            for p in (lv.points[c] for c in corners):
                if p not in vh.points:
                    vh.points.append(p)
                vcorners.append(vh.points.index(p))
            vpolys, ventries = [], []
            for a in range(3):
                for s in (0, 1):
                    n = [0.0, 0.0, 0.0]
                    n[a] = 1.0 if s else -1.0
                    coord = (lo, hi)[s][a]
                    plane = (n[0], n[1], n[2], -coord if s else coord)
                    if plane not in vh.planes:
                        vh.planes.append(plane)
                    b, c = (a + 1) % 3, (a + 2) % 3
                    base = s << a
                    quad = [base, base | (1 << b), base | (1 << b) | (1 << c), base | (1 << c)]
                    pts = [vcorners[q] for q in quad]
                    ventries.append(0x80000000 | len(vh.null_surfaces))
                    vh.null_surfaces.append((len(vh.windings), vh.planes.index(plane), 0, 4))
                    vh.winding_runs.append((len(vh.windings), 4))
                    vh.windings += pts
                    vpolys.append((vh.planes.index(plane), pts))
            v = {"hullStart": len(vh.hull_indices), "hullCount": 8, "box": h["box"],
                 "surfaceStart": len(vh.hull_surfaces), "surfaceCount": 6,
                 "planeStart": len(vh.hull_planes)}
            self.poly_lists(vh, v, vpolys, lambda p: vh.planes[p][:3])
            for i in range(8):
                vh.hull_emit_indices.append(len(vh.emit_strings))
                vh.emit_strings += box_emit_string(i)
            vh.hull_indices += vcorners
            vh.hull_planes += [vpolys[k][0] for k in range(6)]
            vh.hull_surfaces += ventries
            vh.hulls.append(v)
        self.coord_bins()

    def normal(self, plane_index):
        p = self.lv.planes[plane_index & 0x7FFF]
        sign = -1.0 if plane_index & 0x8000 else 1.0
        return (F32(sign * p[0]), F32(sign * p[1]), F32(sign * p[2]))

    @staticmethod
    def poly_lists(table, hull, polys, normal_of):
        planes, points, string = poly_list(polys, normal_of)
        hull["polyListPlaneStart"] = len(table.pl_planes)
        hull["polyListPointStart"] = len(table.pl_points)
        hull["polyListStringStart"] = len(table.pl_strings)
        table.pl_planes += planes
        table.pl_points += points
        table.pl_strings += string

    def coord_bins(self):
        lv = self.lv
        lo, hi = lv.box
        cx, cy = (hi[0] - lo[0]) * 0.0625, (hi[1] - lo[1]) * 0.0625
        bins = [[] for _ in range(256)]
        for k, h in enumerate(lv.hulls):
            x0, x1, y0, y1 = h["box"][0], h["box"][1], h["box"][2], h["box"][3]
            i0 = max(0, min(16, int(np.floor((x0 - lo[0]) / cx))))
            i1 = max(0, min(16, int(np.ceil((x1 - lo[0]) / cx))))
            j0 = max(0, min(16, int(np.floor((y0 - lo[1]) / cy))))
            j1 = max(0, min(16, int(np.ceil((y1 - lo[1]) / cy))))
            for i in range(i0, i1):
                for j in range(j0, j1):
                    bins[i * 16 + j].append(k)
        lv.coord_bins = []
        for b in bins:
            lv.coord_bins.append((len(lv.coord_bin_indices), len(b)))
            lv.coord_bin_indices += b

    def finish(self):
        lv = self.lv
        lv.point_visibility = bytes([1] * len(lv.points))
        lv.alarm_lmaps = list(lv.normal_lmaps)
        # Vertex normals (version 11 on): one per surface, its tex matrix, one per winding entry.
        lv.tex_mat_indices = [0] * len(lv.windings)
        for i, s in enumerate(lv.surfaces):
            lv.normals.append(tuple(float(c) for c in self.normal(s["plane"])))
            lv.tex_matrices.append((0xFFFFFFFF, i, 0xFFFFFFFF))
            for j in range(s["windingStart"], s["windingStart"] + s["windingCount"]):
                lv.tex_mat_indices[j] = i


def zone_lists(b, portals):
    """Zones (0 the outside) with their surfaces and portals."""
    lv = b.lv
    for z in range(b.zone_count):
        mine = [i for i, s in enumerate(lv.surfaces) if s["zone"] == z]
        ports = [i for i, p in enumerate(portals) if z in (p["zoneFront"], p["zoneBack"])]
        lv.zones.append({"portalStart": len(lv.zone_portals), "portalCount": len(ports),
                         "surfaceStart": len(lv.zone_surfaces), "surfaceCount": len(mine)})
        lv.zone_surfaces += mine
        lv.zone_portals += ports
    lv.portals = portals


def portal(b, axis, coord, rect, front, back):
    """A portal on the plane axis = coord (normal +axis: front is the greater side), its polygon
    one fan of four points (two triangles)."""
    lv = b.lv
    poly = b.quad(axis, coord, 1, rect)
    run = len(lv.winding_runs)
    lv.winding_runs.append((len(lv.windings), 4))
    lv.windings += poly
    return {"plane": b.plane(axis, coord), "triFanCount": 1, "triFanStart": run,
            "zoneFront": front, "zoneBack": back}


MATERIALS = ["brick", "floor", "ceiling", "NULL", "trim_WALL_STUCCO_128X128"]
TILE = 5  # "tile", after MATERIALS in the presets that have tiled walls


def room_material(axis, side, tiled=False):
    return (1 if side == 0 else 2) if axis == 2 else (TILE if tiled else 0)


def shell_material(axis, side):
    return (3 if side == 0 else 4) if axis == 2 else 0


def boxes(outer, rooms, zones, lmap_of_zone, light_maps, tile_zone=None):
    """tile_zone: the zone whose walls are "tile" (the others are "brick")."""
    b = Builder(outer, rooms, zones, list(MATERIALS) + (["tile"] if tile_zone else []))
    b.null_of = {}
    lv = b.lv
    for (lo, hi, zone) in rooms:
        material = lambda axis, side, z=zone: room_material(axis, side, z == tile_zone)
        b.faces(lo, hi, True, zone, material, 0, lmap_of_zone(zone))
    shell = b.faces(outer[0], outer[1], False, 0, shell_material, 0x10, lmap_of_zone(0))
    # The shell's underside is also a collision-only polygon.
    under = [s for s in shell if lv.surfaces[s]["texture"] == 3]
    for s in under:
        surf = lv.surfaces[s]
        b.null_of[len(lv.null_surfaces)] = s
        lv.null_surfaces.append((surf["windingStart"], surf["plane"], 0, surf["windingCount"]))
    lv.light_maps = [(png_rgb(solid_image(LMAP_SIZE, rgb)), k == 0) for k, rgb in enumerate(light_maps)]
    return b


def make_box():
    outer = ((-0.5, -0.5, -0.5), (8.5, 6.5, 4.5))
    b = boxes(outer, [((0, 0, 0), (8, 6, 4), 1)], 2, lambda z: 0, [GREY])
    cells = b.bsp()
    zone_lists(b, [])
    b.hulls(cells)
    b.finish()
    b.lv.base_ambient = (0.25, 0.25, 0.25, 1.0)
    b.lv.alarm_ambient = (0.25, 0.25, 0.25, 1.0)
    return b.lv


def make_two_rooms():
    outer = ((-0.5, -0.5, -0.5), (20.5, 10.5, 4.5))
    rooms = [((0, 0, 0), (9.75, 10, 4), 1),
             ((10.25, 0, 0), (20, 10, 4), 2),
             ((9.75, 4, 0), (10.25, 6, 3), 2),      # the doorway, behind its portal
             ((4, -0.5, 0), (6, 0, 3), 1)]          # the entrance, behind its portal
    lmap = lambda z: {0: 3, 2: 1}.get(z, 0)
    b = boxes(outer, rooms, 3, lmap, [GREY, WARM, ALARM, OUTER], tile_zone=2)
    lv = b.lv
    cells = b.bsp()
    portals = [portal(b, 1, -0.5, (0, 3, 4, 6), 1, 0),
               portal(b, 0, 9.75, (4, 6, 0, 3), 2, 1)]
    zone_lists(b, portals)
    b.hulls(cells)
    b.finish()
    lv.has_alarm = True
    lv.alarm_lmaps = [2] * len(lv.surfaces)
    lv.base_ambient = (0.25, 0.25, 0.25, 1.0)
    lv.alarm_ambient = (0.5, 0.0, 0.0, 1.0)
    lv.border = 2
    # The animated light "hall" (TriggerableLoop) over room 2's floor and walls: state 0 adds an
    # intensity ramp, state 1 none.
    lit = [i for i, s in enumerate(lv.surfaces) if s["zone"] == 2 and s["texture"] != 2]
    lv.names = b"hall\0"
    lv.num_light_state_entries = len(lit)
    ramp = bytes((x * 32 + y * 4) & 0xFF for y in range(LMAP_TILE) for x in range(LMAP_TILE))
    for entry, i in enumerate(lit):
        lv.surfaces[i]["lightCount"] = 1
        lv.surfaces[i]["lightStateInfoStart"] = entry
    lv.state_data = [(i, entry * len(ramp), entry) for entry, i in enumerate(lit)]
    lv.state_data += [(i, 0xFFFFFFFF, entry) for entry, i in enumerate(lit)]
    lv.state_buffer = ramp * len(lit)
    lv.light_states = [(255, 224, 160, 0, 0, len(lit)), (0, 0, 0, 500, len(lit), len(lit))]
    lv.lights = [(0, 0, 2, 2, 1000)]
    return lv


def make_grid(n):
    """n x n rooms of 4 x 4 x 3 at a pitch of 4.5, room (i, j) in zone 1 + i * n + j; between
    neighbours a 1 x 0.5 x 2.5 doorway in the lower room's zone with a portal on the higher
    room's wall."""
    if not 1 <= n <= 15:
        raise ValueError("grid takes 1 to 15 rooms a side")
    pitch = 4.5
    outer = ((-0.5, -0.5, -0.5), (n * pitch, n * pitch, 3.5))
    zone = lambda i, j: 1 + i * n + j
    rooms, portals_at = [], []
    for i in range(n):
        for j in range(n):
            x, y = i * pitch, j * pitch
            rooms.append(((x, y, 0), (x + 4, y + 4, 3), zone(i, j)))
            if i + 1 < n:
                rooms.append(((x + 4, y + 1.5, 0), (x + pitch, y + 2.5, 2.5), zone(i, j)))
                portals_at.append((0, x + pitch, (y + 1.5, y + 2.5, 0, 2.5), zone(i + 1, j), zone(i, j)))
            if j + 1 < n:
                rooms.append(((x + 1.5, y + 4, 0), (x + 2.5, y + pitch, 2.5), zone(i, j)))
                portals_at.append((1, y + pitch, (0, 2.5, x + 1.5, x + 2.5), zone(i, j + 1), zone(i, j)))
    b = boxes(outer, rooms, n * n + 1, lambda z: 0, [GREY])
    b.balanced = True
    cells = b.bsp()
    portals = [portal(b, axis, coord, rect, front, back)
               for (axis, coord, rect, front, back) in portals_at]
    zone_lists(b, portals)
    b.hulls(cells)
    b.finish()
    b.lv.base_ambient = (0.25, 0.25, 0.25, 1.0)
    b.lv.alarm_ambient = (0.25, 0.25, 0.25, 1.0)
    return b.lv


def make_door():
    """The door: a 2 x 0.25 x 3 solid slab in its own space (origin at its bottom centre)."""
    outer = ((-1, -0.125, 0), (1, 0.125, 3))
    b = boxes(outer, [], 1, lambda z: 0, [GREY])
    cells = b.bsp()
    zone_lists(b, [])
    b.hulls(cells)
    b.finish()
    return b.lv


def make_hulls():
    """Three hulls over surfaces of their own: one quad; a seven-sided prism (seven sides and two
    caps); 75 quads on the plane z = 0."""
    lv = Level()
    lv.materials = ["brick"]
    lv.texgens = [((0.25, 0, 0, 0), (0, 0.25, 0, 0))]
    lv.light_maps = [(png_rgb(solid_image(8, GREY)), False)]
    planes, points = {}, {}

    def plane(n, d):
        key = tuple(float(F32(c)) for c in n) + (float(F32(d)),)
        if key not in planes:
            planes[key] = len(lv.planes)
            lv.planes.append(key)
        return planes[key]

    def point(p):
        key = tuple(float(F32(c)) for c in p)
        if key not in points:
            points[key] = len(lv.points)
            lv.points.append(key)
        return points[key]

    def surface(plane_index, poly):
        start = len(lv.windings)
        lv.windings += strip_order(poly)
        lv.surfaces.append({
            "windingStart": start, "windingCount": len(poly), "plane": plane_index, "texture": 0,
            "texGen": 0, "flags": 0, "fanMask": (1 << len(poly)) - 1,
            "lmap": (0, 3, 0.0, 1, 3, 0.0), "lightCount": 0, "lightStateInfoStart": 0,
            "mapOffsetX": 0, "mapOffsetY": 0, "mapSizeX": 8, "mapSizeY": 8})
        lv.normal_lmaps.append(0)
        return len(lv.surfaces) - 1

    hulls = []
    # One polygon.
    hulls.append([surface(plane((0, 0, 1), 0), [point(p) for p in
                                                   ((0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0))])])
    # A seven-sided prism around (10, 0), z 0..2.
    ang = [2 * np.pi * k / 7 for k in range(7)]
    ring = [(10 + 2 * np.cos(a), 2 * np.sin(a)) for a in ang]
    low = [point((x, y, 0)) for x, y in ring]
    high = [point((x, y, 2)) for x, y in ring]
    prism = [surface(plane((0, 0, 1), -2), high), surface(plane((0, 0, 1), 0) | 0x8000,
                                                         list(reversed(low)))]
    for k in range(7):
        mid = (ang[k] + ang[(k + 1) % 7]) / 2
        n = (F32(np.cos(mid)), F32(np.sin(mid)), F32(0))
        x, y = ring[k]
        d = -(n[0] * F32(x) + n[1] * F32(y))
        prism.append(surface(plane(n, d), [low[k], low[(k + 1) % 7], high[(k + 1) % 7], high[k]]))
    hulls.append(prism)
    # 300 distinct points: 75 separate quads on z = 0.
    flat = []
    for k in range(75):
        x, y = 20 + (k % 15) * 2, (k // 15) * 2
        flat.append(surface(plane((0, 0, 1), 0), [point(p) for p in ((x, y, 0), (x + 1, y, 0),
                                                                     (x + 1, y + 1, 0), (x, y + 1, 0))]))
    hulls.append(flat)
    lv.point_visibility = bytes([1] * len(lv.points))
    lv.alarm_lmaps = list(lv.normal_lmaps)
    lv.box = ((-1, -3, 0), (50, 10, 2))
    lv.sphere = ((25, 3, 1), 30)

    def normal_of(p):
        n = lv.planes[p & 0x7FFF]
        s = F32(-1) if p & 0x8000 else F32(1)
        return (s * F32(n[0]), s * F32(n[1]), s * F32(n[2]))
    for entries in hulls:
        polys = []
        for e in entries:
            s = lv.surfaces[e]
            strip = lv.windings[s["windingStart"]:s["windingStart"] + s["windingCount"]]
            polys.append((s["plane"], [strip[p] for p in fan_positions(len(strip))]))
        pts = sorted({p for _, ps in polys for p in ps})
        xs = [lv.points[p][0] for p in pts]
        ys = [lv.points[p][1] for p in pts]
        zs = [lv.points[p][2] for p in pts]
        h = {"hullStart": len(lv.hull_indices), "hullCount": len(pts),
             "box": (min(xs), max(xs), min(ys), max(ys), min(zs), max(zs)),
             "surfaceStart": len(lv.hull_surfaces), "surfaceCount": len(entries),
             "planeStart": len(lv.hull_planes)}
        Builder.poly_lists(lv, h, polys, normal_of)
        lv.hull_indices += pts
        lv.hull_emit_indices += [0] * len(pts)
        lv.hull_surfaces += entries
        lv.hulls.append(h)
    lv.emit_strings = b"\0\0\0"
    return lv


# ---- The resource container --------------------------------------------------------------------


class StaticMesh:
    """One static-mesh block: triangle strips over their own vertices (the index array is the
    identity), an optional shape material list (its version-25 form) and textures."""

    def __init__(self, verts, norms, strips, materials=None, textures=()):
        self.verts = verts
        self.norms = norms
        self.strips = strips          # (start, count, alpha)
        self.materials = materials    # None, or names
        self.textures = list(textures)  # per material: PNG bytes or None
        self.flags = (True, False)
        self.transform = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
        self.scale = (1, 1, 1)

    def block(self):
        o = Out()
        o.u32(len(self.strips))
        for start, count, alpha in self.strips:
            o.u8(1 if alpha else 0)
            for x in (1, 1, 0, 0, start, count):  # texS, texT, diffuse, light map, start, count
                o.u32(x)
            for x in (0.25, 0, 0, 0, 0, 0.25, 0, 0):
                o.f32(x)
            for x in (0, 0, 8, 8):
                o.u32(x)
        o.table(list(range(len(self.verts))), o.u16)
        for table in (self.verts, self.norms):
            o.u32(len(table))
            for p in table:
                for x in p:
                    o.f32(x)
        for _ in range(2):  # texture and light-map coordinates
            o.u32(len(self.verts))
            for p in self.verts:
                o.f32(p[0] * 0.25)
                o.f32(p[1] * 0.25)
        if self.materials is None:
            o.u8(0)
            o.u32(0)
        else:
            n = len(self.materials)
            o.u8(1)
            o.u8(1)  # the material list's format
            o.u32(n)
            for name in self.materials:
                o.string(name)
            for _ in range(n):
                o.u32(3)  # flags: wrap s and t
            for k in range(n):
                o.u32(k)  # reflectance map: its own texture
            for _ in range(3 * n):  # bump, detail and light maps: none
                o.u32(0xFFFFFFFF)
            for _ in range(2 * n):  # detail scale, reflection amount
                o.f32(1.0)
            o.u32(n)
            for k in range(n):
                png = self.textures[k] if k < len(self.textures) else None
                o.u8(1 if png else 0)
                if png:
                    o.raw(png)
        o.u8(1 if self.flags[0] else 0)
        o.u8(1 if self.flags[1] else 0)
        lo = [min(p[a] for p in self.verts) for a in range(3)] if self.verts else [0, 0, 0]
        hi = [max(p[a] for p in self.verts) for a in range(3)] if self.verts else [0, 0, 0]
        for x in lo + hi:
            o.f32(x)
        for x in self.transform:
            o.f32(x)
        for x in self.scale:
            o.f32(x)
        return bytes(o.b)


def two_triangle_strip(z, materials=None, textures=()):
    """A 2 x 2 square at height z as a strip of four entries (two triangles), normals up."""
    verts = [(0, 0, z), (2, 0, z), (0, 2, z), (2, 2, z)]
    return StaticMesh(verts, [(0, 0, 1)] * 4, [(0, 4, False)], materials, textures)


def force_field_record(f):
    """One force-field record (version 0): every plane names its own normal."""
    o = Out()
    o.u32(0)
    o.string(f["name"])
    o.u32(len(f["triggers"]))
    for t in f["triggers"]:
        o.string(t)
    for x in f["box"][0] + f["box"][1] + f["sphere"]:
        o.f32(x)
    o.u32(len(f["planes"]))
    for p in f["planes"]:
        for x in p[:3]:
            o.f32(x)
    o.u32(len(f["planes"]))
    for i, p in enumerate(f["planes"]):
        o.u16(i)
        o.f32(p[3])
    o.u32(len(f["points"]))
    for p in f["points"]:
        for x in p:
            o.f32(x)
    o.u32(len(f["nodes"]))
    for n in f["nodes"]:
        for x in n:
            o.u16(x)
    o.u32(len(f["leaves"]))
    for start, count in f["leaves"]:
        o.u32(start)
        o.u16(count)
    o.table(f["windings"], o.u32)
    o.u32(len(f["surfaces"]))
    for start, count, plane, flags, mask in f["surfaces"]:
        o.u32(start)
        o.u8(count)
        o.u16(plane)
        o.u8(flags)
        o.u32(mask)
    o.table(f["leaf_surfaces"], o.u32)
    for c in f["color"]:
        o.u8(color_byte(c))
    return bytes(o.b)


def make_force_field():
    """A 4 x 1 x 3 field: one node on the plane y = 0 (front: empty, back: a solid leaf whose one
    surface is the quad on that plane)."""
    return {"name": "ff1", "triggers": ["door1Trigger"],
            "box": ((0, -1, 0), (4, 0, 3)), "sphere": (2, -0.5, 1.5, 2.55),
            "planes": [(0, 1, 0, 0)], "points": [(0, 0, 0), (4, 0, 0), (0, 0, 3), (4, 0, 3)],
            "nodes": [(0, 0x8000, 0xC000)], "leaves": [(0, 1)], "windings": [0, 1, 2, 3],
            "surfaces": [(0, 4, 0, 0, 0xF)], "leaf_surfaces": [0],
            "color": (0.25, 0.5, 1.0, 0.5)}


def dict_record(o, entries):
    o.u32(len(entries))
    for name, value in entries:
        o.string(name)
        o.string(value)


class Resource:
    def __init__(self, levels):
        self.levels = levels
        self.sub_objects = []
        self.triggers = []
        self.path_followers = []
        self.force_fields = []
        self.ai_nodes = []        # (name, position)
        self.entities = []        # dicts: datablock gameClass pos properties
        self.preview = None       # PNG bytes

    def write(self, version=14):
        """The container's bytes; self.offsets then gives where each list (and a few fields that
        tests edit) starts."""
        o = Out()
        at = self.offsets = {}
        o.u32(44)
        o.u8(1 if self.preview else 0)
        if self.preview:
            o.raw(self.preview)
        at["levels"] = len(o.b)
        o.u32(len(self.levels))
        for k, lv in enumerate(self.levels):
            start = len(o.b)
            o.raw(lv.block(version))
            if k == 0 and lv.mirrors:
                at["mirror"] = start + lv.mirror_offset
        at["subobjects"] = len(o.b)
        o.u32(len(self.sub_objects))
        for lv in self.sub_objects:
            o.raw(lv.block(version))
        at["triggers"] = len(o.b)
        o.u32(len(self.triggers))
        for t in self.triggers:
            o.string(t["name"])
            o.string(t["datablock"])
            dict_record(o, t.get("properties", []))
            o.u32(len(t["points"]))
            for p in t["points"]:
                for c in p:
                    o.f32(c)
            o.u32(len(t["planes"]))
            for p in t["planes"]:
                for c in p:
                    o.f32(c)
            o.u32(len(t["edges"]))
            for e in t["edges"]:
                for x in e:
                    o.u32(x)
            for c in t["offset"]:
                o.f32(c)
        at["followers"] = len(o.b)
        o.u32(len(self.path_followers))
        for p in self.path_followers:
            o.string(p["name"])
            o.string(p["datablock"])
            at.setdefault("follower_res_index", len(o.b))
            o.u32(p["interiorResIndex"])
            for c in p["offset"]:
                o.f32(c)
            dict_record(o, p.get("properties", []))
            o.u32(len(p["triggerIds"]))
            for t in p["triggerIds"]:
                o.u32(t)
            o.u32(len(p["wayPoints"]))
            for pos, rot, ms, smoothing in p["wayPoints"]:
                for c in pos + rot:
                    o.f32(c)
                o.u32(ms)
                o.u32(smoothing)
            o.u32(p["totalMS"])
        at["fields"] = len(o.b)
        o.u32(len(self.force_fields))
        for f in self.force_fields:
            o.raw(force_field_record(f))
        at["nodes"] = len(o.b)
        o.u32(len(self.ai_nodes))
        for name, pos in self.ai_nodes:
            o.string(name)
            for c in pos:
                o.f32(c)
        at["vehicle"] = len(o.b)
        o.u32(1)  # a vehicle-collision block follows (when there is a detail level)
        if self.levels:
            o.raw(self.levels[0].vehicle.block())
        at["entities"] = len(o.b)
        if self.entities:
            o.u32(2)
            o.u32(len(self.entities))
            for e in self.entities:
                o.string(e["datablock"])
                o.string(e["gameClass"])
                for c in e["pos"]:
                    o.f32(c)
                dict_record(o, e["properties"])
        o.u32(0)  # no game entities, or the word after them
        return bytes(o.b)


def box_polyhedron(lo, hi):
    """A box as points, outward planes and edges (face 0, face 1, point 0, point 1)."""
    pts = [((hi if i & 1 else lo)[0], (hi if i & 2 else lo)[1], (hi if i & 4 else lo)[2])
           for i in range(8)]
    planes = []
    for a in range(3):
        for s in (0, 1):
            n = [0.0, 0.0, 0.0]
            n[a] = 1.0 if s else -1.0
            planes.append((n[0], n[1], n[2], -hi[a] if s else lo[a]))
    edges = []
    for i in range(8):
        for a in range(3):
            j = i | (1 << a)
            if j != i:
                b, c = (a + 1) % 3, (a + 2) % 3
                edges.append((2 * b + ((i >> b) & 1), 2 * c + ((i >> c) & 1), i, j))
    return pts, planes, edges


def build(preset, mirror=False, static_mesh=False, force_field=False, entities=False,
          preview=False, grid=0):
    """The preset's resource, with the optional records of the command line's options."""
    res = Resource([make_grid(grid)]) if preset == "grid" else build_preset(preset)
    lv = res.levels[0]
    if mirror:
        if preset != "two-rooms":
            raise ValueError("--mirror needs the two-rooms preset")
        # Room 2's far wall (x = 20), seen from inside the room.
        wall = next(i for i, s in enumerate(lv.surfaces)
                    if s["zone"] == 2 and s["axis"] == 0 and
                    lv.points[lv.windings[s["windingStart"]]][0] == 20)
        s = lv.surfaces[wall]
        corners = [lv.points[w] for w in lv.windings[s["windingStart"]:s["windingStart"] + 4]]
        centroid = tuple(sum(p[a] for p in corners) / 4 for a in range(3))
        lv.mirrors = [{"detailLevel": 0, "zone": 2, "alpha": 0.5, "surfaceCount": 1,
                       "surfaceStart": wall, "centroid": centroid}]
        # The mirror draws its own surface over the reflection: the wall leaves zone 2's list,
        # which the zone's drawing walks (it would cover the reflection drawn before it).
        z = lv.zones[2]
        run = lv.zone_surfaces[z["surfaceStart"]:z["surfaceStart"] + z["surfaceCount"]]
        at = z["surfaceStart"] + run.index(wall)
        del lv.zone_surfaces[at]
        z["surfaceCount"] -= 1
        for later in lv.zones[3:]:
            later["surfaceStart"] -= 1
    if static_mesh:
        texture = png_rgb(solid_image(4, WARM))
        lv.static_meshes = [two_triangle_strip(1.0),
                            two_triangle_strip(2.0, ["crate", "crate_side"], [texture, None])]
    if force_field:
        res.force_fields = [make_force_field()]
    if entities:
        res.ai_nodes = [("aiNode1", (2.0, 3.0, 0.5))]
        res.entities = [{"datablock": "CrateShape", "gameClass": "StaticShape",
                         "pos": (1.0, 2.0, 0.0),
                         "properties": [("skin", "base"), ("rotate", "1")]}]
    if preview:
        res.preview = png_rgb(solid_image(16, GREY))
    return res


def build_preset(preset):
    if preset == "empty":
        return Resource([Level()])
    if preset == "box":
        return Resource([make_box()])
    if preset == "hulls":
        return Resource([make_hulls()])
    if preset == "two-rooms":
        res = Resource([make_two_rooms()])
        res.sub_objects = [make_door()]
        pts, planes, edges = box_polyhedron((3.5, -2.5, 0), (6.5, 1.5, 3))
        res.triggers = [{"name": "door1Trigger", "datablock": "InteriorTrigger", "points": pts,
                         "planes": planes, "edges": edges, "offset": (0, 0, 0)}]
        res.path_followers = [{
            "name": "door1", "datablock": "PathedDefault", "interiorResIndex": 0,
            "offset": (5, -0.25, 0), "triggerIds": [0],
            "wayPoints": [((5, -0.25, 0), (0, 0, 0, 1), 1000, 0),
                          ((5, -0.25, 3), (0, 0, 0, 1), 1000, 0)],
            "totalMS": 2000}]
        return res
    raise ValueError("unknown preset %r" % preset)


def material_pictures():
    """The presets' material pictures, 16 x 16 RGB: name -> PNG bytes."""
    # Solid colours, so that a drawn pixel is 2 x light map x colour / 255; opaque RGBA, which
    # the device keeps at 8 bits a channel (RGB pictures become 5-6-5 texels).
    return {
        "brick": png_rgb(solid_image(16, (200, 80, 60, 255))),
        "floor": png_rgb(solid_image(16, (90, 90, 90, 255))),
        "ceiling": png_rgb(solid_image(16, (230, 230, 230, 255))),
        "tile": png_rgb(solid_image(16, (60, 90, 200, 255))),
        "trim_WALL_STUCCO_128X128": png_rgb(solid_image(16, (255, 0, 255))),
    }


OPTIONS = ("--mirror", "--static-mesh", "--force-field", "--entities", "--preview")


def main(argv):
    args = list(argv[1:])
    if args and args[0] == "textures":
        if len(args) != 2:
            sys.stderr.write(__doc__)
            return 1
        for name, data in material_pictures().items():
            with open("%s/%s.png" % (args[1], name), "wb") as f:
                f.write(data)
        return 0
    version, block_only = 14, False
    chosen = {}
    for opt in OPTIONS:
        chosen[opt[2:].replace("-", "_")] = opt in args
        while opt in args:
            args.remove(opt)
    if "--block" in args:
        args.remove("--block")
        block_only = True
    if "--version" in args:
        i = args.index("--version")
        version = int(args[i + 1])
        del args[i:i + 2]
        if not 0 <= version <= 14:
            raise ValueError("--version takes 0 to 14")
    if args and args[0] == "grid":
        if len(args) != 3 or not args[1].isdigit():
            sys.stderr.write(__doc__)
            return 1
        chosen["grid"] = int(args.pop(1))
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 1
    res = build(args[0], **chosen)
    data = res.levels[0].block(version) if block_only else res.write(version)
    with open(args[1], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (ValueError, OSError) as e:
        sys.stderr.write("difWriter.py: %s\n" % e)
        sys.exit(1)
