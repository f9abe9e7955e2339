#!/usr/bin/env python3
"""The demo disc's first screen, shot from the real program headless and compared exactly with
golden frames (Pillow reads the screenshots and the goldens; test-only).

    checkDemoScreen.py PROGRAM DISC WORKDIR GOLDENDIR [--write-golden]

Runs of 90 frames, system language 1, in the three picture heights of the TV modes: 448 lines
(eurgb60, the default), 480 (eurgb60-progressive) and 528 (pal). In each, "idle" runs without
input and "pick_blue" with a recorded input script beside this file that points at the Blue
button and presses and releases A (pick_blue.input: the pointer's -1..1 spans the picture in
every mode, as the layout does). A shot must equal
GOLDENDIR/NAME_LINES.png on every pixel: the renderer and the display copy are bit-exact. The
shots stay in WORKDIR.
Screens beyond the first run in one mode only (SINGLE): "lists" (480 lines) opens the list screen
with button 1 and moves down three rows (lists.input); besides its golden, a few pixels must be
within 2 per channel of the colours the screen draws (the display copy's 4:2:2 round trip moves a
channel by a level or so). "lists_tabs" opens it too and presses A on the tab book's "Info" tab
(lists_tabs.input). "lists_log" picks two rows and presses A on the "Log" tab (lists_log.input):
the log's welcome line with its underlined match and the two "Picked" lines; "lists_log_help"
then presses A on that match, which selects the "Info" page (lists_log_help.input). "lists_menu" opens the list screen and presses A on its sort menu (the
menu's list open, lists_menu.input); "lists_sorted" then chooses "By score" (lists_sorted.input).
"lists_values" presses A on the "Values" tab and RIGHT twice: the level slider goes from 0.5 to
0.7 and its meter fills 168 of its 240 pixels (lists_values.input).
"lists_tree" presses A on the "Tree" tab and then on the tree's root expander (lists_tree.input).
"world_tour" (480 lines, ntsc-progressive) enters the 3D world with PLUS and presses PLUS again
at frame 72 (world_tour.input): the guided tour's path camera becomes the control object at its
first knot and is shot at frame 132 on its way round the crates.
"intro_movie" presses B (intro.input): the movie screen plays the intro movie, shot at frame 75
with the movie centred on black and the second subtitle below it.
"intro_back" runs the same input to frame 160, a few frames after the movie's end: the first
screen, left while it was still fading in and typing its title, is back whole: not dim, the
title typed, the trophy at its camera distance (intro.input).
"fading" (no input) is shot at frame 30, half-way through the start-up fade: the trophy's view
lies below the fader like the rest of the screen, so it is dimmed with it.
"trophy" (480 lines, no input) runs 120 frames and must equal its golden; a second run of 150
frames must differ from it inside the trophy's object view (420, 290, extent 180 x 120: the
sequence and the turn move) and equal it in the band of 20 pixels around the view.
Every world case enters the world with PLUS at frame 10. The world lights its scene once it is
built (a stepped relight of the terrain and the building by the sun and the room's static light,
frames 23 to 62, while the 3D view draws nothing), so every world input and shot comes after
frame 63; the relight's cache goes to the run's fresh flash folder, and a second entry loads it.
"world_start" and "world_flown" (480 lines, ntsc-progressive) press PLUS (fly_camera.input): the
3D world opens, lit, shot at frame 65 before any move and at frame 122 after UP, LEFT and A were
held: the player walked, turned and jumped, seen from the observer camera, which stays at the
start pose. Besides their goldens: at the start each crate's pixels (those that differ from the
sky's colour and are redder than green by more than 8 levels: the wood, not the greenish ground
nor the grey hazed hills behind) lie inside the box of its
eight corners projected through the scripted start pose (the 90 degree field of view across 640
pixels: a focal length of 320) and fill most of it; after the walk each crate fills its box with
as many pixels as at the start, within 1 % for the rain's drops over the wood (the player walks
behind them; the camera did not move).
The crates stand on a flat ground (z = 0) and cast a shadow from each light that lights them:
the sun (azimuth 210, elevation 50: travelling along (0.321, 0.557, -0.766)) and the lamp's light
at its foot on the first crate's lid (travelling from there to each crate's origin; straight
down on the first crate). In "world_start" the ground just right of each crate, inside the
crate's footprint moved along one of its lights, is darker on every channel by at least 20
levels than the ground in front of the crate's right corner (outside every shadow), and ground
far from every crate keeps its lit colour.
The lamp mounted on the first crate's mount0 is seen in both: its pixels (bright and far more red
than blue, unlike the crates' wood, lit or in shadow) lie inside the box of its column (0.4 x 0.4 x 0.8 standing on the
mount point, the crate's lid) projected through the start pose, and fill most of it (pixels in
the fountain's spray box, whose sparks are as red, are let be).
The brick shed (world/shed.map, 4 x 4 x 3 from (-12, 8, 0)), the building's brick shell
(x 7.5..28.5, y 11.5..22.5, z -0.45..4.55), the fountain's sparks and the parked buggy's paint
are as red as either: pixels inside their projected boxes count for neither.
"world_building_outside" (480 lines, ntsc-progressive) enters the world with PLUS and presses C
at frame 62 (world_building.input): the camera moves to (13, 4, 1.55) looking along +y at the
building (world/interiors/building.dif at (8, 12, 0.05)), shot at frame 92: its outer shell under
its own light map, lit by the sun in the relight. "world_building_inside" presses C again at frame 72 (world_building_inside.input): the
camera stands in its first room at (11, 17, 1.55) looking along +x through the doorway into the
second room, shot at frame 92: the rooms' walls, floor and ceiling under their light maps, with
the room's static light baked in by the relight.
"world_fire" (480 lines, ntsc-progressive) enters the world with PLUS and presses MINUS at frame
92 (world_fire.input): the lamp's image trigger fires it, which its state script logs once
("World: the lamp fires (1)"); shot at frame 98, while it is firing. Besides its golden, the
lamp's pixels lie inside its projected mount-point box as at the start.
"world_again" (480 lines, ntsc-progressive) enters the world, walks the player off, goes back with B and
enters again (world_again.input): shot as many frames after the second entry as "world_start" is
after the first, it must equal world_start's golden: every visit starts at the start view. The
second entry loads the relight's cache from flash instead of lighting again (its log line once;
world_start's log has the line of the saved cache once). Only
the box of the gem (world/gem.dts, 0.8 high on the ground at (3, -3)), that of the fountain's
spray (2.5 units round (-9, 3), 8 high) and the pixels over the grass ring (radius 6 .. 16 round
(0, 2), billboards 0.5 high) are left out, the sky above the hills (rows above 180, where the
rain's grey drops darken the blue as they lighten it), and so are the pixels where one frame is the other
lightened on every channel within 8 levels (a rain drop or splash blended over it: the rain falls on with sim
time too, and the spinning square over the second crate turns with it), and the building's box:
the gem turns, the fountain throws, the grass sways and the building's animated lights run with
sim time, which differs between the two visits; so are the sun flare's square, whose local
flare keeps the fade it reached on the first visit, and the box round the lamp's flare (at
(-4, 0, 3.6)), which pulses with the time since the world was built.
"world_fountain" (480 lines, ntsc-progressive) enters the world (world_player.input) and is shot
at frame 152: the fountain left of the crates throws sparks and smoke.
"world_grass" (480 lines, ntsc-progressive) enters the world and turns the player for 40 frames
(world_grass.input), shot at frame 122 from the still observer camera: the grass ring round the
crates (the six small crates of the shape replicator lie right of the start view, outside it).
"world_explosion" (480 lines, ntsc-progressive) enters the world and fires the lamp with MINUS at
frame 92 (world_explosion.input): the explosion over the third crate is shot at frame 116, while it
burns: its fireball, its orange light on the crate, its sparks and the sub-explosion's burst.
"world_player" (480 lines, ntsc-progressive) enters the world (world_player.input) and is shot
at frame 92: the player (world/player.dts) stands at its mission start (13, 0), just right of the
start view, and the guide walks on the left towards its marker.
"world_flare" (480 lines, ntsc-progressive) enters the world (world_flare.input) and is shot at
frame 122 from the still observer camera: the sun's local and remote flares and the lamp's
pulsing flare on the first crate (the fade of an occluded flare is kalvo_flare_frames' case).
"world_player_walk" (480 lines, ntsc-progressive) enters the world with a Nunchuk, holds its stick
0.4 forward for 2 s and then LEFT (player_walk.input): the player walks along +y from its start
(13, 0) into the view towards the building's entrance, running with the shape's run animation,
and turns where it stopped; shot at frame 252.
"world_rain" (480 lines, ntsc-progressive) enters the world (world_player.input) and is shot at
frame 122 on the virtual clock: the light rain round the camera falling on the ground and the
crates with its splashes, and the square turning over the second crate (the drops are placed by
the seeded platform random numbers, so the frame repeats).
"world_player_camera" (480 lines, ntsc-progressive) enters the world with a Nunchuk, runs the
player forward for 1 s and presses Z (world_player_camera.input): the view switches from the still
observer camera to the player's third-person camera, behind the player at its eye's height and
its datablock's camera distance; shot at frame 182.
"world_shot" (480 lines, ntsc-progressive) fires the lamp with MINUS at frame 92 (world_fire.input)
and is shot at frame 120: the lamp's shot, a small gem, in flight over the second crate on its
arc to the ground before the third. "world_shot_pieces" runs the same input to frame 174, just
after the shot has burst there: its two gem pieces thrown up over the burst's sparks. Besides
their goldens, the gems draw lit by the world's lights: in a box round each (SHOT_BOXES) at least
that many pixels are gem green (green above red by 60 and above blue by 20) and none is dark
(every channel below 60), as an unlit shape would be.
"world_buggy" (480 lines, ntsc-progressive) enters the world (world_player.input) and is shot at
frame 122 from the still observer camera: the buggy parked on its springs at the mission's
parking place (6, -6), facing -x, at the right edge of the view, its tires drawn at the hubs.
"world_guide" (480 lines, ntsc-progressive) enters the world (world_player.input) and is shot at
frame 420: the guide, an AI player on the player's shape that starts at (-8, -4) and walks at half
speed from the moment the world is entered, stands at its marker (-8, 6) left of the crates,
clear of the shed; its arrival is logged once ("Mission: the guide reached the marker").
"world_rigid" (480 lines, ntsc-progressive) enters the world (world_player.input) and is shot at
frame 152 on the virtual clock: the rigid crate dropped tilted in front of the third crate
(around (6.5, -3)) has landed on an edge, rocked back and come to rest on the ground, upright. It
lies in the start view too: its box (1.5 units round (6.5, -3), up to 2.2: it may turn as it
lands) holds wood for the start checks like the crates' boxes, and "world_again" leaves it out,
as the crate may still be settling at the first visit's shot. The second rigid crate floats
in the pond, too far to be seen.
"viewer" (480 lines, ntsc-progressive) presses MINUS (viewer.input): the shape viewer's screen
with the demo crate playing "spin" at the centre of its black view, its thread and sequence lists
and its debug line, shot at frame 60.
--write-golden stores the shots as the goldens instead (look at them before committing);
tools/remakeGoldens.sh does that for every golden of the project.
"""
import concurrent.futures
import math
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import goldenImage  # noqa: E402

