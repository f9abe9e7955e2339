#!/usr/bin/python3
"""Shape files (".dts", versions 13 to 25) from JSON descriptions, and a dump of any such file.

    shapeWriter.py shape DESC OUT [--version 13..25] [--rewritten]
        writes the shape of the description DESC (JSON) to OUT; with --rewritten, the bytes the
        engine's writer gives after reading that file (version 25 only)
    shapeWriter.py dump FILE
        prints the canonical text of the shape in FILE: every stored and derived field as the
        engine holds it after reading and initialising it (docs/shape-files.md)
    shapeWriter.py pose DESC [--thread SEQ:POS ...] [--triangles [--detail N]]
        prints the node transforms (relative to the shape's root) of the shape of DESC with one
        thread per option playing sequence SEQ (name or index) at position POS: non-blend threads
        by priority, blends on top, "node I" and the 12 values of rows 0 to 2 of the matrix;
        with --triangles instead the triangles of detail N (0 by default) in that pose, one
        line each: "tri MATERIAL" (the primitive's material index, -1 for none) and for each
        corner x y z nx ny nz u v (position and normal through the node's transform, the
        set-1 coordinates of frame 0)

    shapeWriter.py sequences DESC OUT [--version 0..25] [--node-order NAMES] [--rewritten]
        writes the sequences of DESC ("fileSequences", or "sequences" when it has none) with the
        node data they use as a sequence file of the version (25 by default); NAMES (commas)
        lists the file's nodes in their order (by default the shape's); with --rewritten (version
        25 only), the bytes TSShape::exportSequences gives after importing that file into the
        shape of DESC

The description, the derived fields and the canonical text are documented in docs/shape-files.md.
Exit status 0, or 1 with a message on standard error. Runs with Debian's Python and numpy.
"""

import json
import math
import struct
import sys

import numpy as np

F32 = np.float32
NO_MATERIAL = 0x10000000
PRIM_TYPES = {"triangles": 0x00000000, "strip": 0x40000000, "fan": 0x80000000}
TYPE_MASK = 0xC0000000
SEQ_FLAGS = {"scaleUniform": 0x1, "scaleAligned": 0x2, "scaleArbitrary": 0x4, "blend": 0x8,
             "cyclic": 0x10, "makePath": 0x20}
MAT_TRANSLUCENT = 0x4
MAT_NO_ENV = 0x40
MAT_IFL_PLACEHOLDER = 0x08000000
MAT_LEGACY_TRANSLUCENT = 0x100
MAT_AUX = 0xE0000000
NORMAL_CODES = 0x10000000


class ShapeError(Exception):
    pass


def f32(v):
    return F32(v)


def fbits(v):
    return struct.unpack("<i", struct.pack("<f", float(F32(v))))[0]


def bitsf(i):
    return F32(struct.unpack("<f", struct.pack("<i", int(i)))[0])


def s32(v):
    v = int(v) & 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def trunc_s16(x):
    """Float to integer truncated towards zero, then stored as S16."""
    v = int(x)
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def quat16(q):
    return tuple(trunc_s16(F32(c) * F32(32767.0)) for c in q)


def pack10(v):
    """The value a Quat8 component holds after setX(short v)."""
    hi = ((v >> 2) + 128) % 256 - 128
    return hi * 4 + (v & 3)


def q16_to_q8(q):
    return tuple(pack10(trunc_s16(F32(c) / F32(32767.0) * F32(512.0))) for c in q)


def q8_to_q16(q):
    return tuple(trunc_s16(F32(F32(c) * F32(0.001953125)) * F32(32767.0)) for c in q)


# ---- description -> file model --------------------------------------------------------------

def override(record, desc, fields):
    for k in fields:
        if k in desc:
            record[k] = desc[k]
    return record


def gen_mesh(g):
    """Generated art: box, cylinder, sphere and grid, as triangle lists wound clockwise seen from
    outside (the side the normals face): the engine's front faces and outward hull planes."""
    kind = g["generator"]
    c = g.get("center", [0, 0, 0])
    mat = g.get("material", 0)
    verts, norms, uvs, tris = [], [], [], []

    def quad(p0, p1, p2, p3, n):
        b = len(verts)
        for p, uv in ((p0, (0, 0)), (p1, (1, 0)), (p2, (1, 1)), (p3, (0, 1))):
            verts.append([p[0] + c[0], p[1] + c[1], p[2] + c[2]])
            norms.append(list(n))
            uvs.append(list(uv))
        tris.extend([b, b + 2, b + 1, b, b + 3, b + 2])

    if kind == "box":
        sx, sy, sz = [s / 2.0 for s in g.get("size", [1, 1, 1])]
        quad((-sx, -sy, sz), (sx, -sy, sz), (sx, sy, sz), (-sx, sy, sz), (0, 0, 1))
        quad((-sx, sy, -sz), (sx, sy, -sz), (sx, -sy, -sz), (-sx, -sy, -sz), (0, 0, -1))
        quad((-sx, -sy, -sz), (sx, -sy, -sz), (sx, -sy, sz), (-sx, -sy, sz), (0, -1, 0))
        quad((sx, sy, -sz), (-sx, sy, -sz), (-sx, sy, sz), (sx, sy, sz), (0, 1, 0))
        quad((sx, -sy, -sz), (sx, sy, -sz), (sx, sy, sz), (sx, -sy, sz), (1, 0, 0))
        quad((-sx, sy, -sz), (-sx, -sy, -sz), (-sx, -sy, sz), (-sx, sy, sz), (-1, 0, 0))
    elif kind == "grid":
        sx, sy = g.get("size", [1, 1])
        n = int(g.get("cells", 1))
        for j in range(n + 1):
            for i in range(n + 1):
                verts.append([c[0] + sx * (i / n - 0.5), c[1] + sy * (j / n - 0.5), c[2]])
                norms.append([0, 0, 1])
                uvs.append([i / n, j / n])
        for j in range(n):
            for i in range(n):
                a = j * (n + 1) + i
                tris.extend([a, a + n + 2, a + 1, a, a + n + 1, a + n + 2])
    elif kind in ("cylinder", "sphere"):
        r = g.get("radius", 0.5)
        seg = int(g.get("segments", 8))
        rings = int(g.get("rings", 1 if kind == "cylinder" else 4))
        h = g.get("height", 1.0)
        for j in range(rings + 1):
            t = j / rings
            for i in range(seg + 1):
                a = 2 * math.pi * i / seg
                if kind == "cylinder":
                    p = [r * math.cos(a), r * math.sin(a), h * (t - 0.5)]
                    n = [math.cos(a), math.sin(a), 0]
                else:
                    phi = math.pi * t
                    n = [math.sin(phi) * math.cos(a), math.sin(phi) * math.sin(a), math.cos(phi)]
                    p = [r * n[0], r * n[1], r * n[2]]
                verts.append([p[0] + c[0], p[1] + c[1], p[2] + c[2]])
                norms.append(n)
                uvs.append([i / seg, t])
        for j in range(rings):
            for i in range(seg):
                a = j * (seg + 1) + i
                # Rings run up the cylinder and down the sphere.
                if kind == "cylinder":
                    tris.extend([a, a + seg + 1, a + seg + 2, a, a + seg + 2, a + 1])
                else:
                    tris.extend([a, a + seg + 2, a + seg + 1, a, a + 1, a + seg + 2])
    else:
        raise ShapeError("unknown generator %r" % kind)
    return {"kind": "standard", "vertices": verts, "normals": norms, "uvs": uvs,
            "primitives": [{"type": "triangles", "material": mat, "indices": tris}]}


def mesh_bounds(points):
    """Box, centre and radius of F32 points as the engine computes them."""
    if not points:
        return [F32(0)] * 6, [F32(0)] * 3, F32(0)
    mn = [min(p[k] for p in points) for k in range(3)]
    mx = [max(p[k] for p in points) for k in range(3)]
    c = [F32((mn[k] + mx[k]) * F32(0.5)) for k in range(3)]
    best = F32(0)
    for p in points:
        d = [F32(p[k] - c[k]) for k in range(3)]
        dd = F32(F32(F32(d[0] * d[0]) + F32(d[1] * d[1])) + F32(d[2] * d[2]))
        if dd > best:
            best = dd
    return mn + mx, c, F32(np.sqrt(best))


def decal_record(md):
    """A decal mesh: its primitives and indices, per decal frame the first primitive and the S
    and T texture-generation planes, its material."""
    prims, indices = [], []
    for p in md.get("primitives", []):
        mat = p.get("material", 0)
        word = (NO_MATERIAL if mat is None else int(mat)) | PRIM_TYPES[p.get("type", "triangles")]
        prims.append([len(indices), int(p.get("count", len(p["indices"]))), s32(word)])
        indices.extend(int(i) for i in p["indices"])
    frames = md.get("frames", [{"start": 0}])
    return {"kind": 2, "prims": prims, "indices": indices,
            "starts": [int(f.get("start", 0)) for f in frames],
            "texgenS": [[F32(x) for x in f.get("s", [1, 0, 0, 0])] for f in frames],
            "texgenT": [[F32(x) for x in f.get("t", [0, 1, 0, 0])] for f in frames],
            "material": int(md.get("material", 0))}


def skin_record(rec, md, node_index):
    """The skin part: the bind pose (the mesh's own vertices and normals), per bone its node and
    the transform from mesh space to the node's space in the bind pose (16 floats, row-major),
    and the [vertex, bone, weight] entries in order."""
    bones = md.get("bones", [])
    rec["boneNodes"] = [node_index[b["node"]] if isinstance(b["node"], str) else int(b["node"])
                        for b in bones]
    rec["boneTransforms"] = [[F32(x) for x in b.get("transform", [1, 0, 0, 0, 0, 1, 0, 0,
                                                                   0, 0, 1, 0, 0, 0, 0, 1])]
                             for b in bones]
    rec["entries"] = [[int(v), int(b), F32(w)] for v, b, w in md.get("weights", [])]


def sorted_record(rec, md):
    """The sorted part of a mesh: clusters (ranges of the described primitives, which the engine
    keeps in order: triangle lists and strips of three or more indices), the per-frame lists."""
    clusters = []
    for c in md.get("clusters", []):
        n = c.get("normal", [0, 0, 1])
        clusters.append([int(c.get("firstPrim", 0)), int(c.get("endPrim", 0)),
                         F32(n[0]), F32(n[1]), F32(n[2]), F32(c.get("offset", 0)),
                         int(c.get("front", -1)), int(c.get("back", -1))])
    rec["clusters"] = clusters
    nv = len(rec["verts"]) // max(int(md.get("vertexFrames", 1)), 1)
    frames = md.get("frames", [{"start": 0}])
    rec["frameStart"] = [int(f.get("start", 0)) for f in frames]
    rec["frameFirstVertex"] = [int(f.get("firstVertex", i * nv)) for i, f in enumerate(frames)]
    rec["frameVertexTotal"] = [int(f.get("vertexTotal", nv)) for f in frames]
    rec["frameFirstTexCoord"] = [int(x) for x in md.get(
        "texFrames", [i * nv for i in range(max(len(frames), int(md.get("texCoordFrames", 1))))])]
    rec["depthWriteAlways"] = 1 if md.get("depthWriteAlways") else 0


def billboard_word(detail, b):
    """The object-detail word of a billboard detail: bits 0-6 the equator steps, 7-12 the polar
    steps, 13-18 the polar angle (radians in the description) in units of pi/128, 19-22 the
    detail photographed, 23-30 the picture size in pixels, 31 the two pole views."""
    fields = (("equator", 0x7F), ("polar", 0x3F), ("detail", 0xF), ("dim", 0xFF))
    values = {}
    for key, top in fields:
        v = int(b.get(key, 0))
        if not 0 <= v <= top:
            raise ShapeError("detail %s: billboard %s %d is outside 0..%d" % (detail, key, v, top))
        values[key] = v
    angle = int(round(float(b.get("polarAngle", 0)) * 128 / math.pi))
    if not 0 <= angle <= 0x3F:
        raise ShapeError("detail %s: billboard polarAngle is outside 0..63 pi/128" % detail)
    word = (values["equator"] | values["polar"] << 7 | angle << 13 | values["detail"] << 19 |
            values["dim"] << 23 | (1 << 31 if b.get("poles") else 0))
    return s32(word)


