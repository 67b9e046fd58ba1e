#!/usr/bin/env python3
"""docs/qvr-format.md against the sample maker.

usage: format_doc_test.py MAKE_SAMPLE_QVR FORMAT_DOC

Every example of the page is a block of the form

    $ make_sample_qvr ARGS... NAME.qvr
    $ hexdump -C NAME.qvr
    <the dump>

and must be byte for byte what that command writes, dumped as hexdump -C
dumps (repeated lines squeezed into "*", the length on the last line).
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile


def hexdump_c(data):
    lines, previous, squeezed = [], None, False
    for offset in range(0, len(data), 16):
        chunk = data[offset:offset + 16]
        if chunk == previous:
            if not squeezed:
                lines.append('*')
                squeezed = True
            continue
        previous, squeezed = chunk, False
        cells = ''.join(f'{b:02x} ' + (' ' if i == 7 else '') for i, b in enumerate(chunk))
        text = ''.join(chr(b) if 32 <= b < 127 else '.' for b in chunk)
        lines.append(f'{offset:08x}  {cells:<49} |{text}|')
    if data:
        lines.append(f'{len(data):08x}')
    return lines


def main():
    maker, doc = sys.argv[1:3]
    blocks = re.findall(r'^```text\n(.*?)^```\n', open(doc).read(), re.M | re.S)
    examples = [b for b in blocks if b.startswith('$ make_sample_qvr')]
    faults = []
    if not examples:
        faults.append('no example found: the page or this test has lost its form')
    for block in examples:
        lines = block.splitlines()
        command = shlex.split(lines[0][2:])
        name = command[-1]
        if lines[1] != f'$ hexdump -C {name}':
            faults.append(f'{lines[0]}: not followed by "$ hexdump -C {name}"')
            continue
        with tempfile.TemporaryDirectory() as work:
            made = subprocess.run([maker] + command[1:], cwd=work, capture_output=True, text=True)
            if made.returncode != 0:
                faults.append(f'{lines[0]}: status {made.returncode}: {made.stderr.strip()}')
                continue
            with open(os.path.join(work, name), 'rb') as f:
                dump = hexdump_c(f.read())
        if dump != lines[2:]:
            faults.append(f'{lines[0]}: the page shows\n  ' + '\n  '.join(lines[2:]) +
                          '\nbut the file is\n  ' + '\n  '.join(dump))
    for fault in faults:
        print('FAILED:', fault)
    if faults:
        return 1
    print(f'{doc}: {len(examples)} examples, each what make_sample_qvr writes')
    return 0


if __name__ == '__main__':
    sys.exit(main())
