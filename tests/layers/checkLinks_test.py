#!/usr/bin/env python3
"""The link checker on tiny libraries: each case compiles a few one-file archives with the real C
compiler and archiver, and runs the checker over them against a fixed three-layer order.

Usage: checkLinks_test.py <C compiler> <ar> <nm>"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checkLinks  # noqa: E402

# `later` has no library in any case: a listed folder not built yet is no fault.
LAYERS = '# comment line\nsdk\nlow mid\nhigh\nlater\n'
TOOLS = {}

# (libraries as (folder, file name, source), expected fault fragment or None for a clean link)
CASES = [
    # A planted upward symbol: the lower layer calls what only the later one defines.
    ([('low', 'a.c', 'void up(void); void f(void) { up(); }'),
      ('high', 'b.c', 'void up(void) {}')],
     'low uses up, defined only above it in high'),
    # C++ names are shown demangled.
    ([('low', 'a.cpp', 'void up(int); void f() { up(1); }'),
      ('high', 'b.cpp', 'void up(int) {}')],
     'low uses up(int), defined only above it in high'),
    # Downward, within one layer, and to the run-time: all fine.
    ([('low', 'a.c', 'void down(void) {}'),
      ('high', 'b.c', 'void down(void); void f(void) { down(); }')], None),
    ([('low', 'a.c', 'void side(void); void f(void) { side(); }'),
      ('mid', 'b.c', 'void side(void) {}')], None),
    ([('sdk', 'a.c', 'int puts(const char*); void f(void) { puts("x"); }')], None),
    # A data symbol counts like a function.
    ([('sdk', 'a.c', 'extern int counter; int f(void) { return counter; }'),
      ('low', 'b.c', 'int counter = 1;')],
     'sdk uses counter, defined only above it in low'),
    # A weak definition replaced from above, used or not.
    ([('low', 'a.c', '__attribute__((weak)) void hook(void) {}'),
      ('high', 'b.c', 'void hook(void) {}')],
     'low defines hook weak, overridden from above by high'),
    # ...except the stand-in's diagnostics, whose fallbacks the program replaces.
    ([('sdk', 'a.c', '__attribute__((weak)) void OSReport(const char* f, ...) {}'),
      ('sdk', 'b.c', 'void OSReport(const char* f, ...); void g(void) { OSReport("x"); }'),
      ('low', 'c.c', 'void OSReport(const char* f, ...) {}')], None),
    # The fallback exception is the sdk's only.
    ([('low', 'a.c', '__attribute__((weak)) void OSReport(const char* f, ...) {}'),
      ('high', 'b.c', 'void OSReport(const char* f, ...) {}')],
     'low defines OSReport weak, overridden from above by high'),
    ([('nowhere', 'a.c', 'void f(void) {}')], 'folder "nowhere" is not in the layer order'),
]


def build(root, folder, name, source, index):
    src = os.path.join(root, f'{index}_{name}')
    obj = src + '.o'
    lib = os.path.join(root, f'lib{index}_{folder}.a')
    with open(src, 'w') as f:
        f.write(source + '\n')
    subprocess.run([TOOLS['cc'], '-c', '-o', obj, src], check=True)
    subprocess.run([TOOLS['ar'], 'rcs', lib, obj], check=True)
    return (folder, lib)


class LinkCheckTest(unittest.TestCase):
    def test_cases(self):
        for libraries, expected in CASES:
            with self.subTest(libraries=libraries), tempfile.TemporaryDirectory() as root:
                layers = os.path.join(root, 'layers.txt')
                with open(layers, 'w') as f:
                    f.write(LAYERS)
                libs = [build(root, *lib, i) for i, lib in enumerate(libraries)]
                faults = checkLinks.check(layers, TOOLS['nm'], libs)
                if expected is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertEqual(len(faults), 1, f'expected one fault, got {faults}')
                    self.assertIn(expected, faults[0])

    def test_unreadable_library(self):
        with tempfile.TemporaryDirectory() as root:
            layers = os.path.join(root, 'layers.txt')
            with open(layers, 'w') as f:
                f.write(LAYERS)
            missing = os.path.join(root, 'libmissing.a')
            faults = checkLinks.check(layers, TOOLS['nm'], [('low', missing)])
            self.assertEqual(faults, [f'{missing}: nm cannot read the library (is it built?)'])

    def test_status(self):
        """The command's status and report: 1 with the fault line, 0 on a clean set."""
        with tempfile.TemporaryDirectory() as root:
            layers = os.path.join(root, 'layers.txt')
            with open(layers, 'w') as f:
                f.write(LAYERS)
            low = build(root, 'low', 'a.c', 'void up(void); void f(void) { up(); }', 0)
            high = build(root, 'high', 'b.c', 'void up(void) {}', 1)
            script = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'checkLinks.py')
            for libs, status in (([low, high], 1), ([high], 0)):
                run = subprocess.run([sys.executable, script, layers, TOOLS['nm']] +
                                     [f'{f}={p}' for f, p in libs],
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, status, run.stdout)
                self.assertEqual('low uses up' in run.stdout, status == 1, run.stdout)


if __name__ == '__main__':
    if len(sys.argv) != 4:
        print(__doc__)
        sys.exit(2)
    TOOLS.update(cc=sys.argv[1], ar=sys.argv[2], nm=sys.argv[3])
    unittest.main(argv=sys.argv[:1])