def build(desc, version):
    """The file model: every value the file stores, derived where the description leaves it."""
    if not 19 <= version <= 25:
        raise ShapeError("version %d: only 19 to 25 can be written" % version)
    names = []

    def name(n):
        if n is None:
            return -1
        if n not in names:
            names.append(n)
        return names.index(n)

    m = {"version": version, "exporter": int(desc.get("exporter", 0))}
    # Nodes: parents first, each sub-shape's nodes contiguous.
    dnodes = desc.get("nodes", [])
    node_index = {n["name"]: i for i, n in enumerate(dnodes)}
    nodes, rots, trans = [], [], []
    for i, n in enumerate(dnodes):
        p = n.get("parent")
        pi = -1 if p is None else node_index.get(p)
        if pi is None:
            raise ShapeError("node %s: unknown parent %s" % (n["name"], p))
        if pi >= i:
            raise ShapeError("node %s: its parent %s must come before it" % (n["name"], p))
        nodes.append({"nameIndex": name(n["name"]), "parentIndex": pi, "firstObject": -1,
                      "firstChild": -1, "nextSibling": -1})
        rots.append(quat16(n.get("rotation", [0, 0, 0, 1])))
        trans.append([F32(v) for v in n.get("translation", [0, 0, 0])])
    m["nodes"], m["defaultRotations"], m["defaultTranslations"] = nodes, rots, trans

    def root_of(i):
        # Parents from the description precede their children; an explicit parentIndex may
        # not, so the walk is bounded.
        for _ in range(len(nodes)):
            p = nodes[i]["parentIndex"]
            if not 0 <= p < len(nodes):
                break
            i = p
        return i

    if "subShapes" in desc:
        subs = [dict(s) for s in desc["subShapes"]]
    else:
        subs = []
        for r in [i for i, n in enumerate(nodes) if n["parentIndex"] < 0]:
            members = [i for i in range(len(nodes)) if root_of(i) == r]
            if members != list(range(r, r + len(members))):
                raise ShapeError("the nodes of the sub-shape of root %s are not contiguous"
                                 % dnodes[r]["name"])
            subs.append({"firstNode": r, "numNodes": len(members)})
    # Objects: grouped by the sub-shape of their node, in description order.
    dobjects = desc.get("objects", [])
    object_index = {o["name"]: i for i, o in enumerate(dobjects)}

    def sub_of_node(ni):
        for s, sub in enumerate(subs):
            if sub["firstNode"] <= ni < sub["firstNode"] + sub["numNodes"]:
                return s
        return 0

    obj_sub = []
    for o in dobjects:
        nd = o.get("node")
        obj_sub.append(0 if nd is None else sub_of_node(node_index[nd]))
    if obj_sub != sorted(obj_sub):
        raise ShapeError("the objects of each sub-shape must be contiguous")
    for s, sub in enumerate(subs):
        idx = [i for i, x in enumerate(obj_sub) if x == s]
        sub.setdefault("firstObject", idx[0] if idx else len(dobjects))
        sub.setdefault("numObjects", len(idx))
        sub.setdefault("firstDecal", 0)
        sub.setdefault("numDecals", 0)
    m["subShapes"] = subs

    dmeshes = desc.get("meshes", {})
    mesh_slots = []  # (mesh name or None, kind word)
    objects = []
    for o in dobjects:
        slots = o.get("meshes", [])
        rec = {"nameIndex": name(o["name"]), "numMeshes": len(slots),
               "startMeshIndex": len(mesh_slots),
               "nodeIndex": -1 if o.get("node") is None else node_index[o["node"]],
               "nextSibling": -1, "firstDecal": -1}
        objects.append(rec)
        mesh_slots.extend(slots)
    decals = []
    for d in desc.get("decals", []):
        slots = d.get("meshes", [])
        for sl in slots:
            if sl is not None and dmeshes.get(sl, {}).get("kind") != "decal":
                raise ShapeError("decal %s: its meshes are of kind \"decal\"" % d["name"])
        decals.append({"nameIndex": name(d["name"]), "numMeshes": len(slots),
                       "startMeshIndex": len(mesh_slots),
                       "objectIndex": object_index[d["object"]], "nextSibling": -1})
        mesh_slots.extend(slots)
    m["objects"], m["decals"] = objects, decals

    # Details, in order from the largest.
    details = []
    for d in desc.get("details", []):
        sub_shape, object_detail = d.get("subShape", 0), d.get("objectDetail", 0)
        if "billboard" in d:
            sub_shape, object_detail = -1, billboard_word(d["name"], d["billboard"])
        details.append(override({"nameIndex": name(d["name"]), "subShape": sub_shape,
                                 "objectDetail": object_detail,
                                 "size": F32(d.get("size", 0)),
                                 "averageError": F32(d.get("averageError", -1)),
                                 "maxError": F32(d.get("maxError", -1)), "polyCount": 0}, d,
                                ("nameIndex", "subShape", "objectDetail", "polyCount")))
    m["details"] = details

    # Materials and IFL materials.
    mats = []
    for i, mt in enumerate(desc.get("materials", [])):
        fl = mt.get("flags", 0)
        if isinstance(fl, list):
            raise ShapeError("material flags are a number")
        mats.append({"name": mt.get("name", ""), "flags": int(fl) & 0xFFFFFFFF,
                     "reflectance": mt.get("reflectance", i), "bump": mt.get("bump", -1),
                     "detail": mt.get("detail", -1), "light": mt.get("light", -1),
                     "detailScale": F32(mt.get("detailScale", 1.0)),
                     "reflectionAmount": F32(mt.get("reflectionAmount", 1.0))})
    ifls = []
    for f in desc.get("ifls", []):
        slot = f["material"]
        mats[slot]["flags"] |= MAT_IFL_PLACEHOLDER
        ifls.append(override({"nameIndex": name(f["file"]), "materialSlot": slot,
                              "firstFrame": 0, "firstFrameTimeIndex": 0, "numFrames": 0}, f,
                             ("nameIndex", "materialSlot", "firstFrame", "firstFrameTimeIndex",
                              "numFrames")))
    m["materials"], m["iflMaterials"] = mats, ifls

    # Meshes.
    first_use = {}
    meshes = []
    for slot, mname in enumerate(mesh_slots):
        if mname is None:
            meshes.append(None)
            continue
        if mname not in dmeshes:
            raise ShapeError("mesh %s is not described" % mname)
        md = dmeshes[mname]
        if "generator" in md:
            md = dict(gen_mesh(md), **{k: v for k, v in md.items() if k not in (
                "generator", "size", "center", "material", "radius", "segments", "rings",
                "height", "cells")})
        kind = md.get("kind", "standard")
        if kind not in ("standard", "sorted", "decal", "skin"):
            raise ShapeError("mesh %s: kind %r cannot be written" % (mname, kind))
        if kind == "decal":
            meshes.append(decal_record(md))
            continue
        first_use.setdefault(mname, slot)
        parent = md.get("shareParent")
        rec = {"kind": 0}
        if parent is not None:
            ps = first_use.get(parent)
            if ps is None:
                raise ShapeError("mesh %s: its parent %s must be used earlier" % (mname, parent))
            base = meshes[ps]
            rec["shareParent"] = ps
            rec["verts"], rec["normals"], rec["tverts"] = base["verts"], base["normals"], \
                base["tverts"]
        else:
            rec["shareParent"] = -1
            rec["verts"] = [[F32(v) for v in p] for p in md.get("vertices", [])]
            rec["normals"] = [[F32(v) for v in p] for p in md.get("normals", [])]
            rec["tverts"] = [[F32(v) for v in p] for p in md.get("uvs", [])]
            if len(rec["normals"]) != len(rec["verts"]):
                raise ShapeError("mesh %s: one normal a vertex" % mname)
        frames = int(md.get("vertexFrames", 1))
        rec["vertexFrames"] = frames
        rec["texCoordFrames"] = int(md.get("texCoordFrames", 1))
        rec["vertsInFrame"] = int(md.get("vertsInFrame", len(rec["verts"]) // max(frames, 1)))
        prims, indices = [], []
        for p in md.get("primitives", []):
            mat = p.get("material", 0)
            word = (NO_MATERIAL if mat is None else int(mat)) | PRIM_TYPES[p.get("type",
                                                                                "triangles")]
            prims.append([len(indices), len(p["indices"]), s32(word)])
            indices.extend(int(i) for i in p["indices"])
        rec["prims"], rec["indices"] = prims, indices
        rec["merge"] = [int(i) for i in md.get("mergeTargets", [])]
        box, cen, rad = mesh_bounds(rec["verts"])
        rec["bounds"] = [F32(v) for v in md.get("bounds", box)]
        rec["center"] = [F32(v) for v in md.get("center", cen)]
        rec["radius"] = F32(md.get("radius", rad))
        if kind == "sorted":
            rec["kind"] = 3
            sorted_record(rec, md)
        elif kind == "skin":
            if parent is not None:
                raise ShapeError("mesh %s: a skin shares no parent's data" % mname)
            rec["kind"] = 1
            skin_record(rec, md, node_index)
        flags = rec["kind"] | (NORMAL_CODES if version >= 22 and rec["verts"] else 0)
        rec["flags"] = int(md.get("flags", flags))
        override(rec, md, ("vertexFrames", "texCoordFrames", "vertsInFrame"))
        meshes.append(rec)
    m["meshes"] = meshes
    m["meshTypes"] = [4 if x is None else x["kind"] for x in meshes]

    # Object states: the rest state of each object, then the sequences' keyframes.
    ostates = []
    for o in dobjects:
        ostates.append([F32(o.get("visibility", 1.0)), int(o.get("frame", 0)),
                        int(o.get("materialFrame", 0))])
    dstates = [[int(d.get("state", 0))] for d in desc.get("decals", [])]

    # Sequences and their keyframe arrays.
    nrots, ntrans, uscales, ascales, afactors, arots = [], [], [], [], [], []
    grots, gtrans, triggers, seqs = [], [], [], []
    nnodes = len(nodes)
    for sd in desc.get("sequences", []):
        kf = int(sd["keyframes"])
        flags = 0
        for fname in sd.get("flags", []):
            if fname not in SEQ_FLAGS:
                raise ShapeError("sequence %s: unknown flag %s" % (sd["name"], fname))
            flags |= SEQ_FLAGS[fname]
        seq = {"nameIndex": name(sd["name"]), "numKeyframes": kf, "duration": F32(sd["duration"]),
               "priority": int(sd.get("priority", 0)), "flags": flags,
               "startOffset": F32(sd.get("startOffset", 0))}

        def members(key, index):
            d = sd.get(key, {})
            return sorted(index[k] for k in d), {index[k]: v for k, v in d.items()}

        rset, rvals = members("rotations", node_index)
        tset, tvals = members("translations", node_index)
        scale = sd.get("scales", {})
        sset = sorted(node_index[k] for k in scale)
        svals = {node_index[k]: v for k, v in scale.items()}
        vset, vvals = members("visibility", object_index)
        fset, fvals = members("frames", object_index)
        mset, mvals = members("materialFrames", object_index)
        iset = sorted(sd.get("ifls", []))
        ground = sd.get("groundFrames", [])
        if version < 22:
            if sset or flags & 0x7:
                raise ShapeError("sequence %s: scales need version 22" % sd["name"])
            if rset != tset:
                raise ShapeError("sequence %s: below version 22 rotations and translations "
                                 "animate the same nodes" % sd["name"])
        if version in (22, 23) and ground:
            raise ShapeError("sequence %s: versions 22 and 23 store no ground frames"
                             % sd["name"])
        seq["baseRotation"] = len(nrots)
        for ni in rset:
            vals = rvals[ni]
            if len(vals) != kf:
                raise ShapeError("sequence %s: one rotation a keyframe" % sd["name"])
            nrots.extend(quat16(q) for q in vals)
        seq["baseTranslation"] = len(ntrans)
        for ni in tset:
            vals = tvals[ni]
            if len(vals) != kf:
                raise ShapeError("sequence %s: one translation a keyframe" % sd["name"])
            ntrans.extend([F32(v) for v in t] for t in vals)
        if flags & 0x1:
            seq["baseScale"] = len(uscales)
            for ni in sset:
                uscales.extend(F32(v) for v in svals[ni])
        elif flags & 0x2:
            seq["baseScale"] = len(ascales)
            for ni in sset:
                ascales.extend([F32(v) for v in s] for s in svals[ni])
        elif flags & 0x4:
            seq["baseScale"] = len(afactors)
            for ni in sset:
                for s in svals[ni]:
                    afactors.append([F32(v) for v in s["factors"]])
                    arots.append(quat16(s["rotation"]))
        else:
            seq["baseScale"] = 0
        seq["baseObjectState"] = len(ostates)
        count = max(len(vset), len(fset), len(mset))
        for k in range(count):
            for f in range(kf):
                vis = vvals[vset[k]][f] if k < len(vset) else 1.0
                fr = fvals[fset[k]][f] if k < len(fset) else 0
                mf = mvals[mset[k]][f] if k < len(mset) else 0
                ostates.append([F32(vis), int(fr), int(mf)])
        seq["baseDecalState"] = len(dstates)
        seq["firstGroundFrame"] = 0
        if version >= 24:
            seq["firstGroundFrame"] = len(gtrans)
            for g in ground:
                gtrans.append([F32(v) for v in g["translation"]])
                grots.append(quat16(g.get("rotation", [0, 0, 0, 1])))
        elif version < 22:
            # Below 22 the ground frames follow the keyframes among the node states (versions
            # 22 and 23 store none).
            seq["firstGroundFrame"] = len(nrots) + nnodes if ground else 0
            for g in ground:
                ntrans.append([F32(v) for v in g["translation"]])
                nrots.append(quat16(g.get("rotation", [0, 0, 0, 1])))
            seq["baseRotation"] += nnodes
            seq["baseTranslation"] += nnodes
        seq["numGroundFrames"] = len(ground)
        seq["firstTrigger"] = len(triggers)
        for t in sd.get("triggers", []):
            triggers.append([int(t["state"]) & 0xFFFFFFFF, F32(t["position"])])
        seq["numTriggers"] = len(sd.get("triggers", []))
        seq["sets"] = {"rotation": rset, "translation": tset, "scale": sset, "visibility": vset,
                       "frame": fset, "materialFrame": mset, "decal": [], "ifl": iset}
        override(seq, sd, ("nameIndex", "numKeyframes", "baseRotation", "baseTranslation",
                           "baseScale", "baseObjectState", "baseDecalState", "firstGroundFrame",
                           "numGroundFrames", "firstTrigger", "numTriggers", "priority"))
        seqs.append(seq)
    m.update({"objectStates": ostates, "decalStates": dstates, "nodeRotations": nrots,
              "nodeTranslations": ntrans, "uniformScales": uscales, "alignedScales": ascales,
              "arbitraryFactors": afactors, "arbitraryRotations": arots, "groundRotations": grots,
              "groundTranslations": gtrans, "triggers": triggers, "sequences": seqs})

    # Derived header values: the smallest visible detail, polygon counts and bounds.
    visible = [i for i, d in enumerate(details) if d["size"] >= 0]
    m["smallestVisibleDetail"] = int(desc.get("smallestVisibleDetail",
                                              visible[-1] if visible else -1))
    m["smallestVisibleSize"] = int(desc.get("smallestVisibleSize",
                                            int(details[visible[-1]]["size"]) if visible else 0))
    for d, dd in zip(details, desc.get("details", [])):
        if d["subShape"] < 0 or "polyCount" in dd:
            continue
        sub = subs[d["subShape"]] if d["subShape"] < len(subs) else None
        if sub is None:
            continue
        total = 0
        for oi in range(sub["firstObject"], sub["firstObject"] + sub["numObjects"]):
            o = objects[oi]
            if 0 <= d["objectDetail"] < o["numMeshes"]:
                mr = meshes[o["startMeshIndex"] + d["objectDetail"]]
                if mr is not None:
                    total += mesh_polys(dict(mr, prims=leave_as_multiple_strips(
                        mr["prims"], mr["indices"])))
        d["polyCount"] = total
    all_points = []
    for o in objects:
        xf = node_world(m, o["nodeIndex"])
        for j in range(o["numMeshes"]):
            mr = meshes[o["startMeshIndex"] + j]
            if mr is not None:
                all_points.extend(transform(xf, p) for p in mr["verts"])
    box, cen, rad = mesh_bounds(all_points)
    m["bounds"] = [F32(v) for v in desc.get("bounds", box)]
    m["center"] = [F32(v) for v in desc.get("center", cen)]
    m["radius"] = F32(desc.get("radius", rad))
    m["secondRadius"] = F32(desc.get("secondRadius", 0))
    m["names"] = names
    links(m)
    # Explicit record fields win over everything derived (tests write inconsistent files so).
    for rec, d in zip(nodes, dnodes):
        override(rec, d, ("nameIndex", "parentIndex", "firstObject", "firstChild",
                          "nextSibling"))
    for rec, d in zip(objects, dobjects):
        override(rec, d, ("nameIndex", "numMeshes", "startMeshIndex", "nodeIndex",
                          "nextSibling", "firstDecal"))
    for rec, d in zip(decals, desc.get("decals", [])):
        override(rec, d, ("nameIndex", "numMeshes", "startMeshIndex", "objectIndex",
                          "nextSibling"))
    return m


def node_world(m, ni):
    """The rest transform of a node (3x4 float64; only for the tool's own bounds)."""
    xf = np.identity(4)
    for _ in range(len(m["nodes"])):
        if not 0 <= ni < len(m["nodes"]):
            break
        q = [c / 32767.0 for c in m["defaultRotations"][ni]]
        local = quat_matrix(q)
        local[:3, 3] = [float(v) for v in m["defaultTranslations"][ni]]
        xf = local @ xf
        ni = m["nodes"][ni]["parentIndex"]
    return xf


def quat_matrix(q):
    # The engine's convention: the matrix of q maps v to q^-1 v q.
    x, y, z, w = q
    r = np.identity(4)
    r[:3, :3] = [[1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)],
                 [2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)],
                 [2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)]]
    return r


def transform(xf, p):
    v = xf @ np.array([float(p[0]), float(p[1]), float(p[2]), 1.0])
    return [F32(v[0]), F32(v[1]), F32(v[2])]


# ---- regrouping (the engine's default mode) -----------------------------------------------------

def unwind(strip):
    out = []
    for k in range(2, len(strip)):
        a, b = (strip[k - 1], strip[k - 2]) if k & 1 else (strip[k - 2], strip[k - 1])
        c = strip[k]
        if a == b or b == c or a == c:
            continue
        out.extend([a, b, c])
    return out