# lines, KALVO_TV, the input script of "pick_blue"
MODES = [(448, "eurgb60", "pick_blue.input"), (480, "eurgb60-progressive", "pick_blue.input"),
         (528, "pal", "pick_blue.input")]
# name, KALVO_TV, input script, pixels ((x, y), colour, what)
SINGLE = [("lists", "ntsc-progressive", "lists.input",
           [((270, 135), (90, 120, 180), "row 2 boxed in fillColorHL"),
            ((270, 93), (16, 28, 52), "row 0 on the scroll control's fill")]),
          ("lists_tabs", "ntsc-progressive", "lists_tabs.input",
           [((330, 84), (20, 32, 60), "inactive tab in fillColorNA"),
            ((452, 84), (40, 64, 110), "active tab in fillColor"),
            ((590, 112), (40, 64, 110), "the book's background beside the pane's caption")]),
          ("lists_log", "ntsc-progressive", "lists_log.input",
           [((452, 84), (20, 32, 60), "inactive \"Info\" tab in fillColorNA"),
            ((470, 119), (120, 230, 255), "the match's underline in matchColor")]),
          ("lists_log_help", "ntsc-progressive", "lists_log_help.input",
           [((452, 84), (40, 64, 110), "the \"Info\" tab active after the click"),
            ((390, 84), (20, 32, 60), "the \"Log\" tab inactive")]),
          ("lists_menu", "ntsc-progressive", "lists_menu.input",
           [((470, 52), (60, 80, 120), "the sort menu's button in fillColorNA"),
            ((470, 125), (16, 28, 52), "the open list on its scroll control's fill")]),
          ("lists_sorted", "ntsc-progressive", "lists_sorted.input",
           [((470, 52), (60, 80, 120), "the sort menu's button in fillColorNA"),
            ((470, 125), (40, 64, 110), "the list closed: the tab book's background")]),
          ("lists_values", "ntsc-progressive", "lists_values.input",
           [((400, 192), (90, 120, 180), "the level meter's bar at 0.7 in fillColor"),
            ((569, 192), (40, 64, 110), "the meter past 168 pixels: the tab book's background"),
            ((10, 10), (24, 52, 71), "the title band tinted: the screen's fill, green + 13"),
            ((10, 75), (24, 39, 71), "below the band: the screen's fill")]),
          ("lists_tree", "ntsc-progressive", "lists_tree.input",
           [((540, 84), (40, 64, 110), "the active \"Tree\" tab in fillColor"),
            ((400, 270), (16, 28, 52), "the scroll control's fill below the tree's rows")]),
          ("world_tour", "ntsc-progressive", "world_tour.input", []),
          ("world_fire", "ntsc-progressive", "world_fire.input", []),
          ("world_again", "ntsc-progressive", "world_again.input", []),
          ("world_player", "ntsc-progressive", "world_player.input", []),
          ("world_player_walk", "ntsc-progressive", "player_walk.input", []),
          ("world_player_camera", "ntsc-progressive", "world_player_camera.input", []),
          ("world_fountain", "ntsc-progressive", "world_player.input", []),
          ("world_grass", "ntsc-progressive", "world_grass.input", []),
          ("world_explosion", "ntsc-progressive", "world_explosion.input", []),
          ("world_flare", "ntsc-progressive", "world_flare.input", []),
          ("world_rain", "ntsc-progressive", "world_player.input", []),
          ("world_shot", "ntsc-progressive", "world_fire.input", []),
          ("world_shot_pieces", "ntsc-progressive", "world_fire.input", []),
          ("world_buggy", "ntsc-progressive", "world_player.input", []),
          ("world_guide", "ntsc-progressive", "world_player.input", []),
          ("world_rigid", "ntsc-progressive", "world_player.input", []),
          # The building's materials under its light maps, doubled by the exposure stage: grey
          # 128 gives the material's own colour. The relight adds its lexels to the sheets: the
          # sun's ambient and diffuse on the shell (facing the sun), the room's warm static light
          # on room 1 (strongest on the ceiling and the floor below it).
          ("world_building_outside", "ntsc-progressive", "world_building.input",
           [((150, 150), (255, 159, 121), "the shell's brick (200, 80, 60) lit by the sun"),
            ((320, 220), (200, 80, 60), "room 1's far wall through the entrance, grey 128")]),
          ("world_building_inside", "ntsc-progressive", "world_building_inside.input",
           [((150, 200), (204, 82, 62), "room 1's brick wall, the room light's edge"),
            ((200, 420), (125, 119, 110),
             "room 1's floor (90 under grey 128) warmed, left of the trophy"),
            ((320, 50), (255, 255, 255), "room 1's ceiling (230) under the light, saturated")]),
          # Shapes draw through the light manager's exposure stage (texture x lit colour x 2):
          # the viewer's crate and the trophy show their views' own lights doubled.
          ("viewer", "ntsc-progressive", "viewer.input",
           [((20, 460), (0, 0, 0), "the viewer's black background"),
            ((310, 230), (251, 247, 164), "the crate's wood beside the centre of the view")]),
          ("intro_movie", "ntsc-progressive", "intro.input",
           [((10, 10), (0, 0, 0), "the movie control's background around the movie"),
            ((200, 150), (180, 50, 50), "the countdown's field, centred at (160, 120)")]),
          ("intro_back", "ntsc-progressive", "intro.input",
           [((10, 75), (24, 39, 71), "the screen's fill at full brightness, no cover left"),
            ((406, 37), (255, 232, 151), "the title's last letter typed, in its colour"),
            ((505, 350), (148, 105, 22), "the trophy's cup at its own camera distance")]),
          ("fading", "ntsc-progressive", None,
           [((10, 75), (10, 17, 30), "the screen's fill under the fader's cover"),
            ((505, 350), (61, 39, 8), "the trophy's cup under the cover too")])]
