#!/usr/bin/env python3
"""Checks the link order of the engine's static libraries against cmake/layers.txt.

Usage: checkLinks.py <layers.txt> <nm> <folder>=<library.a>...

A folder is "sdk" (every sdk/<lib>) or an engine folder below src/ ("gui/containers"). A library
may use symbols of its own folder, of any folder on an earlier line of the layer order and of
the other folders on its own line. Faults (status 1, one line each, "library: ..."):
- an undefined symbol of a library whose only definitions (strong or weak) are in later layers'
  libraries: the library does not link without those layers (an upward link; a lower layer
  reaches a later one through a table that the later one installs at start-up);
- a weak definition of a library that a later layer's library overrides with a strong one (the
  later layer replaces code of the lower one behind its back), except the symbols listed in
  WEAK_FALLBACKS;
- a folder not in the layer order, or a library that cannot be read.
Symbols defined in no engine library (the C and C++ run-time) are not the engine's business, nor
are the run-time's replaceable allocation functions (global operator new and delete), which the
engine's allocator replaces: every library links against the run-time's own.
"""
import concurrent.futures
import subprocess
import sys

# The layer list is read as the include check reads it.
from checkLayers import read_layers

# Weak fallbacks of a lower layer that the program is meant to replace: the SDK stand-in's
# diagnostics (sdk/os), which print to standard error in test programs that do not link the
# engine's own (src/platform/wiiReport.cpp).
WEAK_FALLBACKS = {
    'OSReport': 'sdk',
    'OSVReport': 'sdk',
    'OSPanic': 'sdk',
}

# nm's one-letter kinds (POSIX format): U undefined; w/v undefined weak; W/V weak definitions;
# every other letter a definition (upper case global, lower case local to its object).
UNDEFINED = {'U', 'w', 'v'}
# Mangled prefixes of the global operator new / new[] / delete / delete[].
RUNTIME_REPLACEABLE = ('_Znw', '_Zna', '_Zdl', '_Zda')
WEAK = {'W', 'V'}


def read_symbols(nm, library):
    """(undefined, strong, weak): sets of the library's global symbol names (mangled), or None
    when nm cannot read it. A symbol one member defines and another uses is defined."""
    try:
        out = subprocess.run([nm, '-P', '-g', library], capture_output=True, text=True)
    except OSError:
        return None
    if out.returncode != 0:
        return None
    undefined, strong, weak = set(), set(), set()
    for line in out.stdout.splitlines():
        words = line.split()
        # "name kind [value size]"; member headers ("lib.a[x.o]:") have no kind.
        if len(words) < 2 or len(words[1]) != 1:
            continue
        name, kind = words[0], words[1]
        if kind in UNDEFINED:
            undefined.add(name)
        elif kind in WEAK:
            weak.add(name)
        else:
            strong.add(name)
    return undefined - strong - weak, strong, weak


def demangle(names):
    try:
        out = subprocess.run(['c++filt'], input='\n'.join(names), capture_output=True, text=True)
        if out.returncode == 0:
            lines = out.stdout.splitlines()
            if len(lines) == len(names):
                return dict(zip(names, lines))
    except OSError:
        pass
    return {n: n for n in names}


def check(layers_path, nm, libraries):
    """libraries: list of (folder, path). Returns the fault lines."""
    order = read_layers(layers_path)
    faults = []
    libs = []  # (folder, path, level, undefined, strong, weak)
    # nm runs three at a time (the build's own limit of parallel jobs).
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        listed = list(pool.map(lambda lib: read_symbols(nm, lib[1]), libraries))
    for (folder, path), symbols in zip(libraries, listed):
        if folder not in order:
            faults.append(f'{path}: folder "{folder}" is not in the layer order')
            continue
        if symbols is None:
            faults.append(f'{path}: nm cannot read the library (is it built?)')
            continue
        libs.append((folder, path, order[folder]) + symbols)

    strong_at, weak_at = {}, {}  # name -> [(level, folder, path)]
    for folder, path, level, _, strong, weak in libs:
        for name in strong:
            strong_at.setdefault(name, []).append((level, folder, path))
        for name in weak:
            weak_at.setdefault(name, []).append((level, folder, path))

    found = []  # (path, name, text with {} for the demangled name)
    for folder, path, level, undefined, _, weak in libs:
        for name in sorted(undefined):
            if name.startswith(RUNTIME_REPLACEABLE):
                continue
            # Any definition at or below the library's layer links it (a weak fallback too; an
            # override of that from above is the second fault).
            defs = strong_at.get(name, []) + weak_at.get(name, [])
            if not defs:
                continue  # the run-time's
            if min(d[0] for d in defs) > level:
                where = ', '.join(sorted({f'{d[1]} ({d[2]})' for d in defs}))
                found.append((path, name, f'{folder} uses {{}}, defined only above it in {where}'))
        for name in sorted(weak):
            if WEAK_FALLBACKS.get(name) == folder:
                continue
            above = [d for d in strong_at.get(name, []) if d[0] > level]
            if above:
                where = ', '.join(sorted({f'{d[1]} ({d[2]})' for d in above}))
                found.append((path, name,
                              f'{folder} defines {{}} weak, overridden from above by {where}'))
    names = demangle(sorted({n for _, n, _ in found}))
    for path, name, text in found:
        faults.append(f'{path}: ' + text.format(names[name]))
    return faults


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    libraries = []
    for arg in argv[3:]:
        folder, sep, path = arg.partition('=')
        if not sep:
            print(f'not folder=library: {arg}')
            return 2
        libraries.append((folder, path))
    faults = check(argv[1], argv[2], libraries)
    for fault in faults:
        print(fault)
    print(f'{len(faults)} link faults in {len(libraries)} libraries')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
