#!/usr/bin/env python3
"""Checks every #include of src/ and sdk/ against the layer order in cmake/layers.txt.

Usage: checkLayers.py <source root>

Fails (status 1, one line per fault, "file:line: ...") on:
- an include of a folder that the including folder's layer may not use (a later layer, or a
  folder that is not in the list);
- an include of another folder's internal header (*_local.h);
- in src/: SDL, POSIX or C++ thread headers (only sdk/ talks to the host);
- in sdk/: any engine header (the stand-in knows nothing of the engine).
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
# Host interfaces that engine code must reach only through sdk/.
HOST_ONLY = re.compile(
    r'^(SDL2?/|SDL[_.]|pthread\.h$|unistd\.h$|sys/|dirent\.h$|fcntl\.h$|dlfcn\.h$|execinfo\.h$|'
    r'semaphore\.h$|poll\.h$|netdb\.h$|netinet/|arpa/|termios\.h$|sched\.h$|spawn\.h$|'
    r'thread$|mutex$|condition_variable$|future$|shared_mutex$|stop_token$)')
SOURCE_EXT = ('.h', '.hpp', '.c', '.cpp', '.l', '.y')


def read_layers(path):
    order = {}
    with open(path) as f:
        level = 0
        for line in f:
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            for folder in words:
                order[folder] = level
            level += 1
    return order


def folder_of_include(path):
    """The folder an include names: "sdk" for sdk/..., else the directory part."""
    if path.startswith('sdk/'):
        return 'sdk'
    return os.path.dirname(path) or None


def check(root):
    order = read_layers(os.path.join(root, 'cmake', 'layers.txt'))
    faults = []
    for top in ('src', 'sdk'):
        base = os.path.join(root, top)
        for dirpath, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith(SOURCE_EXT):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root)
                own = 'sdk' if top == 'sdk' else os.path.relpath(dirpath, base)
                if own not in order:
                    faults.append(f'{rel}:1: folder "{own}" is not in cmake/layers.txt')
                    continue
                with open(full, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, inc = m.groups()
                        where = f'{rel}:{number}'
                        if kind == '<':
                            if top == 'src' and HOST_ONLY.match(inc):
                                faults.append(f'{where}: <{inc}> is a host interface; only sdk/ '
                                              'may include it')
                            continue
                        target = folder_of_include(inc)
                        if target is None or target == own:
                            continue  # same folder (or a generated header beside the code)
                        if top == 'sdk' and target != 'sdk':
                            faults.append(f'{where}: "{inc}": sdk/ includes an engine header')
                            continue
                        if os.path.basename(inc).endswith('_local.h'):
                            faults.append(f'{where}: "{inc}" is internal to {target}/')
                            continue
                        if target not in order:
                            faults.append(f'{where}: "{inc}": folder "{target}" is not in '
                                          'cmake/layers.txt')
                        elif order[target] > order[own]:
                            faults.append(f'{where}: "{inc}": {own} -> {target} runs upward')
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    print(f'{len(faults)} layer faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