def leave_as_multiple_strips(prims, indices, min_strip=1):
    """File primitives [first, count, word] -> output primitives and indices."""
    out_p, out_i = [], []
    pending, pword, prev = [], 0, -99999

    def flush():
        nonlocal pending
        if pending:
            out_p.append([len(out_i), len(pending), pword])
            out_i.extend(pending)
            pending = []

    for first, count, word in prims:
        idx = indices[first:first + count]
        if word != prev:
            flush()
            prev = word
        if (word & TYPE_MASK) == 0:
            n = count // 3 * 3
            out_p.append([len(out_i), n, word])
            out_i.extend(idx[:n])
        elif count >= min_strip + 2:
            out_p.append([len(out_i), count, word])
            out_i.extend(idx)
        else:
            pending.extend(unwind(idx))
            pword = s32(word & ~0x40000000)
    flush()
    return out_p


def mesh_polys(r):
    """getNumPolys of a mesh record: a sorted mesh counts the front chain from cluster 0 (every
    primitive as a strip; a chain that comes back ends), the others every primitive."""
    if r["kind"] != 3:
        return num_polys(r["prims"])
    total, c, seen = 0, 0 if r["clusters"] else -1, set()
    while 0 <= c < len(r["clusters"]) and c not in seen:
        seen.add(c)
        cl = r["clusters"][c]
        for p in range(max(cl[0], 0), min(cl[1], len(r["prims"]))):
            total += r["prims"][p][1] - 2
        c = cl[6]
    return total


def num_polys(prims):
    total = 0
    for _, count, word in prims:
        total += count // 3 if (word & TYPE_MASK) == 0 else max(count - 2, 0)
    return total


# ---- writing ----------------------------------------------------------------------------------

class Areas:
    def __init__(self):
        self.w32, self.w16, self.w8 = [], [], []
        self.g = 0, 0, 0

    def guard(self):
        g32, g16, g8 = self.g
        self.w32.append(g32)
        self.w16.append(g16)
        self.w8.append(g8)
        self.g = g32 + 1, (g16 + 1 + 0x8000) % 0x10000 - 0x8000, (g8 + 1 + 0x80) % 0x100 - 0x80

    def i(self, *vals):
        self.w32.extend(s32(v) for v in vals)

    def f(self, *vals):
        self.w32.extend(fbits(v) for v in vals)

    def h(self, *vals):
        self.w16.extend(vals)

    def pack(self):
        w32 = struct.pack("<%di" % len(self.w32), *self.w32)
        w16 = list(self.w16) + [0] * (len(self.w16) % 2)
        b16 = struct.pack("<%dh" % len(w16), *w16)
        w8 = list(self.w8) + [0] * ((-len(self.w8)) % 4)
        b8 = struct.pack("<%db" % len(w8), *w8)
        n32, n16, n8 = len(w32) // 4, len(b16) // 4, len(b8) // 4
        return struct.pack("<III", n32 + n16 + n8, n32, n32 + n16) + w32 + b16 + b8


def write_set(out, members):
    words = [0] * 6
    for i in members:
        words[i // 32] |= 1 << (i % 32)
    count = 0
    for i, w in enumerate(words):
        if w:
            count = i + 1
    out += struct.pack("<II", 0, count) + struct.pack("<%dI" % count, *words[:count])


def write_sequence(out, s, v):
    """A shape file's sequence record: its name index, then the record of write_seq_record."""
    out += struct.pack("<i", s["nameIndex"])
    write_seq_record(out, s, v)


def write_materials(out, mats, v):
    out += struct.pack("<BI", 1, len(mats))
    for mt in mats:
        nm = (mt["name"] or "").encode("latin-1")[:255]
        out += bytes([len(nm)]) + nm
    n = len(mats)
    out += struct.pack("<%dI" % n, *[mt["flags"] & 0xFFFFFFFF for mt in mats])
    for k in ("reflectance", "bump", "detail"):
        out += struct.pack("<%di" % n, *[mt[k] for mt in mats])
    if v >= 25:
        out += struct.pack("<%di" % n, *[mt["light"] for mt in mats])
    out += struct.pack("<%df" % n, *[mt["detailScale"] for mt in mats])
    if v >= 21:
        out += struct.pack("<%df" % n, *[mt["reflectionAmount"] for mt in mats])


def write_decal(a, r, v):
    if v < 20:
        a.guard()
        a.i(*([0] * 15))
    a.i(len(r["prims"]))
    for first, count, word in r["prims"]:
        a.h(s16(first), s16(count))
        a.i(word)
    a.i(len(r["indices"]))
    a.h(*[s16(i) for i in r["indices"]])
    if v < 20:
        a.i(0, 0, 0)
        a.guard()
    a.i(len(r["starts"]), *r["starts"])
    if v >= 19:
        for pl in r["texgenS"] + r["texgenT"]:
            a.f(*pl)
    a.i(r["material"])
    a.guard()


def write_sorted(a, r):
    a.i(len(r["clusters"]))
    for c in r["clusters"]:
        a.i(c[0], c[1])
        a.f(*c[2:6])
        a.i(c[6], c[7])
    for k in ("frameStart", "frameFirstVertex", "frameVertexTotal", "frameFirstTexCoord"):
        a.i(len(r[k]), *r[k])
    a.i(r["depthWriteAlways"])
    a.guard()


def write_skin(a, r, v):
    n = len(r["verts"])
    a.i(n)
    for p in r["verts"]:
        a.f(*p)
    for p in r["normals"]:
        a.f(*p)
    if v > 21:
        a.w8.extend([0] * n)
    a.i(len(r["boneTransforms"]))
    for t in r["boneTransforms"]:
        a.f(*t)
    a.i(len(r["entries"]), *[e[0] for e in r["entries"]])
    a.i(*[e[1] for e in r["entries"]])
    a.f(*[e[2] for e in r["entries"]])
    a.i(len(r["boneNodes"]), *r["boneNodes"])
    a.guard()


def write_mesh(a, r, v, stored_codes=True):
    if r["kind"] == 2:
        write_decal(a, r, v)
        return
    a.guard()
    a.i(r["vertexFrames"], r["texCoordFrames"], r["shareParent"])
    a.f(*r["bounds"])
    a.f(*r["center"])
    a.f(r["radius"])
    n = len(r["verts"])
    a.i(n)
    own = r["shareParent"] < 0
    if own:
        for p in r["verts"]:
            a.f(*p)
    a.i(len(r["tverts"]))
    if own:
        for t in r["tverts"]:
            a.f(*t)
        for p in r["normals"]:
            a.f(*p)
        if v > 21:
            a.w8.extend([0] * n)
    a.i(len(r["prims"]))
    for first, count, _ in r["prims"]:
        a.h(s16(first), s16(count))
    a.i(*[w for _, _, w in r["prims"]])
    a.i(len(r["indices"]))
    a.h(*[s16(i) for i in r["indices"]])
    a.i(len(r["merge"]))
    a.h(*[s16(i) for i in r["merge"]])
    a.i(r["vertsInFrame"], r["flags"])
    a.guard()
    if r["kind"] == 3:
        write_sorted(a, r)
    elif r["kind"] == 1:
        write_skin(a, r, v)


def s16(v):
    v = int(v) & 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def split_old_skins(m):
    """Below version 23 skinned meshes are stored apart from the objects: the last objects that
    sit on no node and hold only skins leave the object list (with their slots and rest states),
    and each detail's skins form a run. Returns the model without them and the runs."""
    objs = m["objects"]
    k = len(objs)
    while k > 0 and objs[k - 1]["nodeIndex"] < 0 and any(
            m["meshes"][objs[k - 1]["startMeshIndex"] + j] is not None
            for j in range(objs[k - 1]["numMeshes"])) and all(
            m["meshes"][objs[k - 1]["startMeshIndex"] + j] is None or
            m["meshes"][objs[k - 1]["startMeshIndex"] + j]["kind"] == 1
            for j in range(objs[k - 1]["numMeshes"])):
        k -= 1
    for o in objs[:k]:
        for j in range(o["numMeshes"]):
            r = m["meshes"][o["startMeshIndex"] + j]
            if r is not None and r["kind"] == 1:
                raise ShapeError("below version 23 a skin is stored apart: its object must be "
                                 "one of the last, on no node, with skins only")
    if k == len(objs):
        return m, [], [0] * len(m["details"]), [0] * len(m["details"])
    if k == 0:
        raise ShapeError("below version 23 the skins of a shape without other objects are lost "
                         "on reading: add an ordinary object")
    for s in m["sequences"]:
        for key in ("visibility", "frame", "materialFrame"):
            if any(i >= k for i in s["sets"][key]):
                raise ShapeError("below version 23 no sequence may animate a skin's object")
    gone = objs[k:]
    first_gone = gone[0]["startMeshIndex"]
    end_gone = gone[-1]["startMeshIndex"] + gone[-1]["numMeshes"]
    removed = end_gone - first_gone
    skins, first, count = [], [], []
    for d in range(len(m["details"])):
        first.append(len(skins))
        for o in gone:
            if d < o["numMeshes"] and m["meshes"][o["startMeshIndex"] + d] is not None:
                skins.append(m["meshes"][o["startMeshIndex"] + d])
        count.append(len(skins) - first[-1])
    w = dict(m)
    w["objects"] = objs[:k]
    w["meshes"] = m["meshes"][:first_gone] + m["meshes"][end_gone:]
    w["meshTypes"] = m["meshTypes"][:first_gone] + m["meshTypes"][end_gone:]
    w["decals"] = [dict(d, startMeshIndex=d["startMeshIndex"] - removed
                        if d["startMeshIndex"] >= end_gone else d["startMeshIndex"])
                   for d in m["decals"]]
    w["objectStates"] = m["objectStates"][:k] + m["objectStates"][len(objs):]
    w["sequences"] = [dict(s, baseObjectState=s["baseObjectState"] - len(gone))
                      for s in m["sequences"]]
    w["subShapes"] = [dict(sub) for sub in m["subShapes"]]
    for sub in w["subShapes"]:
        end = sub["firstObject"] + sub["numObjects"]
        sub["numObjects"] -= max(0, end - max(sub["firstObject"], k))
    return w, skins, first, count


def fixup_old_skins(m, mesh_count, skins, first, count):
    """TSShape::fixupOldSkins on the reader's model."""
    if not m["objects"] or not (m["meshes"] or skins) or not skins:
        return
    placed = [r is None for r in skins]
    new_list, added = [], 0
    while not all(placed):
        o = {"nameIndex": 0, "numMeshes": 0, "startMeshIndex": mesh_count + len(new_list),
             "nodeIndex": -1, "nextSibling": -1, "firstDecal": -1}
        for d in range(len(first)):
            pick = None
            for s in range(first[d], first[d] + count[d]):
                if not placed[s]:
                    placed[s], pick = True, skins[s]
                    break
            new_list.append(pick)
            o["numMeshes"] += 1
        while o["numMeshes"] and new_list[-1] is None:
            new_list.pop()
            o["numMeshes"] -= 1
        if o["numMeshes"]:
            m["objects"].append(o)
            added += 1
    base = len(m["objects"]) - added
    m["meshes"] = m["meshes"][:mesh_count] + new_list
    m["meshTypes"] = m["meshTypes"][:mesh_count] + [4 if r is None else 1 for r in new_list]
    if len(m["subShapes"]) == 1:
        m["subShapes"][0]["numObjects"] += added
    m["objectStates"] = (m["objectStates"][:base] + [[F32(1), 0, 0]] * added +
                         m["objectStates"][base:])
    for s in m["sequences"]:
        s["baseObjectState"] += added


def write_file(m, v, counts_from=None):
    """The bytes of a shape file of version v from a file model (v25 layout for the engine's
    writer when the model came from reading)."""
    skins, first_skin, skin_count = [], [], []
    if v < 23:
        m, skins, first_skin, skin_count = split_old_skins(m)
    a = Areas()
    nn = len(m["nodes"])
    a.i(nn, len(m["objects"]), len(m["decals"]), len(m["subShapes"]), len(m["iflMaterials"]))
    if v >= 22:
        a.i(len(m["nodeRotations"]), len(m["nodeTranslations"]), len(m["uniformScales"]),
            len(m["alignedScales"]), len(m["arbitraryFactors"]))
    else:
        a.i(nn + len(m["nodeRotations"]))
    if v >= 24:
        a.i(len(m["groundTranslations"]))
    a.i(len(m["objectStates"]), len(m["decalStates"]), len(m["triggers"]), len(m["details"]),
        len(m["meshes"]))
    if v < 23:
        a.i(len(skins))
    a.i(len(m["names"]), m["smallestVisibleSize"], m["smallestVisibleDetail"])
    a.guard()
    a.f(m["radius"], m["secondRadius"], *m["center"], *m["bounds"])
    a.guard()
    for n in m["nodes"]:
        a.i(n["nameIndex"], n["parentIndex"], n["firstObject"], n["firstChild"], n["nextSibling"])
    a.guard()
    for o in m["objects"]:
        a.i(o["nameIndex"], o["numMeshes"], o["startMeshIndex"], o["nodeIndex"], o["nextSibling"],
            o["firstDecal"])
    a.guard()
    for d in m["decals"]:
        a.i(d["nameIndex"], d["numMeshes"], d["startMeshIndex"], d["objectIndex"],
            d["nextSibling"])
    a.guard()
    for f in m["iflMaterials"]:
        a.i(f["nameIndex"], f["materialSlot"], f["firstFrame"], f["firstFrameTimeIndex"],
            f["numFrames"])
    a.guard()
    for k in ("firstNode", "firstObject", "firstDecal"):
        a.i(*[s[k] for s in m["subShapes"]])
    a.guard()
    for k in ("numNodes", "numObjects", "numDecals"):
        a.i(*[s[k] for s in m["subShapes"]])
    a.guard()
    for q in m["defaultRotations"]:
        a.h(*q)
    for t in m["defaultTranslations"]:
        a.f(*t)
    for t in m["nodeTranslations"]:
        a.f(*t)
    for q in m["nodeRotations"]:
        a.h(*q)
    a.guard()
    if v >= 22:
        a.f(*m["uniformScales"])
        for s in m["alignedScales"]:
            a.f(*s)
        for s in m["arbitraryFactors"]:
            a.f(*s)
        for q in m["arbitraryRotations"]:
            a.h(*q)
        a.guard()
    if v >= 24:
        for t in m["groundTranslations"]:
            a.f(*t)
        for q in m["groundRotations"]:
            a.h(*q)
        a.guard()
    for vis, fr, mf in m["objectStates"]:
        a.f(vis)
        a.i(fr, mf)
    a.guard()
    for (fr,) in m["decalStates"]:
        a.i(fr)
    a.guard()
    for st, pos in m["triggers"]:
        a.i(st)
        a.f(pos)
    a.guard()
    for d in m["details"]:
        a.i(d["nameIndex"], d["subShape"], d["objectDetail"])
        a.f(d["size"], d["averageError"], d["maxError"])
        a.i(d["polyCount"])
    a.guard()
    for slot, r in enumerate(m["meshes"]):
        a.i(m["meshTypes"][slot])
        if r is not None:
            write_mesh(a, r, v)
    a.guard()
    for nm in m["names"]:
        a.w8.extend(s8 for s8 in struct.unpack("%db" % len(nm.encode("latin-1")),
                                               nm.encode("latin-1")))
        a.w8.append(0)
    a.guard()
    if v < 23:
        a.i(*first_skin)
        a.i(*skin_count)
        a.guard()
        for r in skins:
            write_mesh(a, r, v)
        a.guard()
    out = bytearray(struct.pack("<I", (v & 0xFF) | ((m["exporter"] & 0xFFFF) << 16)))
    out += a.pack()
    out += struct.pack("<I", len(m["sequences"]))
    for s in m["sequences"]:
        write_sequence(out, s, v)
    write_materials(out, m["materials"], v)
    return bytes(out)


def write_old_mesh(out, r, v):
    """A mesh record of a file below version 19: counted arrays, no bounds and no parent."""
    def ints(*vals):
        out.extend(struct.pack("<%di" % len(vals), *[s32(x) for x in vals]))

    def floats(*vals):
        out.extend(struct.pack("<%df" % len(vals), *vals))

    decal = r["kind"] == 2
    ints(r.get("vertexFrames", 1), r.get("texCoordFrames", 1))
    verts = [] if decal else r["verts"]
    ints(len(verts))
    for p in verts:
        floats(*p)
    tverts = [] if decal else r["tverts"]
    ints(len(tverts))
    for q in tverts:
        floats(*q)
    normals = [] if decal else r["normals"]
    ints(len(normals))
    for p in normals:
        floats(*p)
    ints(len(r["prims"]))
    for first, count, word in r["prims"]:
        if v < 18:
            ints(first, count, word)
        else:
            out.extend(struct.pack("<hhi", s16(first), s16(count), s32(word)))
    ints(len(r["indices"]))
    if v < 18:
        ints(*r["indices"])
    else:
        out.extend(struct.pack("<%dh" % len(r["indices"]), *[s16(i) for i in r["indices"]]))
    ints(0 if decal else r["vertsInFrame"], 0 if decal else r["flags"])
    if r["kind"] == 1:
        ints(len(r["verts"]))
        for p in r["verts"]:
            floats(*p)
        ints(len(r["normals"]))
        for p in r["normals"]:
            floats(*p)
        ints(len(r["boneTransforms"]))
        for x in r["boneTransforms"]:
            floats(*x)
        e = r["entries"]
        ints(len(e), *[x[0] for x in e])
        ints(len(e), *[x[1] for x in e])
        ints(len(r["boneNodes"]), *r["boneNodes"])
        ints(len(e))
        floats(*[x[2] for x in e])
    elif r["kind"] == 3:
        ints(len(r["clusters"]))
        for c in r["clusters"]:
            ints(c[0], c[1])
            floats(*c[2:6])
            ints(c[6], c[7])
        for k in ("frameStart", "frameFirstVertex", "frameVertexTotal", "frameFirstTexCoord"):
            ints(len(r[k]), *r[k])
        out.append(1 if r["depthWriteAlways"] else 0)
    elif decal:
        ints(len(r["starts"]), *r["starts"])
        if v >= 17:
            ints(0, 0)
        ints(r["material"])


def write_old_file(m, v):
    """The bytes of a shape file of version v (13 to 18): a plain run of counted records. Below
    17 states are stored keyframe by keyframe behind keyframe records; below 16 a mesh index list
    names the stored meshes; below 14 the decals' rest states are left to the reader."""
    m, skins, first_skin, _ = split_old_skins(m)
    out = bytearray(struct.pack("<I", (v & 0xFF) | ((m["exporter"] & 0xFFFF) << 16)))

    def ints(*vals):
        out.extend(struct.pack("<%di" % len(vals), *[s32(x) for x in vals]))

    def floats(*vals):
        out.extend(struct.pack("<%df" % len(vals), *vals))

    if any(r is not None and r.get("shareParent", -1) >= 0 for r in m["meshes"]):
        raise ShapeError("below version 19 meshes share no data")
    if any(r is not None and r.get("merge") for r in m["meshes"] + skins):
        raise ShapeError("below version 19 meshes have no merge indices")
    nn = len(m["nodes"])
    floats(m["radius"], m["secondRadius"], *m["center"], *m["bounds"])
    ints(nn)
    for n in m["nodes"]:
        ints(n["nameIndex"], n["parentIndex"])
        if v < 17:
            out.append(0)
    ints(len(m["objects"]))
    for o in m["objects"]:
        ints(o["nameIndex"], o["numMeshes"], o["startMeshIndex"], o["nodeIndex"])
    ints(len(m["decals"]))
    for d in m["decals"]:
        ints(d["nameIndex"], d["numMeshes"], d["startMeshIndex"], d["objectIndex"])
    ints(len(m["iflMaterials"]))
    for f in m["iflMaterials"]:
        ints(f["nameIndex"], f["materialSlot"])
    subs = m["subShapes"]
    ints(len(subs), *[s["firstNode"] for s in subs])
    ints(0, *[s["firstObject"] for s in subs])
    ints(0, *[s["firstDecal"] for s in subs])
    stored = [r for r in m["meshes"] if r is not None]
    if v < 16:
        index, k = [], 0
        for r in m["meshes"]:
            index.append(k if r is not None else -1)
            k += r is not None
        ints(len(index), *index)

    rots = [tuple(q) for q in m["defaultRotations"]] + [tuple(q) for q in m["nodeRotations"]]
    trans = [tuple(p) for p in m["defaultTranslations"]] + \
        [tuple(p) for p in m["nodeTranslations"]]
    ostates = [tuple(s) for s in m["objectStates"]]
    dstates = [tuple(s) for s in m["decalStates"]]
    nd = len(m["decals"])
    first_kfs = []
    if v < 17:
        # Item by item (base + member x K + kf) becomes keyframe by keyframe (base + kf x n + m).
        def transpose(arr, base, n, k):
            block = arr[base:base + n * k]
            for kf in range(k):
                for mb in range(n):
                    arr[base + kf * n + mb] = block[mb * k + kf]

        kfs = []
        for s in m["sequences"]:
            k = s["numKeyframes"]
            sets = s["sets"]
            n_node = len(sets["rotation"])
            n_obj = len(set(sets["visibility"]) | set(sets["frame"]) | set(sets["materialFrame"]))
            n_dec = len(sets["decal"])
            if sets["translation"] != sets["rotation"] or sets["scale"]:
                raise ShapeError("below version 17 translations follow the rotations")
            br, bo, bd = s["baseRotation"], s["baseObjectState"], s["baseDecalState"]
            transpose(rots, br, n_node, k)
            transpose(trans, br, n_node, k)
            transpose(ostates, bo, n_obj, k)
            transpose(dstates, bd, n_dec, k)
            first_kfs.append(len(kfs))
            for kf in range(k):
                kfs.append((br + kf * n_node if n_node else 0, bo + kf * n_obj if n_obj else 0,
                            (bd + kf * n_dec - (nd if v < 14 else 0)) if n_dec else 0))
        ints(len(kfs))
        for kf in kfs:
            ints(*kf)
    ints(len(rots))
    for q, p in zip(rots, trans):
        out.extend(struct.pack("<4h", *q))
        floats(*p)
    ints(len(ostates))
    for vis, fr, mf in ostates:
        floats(vis)
        ints(fr, mf)
    if v < 14:
        if any(s != (-1,) for s in dstates[:nd]):
            raise ShapeError("below version 14 a decal's rest state is -1")
        dstates = dstates[nd:]
    ints(len(dstates), *[s[0] for s in dstates])
    ints(len(m["triggers"]))
    for st, pos in m["triggers"]:
        ints(st)
        floats(pos)
    ints(len(m["details"]))
    for d in m["details"]:
        ints(d["nameIndex"], d["subShape"], d["objectDetail"])
        floats(d["size"])
    ints(len(m["sequences"]))
    for i, s in enumerate(m["sequences"]):
        ints(s["nameIndex"])
        write_seq_record(out, s, v, first_kfs[i] if v < 17 else 0)
    ints(len(stored) if v < 16 else len(m["meshes"]))
    for slot, r in enumerate(m["meshes"]):
        if r is None:
            if v >= 16:
                ints(m["meshTypes"][slot])
            continue
        ints(m["meshTypes"][slot])
        write_old_mesh(out, r, v)
    ints(len(m["names"]))
    for nm in m["names"]:
        b = nm.encode("latin-1")
        ints(len(b))
        out.extend(b)
    ints(1)
    write_materials(out, m["materials"], v)
    ints(len(skins))
    for r in skins:
        write_old_mesh(out, r, v)
    if skins:
        ints(0, *first_skin)
    return bytes(out)


# ---- reading: the engine's view of a file -------------------------------------------------------

class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, fmt):
        size = struct.calcsize("<" + fmt)
        if self.pos + size > len(self.data):
            raise ShapeError("the file ends early")
        vals = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += size
        return vals

    def one(self, fmt):
        return self.take(fmt)[0]


