"""The demo building with two game entities: one of a class that is no scene object, then a
marker with one of its fields and one name that is no field of it.

    makeEntities.py TOOLS_DIR OUT
"""
import sys

sys.path.insert(0, sys.argv[1])
import difWriter as d

res = d.build("two-rooms")
res.entities = [
    {"datablock": "", "gameClass": "ScriptObject", "pos": (1.0, 2.0, 0.0),
     "properties": [("class", "Hijack")]},
    {"datablock": "", "gameClass": "Marker", "pos": (1.0, 2.0, 0.5),
     "properties": [("msToNext", "250"), ("bogus", "1")]},
]
with open(sys.argv[2], "wb") as f:
    f.write(res.write())