# Cases shot at another frame than 90.
FRAMES = {"intro_movie": 75, "intro_back": 160, "fading": 30, "world_start": 65,
          "world_flown": 122, "world_grass": 122,
          "world_tour": 132, "world_fire": 98, "world_again": 147, "viewer": 60,
          "world_player": 92, "world_fountain": 152, "world_explosion": 116, "world_flare": 122,
          "world_player_walk": 252, "world_rain": 122, "world_player_camera": 182,
          "world_buggy": 122,
          "world_building_outside": 92, "world_building_inside": 92, "world_shot": 120,
          "world_shot_pieces": 174, "world_guide": 420,
          "world_rigid": 152}
# Cases that must equal another case's golden and have none of their own.
SAME_AS = {"world_again": "world_start"}
# Cases whose console log must hold a line (KALVO_CONSOLE=stderr): the line and its count.
LOG_LINES = {"world_fire": ("World: the lamp fires (1)", 1),
             "world_start": ("Successfully saved mission lighting file: 'world/world.ml'", 1),
             "world_again": (" Successfully loaded mission lighting file: 'world/world.ml'", 1),
             "world_guide": ("Mission: the guide reached the marker", 1)}
# The 3D world's cases; their checks are world_faults.
WORLD = [("world_start", "ntsc-progressive", "fly_camera.input"),
         ("world_flown", "ntsc-progressive", "fly_camera.input")]

