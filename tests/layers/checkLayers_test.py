#!/usr/bin/env python3
"""The layer checker on small trees: each case is one file and the faults it must (or must not)
produce, against a fixed three-layer order."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checkLayers  # noqa: E402

# The last line lists folders that no case creates: a listed folder that does not exist yet is no
# fault (every clean case below runs with it), an include of it from a lower layer still is.
LAYERS = 'sdk\nplatform core\nconsole\nlater later/sub\n'

# (file, text, expected fault fragment or None for a clean file)
CASES = [
    ('src/core/a.cpp', '#include "console/console.h"\n', 'core -> console runs upward'),
    ('src/core/a.cpp', '#include "platform/platform.h"\n', None),  # same layer
    ('src/platform/a.cpp', '#include "core/stream.h"\n', None),  # same layer, other way
    ('src/console/a.cpp', '#include "core/stream.h"\n#include "sdk/os/os.h"\n', None),
    ('src/console/a.cpp', '#include "core/stream_local.h"\n', 'internal to core/'),
    ('src/console/a.cpp', '#include "console/codeBlock_local.h"\n', None),  # own folder
    ('src/console/a.cpp', '#include "gen.h"\n', None),  # beside the code
    ('src/core/a.cpp', '#include <thread>\n', 'host interface'),
    ('src/core/a.cpp', '  #  include <SDL2/SDL.h>\n', 'host interface'),
    ('src/core/a.cpp', '#include <sys/stat.h>\n', 'host interface'),
    ('src/core/a.cpp', '#include <string.h>\n#include <new>\n', None),
    ('sdk/os/a.cpp', '#include <thread>\n#include "sdk/mem/mem.h"\n', None),
    ('sdk/os/a.cpp', '#include "platform/types.h"\n', 'sdk/ includes an engine header'),
    ('src/graphics/a.cpp', '#include "core/stream.h"\n', 'folder "graphics" is not in'),
    ('src/core/a.cpp', '#include "graphics/gBitmap.h"\n', 'folder "graphics" is not in'),
    ('src/core/a.cpp', '// #include "console/console.h" in a comment is no include\n', None),
    ('src/console/a.cpp', '#include "later/sub/x.h"\n', 'console -> later/sub runs upward'),
    ('src/later/a.cpp', '#include "later/sub/x.h"\n#include "console/console.h"\n', None),
]


class LayerCheckTest(unittest.TestCase):
    def test_cases(self):
        for path, text, expected in CASES:
            with self.subTest(path=path, text=text), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, 'cmake'))
                with open(os.path.join(root, 'cmake', 'layers.txt'), 'w') as f:
                    f.write('# comment line\n' + LAYERS)
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full))
                with open(full, 'w') as f:
                    f.write(text)
                faults = checkLayers.check(root)
                if expected is None:
                    self.assertEqual(faults, [], f'expected no fault for {path}: {text!r}')
                else:
                    self.assertEqual(len(faults), 1, f'expected one fault, got {faults}')
                    self.assertIn(expected, faults[0])
                    self.assertTrue(faults[0].startswith(path + ':'), faults[0])


if __name__ == '__main__':
    unittest.main()
