#!/usr/bin/env python3
"""Every C++ source of the module's folders is in a list of source_lists.txt.

usage: check_source_lists.py SOURCE_DIR

A source in none of the lists is built by no build of the module: whoever
added it to one build's list by hand would have left the others without
it. Each list must also name only sources that exist and lists that are
written, none of them twice.
"""
import os
import re
import sys

FOLDERS = ['converter', 'qvr_io', 'octave', 'matlab_io', 'quivsave']


def read_lists(path):
    lists, current, faults = {}, None, []
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith('#'):
                continue
            name = re.fullmatch(r'\[([a-z0-9_]+)\]', line)
            if name:
                current = name.group(1)
                if current in lists:
                    faults.append(f'line {number}: list [{current}] written twice')
                lists[current] = []
            elif current is None:
                faults.append(f'line {number}: "{line}" before the first list')
            else:
                lists[current].append((number, line))
    return lists, faults


def main():
    top = sys.argv[1]
    lists, faults = read_lists(os.path.join(top, 'source_lists.txt'))
    listed = set()
    for name, entries in lists.items():
        seen = set()
        for number, entry in entries:
            if entry in seen:
                faults.append(f'line {number}: [{name}] names {entry} twice')
            seen.add(entry)
            if entry.startswith('@'):
                if entry[1:] not in lists:
                    faults.append(f'line {number}: [{name}] includes [{entry[1:]}], which is not written')
            elif not os.path.isfile(os.path.join(top, entry)):
                faults.append(f'line {number}: [{name}] names {entry}, which does not exist')
            else:
                listed.add(entry)
    for folder in FOLDERS:
        for source in sorted(os.listdir(os.path.join(top, folder))):
            path = f'{folder}/{source}'
            # The Octave companion function (.cc) is Octave's kind of code,
            # built on its own, not a source of the module.
            if source.endswith('.cpp') and path not in listed:
                faults.append(f'{path} is in no list of source_lists.txt')
    for fault in faults:
        print('FAILED:', fault)
    if faults:
        return 1
    print(f'source_lists.txt: {len(lists)} lists cover every source of {", ".join(FOLDERS)}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