# disc/world/world.cs: the sky's colour, the camera's start position (pitch and yaw 0: it looks
# along +y, z up) and the crates, 2 x 2 x 2 standing on z = 0 around these x, y.
WORLD_SKY = (41, 60, 97)  # (40, 60, 96) after the display copy
# disc/world/ground.dts, (160, 190, 150) after the display copy; the sun's direction and the
# place of the lamp's light.
WORLD_GROUND = (165, 190, 148)
WORLD_SUN = (0.3214, 0.5567, -0.7660)
WORLD_LAMP_LIGHT = (-4.0, 0.0, 2.0)
SHADOW_DARKER = 20
WORLD_EYE = (0.0, -12.0, 3.0)
WORLD_CRATES = [(-4.0, 0.0), (0.0, 0.0), (4.0, 6.0)]
# The rigid crate (world.cs worldRigidBuild) at rest where it fell: x, y of its middle, a half
# width that holds it turned, its top.
WORLD_RIGID = (6.5, -3.0, 1.5, 2.2)
# The grass ring (world.cs worldGrassBuild): its middle, its radii and its billboards' top.
GRASS_CENTRE = (0.0, 2.0)
GRASS_RADII = (6.0, 16.0)
GRASS_TOP = 0.5
# The lamp: a 0.4 x 0.4 x 0.8 column standing on the first crate's mount0 (its lid's middle),
# x, y of its middle and the height of its foot. Its glow texture is bright and far more red than
# blue (the wood in shadow is nearly as red against its blue, but dark).
WORLD_LAMP = (-4.0, 0.0, 2.0)
LAMP_HALF, LAMP_HEIGHT = 0.2, 0.8
LAMP_BLUE_PER_RED = 0.45
LAMP_RED = 170
# The shed: x, y of its middle, half its width and its height.
WORLD_SHED = (-10.0, 10.0, 2.0, 3.0)
# The buggy parked right of the crates, in front of the rigid one: x, y of its middle, the half size of a square round
# its body and tires, and its height.
WORLD_BUGGY = (6.0, -6.0, 1.8, 1.6)
# The building (world/interiors/building.dif at (8, 12, 0.05)): its outer shell's x, y and z spans.
# Its brick walls are as red as the wood and the glow.
WORLD_BUILDING = (7.5, 28.5, 11.5, 22.5, -0.45, 4.55)
# The explosion each firing of the lamp sets off over the third crate's lid (at z 3): its
# fireball and sparks are as bright and red as the lamp's glow. x, y, half the width, z range.
WORLD_EXPLOSION = (4.0, 6.0, 2.5, 0.0, 6.0)
# The lamp's shot in flight and its two pieces after the burst: a screen box round them
# (x0, y0, x1, y1, exclusive) and the least number of gem-green pixels in it.
SHOT_BOXES = {"world_shot": ((276, 214, 298, 233), 30),
              "world_shot_pieces": ((366, 264, 398, 294), 100)}