class AreaReader:
    def __init__(self, a32, a16, a8):
        self.a = {32: a32, 16: a16, 8: a8}
        self.c = {32: 0, 16: 0, 8: 0}

    def get(self, area, n):
        c = self.c[area]
        if n < 0 or c + n > len(self.a[area]):
            raise ShapeError("an area ends early")
        self.c[area] = c + n
        return [int(x) for x in self.a[area][c:c + n]]

    def i(self, n=None):
        return self.get(32, 1)[0] if n is None else self.get(32, n)

    def f(self, n=None):
        vals = [bitsf(x) for x in self.get(32, 1 if n is None else n)]
        return vals[0] if n is None else vals

    def guard(self):
        self.get(32, 1)
        self.get(16, 1)
        self.get(8, 1)


def read_set(r):
    _, count = r.take("II")
    if count > 6:
        raise ShapeError("a set of more than six words")
    words = r.take("%dI" % count)
    return [i for i in range(192) if i // 32 < count and words[i // 32] >> (i % 32) & 1]


def read_sequence(r, v, kf_start):
    """A sequence record as TSShape::Sequence::read gives it; below 17 its first keyframe
    record is appended to kf_start and its bases are left for the rearrangement."""
    s = {"nameIndex": r.one("i")}
    s["flags"] = r.one("I") if v >= 22 else 0
    if v >= 17:
        s["numKeyframes"] = r.one("i")
    else:
        first, end = r.take("ii")
        s["numKeyframes"] = s32(end - first)
        kf_start.append(first)
    s["duration"] = F32(r.one("f"))
    if v < 22:
        blend, cyc, path = r.take("BBB")
        s["flags"] |= (0x8 if blend else 0) | (0x10 if cyc else 0) | (0x20 if path else 0)
    s["priority"], s["firstGroundFrame"], s["numGroundFrames"] = r.take("iii")
    if v >= 22:
        (s["baseRotation"], s["baseTranslation"], s["baseScale"], s["baseObjectState"],
         s["baseDecalState"]) = r.take("5i")
    elif v >= 17:
        s["baseRotation"], s["baseObjectState"], s["baseDecalState"] = r.take("3i")
        s["baseTranslation"], s["baseScale"] = s["baseRotation"], 0
    else:
        s["baseRotation"] = s["baseTranslation"] = s["baseScale"] = 0
        s["baseObjectState"] = s["baseDecalState"] = 0
    s["firstTrigger"], s["numTriggers"] = r.take("ii")
    s["startOffset"] = F32(r.one("f"))
    sets = {"rotation": read_set(r)}
    if v >= 22:
        sets["translation"], sets["scale"] = read_set(r), read_set(r)
    else:
        sets["translation"], sets["scale"] = list(sets["rotation"]), []
    if v < 17:
        read_set(r)
    sets["decal"] = read_set(r)
    sets["ifl"] = read_set(r)
    for k in ("visibility", "frame", "materialFrame"):
        sets[k] = read_set(r)
    if v < 17:
        read_set(r)
    s["sets"] = sets
    change = 0
    if sets["rotation"] or sets["translation"] or sets["scale"]:
        change |= 1
    for bit, k in ((2, "visibility"), (4, "frame"), (8, "materialFrame"), (0x10, "decal"),
                   (0x20, "ifl")):
        if sets[k]:
            change |= bit
    s["changeFlags"] = change
    return s


def read_materials(r, v):
    """The binary material list as TSMaterialList::read gives it for a file of version v."""
    fmt, count = r.take("BI")
    if fmt != 1:
        raise ShapeError("only the binary material list form is read")
    mats = []
    for _ in range(count):
        ln = r.one("B")
        nm = r.data[r.pos:r.pos + ln].decode("latin-1")
        r.pos += ln
        cut = max(nm.rfind("/"), nm.rfind("\\"))
        mats.append({"name": nm[cut + 1:] if cut >= 0 else nm})
    arr = lambda f: list(r.take("%d%s" % (count, f)))
    flags = arr("I")
    refl, bump, det = arr("i"), arr("i"), arr("i")
    light = arr("i") if v >= 25 else [-1] * count
    scales = [F32(x) for x in arr("f")]
    amounts = [F32(x) for x in arr("f")] if v >= 21 else [F32(1.0)] * count
    for i, mt in enumerate(mats):
        fl = flags[i]
        if v < 16 and fl & MAT_TRANSLUCENT:
            fl |= MAT_NO_ENV
        mt.update({"flags": fl, "reflectance": refl[i], "bump": bump[i], "detail": det[i],
                   "light": light[i], "detailScale": scales[i], "reflectionAmount": amounts[i]})
        if fl & MAT_IFL_PLACEHOLDER:
            mt["name"] = None
    return mats


class OldAreas:
    """The three areas (32-bit words, 16-bit values, bytes, with their guards) that the engine's
    converter builds from a file below version 19, so that the ordinary assembly reads them.
    Every count is checked against the bytes left before anything grows."""

    def __init__(self, r, v):
        self.r, self.v = r, v
        self.a32, self.a16, self.a8 = [], [], []
        self.guards = [0, 0, 0]

    def left(self):
        return len(self.r.data) - self.r.pos

    def guard(self):
        for k, area in enumerate((self.a32, self.a16, self.a8)):
            area.append(self.guards[k])
            self.guards[k] += 1

    def word(self):
        return self.r.one("i")

    def count(self, size):
        n = self.word()
        if n < 0 or (size and n * size > self.left()):
            raise ShapeError("a count beyond the end of the file")
        return n

    def copy32(self, n):
        self.a32.extend(self.r.take("%di" % n) if n else ())

    def copy_count32(self, size):
        n = self.count(size)
        self.a32.append(n)
        return n

    def copy16(self, n):
        self.a16.extend(self.r.take("%dh" % n) if n else ())

    def widen(self, stored, wide):
        n = self.count(4 * stored)
        for _ in range(n):
            self.copy32(stored)
            self.a32.extend([-1] * (wide - stored))
        return n

    def mesh(self, kind):
        v = self.v
        self.guard()
        self.copy32(2)                  # frame and material frame counts
        self.a32.append(-1)             # no parent mesh
        self.a32.extend([0] * 10)       # bounds, centre, radius: computed by the assembly
        nv = self.copy_count32(12)
        self.copy32(3 * nv)
        self.copy32(2 * self.copy_count32(8))
        if self.count(12) != nv:        # one normal per vertex, stored without a count later
            raise ShapeError("normals that disagree with the vertices")
        self.copy32(3 * nv)
        wide = v < 18
        for _ in range(self.copy_count32(12 if wide else 8)):
            if wide:
                self.a16.extend(s16(x) for x in self.r.take("2i"))
            else:
                self.copy16(2)
            self.copy32(1)
        ni = self.copy_count32(4 if wide else 2)
        if wide:
            self.a16.extend(s16(x) for x in self.r.take("%di" % ni))
        else:
            self.copy16(ni)
        self.a32.append(0)              # no merge indices
        self.copy32(2)                  # vertices per frame, flags
        self.guard()
        if kind == 1:
            n = self.copy_count32(12)
            self.copy32(3 * n)
            if self.count(12) != n:
                raise ShapeError("skin normals that disagree with its vertices")
            self.copy32(3 * n)
            self.copy32(16 * self.copy_count32(64))
            ne = self.copy_count32(4)
            self.copy32(ne)             # vertex indices
            if self.count(4) != ne:
                raise ShapeError("skin bones that disagree with its entries")
            self.copy32(ne)             # bone indices
            at = len(self.a32)
            self.a32.extend([0] * ne)   # the weights, stored after the nodes
            self.copy32(self.copy_count32(4))
            if self.count(4) != ne:
                raise ShapeError("skin weights that disagree with its entries")
            self.a32[at:at + ne] = self.r.take("%di" % ne) if ne else []
            self.guard()
        elif kind == 3:
            self.copy32(8 * self.copy_count32(32))
            for _ in range(4):
                self.copy32(self.copy_count32(4))
            self.a32.append(1 if self.r.one("B") else 0)
            self.guard()
        elif kind == 2:
            self.copy32(self.copy_count32(4))
            if v >= 17:
                for _ in range(2):
                    self.r.take("%di" % self.count(4))
            self.copy32(1)
            self.guard()


def rearrange_states(arr, start, count, per_item, size):
    """Keyframe by keyframe (record i x per_item + j) to item by item (j x count + i), records
    of size values from start."""
    if count <= 0 or per_item <= 0:
        return
    base = start * size
    block = arr[base:base + count * per_item * size]
    for i in range(count):
        for j in range(per_item):
            src = (i * per_item + j) * size
            dst = base + (j * count + i) * size
            arr[dst:dst + size] = block[src:src + size]


def read_old_areas(r, v, exporter):
    """TSShape::readOldShape: the areas of a file below version 19, its sequences and material
    list; below 17 the keyframe-by-keyframe states rearranged item by item."""
    o = OldAreas(r, v)
    a32 = o.a32
    NODES, OBJECTS, DECALS, SUBS, IFLS, NSTATES, OSTATES, DSTATES, TRIGGERS, DETAILS, MESHES, \
        SKINS, NAMES, SMALL_SIZE, SMALL_DETAIL, HEADER = range(16)
    a32.extend([0] * HEADER)
    o.guard()
    o.copy32(11)                        # radius, tube radius, centre, box
    o.guard()
    nn = o.count(9 if v < 17 else 8)
    a32[NODES] = nn
    for _ in range(nn):
        o.copy32(2)
        a32.extend([-1] * 3)
        if v < 17:
            r.one("B")
    o.guard()
    no = a32[OBJECTS] = o.widen(4, 6)
    o.guard()
    nd = a32[DECALS] = o.widen(4, 5)
    o.guard()
    nifl = a32[IFLS] = o.count(8)
    for _ in range(nifl):
        o.copy32(2)
        a32.extend([0] * 3)
    o.guard()
    nss = a32[SUBS] = o.count(12)
    firsts = []
    for k in range(3):
        if k:
            o.word()
        firsts.append([o.word() for _ in range(nss)])
    for lst in firsts:
        a32.extend(lst)
    o.guard()
    for lst, total in zip(firsts, (nn, no, nd)):
        for i in range(nss):
            nxt = lst[i + 1] if i + 1 < nss else total
            a32.append(s32(nxt - lst[i]))
    o.guard()
    if v < 16:
        o.copy32(o.copy_count32(4))     # the mesh index list
    keyframes = []
    if v < 17:
        for _ in range(o.count(12)):
            ns, os_, ds = r.take("3i")
            # The converter puts one default state per decal ahead of a file's own below 14.
            keyframes.append((ns, os_, s32(ds + (nd if v < 14 else 0))))
    nstates = a32[NSTATES] = o.count(20)
    rot_at, trans_at = len(o.a16), len(a32)
    for _ in range(nstates):
        o.copy16(4)
        o.copy32(3)
    o.guard()
    nos = a32[OSTATES] = o.count(12)
    ostates_at = len(a32)
    o.copy32(3 * nos)
    o.guard()
    dstates_at = len(a32)
    if v < 14:
        a32.extend([-1] * nd)           # the decals' default states, counted in the header
    nds = o.count(4)
    a32[DSTATES] = nds + (nd if v < 14 else 0)
    o.copy32(nds)
    o.guard()
    ntrig = a32[TRIGGERS] = o.count(8)
    o.copy32(2 * ntrig)
    o.guard()
    ndet = a32[DETAILS] = o.count(16)
    for i in range(ndet):
        o.copy32(4)
        size = bitsf(a32[-1])
        if math.isfinite(size) and int(size) >= 0:
            a32[SMALL_SIZE], a32[SMALL_DETAIL] = int(size), i
        a32.extend([fbits(-1.0), fbits(-1.0), 0])
    o.guard()
    kf_start = []
    seqs = [read_sequence(r, v, kf_start) for _ in range(o.count(60))]
    nmesh = a32[MESHES] = o.count(4)
    for _ in range(nmesh):
        t = o.word()
        a32.append(t)
        if 0 <= t < 4:
            o.mesh(t)
    o.guard()
    nnames = a32[NAMES] = o.count(4)
    for _ in range(nnames):
        ln = o.count(1)
        o.a8.extend(r.take("%db" % ln) if ln else ())
        o.a8.append(0)
    o.guard()
    mats = []
    if o.word() != 0:
        mats = read_materials(r, v)
        if exporter < 116:
            for mt in mats:
                if mt["flags"] & MAT_TRANSLUCENT and not mt["flags"] & 3:
                    mt["flags"] |= MAT_LEGACY_TRANSLUCENT
    lists_at = len(a32)
    a32.extend([0] * (2 * ndet))
    o.guard()
    nskins = a32[SKINS] = o.count(4)
    for _ in range(nskins):
        o.mesh(1)
    o.guard()
    if nskins:
        o.word()
        firsts = [o.word() for _ in range(ndet)]
        a32[lists_at:lists_at + ndet] = firsts
        for d in range(ndet):
            nxt = firsts[d + 1] if d + 1 < ndet else nskins
            a32[lists_at + ndet + d] = s32(nxt - firsts[d])
    o.guard()

    if v < 17:
        if len(kf_start) != len(seqs):
            raise ShapeError("sequences without their keyframe records")
        for s, start in zip(seqs, kf_start):
            k = s["numKeyframes"]
            if k < 0 or start < 0 or start + k > len(keyframes):
                raise ShapeError("a sequence beyond the keyframe records")
            if k == 0:
                continue
            sets = s["sets"]
            n_node = len(sets["rotation"])
            n_obj = len(set(sets["visibility"]) | set(sets["frame"]) | set(sets["materialFrame"]))
            n_dec = len(sets["decal"])
            kf = keyframes[start]
            bases = [kf[0] if n_node else 0, kf[1] if n_obj else 0, kf[2] if n_dec else 0]
            for base, n, size in ((bases[0], n_node, nstates), (bases[1], n_obj, nos),
                                  (bases[2], n_dec, a32[DSTATES])):
                if n and (base < 0 or base + n * k > size):
                    raise ShapeError("keyframe states beyond their array")
            s["baseRotation"] = s["baseTranslation"] = bases[0]
            s["baseObjectState"], s["baseDecalState"] = bases[1], bases[2]
            rot = o.a16[rot_at:]
            rearrange_states(rot, bases[0], k, n_node, 4)
            o.a16[rot_at:] = rot
            for at, base, n, size in ((trans_at, bases[0], n_node, 3),
                                      (ostates_at, bases[1], n_obj, 3),
                                      (dstates_at, bases[2], n_dec, 1)):
                part = a32[at:]
                rearrange_states(part, base, k, n, size)
                a32[at:] = part
    return (np.array(a32, dtype=np.int64), np.array(o.a16, dtype=np.int64),
            np.array(o.a8, dtype=np.int64), seqs, mats)


def read_file(data):
    """The engine's model of a file after TSShape::read and init."""
    r = Reader(data)
    word = r.one("I")
    v = word & 0xFF
    exporter = (word >> 16) & 0xFFFF
    exporter = exporter - 0x10000 if exporter & 0x8000 else exporter
    if not 13 <= v <= 25:
        raise ShapeError("version %d cannot be read" % v)
    m = {"version": v, "exporter": exporter}
    if v < 19:
        a32, b16, b8, m["sequences"], m["materials"] = read_old_areas(r, v, exporter)
        return assemble(m, a32, b16, b8)
    n, a16, a8 = r.take("III")
    if not a16 <= a8 <= n or r.pos + 4 * n > len(data):
        raise ShapeError("bad area sizes")
    base = r.pos
    a32 = np.frombuffer(data, "<i4", a16, base)
    b16 = np.frombuffer(data, "<i2", 2 * (a8 - a16), base + 4 * a16)
    b8 = np.frombuffer(data, "i1", 4 * (n - a8), base + 4 * a8)
    r.pos = base + 4 * n
    m["sequences"] = [read_sequence(r, v, []) for _ in range(r.one("I"))]
    m["materials"] = read_materials(r, v)
    return assemble(m, a32, b16, b8)


def assemble(m, a32, b16, b8):
    """TSShape::assembleShape over the three areas (the file's own, or those the converter
    builds from a file below 19), then init."""
    v, seqs = m["version"], m["sequences"]
    ar = AreaReader(a32, b16, b8)
    nn, no, nd, nss, nifl = ar.i(5)
    if v >= 22:
        nrot, ntr, nus, nas, narb = ar.i(5)
    else:
        nrot = ntr = ar.i() - nn
        nus = nas = narb = 0
    ngr = ar.i() if v >= 24 else 0
    nos, nds, ntrig, ndet, nmesh = ar.i(5)
    nskins = ar.i() if v < 23 else 0
    nnames = ar.i()
    m["smallestVisibleSize"] = F32(ar.i())
    m["smallestVisibleDetail"] = ar.i()
    ar.guard()
    m["radius"], m["secondRadius"] = ar.f(), ar.f()
    m["center"] = ar.f(3)
    m["bounds"] = ar.f(6)
    ar.guard()

    def recs(count, fields):
        out = []
        for _ in range(count):
            out.append(dict(zip(fields, ar.i(len(fields)))))
        ar.guard()
        return out

    m["nodes"] = recs(nn, ("nameIndex", "parentIndex", "firstObject", "firstChild",
                           "nextSibling"))
    m["objects"] = recs(no, ("nameIndex", "numMeshes", "startMeshIndex", "nodeIndex",
                             "nextSibling", "firstDecal"))
    m["decals"] = recs(nd, ("nameIndex", "numMeshes", "startMeshIndex", "objectIndex",
                            "nextSibling"))
    m["iflMaterials"] = recs(nifl, ("nameIndex", "materialSlot", "firstFrame",
                                    "firstFrameTimeIndex", "numFrames"))
    firsts = [ar.i(nss) for _ in range(3)]
    ar.guard()
    nums = [ar.i(nss) for _ in range(3)]
    ar.guard()
    m["subShapes"] = [{"firstNode": firsts[0][s], "firstObject": firsts[1][s],
                       "firstDecal": firsts[2][s], "numNodes": nums[0][s],
                       "numObjects": nums[1][s], "numDecals": nums[2][s]} for s in range(nss)]
    # Below 16 a mesh index list names the slots: a negative entry is an absent mesh with no
    # record (not even a type word).
    nslots, index_list = nmesh, None
    if v < 16:
        nslots = ar.i()
        index_list = ar.i(nslots)
        if nmesh > nslots:
            raise ShapeError("more meshes than mesh slots")

    def quats(count):
        vals = ar.get(16, 4 * count)
        return [tuple(vals[4 * i:4 * i + 4]) for i in range(count)]

    def points(count):
        vals = ar.f(3 * count)
        return [vals[3 * i:3 * i + 3] for i in range(count)]

    m["defaultRotations"] = quats(nn)
    m["defaultTranslations"] = points(nn)
    m["nodeTranslations"] = points(ntr)
    m["nodeRotations"] = [q16_to_q8(q) for q in quats(nrot)]
    ar.guard()
    if v >= 22:
        m["uniformScales"] = ar.f(nus)
        m["alignedScales"] = points(nas)
        m["arbitraryFactors"] = points(narb)
        m["arbitraryRotations"] = quats(narb)
        ar.guard()
    else:
        m["uniformScales"], m["alignedScales"] = [], []
        m["arbitraryFactors"], m["arbitraryRotations"] = [], []
    if v >= 24:
        m["groundTranslations"] = points(ngr)
        m["groundRotations"] = [q16_to_q8(q) for q in quats(ngr)]
        ar.guard()
    else:
        m["groundTranslations"], m["groundRotations"] = [], []
    if v < 22:
        for s in seqs:
            g = len(m["groundTranslations"])
            for f in range(s["numGroundFrames"]):
                src = s["firstGroundFrame"] + f - nn
                m["groundTranslations"].append(m["nodeTranslations"][src])
                m["groundRotations"].append(m["nodeRotations"][src])
            s["firstGroundFrame"] = g
            s["baseTranslation"] -= nn
            s["baseRotation"] -= nn
            s["baseScale"] = 0
    ostates = []
    for _ in range(nos):
        vis = ar.f()
        fr, mf = ar.i(2)
        ostates.append([vis, fr, mf])
    ar.guard()
    m["objectStates"] = ostates
    m["decalStates"] = [[x] for x in ar.i(nds)]
    ar.guard()
    trig = []
    for _ in range(ntrig):
        st = ar.i() & 0xFFFFFFFF
        trig.append([st, ar.f()])
    ar.guard()
    m["triggers"] = trig
    dets = []
    for _ in range(ndet):
        nm, ss, od = ar.i(3)
        size, avg, mx = ar.f(3)
        dets.append({"nameIndex": nm, "subShape": ss, "objectDetail": od, "size": size,
                     "averageError": avg, "maxError": mx, "polyCount": ar.i()})
    ar.guard()
    m["details"] = dets
    meshes, types = [], []
    for i in range(nslots):
        if index_list is not None and index_list[i] < 0:
            meshes.append(None)
            types.append(4)
            continue
        t = ar.i()
        types.append(t)
        if t >= 4:
            meshes.append(None)
            continue
        if t == 2:
            meshes.append(read_decal(ar, v))
            continue
        if t not in (0, 1, 3):
            raise ShapeError("mesh %d: kind %d cannot be read yet" % (i, t))
        meshes.append(read_mesh(ar, v, meshes, t))
    ar.guard()
    m["meshes"], m["meshTypes"] = meshes, types
    names = []
    b = bytes(b8.astype(np.uint8))
    pos = ar.c[8]
    for _ in range(nnames):
        end = b.index(b"\0", pos)
        names.append(b[pos:end].decode("latin-1"))
        pos = end + 1
    m["names"] = names
    if v < 23:
        ar.c[8] = pos
        ar.guard()
        first, count = ar.i(ndet), ar.i(ndet)
        ar.guard()
        skins = []
        for _ in range(nskins):
            skins.append(read_mesh(ar, v, meshes, 1))
        ar.guard()
        fixup_old_skins(m, nslots, skins, first, count)
    init(m)
    return m


def read_decal(ar, v):
    r = {"kind": 2}
    if v < 20:
        ar.guard()
        ar.i(15)
    p = ar.i()
    pairs = ar.get(16, 2 * p)
    words = ar.i(p)
    r["prims"] = [[pairs[2 * k], pairs[2 * k + 1], words[k]] for k in range(p)]
    r["indices"] = [x & 0xFFFF for x in ar.get(16, ar.i())]
    if v < 20:
        ar.i(3)
        ar.guard()
    nf = ar.i()
    r["starts"] = ar.i(nf)
    if v >= 19:
        sp, tp = ar.f(4 * nf), ar.f(4 * nf)
        r["texgenS"] = [sp[4 * k:4 * k + 4] for k in range(nf)]
        r["texgenT"] = [tp[4 * k:4 * k + 4] for k in range(nf)]
    else:
        r["texgenS"], r["texgenT"] = [], []
    r["material"] = ar.i()
    ar.guard()
    return r


def read_mesh(ar, v, meshes, kind=0):
    ar.guard()
    r = {"kind": kind}
    r["vertexFrames"], r["texCoordFrames"], r["shareParent"] = ar.i(3)
    r["bounds"], r["center"], r["radius"] = ar.f(6), ar.f(3), ar.f()
    n = ar.i()
    sp = r["shareParent"]
    own = sp < 0
    pos = ar.f(3 * n) if own else None
    t = ar.i()
    if own:
        uv = ar.f(2 * t)
        r["tverts"] = [uv[2 * i:2 * i + 2] for i in range(t)]
        nor = ar.f(3 * n)
        if v > 21:
            ar.get(8, n)
        r["verts"] = [pos[3 * i:3 * i + 3] for i in range(n)]
        r["normals"] = [nor[3 * i:3 * i + 3] for i in range(n)]
    else:
        r["verts"], r["normals"], r["tverts"] = meshes[sp]["verts"], meshes[sp]["normals"], \
            meshes[sp]["tverts"]
    r["normalCodes"] = n if v > 21 else 0
    p = ar.i()
    pairs = ar.get(16, 2 * p)
    words = ar.i(p)
    i = ar.i()
    idx = ar.get(16, i)
    file_prims = [[pairs[2 * k] & 0xFFFF, pairs[2 * k + 1] & 0xFFFF, words[k]] for k in range(p)]
    out = leave_as_multiple_strips(file_prims, idx)
    r["prims"] = out
    # The regrouped index array, rebuilt in output order.
    r["indices"] = regrouped_indices(file_prims, idx)
    mcount = ar.i()
    r["merge"] = [x & 0xFFFF for x in ar.get(16, mcount)]
    r["vertsInFrame"] = ar.i()
    flags = ar.i() & 0xFFFFFFFF
    if r["normalCodes"]:
        flags |= NORMAL_CODES
    r["flags"] = flags
    ar.guard()
    if kind == 3:
        nc = ar.i()
        words = ar.get(32, 8 * nc)
        cl = []
        for k in range(nc):
            w = words[8 * k:8 * k + 8]
            cl.append([w[0], w[1]] + [bitsf(x) for x in w[2:6]] + [w[6], w[7]])
        r["clusters"] = cl
        for k in ("frameStart", "frameFirstVertex", "frameVertexTotal", "frameFirstTexCoord"):
            r[k] = ar.i(ar.i())
        r["depthWriteAlways"] = 1 if ar.i() else 0
        ar.guard()
    elif kind == 1:
        n = ar.i()
        pos, nor = ar.f(3 * n), ar.f(3 * n)
        if v > 21:
            ar.get(8, n)
        r["skinVerts"] = [pos[3 * k:3 * k + 3] for k in range(n)]
        r["skinNormals"] = [nor[3 * k:3 * k + 3] for k in range(n)]
        nt = ar.i()
        tr = ar.f(16 * nt)
        r["boneTransforms"] = [tr[16 * k:16 * k + 16] for k in range(nt)]
        ne = ar.i()
        vi, bi, wi = ar.i(ne), ar.i(ne), ar.f(ne)
        r["entries"] = [[vi[k], bi[k], wi[k]] for k in range(ne)]
        r["boneNodes"] = ar.i(ar.i())
        ar.guard()
    if v < 19:
        # No stored bounds: computed from the vertices (through an identity transform, which
        # turns -0 into 0).
        r["bounds"], r["center"], r["radius"] = mesh_bounds(
            [[F32(x) + F32(0) for x in p] for p in r["verts"]])
    return r


def regrouped_indices(file_prims, idx, min_strip=1):
    out_i, pending, prev = [], [], -99999
    for first, count, word in file_prims:
        seg = idx[first:first + count]
        if word != prev:
            out_i.extend(pending)
            pending = []
            prev = word
        if (word & TYPE_MASK) == 0:
            out_i.extend(seg[:count // 3 * 3])
        elif count >= min_strip + 2:
            out_i.extend(seg)
        else:
            pending.extend(unwind(seg))
    out_i.extend(pending)
    return out_i


def links(m):
    """The node, object and decal links as init derives them."""
    nodes, objects, decals = m["nodes"], m["objects"], m["decals"]
    for n in nodes:
        n["firstObject"] = n["firstChild"] = n["nextSibling"] = -1
    for i, n in enumerate(nodes):
        p = n["parentIndex"]
        if p < 0:
            continue
        if nodes[p]["firstChild"] < 0:
            nodes[p]["firstChild"] = i
        else:
            c = nodes[p]["firstChild"]
            while nodes[c]["nextSibling"] >= 0:
                c = nodes[c]["nextSibling"]
            nodes[c]["nextSibling"] = i
    for i, o in enumerate(objects):
        o["nextSibling"] = o["firstDecal"] = -1
        nd = o["nodeIndex"]
        if nd < 0:
            continue
        if nodes[nd]["firstObject"] < 0:
            nodes[nd]["firstObject"] = i
        else:
            c = nodes[nd]["firstObject"]
            while objects[c]["nextSibling"] >= 0:
                c = objects[c]["nextSibling"]
            objects[c]["nextSibling"] = i
    for i, d in enumerate(decals):
        d["nextSibling"] = -1
        o = objects[d["objectIndex"]]
        if o["firstDecal"] < 0:
            o["firstDecal"] = i
        else:
            c = o["firstDecal"]
            while decals[c]["nextSibling"] >= 0:
                c = decals[c]["nextSibling"]
            decals[c]["nextSibling"] = i


def skin_init(r):
    """TSSkinMesh::init: at most six pairs above 0.01 a vertex in file order, the rest spread
    over them; pairs by bone; vertices (stably) by pair count, then bones; indices, coordinates
    and the vertex arrays remapped; runs of at most 127 equal bone sets."""
    n = len(r["skinVerts"])
    pairs = [[] for _ in range(n)]
    dropped = [F32(0)] * n
    for v, b, w in r["entries"]:
        if w > F32(0.01) and len(pairs[v]) < 6:
            pairs[v].append([b, F32(w)])
        else:
            dropped[v] = F32(dropped[v] + F32(w))
    for v in range(n):
        c = len(pairs[v])
        for p in pairs[v]:
            p[1] = F32(p[1] + F32(dropped[v] / F32(c)))
        pairs[v].sort(key=lambda p: p[0])
    order = sorted(range(n), key=lambda v: (len(pairs[v]), [p[0] for p in pairs[v]]))
    remap = [0] * n
    for i, v in enumerate(order):
        remap[v] = i
    r["skinVerts"] = [r["skinVerts"][v] for v in order]
    r["skinNormals"] = [r["skinNormals"][v] for v in order]
    r["skinWeights"] = [(pairs[v][0][1] if pairs[v] else F32(0),
                         pairs[v][1][1] if len(pairs[v]) > 1 else F32(0)) for v in order]
    if len(r["tverts"]) >= n and n:
        r["tverts"] = [r["tverts"][v] for v in order] + r["tverts"][n:]
    r["indices"] = [remap[x] if x < n else x for x in r["indices"]]
    r["entries"] = [[remap[v], b, wt] for v, b, wt in r["entries"]]
    r["verts"] = list(r["skinVerts"]) + r["verts"][n:]
    r["normals"] = list(r["skinNormals"]) + r["normals"][n:]
    runs, bones, extra = [], [], []
    length = 0
    for i, v in enumerate(order):
        if len(pairs[v]) > 2:
            extra.extend(p[1] for p in pairs[v])
        key = [p[0] for p in pairs[v]]
        if i > 0 and key == [p[0] for p in pairs[order[i - 1]]] and length < 127:
            length += 1
            continue
        if i > 0:
            prev = [p[0] for p in pairs[order[i - 1]]]
            runs.append((length, len(bones), len(prev)))
            bones.extend(prev)
        length = 1
    if n:
        last = [p[0] for p in pairs[order[-1]]]
        runs.append((length, len(bones), len(last)))
        bones.extend(last)
    r["runs"], r["batchBones"], r["extraWeights"] = runs, bones, extra


def init(m):
    """TSShape::init on the engine's model."""
    links(m)
    nodes, objects = m["nodes"], m["objects"]
    flags = 0
    for s in m["sequences"]:
        kind = s["flags"] & 7
        if kind and kind > flags & 7:
            flags = (flags & ~7) | kind
    dets = m["details"]
    for i, d in enumerate(dets):
        if d["size"] < 0:
            d["alphaIn"] = d["alphaOut"] = F32(0)
        elif i + 1 == len(dets) or dets[i + 1]["size"] < 0:
            d["alphaIn"], d["alphaOut"] = F32(0), F32(-1)
        elif dets[i + 1]["subShape"] < 0:
            d["alphaIn"], d["alphaOut"] = F32(0.15), F32(0.1)
        else:
            d["alphaIn"], d["alphaOut"] = F32(-1), F32(-1)
    subs, meshes = m["subShapes"], m["meshes"]
    for d in dets:
        if d["subShape"] < 0:
            continue
        sub = subs[d["subShape"]]
        total = 0
        for oi in range(sub["firstObject"], sub["firstObject"] + sub["numObjects"]):
            o = objects[oi]
            if 0 <= d["objectDetail"] < o["numMeshes"]:
                mr = meshes[o["startMeshIndex"] + d["objectDetail"]]
                if mr is not None:
                    total += mesh_polys(mr)
        d["polyCount"] = total
    total = 0
    for o in objects:
        longest = 0
        for j in range(o["numMeshes"]):
            mr = meshes[o["startMeshIndex"] + j]
            if mr is not None:
                mr["mergeSaveStart"] = total
                longest = max(longest, len(mr["merge"]))
        total += longest
    m["totalVertexCount"] = total
    m["frameCount"] = max([s[1] for s in m["objectStates"]] + [0]) + 1
    m["materialFrameCount"] = max([s[2] for s in m["objectStates"]] + [0]) + 1
    mats = m["materials"]
    for sub in subs:
        end = sub["firstObject"] + sub["numObjects"]
        sub["firstTranslucent"] = end
        found = False
        for oi in range(sub["firstObject"], end):
            o = objects[oi]
            for j in range(o["numMeshes"]):
                mr = meshes[o["startMeshIndex"] + j]
                if mr is None or found:
                    continue
                for _, _, word in mr["prims"]:
                    if word & NO_MATERIAL:
                        continue
                    fl = mats[word & 0x0FFFFFFF]["flags"]
                    if fl & MAT_AUX:
                        continue
                    if fl & MAT_TRANSLUCENT:
                        flags |= 0x80
                        sub["firstTranslucent"] = oi
                        found = True
                        break
            if found:
                break
    m["shapeFlags"] = flags
    for mr in meshes:
        if mr is not None and mr["kind"] == 1:
            skin_init(mr)
    for mr in meshes:
        if mr is None or mr["kind"] == 2:
            continue
        used = sorted({w & 0x0FFFFFFF for _, _, w in mr["prims"] if not w & NO_MATERIAL})
        mr["usedMaterials"] = used
        mr["usedBits"] = (max(used) if used else 0) + 1


# ---- canonical text ----------------------------------------------------------------------------

def g(x):
    return "%.9g" % float(F32(x))


def dump(m):
    out = []
    w = out.append
    w("shape %d %d 0x%x" % (m["version"], m["exporter"], m["shapeFlags"]))
    w("smallest %s %d" % (g(m["smallestVisibleSize"]), m["smallestVisibleDetail"]))
    w("radius %s %s" % (g(m["radius"]), g(m["secondRadius"])))
    w("center %s" % " ".join(g(x) for x in m["center"]))
    w("bounds %s" % " ".join(g(x) for x in m["bounds"]))
    w("counts %d %d %d" % (m["frameCount"], m["materialFrameCount"], m["totalVertexCount"]))
    for i, n in enumerate(m["nodes"]):
        w("node %d %d %d %d %d %d rot %s trans %s" % (
            i, n["nameIndex"], n["parentIndex"], n["firstObject"], n["firstChild"],
            n["nextSibling"], " ".join(str(c) for c in m["defaultRotations"][i]),
            " ".join(g(x) for x in m["defaultTranslations"][i])))
    for i, o in enumerate(m["objects"]):
        w("object %d %d %d %d %d %d %d" % (i, o["nameIndex"], o["numMeshes"], o["startMeshIndex"],
                                           o["nodeIndex"], o["nextSibling"], o["firstDecal"]))
    for i, d in enumerate(m["decals"]):
        w("decal %d %d %d %d %d %d" % (i, d["nameIndex"], d["numMeshes"], d["startMeshIndex"],
                                       d["objectIndex"], d["nextSibling"]))
    for i, f in enumerate(m["iflMaterials"]):
        w("ifl %d %d %d %d %d %d" % (i, f["nameIndex"], f["materialSlot"], f["firstFrame"],
                                     f["firstFrameTimeIndex"], f["numFrames"]))
    for i, s in enumerate(m["subShapes"]):
        w("subshape %d %d %d %d %d %d %d %d" % (i, s["firstNode"], s["numNodes"], s["firstObject"],
                                                s["numObjects"], s["firstDecal"], s["numDecals"],
                                                s["firstTranslucent"]))
    for i, (vis, fr, mf) in enumerate(m["objectStates"]):
        w("objectstate %d %s %d %d" % (i, g(vis), fr, mf))
    for i, (fr,) in enumerate(m["decalStates"]):
        w("decalstate %d %d" % (i, fr))
    for i, d in enumerate(m["details"]):
        w("detail %d %d %d %d %s %s %s %d %s %s" % (
            i, d["nameIndex"], d["subShape"], d["objectDetail"], g(d["size"]),
            g(d["averageError"]), g(d["maxError"]), d["polyCount"], g(d["alphaIn"]),
            g(d["alphaOut"])))
    for i, s in enumerate(m["sequences"]):
        sets = s["sets"]
        w("sequence %d %d %d %s %d %d %d %d %d %d %d %d %d %s %d 0x%x 0x%x" % (
            i, s["nameIndex"], s["numKeyframes"], g(s["duration"]), s["baseRotation"],
            s["baseTranslation"], s["baseScale"], s["baseObjectState"], s["baseDecalState"],
            s["firstGroundFrame"], s["numGroundFrames"], s["firstTrigger"], s["numTriggers"],
            g(s["startOffset"]), s["priority"], s["flags"], s["changeFlags"]))
        for k in ("rotation", "translation", "scale", "visibility", "frame", "materialFrame",
                  "decal", "ifl"):
            w(" set %s%s" % (k, "".join(" %d" % x for x in sets[k])))
    for i, q in enumerate(m["nodeRotations"]):
        w("noderot %d %s" % (i, " ".join(str(c) for c in q)))
    for i, t in enumerate(m["nodeTranslations"]):
        w("nodetrans %d %s" % (i, " ".join(g(x) for x in t)))
    for i, s in enumerate(m["uniformScales"]):
        w("uscale %d %s" % (i, g(s)))
    for i, s in enumerate(m["alignedScales"]):
        w("ascale %d %s" % (i, " ".join(g(x) for x in s)))
    for i, s in enumerate(m["arbitraryFactors"]):
        w("arbfactor %d %s" % (i, " ".join(g(x) for x in s)))
    for i, q in enumerate(m["arbitraryRotations"]):
        w("arbrot %d %s" % (i, " ".join(str(c) for c in q)))
    for i, q in enumerate(m["groundRotations"]):
        w("groundrot %d %s" % (i, " ".join(str(c) for c in q)))
    for i, t in enumerate(m["groundTranslations"]):
        w("groundtrans %d %s" % (i, " ".join(g(x) for x in t)))
    for i, (st, pos) in enumerate(m["triggers"]):
        w("trigger %d 0x%x %s" % (i, st, g(pos)))
    for i, nm in enumerate(m["names"]):
        w("name %d %s" % (i, nm))
    for i, r in enumerate(m["meshes"]):
        if r is None:
            w("mesh %d null" % i)
            continue
        if r["kind"] == 2:
            w("mesh %d decal %d %d %d %d" % (i, len(r["prims"]), len(r["indices"]),
                                             len(r["starts"]), r["material"]))
            for j, (first, count, word) in enumerate(r["prims"]):
                w(" prim %d %d %d 0x%x" % (j, first, count, word & 0xFFFFFFFF))
            w(" indices%s" % "".join(" %d" % x for x in r["indices"]))
            for j, st in enumerate(r["starts"]):
                pl = (r["texgenS"][j] + r["texgenT"][j]) if j < len(r["texgenS"]) else []
                w(" frame %d %d%s" % (j, st, "".join(" " + g(x) for x in pl)))
            continue
        w("mesh %d 0x%x %d %d %d %d %d %d %d %d %d" % (
            i, r["flags"] | r["kind"], r["vertexFrames"], r["texCoordFrames"], r["vertsInFrame"],
            r["shareParent"], len(r["verts"]), len(r["tverts"]), r["normalCodes"],
            r["mergeSaveStart"], mesh_polys(r)))
        w(" bounds %s center %s radius %s" % (" ".join(g(x) for x in r["bounds"]),
                                              " ".join(g(x) for x in r["center"]), g(r["radius"])))
        for j, p in enumerate(r["verts"]):
            w(" vert %d %s %s" % (j, " ".join(g(x) for x in p),
                                  " ".join(g(x) for x in r["normals"][j])))
        for j, t in enumerate(r["tverts"]):
            w(" tvert %d %s" % (j, " ".join(g(x) for x in t)))
        for j, (first, count, word) in enumerate(r["prims"]):
            w(" prim %d %d %d 0x%x" % (j, first, count, word & 0xFFFFFFFF))
        w(" indices%s" % "".join(" %d" % x for x in r["indices"]))
        w(" merge%s" % "".join(" %d" % x for x in r["merge"]))
        w(" materials %d%s" % (r["usedBits"], "".join(" %d" % x for x in r["usedMaterials"])))
        if r["kind"] == 1:
            for j, nd in enumerate(r["boneNodes"]):
                w(" bone %d %d" % (j, nd))
            for j, t in enumerate(r["boneTransforms"]):
                w(" transform %d %s" % (j, " ".join(g(x) for x in t)))
            for j, (v, b, wt) in enumerate(r["entries"]):
                w(" entry %d %d %d %s" % (j, v, b, g(wt)))
            for j, p in enumerate(r["skinVerts"]):
                w(" skinvert %d %s %s %s %s" % (j, " ".join(g(x) for x in p),
                                               " ".join(g(x) for x in r["skinNormals"][j]),
                                               g(r["skinWeights"][j][0]),
                                               g(r["skinWeights"][j][1])))
            for j, (cnt, first, nb) in enumerate(r["runs"]):
                w(" run %d %d %d %d" % (j, cnt, first, nb))
            w(" batchbones%s" % "".join(" %d" % x for x in r["batchBones"]))
            w(" extra%s" % "".join(" " + g(x) for x in r["extraWeights"]))
        if r["kind"] == 3:
            for j, c in enumerate(r["clusters"]):
                w(" cluster %d %d %d %s %d %d" % (j, c[0], c[1], " ".join(g(x) for x in c[2:6]),
                                                 c[6], c[7]))
            for j in range(len(r["frameStart"])):
                w(" sortframe %d %d %d %d" % (j, r["frameStart"][j], r["frameFirstVertex"][j],
                                              r["frameVertexTotal"][j]))
            w(" texframes%s depthwrite %d" % ("".join(" %d" % x for x in r["frameFirstTexCoord"]),
                                            r["depthWriteAlways"]))
    for i, mt in enumerate(m["materials"]):
        w("material %d %s 0x%x %d %d %d %d %s %s" % (
            i, "-" if mt["name"] is None else mt["name"], mt["flags"], s32(mt["reflectance"]),
            s32(mt["bump"]), s32(mt["detail"]), s32(mt["light"]), g(mt["detailScale"]),
            g(mt["reflectionAmount"])))
    return "\n".join(out) + "\n"


def rewritten(m):
    """What TSShape::write gives for the engine's model m (version 25)."""
    w = dict(m)
    w["nodeRotations"] = [q8_to_q16(q) for q in m["nodeRotations"]]
    w["groundRotations"] = [q8_to_q16(q) for q in m["groundRotations"]]
    w["smallestVisibleSize"] = int(m["smallestVisibleSize"])
    meshes = []
    for r in m["meshes"]:
        if r is None:
            meshes.append(None)
            continue
        r = dict(r)
        if r["kind"] == 2:
            # A decal read below version 19 has no planes: written as zeros.
            zero = [[F32(0)] * 4 for _ in r["starts"]]
            r["texgenS"], r["texgenT"] = r["texgenS"] or zero, r["texgenT"] or zero
        else:
            r["flags"] = r["flags"] | r["kind"]
        meshes.append(r)
    w["meshes"] = meshes
    w["details"] = [dict(d) for d in m["details"]]
    w["materials"] = [dict(mt, name=mt["name"] or "") for mt in m["materials"]]
    return write_file(w, 25)


# ---- pose: the node transforms of threads at positions (docs/shape-files.md) -------------------

def ts_interpolate(q1, q2, t):
    """The engine's rotation interpolation: shorter arc, lerp, polynomial normalisation."""
    q1 = [F32(c) for c in q1]
    q2 = [F32(c) for c in q2]
    t = F32(t)
    d = q1[0] * q2[0] + q1[1] * q2[1] + q1[2] * q2[2] + q1[3] * q2[3]
    if d < 0:
        q1 = [-c for c in q1]
    r = [F32(a + t * (b - a)) for a, b in zip(q1, q2)]
    ln = r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]
    if ln < F32(0.857):
        k = (F32(0.699368) * ln - F32(1.819985)) * ln + F32(2.126369)
    else:
        k = (F32(0.454012) * ln - F32(1.403517)) * ln + F32(1.949542)
    return [F32(c * k) for c in r]


def q8_value(q):
    return [F32(c) * F32(0.001953125) for c in q]


def q16_value(q):
    return [F32(c) / F32(32767.0) for c in q]


def rot_matrix(q):
    if float(q[0]) ** 2 + float(q[1]) ** 2 + float(q[2]) ** 2 < 1e-19:
        return np.identity(4)
    return quat_matrix([float(c) for c in q])


def mixv(a, b, t):
    return [F32(F32(x) + (F32(y) - F32(x)) * F32(t)) for x, y in zip(a, b)]


def keyframes(seq, pos):
    n = seq["numKeyframes"]
    pos = F32(pos)
    if seq["flags"] & SEQ_FLAGS["cyclic"]:
        if pos > F32(0.9999):
            pos = F32(0.9999)
        p = pos * F32(n)
        first = int(p)
        return first, 0 if first == n - 1 else first + 1, F32(p - F32(first))
    if pos == F32(1.0):
        return n - 1, n - 1, F32(0)
    p = pos * F32(n - 1)
    first = int(p)
    return first, first + 1, F32(p - F32(first))


def scale_matrix(kind, value):
    """The scale of a kind (1 uniform, 2 aligned, 4 arbitrary) as the matrix it multiplies by."""
    if kind == 1:
        return np.diag([float(value), float(value), float(value), 1.0])
    if kind == 2:
        return np.diag([float(v) for v in value] + [1.0])
    rot, factors = value
    r = rot_matrix(rot)
    return r @ np.diag([float(v) for v in factors] + [1.0]) @ np.linalg.inv(r)


def pose(m, threads):
    """Node transforms of the engine's model m for threads [(sequence index, position)]."""
    seqs = m["sequences"]
    nn = len(m["nodes"])
    shape_kind = 0
    for s in seqs:
        kind = s["flags"] & 7
        if kind and kind > shape_kind:
            shape_kind = kind
    shape_kind = 4 if shape_kind & 4 else 2 if shape_kind & 2 else 1
    blend = SEQ_FLAGS["blend"]
    order = sorted(range(len(threads)), key=lambda i: (
        1 if seqs[threads[i][0]]["flags"] & blend else 0, -seqs[threads[i][0]]["priority"], i))
    live = [(seqs[threads[i][0]], keyframes(seqs[threads[i][0]], threads[i][1])) for i in order]
    scaled = any(s["flags"] & 7 for s, _ in live)

    def seq_kind(s):
        return 2 if s["flags"] & 2 else 4 if s["flags"] & 4 else 1

    def scale_value(s, k, kf, kind_to):
        """The interpolated scale of the k-th member in the kind kind_to."""
        base, nk = s["baseScale"], s["numKeyframes"]
        k1, k2, kp = kf
        kind = seq_kind(s)
        if kind == 1:
            v = mixv([m["uniformScales"][base + k * nk + k1]],
                     [m["uniformScales"][base + k * nk + k2]], kp)[0]
            return v if kind_to == 1 else [v, v, v] if kind_to == 2 else ([0, 0, 0, 1], [v] * 3)
        if kind == 2:
            v = mixv(m["alignedScales"][base + k * nk + k1], m["alignedScales"][base + k * nk + k2],
                     kp)
            return v if kind_to == 2 else ([0, 0, 0, 1], v)
        r = ts_interpolate(q16_value(m["arbitraryRotations"][base + k * nk + k1]),
                           q16_value(m["arbitraryRotations"][base + k * nk + k2]), kp)
        f = mixv(m["arbitraryFactors"][base + k * nk + k1],
                 m["arbitraryFactors"][base + k * nk + k2], kp)
        return (r, f)

    identity_scale = {1: 1.0, 2: [1, 1, 1], 4: ([0, 0, 0, 1], [1, 1, 1])}[shape_kind]
    rots = [q16_value(q) for q in m["defaultRotations"]]
    trans = [[F32(v) for v in t] for t in m["defaultTranslations"]]
    scales = [identity_scale] * nn
    rset, tset, sset = set(), set(), set()
    for s, kf in live:
        if s["flags"] & blend:
            break
        k1, k2, kp = kf
        nk = s["numKeyframes"]
        for k, i in enumerate(s["sets"]["rotation"]):
            if i not in rset:
                rots[i] = ts_interpolate(q8_value(m["nodeRotations"][s["baseRotation"] + k * nk + k1]),
                                         q8_value(m["nodeRotations"][s["baseRotation"] + k * nk + k2]),
                                         kp)
                rset.add(i)
        for k, i in enumerate(s["sets"]["translation"]):
            if i not in tset:
                trans[i] = mixv(m["nodeTranslations"][s["baseTranslation"] + k * nk + k1],
                                m["nodeTranslations"][s["baseTranslation"] + k * nk + k2], kp)
                tset.add(i)
        if scaled and s["flags"] & 7:
            for k, i in enumerate(s["sets"]["scale"]):
                if i not in sset:
                    scales[i] = scale_value(s, k, kf, shape_kind)
                    sset.add(i)
    local = []
    for i in range(nn):
        x = rot_matrix(rots[i])
        x[:3, 3] = [float(v) for v in trans[i]]
        if scaled:
            x = x @ scale_matrix(shape_kind, scales[i])
        local.append(x)
    for s, kf in live:
        if not s["flags"] & blend:
            continue
        k1, k2, kp = kf
        nk = s["numKeyframes"]
        sets = s["sets"]
        members = sorted(set(sets["rotation"]) | set(sets["translation"]) | set(sets["scale"]))
        for i in members:
            x = np.identity(4)
            if i in sets["rotation"]:
                k = sets["rotation"].index(i)
                x = rot_matrix(ts_interpolate(
                    q8_value(m["nodeRotations"][s["baseRotation"] + k * nk + k1]),
                    q8_value(m["nodeRotations"][s["baseRotation"] + k * nk + k2]), kp))
            if i in sets["translation"]:
                k = sets["translation"].index(i)
                x[:3, 3] = [float(v) for v in mixv(
                    m["nodeTranslations"][s["baseTranslation"] + k * nk + k1],
                    m["nodeTranslations"][s["baseTranslation"] + k * nk + k2], kp)]
            if i in sets["scale"] and s["flags"] & 7:
                k = sets["scale"].index(i)
                kind = 1 if s["flags"] & 1 else 2 if shape_kind == 2 else 4
                x = x @ scale_matrix(kind, scale_value(s, k, kf, kind))
            local[i] = local[i] @ x
    world = []
    for i in range(nn):
        p = m["nodes"][i]["parentIndex"]
        world.append(world[p] @ local[i] if p >= 0 else local[i])
    return world


def pose_text(desc, args):
    m = read_file(write_file(build(desc, 25), 25))
    names = [m["names"][s["nameIndex"]] for s in m["sequences"]]
    threads = []
    triangles, detail = False, 0
    while args:
        if args[0] == "--triangles":
            triangles = True
            args = args[1:]
            continue
        if args[0] == "--detail" and len(args) > 1:
            detail = int(args[1])
            args = args[2:]
            continue
        if args[0] != "--thread" or len(args) < 2 or ":" not in args[1]:
            raise ShapeError("pose takes --thread SEQ:POS, --triangles and --detail N options")
        name, pos = args[1].rsplit(":", 1)
        if name in names:
            seq = names.index(name)
        elif name.isdigit() and int(name) < len(names):
            seq = int(name)
        else:
            raise ShapeError("no sequence %s" % name)
        threads.append((seq, float(pos)))
        args = args[2:]
    if triangles:
        return triangles_text(m, pose(m, threads), detail)
    out = []
    for i, x in enumerate(pose(m, threads)):
        out.append("node %d %s\n" % (i, " ".join("%.9g" % x[r, c] for r in range(3)
                                                  for c in range(4))))
    return "".join(out)


def triangles_text(m, world, detail):
    """The posed triangles of one detail (see the module text)."""
    dets = m["details"]
    if not 0 <= detail < len(dets):
        raise ShapeError("no detail %d" % detail)
    d = dets[detail]
    if d["subShape"] < 0:
        return ""
    sub = m["subShapes"][d["subShape"]]
    out = []
    for oi in range(sub["firstObject"], sub["firstObject"] + sub["numObjects"]):
        o = m["objects"][oi]
        if not 0 <= d["objectDetail"] < o["numMeshes"]:
            continue
        mr = m["meshes"][o["startMeshIndex"] + d["objectDetail"]]
        if mr is None or not mr.get("verts"):
            continue
        x = world[o["nodeIndex"]] if o["nodeIndex"] >= 0 else np.identity(4)
        n = mr["vertsInFrame"]
        for first, count, word in mr["prims"]:
            idx = mr["indices"][first:first + count]
            kind = word & TYPE_MASK
            if kind == 0:
                tris = idx[:count // 3 * 3]
            elif kind == PRIM_TYPES["fan"]:
                tris = []
                for k in range(2, len(idx)):
                    tris.extend([idx[0], idx[k - 1], idx[k]])
            else:
                tris = unwind(idx)
            mat = -1 if word & NO_MATERIAL else word & 0x0FFFFFFF
            for t in range(0, len(tris), 3):
                corners = []
                for v in tris[t:t + 3]:
                    if not 0 <= v < n:
                        raise ShapeError("index %d outside the frame" % v)
                    p = x @ np.array([float(c) for c in mr["verts"][v]] + [1.0])
                    q = x[:3, :3] @ np.array([float(c) for c in mr["normals"][v]])
                    uv = mr["tverts"][v] if v < len(mr["tverts"]) else [0, 0]
                    corners.append(" ".join("%.9g" % c for c in
                                            list(p[:3]) + list(q) + [float(uv[0]), float(uv[1])]))
                out.append("tri %d %s\n" % (mat, " ".join(corners)))
    return "".join(out)


# ---- sequence files (docs/shape-files.md, "Sequence files") ---------------------------------------

def write_seq_record(out, s, v, first_kf=0):
    """A sequence record of version v without its name index."""
    sets = s["sets"]
    if v >= 22:
        out += struct.pack("<I", s["flags"])
    if v >= 17:
        out += struct.pack("<i", s["numKeyframes"])
    else:
        out += struct.pack("<ii", first_kf, first_kf + s["numKeyframes"])
    out += struct.pack("<f", s["duration"])
    if v < 22:
        out += bytes([1 if s["flags"] & 0x8 else 0, 1 if s["flags"] & 0x10 else 0,
                      1 if s["flags"] & 0x20 else 0])
    out += struct.pack("<iii", s["priority"], s["firstGroundFrame"], s["numGroundFrames"])
    if v >= 22:
        out += struct.pack("<5i", s["baseRotation"], s["baseTranslation"], s["baseScale"],
                           s["baseObjectState"], s["baseDecalState"])
    elif v >= 17:
        out += struct.pack("<3i", s["baseRotation"], s["baseObjectState"], s["baseDecalState"])
    if v >= 9:
        out += struct.pack("<ii", s["firstTrigger"], s["numTriggers"])
    if v >= 8:
        out += struct.pack("<f", s["startOffset"])
    write_set(out, sets["rotation"])
    if v >= 22:
        write_set(out, sets["translation"])
        write_set(out, sets["scale"])
    if v < 17:
        write_set(out, [])
    if v >= 11:
        write_set(out, sets["decal"])
    if v >= 6:
        write_set(out, sets["ifl"])
    for k in ("visibility", "frame", "materialFrame"):
        write_set(out, sets[k])
    if v < 17:
        write_set(out, [])


def seq_name(text):
    b = (text or "").encode("latin-1")
    return struct.pack("<I", len(b)) + b


def write_seq_file(f, v):
    """The bytes of a sequence file model f: node names, old object count, the node data in the
    form of v (rotations as Quat16), sequences [(name, record, first keyframe)], triggers."""
    out = bytearray(struct.pack("<i", v))
    out += struct.pack("<i", len(f["nodes"]))
    for nm in f["nodes"]:
        out += seq_name(nm)
    out += struct.pack("<Ii", 0, f["objects"])
    if v < 17:
        out += struct.pack("<i", len(f["keyframes"]))
        for kf in f["keyframes"]:
            out += struct.pack("<3i", *kf)
    if v < 22:
        out += struct.pack("<i", len(f["states"]))
        for q, t in f["states"]:
            out += struct.pack("<4h", *q) + struct.pack("<3f", *t)
    else:
        def counted(items, fmt):
            out.extend(struct.pack("<i", len(items)))
            for x in items:
                out.extend(struct.pack(fmt, *x))

        counted(f["rotations"], "<4h")
        counted(f["translations"], "<3f")
        counted([[x] for x in f["uniformScales"]], "<f")
        counted(f["alignedScales"], "<3f")
        counted(f["arbitraryRotations"], "<4h")
        for t in f["arbitraryFactors"]:
            out += struct.pack("<3f", *t)
        counted(f["groundTranslations"], "<3f")
        for q in f["groundRotations"]:
            out += struct.pack("<4h", *q)
    out += struct.pack("<Ii", 0, len(f["sequences"]))
    for nm, rec, first_kf in f["sequences"]:
        out += seq_name(nm)
        write_seq_record(out, rec, v, first_kf)
    if v > 8:
        out += struct.pack("<i", len(f["triggers"]))
        for st, pos in f["triggers"]:
            out += struct.pack("<If", st, pos)
    return bytes(out)


def shape_node_names(m):
    return [m["names"][n["nameIndex"]] if n["nameIndex"] >= 0 else "" for n in m["nodes"]]


def sequence_file(desc, v, node_order=None):
    """The file model of DESC's file sequences at version v (see write_seq_file)."""
    if not 0 <= v <= 25:
        raise ShapeError("version %d: sequence files have versions 0 to 25" % v)
    d = dict(desc)
    d["sequences"] = desc.get("fileSequences", desc.get("sequences", []))
    m = build(d, 25)
    shape_names = shape_node_names(m)
    order = list(node_order) if node_order is not None else shape_names
    lower = [n.lower() for n in order]

    def file_index(i):
        nm = shape_names[i].lower()
        if nm not in lower:
            raise ShapeError("node %s is animated but not in the node order" % shape_names[i])
        return lower.index(nm)

    nn = len(order)
    f = {"nodes": order, "objects": len(m["objects"]), "keyframes": [], "states": [],
         "rotations": [], "translations": [], "uniformScales": [], "alignedScales": [],
         "arbitraryRotations": [], "arbitraryFactors": [], "groundTranslations": [],
         "groundRotations": [], "sequences": [], "triggers": []}
    for s in m["sequences"]:
        sets, k = s["sets"], s["numKeyframes"]
        name = m["names"][s["nameIndex"]]
        if sets["visibility"] or sets["frame"] or sets["materialFrame"] or sets["decal"]:
            raise ShapeError("sequence %s: sequence files carry no object or decal states" % name)
        if v < 22 and (sets["rotation"] != sets["translation"] or sets["scale"] or
                       s["flags"] & 7):
            raise ShapeError("sequence %s: below version 22 rotations and translations animate "
                             "the same nodes and nothing scales" % name)
        if v <= 8 and s["numTriggers"]:
            raise ShapeError("sequence %s: version %d stores no triggers" % (name, v))

        def blocks(members, base, values):
            """The file's members and their keyframe blocks in file order."""
            pairs = sorted((file_index(i), values[base + kk * k: base + (kk + 1) * k])
                           for kk, i in enumerate(members))
            return [p[0] for p in pairs], [p[1] for p in pairs]

        rs = dict(s)
        rs["sets"] = dict(sets)
        fr, rb = blocks(sets["rotation"], s["baseRotation"], m["nodeRotations"])
        ft, tb = blocks(sets["translation"], s["baseTranslation"], m["nodeTranslations"])
        rs["sets"]["rotation"], rs["sets"]["translation"] = fr, ft
        grounds = list(zip(m["groundTranslations"][s["firstGroundFrame"]:
                                                   s["firstGroundFrame"] + s["numGroundFrames"]],
                           m["groundRotations"][s["firstGroundFrame"]:
                                                s["firstGroundFrame"] + s["numGroundFrames"]]))
        first_kf = 0
        if v >= 22:
            rs["baseRotation"] = len(f["rotations"])
            for b in rb:
                f["rotations"].extend(b)
            rs["baseTranslation"] = len(f["translations"])
            for b in tb:
                f["translations"].extend(b)
            kind = s["flags"] & 7
            if kind & 1:
                fs, sb = blocks(sets["scale"], s["baseScale"], m["uniformScales"])
                rs["baseScale"] = len(f["uniformScales"])
                for b in sb:
                    f["uniformScales"].extend(b)
            elif kind & 2:
                fs, sb = blocks(sets["scale"], s["baseScale"], m["alignedScales"])
                rs["baseScale"] = len(f["alignedScales"])
                for b in sb:
                    f["alignedScales"].extend(b)
            elif kind & 4:
                fs, sb = blocks(sets["scale"], s["baseScale"], m["arbitraryFactors"])
                _, qb = blocks(sets["scale"], s["baseScale"], m["arbitraryRotations"])
                rs["baseScale"] = len(f["arbitraryFactors"])
                for b, q in zip(sb, qb):
                    f["arbitraryFactors"].extend(b)
                    f["arbitraryRotations"].extend(q)
            else:
                fs = [file_index(i) for i in sets["scale"]]
            rs["sets"]["scale"] = sorted(fs)
            rs["firstGroundFrame"] = len(f["groundTranslations"])
            for t, q in grounds:
                f["groundTranslations"].append(t)
                f["groundRotations"].append(q)
        else:
            # Node states count one rest state per file node first; below 17 they are stored
            # keyframe by keyframe, from 17 node by node.
            base = nn + len(f["states"])
            rs["baseRotation"] = rs["baseTranslation"] = base
            if v >= 17:
                for rblock, tblock in zip(rb, tb):
                    f["states"].extend(zip(rblock, tblock))
            else:
                first_kf = len(f["keyframes"])
                for kf in range(k):
                    f["keyframes"].append((base + kf * len(rb), len(m["objects"]), 0))
                    for rblock, tblock in zip(rb, tb):
                        f["states"].append((rblock[kf], tblock[kf]))
            rs["firstGroundFrame"] = nn + len(f["states"]) if grounds else 0
            f["states"].extend((q, t) for t, q in grounds)
        rs["firstTrigger"] = len(f["triggers"])
        f["triggers"].extend(m["triggers"][s["firstTrigger"]:s["firstTrigger"] + s["numTriggers"]])
        f["sequences"].append((name, rs, first_kf))
    return f


def import_sequences(sm, f):
    """TSShape::importSequences of a version-25 file model f into the engine's model sm."""
    names_lower = [n.lower() for n in sm["names"]]
    shape_nodes = [n["nameIndex"] for n in sm["nodes"]]
    seen, node_map = {}, []
    for nm in f["nodes"]:
        idx = names_lower.index(nm.lower()) if nm and nm.lower() in names_lower else (
            -1 if not nm else None)
        if idx is None:
            raise ShapeError("node %s is not in the shape" % nm)
        k = seen.get(idx, 0) if idx >= 0 else 0
        if idx >= 0:
            seen[idx] = k + 1
        matches = [i for i, x in enumerate(shape_nodes) if x == idx]
        if k >= len(matches):
            raise ShapeError("node %s is not in the shape" % nm)
        node_map.append(matches[k])
    bases = {"rot": len(sm["nodeRotations"]), "trans": len(sm["nodeTranslations"]),
             1: len(sm["uniformScales"]), 2: len(sm["alignedScales"]),
             4: len(sm["arbitraryFactors"]), "ground": len(sm["groundTranslations"]),
             "trig": len(sm["triggers"])}
    sm["nodeRotations"] += [q16_to_q8(q) for q in f["rotations"]]
    sm["nodeTranslations"] += f["translations"]
    sm["uniformScales"] += f["uniformScales"]
    sm["alignedScales"] += f["alignedScales"]
    sm["arbitraryRotations"] += f["arbitraryRotations"]
    sm["arbitraryFactors"] += f["arbitraryFactors"]
    sm["groundTranslations"] += f["groundTranslations"]
    sm["groundRotations"] += [q16_to_q8(q) for q in f["groundRotations"]]
    for nm, rec, _ in f["sequences"]:
        s = dict(rec)
        if nm.lower() in [n.lower() for n in sm["names"]]:
            s["nameIndex"] = [n.lower() for n in sm["names"]].index(nm.lower())
        elif nm:
            sm["names"].append(nm)
            s["nameIndex"] = len(sm["names"]) - 1
        else:
            s["nameIndex"] = -1
        s["baseRotation"] += bases["rot"]
        s["baseTranslation"] += bases["trans"]
        kind = s["flags"] & 7
        kind = 1 if kind & 1 else 2 if kind & 2 else 4 if kind & 4 else 0
        if kind:
            s["baseScale"] += bases[kind]
        sets = dict(s["sets"])
        for key in ("rotation", "translation", "scale"):
            sets[key] = sorted({node_map[j] for j in sets[key] if j < len(node_map)})
        s["sets"] = sets
        s["firstTrigger"] += bases["trig"]
        s["firstGroundFrame"] += bases["ground"]
        sm["sequences"].append(s)
    sm["triggers"] += f["triggers"]


def export_sequences(sm):
    """TSShape::exportSequences of the engine's model sm."""
    f = {"nodes": shape_node_names(sm), "objects": len(sm["objects"]),
         "rotations": [q8_to_q16(q) for q in sm["nodeRotations"]],
         "translations": sm["nodeTranslations"], "uniformScales": sm["uniformScales"],
         "alignedScales": sm["alignedScales"], "arbitraryRotations": sm["arbitraryRotations"],
         "arbitraryFactors": sm["arbitraryFactors"],
         "groundTranslations": sm["groundTranslations"],
         "groundRotations": [q8_to_q16(q) for q in sm["groundRotations"]],
         "sequences": [(sm["names"][s["nameIndex"]] if s["nameIndex"] >= 0 else "", s, 0)
                       for s in sm["sequences"]],
         "triggers": sm["triggers"]}
    return write_seq_file(f, 25)


def sequences_command(args):
    if len(args) < 2:
        raise ShapeError("sequences takes DESC OUT")
    with open(args[0]) as fh:
        desc = json.load(fh)
    version, order, rewrite = 25, None, False
    rest = args[2:]
    while rest:
        if rest[0] == "--version" and len(rest) > 1:
            version = int(rest[1])
            rest = rest[2:]
        elif rest[0] == "--node-order" and len(rest) > 1:
            order = [n.strip() for n in rest[1].split(",")]
            rest = rest[2:]
        elif rest[0] == "--rewritten":
            rewrite = True
            rest = rest[1:]
        else:
            raise ShapeError("unknown option %s" % rest[0])
    f = sequence_file(desc, version, order)
    data = write_seq_file(f, version)
    if rewrite:
        if version != 25:
            raise ShapeError("--rewritten imports a version-25 file")
        sm = read_file(write_file(build(desc, 25), 25))
        import_sequences(sm, f)
        data = export_sequences(sm)
    with open(args[1], "wb") as fh:
        fh.write(data)


def main(argv):
    try:
        if len(argv) >= 2 and argv[0] == "dump":
            with open(argv[1], "rb") as f:
                sys.stdout.write(dump(read_file(f.read())))
            return 0
        if len(argv) >= 2 and argv[0] == "pose":
            with open(argv[1]) as f:
                desc = json.load(f)
            sys.stdout.write(pose_text(desc, argv[2:]))
            return 0
        if len(argv) >= 3 and argv[0] == "sequences":
            sequences_command(argv[1:])
            return 0
        if len(argv) >= 3 and argv[0] == "shape":
            version, rewrite = 25, False
            rest = argv[3:]
            while rest:
                if rest[0] == "--version" and len(rest) > 1:
                    version = int(rest[1])
                    rest = rest[2:]
                elif rest[0] == "--rewritten":
                    rewrite = True
                    rest = rest[1:]
                else:
                    raise ShapeError("unknown option %s" % rest[0])
            with open(argv[1]) as f:
                desc = json.load(f)
            if version < 13:
                raise ShapeError("version %d: only 13 to 25 can be written" % version)
            if version < 19:
                data = write_old_file(build(desc, 19), version)
            else:
                data = write_file(build(desc, version), version)
            if rewrite:
                if version != 25:
                    raise ShapeError("--rewritten is the version-25 writer's output")
                data = rewritten(read_file(data))
            with open(argv[2], "wb") as f:
                f.write(data)
            return 0
        sys.stderr.write(__doc__)
        return 1
    except (ShapeError, KeyError, ValueError, OSError) as e:
        sys.stderr.write("shapeWriter: %s: %s\n" % (argv[1] if len(argv) > 1 else "", e))
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