# The trophy's object view in the 480-line frame, and the band around it that must stay still.
TROPHY_VIEW = (420, 290, 600, 410)
TROPHY_BAND = 20


# How many runs are shot at once (each a program of its own, mostly one busy thread).
SHOOTERS = min(4, os.cpu_count() or 1)


def shoot(program, disc, out, tv, script, frames=90, log_line=None, nand=None):
    """Runs the program to its screenshot; with log_line = (line, count) the console log (sent to
    standard error) must hold that line exactly count times; nand is the internal-flash folder
    of a run that keeps its saves (by default a fresh one beside the shot)."""
    env = dict(os.environ, KALVO_DISC=disc, KALVO_TV=tv, KALVO_LANGUAGE="1",
               KALVO_VIDEO="headless", KALVO_CLOCK="virtual", KALVO_FRAMES=str(frames),
               KALVO_SCREENSHOT=out)
    # A fresh flash folder unless the caller keeps one: the world's relight saves its cache
    # there, and a cache left by an earlier run would skip the relight and move every frame.
    if not nand:
        nand = os.path.splitext(out)[0] + "_nand"
        shutil.rmtree(nand, ignore_errors=True)
    env["KALVO_NAND"] = nand
    env.pop("KALVO_INPUT", None)
    env.pop("KALVO_CONSOLE", None)
    if script:
        env["KALVO_INPUT"] = script
    if log_line:
        env["KALVO_CONSOLE"] = "stderr"
    # Generous: a sanitizer build on a loaded machine runs a shot in minutes, not seconds.
    run = subprocess.run([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=300)
    output = run.stdout.decode("utf-8", "replace")
    if run.returncode != 0:
        sys.stdout.write(output)
        return "%s: expected exit status 0, got %d" % (out, run.returncode)
    if not os.path.exists(out):
        return "%s: expected a screenshot, got none" % out
    if log_line:
        line, want = log_line
        got = output.splitlines().count(line)
        if got != want:
            return "%s: expected the log line \"%s\" %d times, got %d" % (out, line, want, got)
    return None


def pixel_faults(shot, probes):
    from PIL import Image
    im = Image.open(shot).convert("RGB")
    faults = []
    for at, want, what in probes:
        got = im.getpixel(at)
        if any(abs(g - w) > 2 for g, w in zip(got, want)):
            faults.append("%s: %s at %s: expected %s, got %s" % (shot, what, at, want, got))
    return faults


def trophy_faults(early, late):
    """Frames 120 and 150: moving inside the view, still in the band around it."""
    from PIL import Image
    a, b = Image.open(early).convert("RGB"), Image.open(late).convert("RGB")
    x0, y0, x1, y1 = TROPHY_VIEW
    inside = band = 0
    for y in range(y0 - TROPHY_BAND, y1 + TROPHY_BAND):
        for x in range(x0 - TROPHY_BAND, x1 + TROPHY_BAND):
            if a.getpixel((x, y)) == b.getpixel((x, y)):
                continue
            if x0 <= x < x1 and y0 <= y < y1:
                inside += 1
            else:
                band += 1
    faults = []
    if inside == 0:
        faults.append("%s: the trophy's view did not change between frames 120 and 150" % late)
    if band:
        faults.append("%s: %d pixels around the trophy's view changed" % (late, band))
    return faults


def solid_box(cx, cy, half, z0, z1):
    """The screen box (x0, y0, x1, y1, exclusive) of the eight corners of an upright box (middle
    cx, cy, half its width, from z0 up to z1) seen from the start pose: x right, depth along +y,
    z up; 640 x 480 with a focal length of 320."""
    return span_box(cx - half, cx + half, cy - half, cy + half, z0, z1)


def span_box(x0, x1, y0, y1, z0, z1):
    """solid_box of the box spanning x0..x1, y0..y1, z0..z1."""
    xs, ys = [], []
    for cx in (x0, x1):
        for cy in (y0, y1):
            for z in (z0, z1):
                x, depth, up = cx - WORLD_EYE[0], cy - WORLD_EYE[1], z - WORLD_EYE[2]
                xs.append(320 + 320 * x / depth)
                ys.append(240 - 320 * up / depth)
    return (int(min(xs) + 0.5), int(min(ys) + 0.5), int(max(xs) + 0.5), int(max(ys) + 0.5))


def sun_flare_box():
    """The screen square round the sun flare seen from the start pose (disc/world/world.cs:
    azimuth 10, elevation 6 degrees, flare size 0.15: a half-size of 320 x 0.5 x 0.15 = 24
    pixels), grown by 6 pixels for the soft edge."""
    az, el = math.radians(10), math.radians(6)
    x, depth, up = math.sin(az) * math.cos(el), math.cos(az) * math.cos(el), math.sin(el)
    cx, cy, r = 320 + 320 * x / depth, 240 - 320 * up / depth, 24 + 6
    return (int(cx - r), int(cy - r), int(cx + r + 1), int(cy + r + 1))


def project(x, y, z):
    """The pixel of a world point seen from the start pose."""
    depth = y - WORLD_EYE[1]
    return (int(320 + 320 * (x - WORLD_EYE[0]) / depth + 0.5),
            int(240 - 320 * (z - WORLD_EYE[2]) / depth + 0.5))


def crate_lights(cx, cy):
    """The directions of the lights that cast the crate's shadows."""
    d = [cx - WORLD_LAMP_LIGHT[0], cy - WORLD_LAMP_LIGHT[1], -WORLD_LAMP_LIGHT[2]]
    n = math.sqrt(sum(c * c for c in d))
    return [WORLD_SUN, tuple(c / n for c in d)]


def in_shadow(px, py, cx, cy):
    """Whether the ground point lies in the crate's footprint moved along one of its lights by up
    to the crate's height (its top's shadow)."""
    for light in crate_lights(cx, cy):
        reach = 2.0 / -light[2]
        for k in range(101):
            s = reach * k / 100
            x, y = px - light[0] * s, py - light[1] * s
            if abs(x - cx) < 1.0 and abs(y - cy) < 1.0:
                return True
    return False


def shadow_faults(shot):
    """Per crate: a ground point right of it in its shadow against one in front of its right
    corner outside every shadow; far ground keeps its lit colour."""
    from PIL import Image
    im = Image.open(shot).convert("RGB")
    faults = []
    for i, (cx, cy) in enumerate(WORLD_CRATES):
        shaded, lit = (cx + 1.5, cy + 0.2), (cx + 1.5, cy - 1.5)
        if not in_shadow(*shaded, cx, cy) or any(in_shadow(*lit, x, y) for x, y in WORLD_CRATES):
            faults.append("crate %d: the check's own ground points are misplaced" % i)
            continue
        dark, bright = im.getpixel(project(*shaded, 0)), im.getpixel(project(*lit, 0))
        if any(b - d < SHADOW_DARKER for d, b in zip(dark, bright)):
            faults.append("%s: crate %d: expected its shadow at %s darker by %d than %s at %s, "
                          "got %s" % (shot, i, project(*shaded, 0), SHADOW_DARKER, bright,
                                      project(*lit, 0), dark))
    # (-2, -3): the rigid crate at rest hides the far ground right of the crates.
    for far in ((6.0, 0.0), (-2.0, -3.0)):
        got = im.getpixel(project(*far, 0))
        if any(abs(g - w) > 2 for g, w in zip(got, WORLD_GROUND)):
            faults.append("%s: ground far from the crates at %s: expected %s, got %s"
                          % (shot, project(*far, 0), WORLD_GROUND, got))
    return faults


def crate_box(cx, cy):
    return solid_box(cx, cy, 1.0, 0.0, 2.0)


def rigid_box():
    cx, cy, half, top = WORLD_RIGID
    return solid_box(cx, cy, half, 0.0, top)


def fountain_box():
    """The fountain's spray: 2.5 units round (-9, 3), 8 high."""
    return solid_box(-9.0, 3.0, 2.5, 0.0, 8.0)


def lamp_box():
    cx, cy, z = WORLD_LAMP
    return solid_box(cx, cy, LAMP_HALF, z, z + LAMP_HEIGHT)


def buggy_box():
    """The parked buggy (disc/world/world.cs worldBuggyBuild): its body and tires."""
    cx, cy, half, height = WORLD_BUGGY
    return solid_box(cx, cy, half, 0.0, height)


def shed_box():
    cx, cy, half, height = WORLD_SHED
    return solid_box(cx, cy, half, 0.0, height)


def building_box():
    return span_box(*WORLD_BUILDING)


# The display copy's 4:2:2 round trip shares colour between horizontal neighbours: an edge may
# tint one pixel beside its box.
def inside(p, b):
    return b[0] <= p[0] < b[2] and b[1] <= p[1] < b[3]


def beside(p, b):
    return b[0] - 1 <= p[0] < b[2] + 1 and b[1] <= p[1] < b[3]


def lamp_faults(shot):
    """The lamp's pixels (bright red far above blue: the glow texture, not the ground or the
    sky; wood inside a crate's box and the explosion over the third crate are let be) lie inside
    its projected box and fill most of it."""
    from PIL import Image
    im = Image.open(shot).convert("RGB")
    w, h = im.size
    px = im.load()
    lamp = [(x, y) for y in range(h) for x in range(w)
            if px[x, y][0] > LAMP_RED and px[x, y][2] < LAMP_BLUE_PER_RED * px[x, y][0]]
    b = lamp_box()
    faults = []
    # A crate lit by the lamp under the sun can be as red against its blue as the glow, and so
    # can the fountain's sparks, the explosion and the brick shed.
    crates = [crate_box(cx, cy) for cx, cy in WORLD_CRATES] + [rigid_box(), fountain_box(),
                                                                 solid_box(*WORLD_EXPLOSION),
                                                                 shed_box(), building_box(),
                                                                 buggy_box()]
    stray = [p for p in lamp if not beside(p, b) and not any(inside(p, c) for c in crates)]
    if stray:
        faults.append("%s: %d lamp pixels outside its mount-point box %s, the first at %s"
                      % (shot, len(stray), b, sorted(stray)[0]))
    n = sum(1 for p in lamp if inside(p, b))
    area = (b[2] - b[0]) * (b[3] - b[1])
    if n < area * 0.6:
        faults.append("%s: the lamp fills %d of the %d pixels of its box %s" % (shot, n, area, b))
    return faults


def gem_faults(shot, case):
    """The lamp's shot or its pieces draw lit: gem green in their box, nothing dark."""
    from PIL import Image
    im = Image.open(shot).convert("RGB")
    px = im.load()
    (x0, y0, x1, y1), least = SHOT_BOXES[case]
    box = [px[x, y] for y in range(y0, y1) for x in range(x0, x1)]
    green = sum(1 for r, g, b in box if g > r + 60 and g > b + 20)
    dark = sum(1 for p in box if max(p) < 60)
    faults = []
    if green < least:
        faults.append("%s: %d gem-green pixels in the box %s, expected at least %d"
                      % (shot, green, (x0, y0, x1, y1), least))
    if dark:
        faults.append("%s: %d dark pixels in the box %s (an unlit shape)"
                      % (shot, dark, (x0, y0, x1, y1)))
    return faults


def crate_pixels(shot):
    from PIL import Image
    im = Image.open(shot).convert("RGB")
    w, h = im.size
    px = im.load()
    return w, h, {(x, y) for y in range(h) for x in range(w)
                  if any(abs(a - b) > 2 for a, b in zip(px[x, y], WORLD_SKY))
                  and px[x, y][0] > px[x, y][1] + 8}


def world_faults(start, flown):
    faults = []
    _, _, pixels = crate_pixels(start)
    boxes = [crate_box(cx, cy) for cx, cy in WORLD_CRATES]
    # The lamp on the first crate stands above its lid, outside the crate's box; the fountain's
    # sparks are as red as the wood.
    stray = [p for p in pixels if not any(beside(p, b) for b in boxes + [lamp_box(), shed_box(),
                                                                  building_box(), fountain_box(),
                                                                  buggy_box(),
                                                                  rigid_box()])]
    if stray:
        faults.append("%s: %d crate pixels outside every crate's, the rigid crate's, the lamp's, "
                      "the shed's, the building's, the fountain's and the buggy's box, "
                      "the first at %s"
                      % (start, len(stray), sorted(stray)[0]))
    counts = []
    for i, b in enumerate(boxes):
        n = sum(1 for p in pixels if inside(p, b))
        area = (b[2] - b[0]) * (b[3] - b[1])
        counts.append(n)
        if n < area * 0.6:
            faults.append("%s: crate %d fills %d of the %d pixels of its box %s"
                          % (start, i, n, area, b))
    if flown:
        _, _, after = crate_pixels(flown)
        for i, b in enumerate(boxes):
            n = sum(1 for p in after if inside(p, b))
            # Within 1 %: the rain's drops over the wood are not the same in both frames.
            if abs(n - counts[i]) > counts[i] // 100:
                faults.append("%s: crate %d fills %d pixels of its box, %d at the start"
                              % (flown, i, n, counts[i]))
    return faults


def write_golden(shot, golden_dir, case):
    """Makes the frame the golden of its case."""
    golden = os.path.join(golden_dir, case + ".png")
    os.makedirs(golden_dir, exist_ok=True)
    shutil.copyfile(shot, golden)
    print("%s: written" % golden)


# The rows of the start view above the hazed hills: only sky and clouds, where the rain's grey
# drops lower the deep blue as they lighten it (the blend is not a lightening on every channel).
SKY_ROWS = 180


def over_grass(x, y):
    """Whether the start pose's view ray through pixel (x, y) passes through the grass ring's
    volume (disc/world/world.cs: radius 6 .. 16 round GRASS_CENTRE, billboards at most 0.5 high
    and 0.6 wide), with a unit's margin for the sway and the filtering."""
    dx, dz = (x + 0.5 - 320) / 320, -(y + 0.5 - 240) / 320
    if dz >= 0:
        return False  # at or above the horizon: the ray never comes down to the grass
    top, rmin, rmax = GRASS_TOP + 1.0, GRASS_RADII[0] - 1.0, GRASS_RADII[1] + 1.0
    t0, t1 = (top - WORLD_EYE[2]) / dz, -WORLD_EYE[2] / dz  # where the ray is 0 .. top high
    ox, oy = WORLD_EYE[0] - GRASS_CENTRE[0], WORLD_EYE[1] - GRASS_CENTRE[1]
    def dist(t):
        return math.hypot(ox + dx * t, oy + t)
    # The horizontal distance along the piece is smallest at its ends or at the nearest point.
    near = -(ox * dx + oy) / (dx * dx + 1)
    ends = [dist(t0), dist(t1)]
    least = dist(near) if t0 < near < t1 else min(ends)
    return least <= rmax and max(ends) >= rmin


def lightened(a, b):
    """Whether one RGB colour is the other lightened on every channel (within 8 levels, the
    display copy's chroma rounding next to a thin streak): a rain drop blended over it."""
    return all(p >= q - 8 for p, q in zip(a, b)) or all(q >= p - 8 for p, q in zip(a, b))


def masked_mismatch(shot, golden, boxes, masked=None, rain=False):
    """Like goldenImage.mismatch, but pixels inside the screen boxes (x0, y0, x1, y1, exclusive,
    grown by 2 pixels), those for which `masked` is true, and with `rain` those where one frame
    is the other lightened, are not compared."""
    from PIL import Image
    a, b = Image.open(shot).convert("RGB"), Image.open(golden).convert("RGB")
    if a.size != b.size:
        return "%s: size %s, expected %s" % (golden, a.size, b.size)
    grown = [(x0 - 2, y0 - 2, x1 + 2, y1 + 2) for x0, y0, x1, y1 in boxes]
    pa, pb = a.load(), b.load()
    for y in range(a.size[1]):
        for x in range(a.size[0]):
            if pa[x, y] != pb[x, y] and not any(x0 <= x < x1 and y0 <= y < y1
                                                for x0, y0, x1, y1 in grown) \
                    and not (masked and masked(x, y)) \
                    and not (rain and lightened(pa[x, y], pb[x, y])):
                return ("%s: the first difference outside the left-out boxes at (%d, %d): "
                        "expected RGB %s, got %s" % (golden, x, y, pb[x, y], pa[x, y]))
    return None


def golden_fault(shot, golden_dir, case, tv):
    """The frame against its case's golden (or the one it shares, SAME_AS, with the turning gem
    and the fountain left out): None when equal, else the first difference (printed either way)."""
    golden = SAME_AS.get(case, case)
    if golden == case:
        fault = goldenImage.mismatch(shot, os.path.join(golden_dir, golden + ".png"))
    else:
        fault = masked_mismatch(shot, os.path.join(golden_dir, golden + ".png"),
                                [solid_box(3.0, -3.0, 0.4, 0.0, 0.8),
                                 fountain_box(), sun_flare_box(),
                                 solid_box(-4.0, 0.0, 0.6, 3.0, 4.2),
                                 solid_box(0.0, 0.0, 0.7, 2.7, 4.1), building_box(),
                                 rigid_box()],
                                lambda x, y: over_grass(x, y) or y < SKY_ROWS, rain=True)
    same = "equal to its golden" if golden == case else "equal to the golden of " + golden
    print("%s (%s): %s" % (case, tv, fault or same))
    return fault


def parse_args(argv, usage):
    """PROGRAM DISC WORK GOLDEN_DIR [--write-golden] -> (program, disc, work, golden_dir, write),
    the work folder made; None (usage written) when the arguments are wrong."""
    if len(argv) not in (5, 6) or (len(argv) == 6 and argv[5] != "--write-golden"):
        sys.stderr.write(usage)
        return None
    program, disc, work, golden_dir = argv[1:5]
    os.makedirs(work, exist_ok=True)
    return program, disc, work, golden_dir, len(argv) == 6


def main(argv):
    args = parse_args(argv, __doc__)
    if args is None:
        return 2
    program, disc, work, golden_dir, write = args
    failures = []
    runs = [("%s_%d" % (name, lines), tv, script, [])
            for lines, tv, pick in MODES
            for name, script in (("idle", None), ("pick_blue", os.path.join(HERE, pick)))]
    runs += [(name, tv, os.path.join(HERE, script) if script else None, probes)
             for name, tv, script, probes in SINGLE]
    runs += [(name, tv, os.path.join(HERE, script), []) for name, tv, script in WORLD]
    # The runs are separate processes: shot side by side, checked in order.
    def shoot_case(run):
        case, tv, script, _ = run
        shot = os.path.join(work, case + ".png")
        if os.path.exists(shot):
            os.remove(shot)
        return shoot(program, disc, shot, tv, script, FRAMES.get(case, 90), LOG_LINES.get(case))
    with concurrent.futures.ThreadPoolExecutor(max_workers=SHOOTERS) as pool:
        shot_faults = list(pool.map(shoot_case, runs))
    for (case, tv, script, probes), fault in zip(runs, shot_faults):
        shot = os.path.join(work, case + ".png")
        if fault:
            failures.append(fault)
            continue
        if write:
            if case not in SAME_AS:
                write_golden(shot, golden_dir, case)
            continue
        fault = golden_fault(shot, golden_dir, case, tv)
        if fault:
            failures.append(fault)
        for fault in pixel_faults(shot, probes):
            print(fault)
            failures.append(fault)
    shots = [os.path.join(work, name + ".png") for name, _, _ in WORLD]
    if not write and all(os.path.exists(s) for s in shots):
        for fault in world_faults(*shots):
            print(fault)
            failures.append(fault)
    start = os.path.join(work, "world_start.png")
    if not write and os.path.exists(start):
        for fault in shadow_faults(start):
            print(fault)
            failures.append(fault)
    for name in ("world_start", "world_fire"):
        shot = os.path.join(work, name + ".png")
        if not write and os.path.exists(shot):
            for fault in lamp_faults(shot):
                print(fault)
                failures.append(fault)
    for name in SHOT_BOXES:
        shot = os.path.join(work, name + ".png")
        if not write and os.path.exists(shot):
            for fault in gem_faults(shot, name):
                print(fault)
                failures.append(fault)
    # The trophy: its golden at frame 120, then frame 150 against it.
    early, late = os.path.join(work, "trophy.png"), os.path.join(work, "trophy_150.png")
    for shot, frames in ((early, 120), (late, 150)):
        if os.path.exists(shot):
            os.remove(shot)
        fault = shoot(program, disc, shot, "eurgb60-progressive", None, frames)
        if fault:
            failures.append(fault)
    if os.path.exists(early) and os.path.exists(late):
        golden = os.path.join(golden_dir, "trophy.png")
        if write:
            shutil.copyfile(early, golden)
            print("%s: written" % golden)
        else:
            fault = goldenImage.mismatch(early, golden)
            print("trophy (eurgb60-progressive): %s" % (fault or "equal to its golden"))
            if fault:
                failures.append(fault)
            for fault in trophy_faults(early, late):
                print(fault)
                failures.append(fault)
    print("%d shots, %d failures" % (len(runs) + 2, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
