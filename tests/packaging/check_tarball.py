#!/usr/bin/env python3
"""Judges the Octave package tarball member by member.

usage: check_tarball.py TARBALL SOURCE_DIR BINARY_DIR -- REMAKE_COMMAND...

Every member must be a package metadata file, a build file, the help file
or a source, each in its place; nothing may carry a time other than the
package's Date, an owner, or a path of the machine that made it; and
REMAKE_COMMAND (given WORK_DIR and OUTPUT) must make the same bytes again
in another place and at another time.
"""
import calendar
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import time

PACKAGE = 'quivload'
VERSION = '5.5.0'
ROOT = f'{PACKAGE}-{VERSION}'

# What may be in the package, by path below its top folder.
FILES = [
    ('metadata', r'DESCRIPTION|COPYING|INDEX|README'),
    ('help', r'inst/(quivload|quivsave)\.m'),
    ('build file', r'build_quivload\.m|post_install\.m|src/Makefile|src/FILES|src/source_lists\.txt|src/octave/exports\.map'),
    ('source', r'src/(converter|qvr_io|quivsave)/[a-z0-9_]+\.(cpp|h)|src/octave/[a-z0-9_]+\.(cpp|cc|h)'),
]
FOLDERS = {'', 'inst', 'src', 'src/converter', 'src/qvr_io', 'src/octave', 'src/quivsave'}
REQUIRED = {'DESCRIPTION', 'COPYING', 'INDEX', 'README', 'inst/quivload.m', 'inst/quivsave.m', 'build_quivload.m',
            'post_install.m', 'src/Makefile', 'src/FILES', 'src/source_lists.txt', 'src/octave/exports.map',
            'src/quivsave/quivsave.cpp'}
DESCRIPTION_FIELDS = ['Name', 'Version', 'Date', 'Author', 'Maintainer', 'Title', 'Description']


def kind_of(path):
    for kind, pattern in FILES:
        if re.fullmatch(pattern, path):
            return kind
    return None


def description_fields(text):
    fields = {}
    last = None
    for line in text.splitlines():
        if line.startswith('#') or not line.strip():
            continue
        if line[0].isspace() and last:
            fields[last] += ' ' + line.strip()
            continue
        name, _, value = line.partition(':')
        last = name.strip()
        fields[last] = value.strip()
    return fields


def gzip_header_faults(data):
    faults = []
    if data[:3] != b'\x1f\x8b\x08':
        return ['not a gzip file']
    if data[3] & 0x08:
        faults.append('the gzip header carries a file name')
    if int.from_bytes(data[4:8], 'little') != 0:
        faults.append('the gzip header carries a time')
    return faults


def member_faults(tar, machine_paths):
    faults = []
    contents = {}
    for m in tar.getmembers():
        name = m.name
        if not (name == ROOT or name.startswith(ROOT + '/')):
            faults.append(f'{name}: outside the top folder {ROOT}/')
            continue
        path = name[len(ROOT) + 1:]
        if '..' in path.split('/') or os.path.isabs(path):
            faults.append(f'{name}: not a plain relative path')
        if m.isdir():
            if path not in FOLDERS:
                faults.append(f'{name}: a folder the package has no use for')
            expected_mode = 0o755
        elif m.isfile():
            if kind_of(path) is None:
                faults.append(f'{name}: neither source, help, metadata nor build file')
            data = tar.extractfile(m).read()
            contents[path] = data
            for p in machine_paths:
                if p.encode() in data:
                    faults.append(f'{name}: names {p} of the machine that made it')
            expected_mode = 0o644
        else:
            faults.append(f'{name}: neither a file nor a folder')
            continue
        if m.mode != expected_mode:
            faults.append(f'{name}: mode {m.mode:o}, not {expected_mode:o}')
        if (m.uid, m.gid, m.uname, m.gname) != (0, 0, '', ''):
            faults.append(f'{name}: owner {m.uname or m.uid}, group {m.gname or m.gid}')
    for path in sorted(REQUIRED - set(contents)):
        faults.append(f'{ROOT}/{path}: missing')
    return faults, contents


def metadata_faults(tar, contents):
    faults = []
    fields = description_fields(contents.get('DESCRIPTION', b'').decode())
    for f in DESCRIPTION_FIELDS:
        if not fields.get(f):
            faults.append(f'DESCRIPTION: no {f}')
    if fields.get('Name') != PACKAGE or fields.get('Version') != VERSION:
        faults.append(f'DESCRIPTION: Name {fields.get("Name")}, Version {fields.get("Version")}')
    date = fields.get('Date', '')
    if not re.fullmatch(r'\d{4}-\d{2}-\d{2}', date):
        faults.append(f'DESCRIPTION: Date "{date}" is not YYYY-MM-DD')
    else:
        # The only time in the package: its Date, at midnight UTC.
        when = calendar.timegm(time.strptime(date, '%Y-%m-%d'))
        for m in tar.getmembers():
            if m.mtime != when:
                faults.append(f'{m.name}: time {m.mtime}, not the Date {date} ({when})')

    # The README speaks of this package: its version and its tarball.
    readme = contents.get('README', b'').decode()
    if not readme.startswith(f'{PACKAGE} {VERSION}:') or f'pkg install {ROOT}.tar.gz' not in readme:
        faults.append(f'README does not open with "{PACKAGE} {VERSION}:" or lacks "pkg install {ROOT}.tar.gz"')

    # No licence has been chosen: COPYING says so in one plain sentence.
    copying = contents.get('COPYING', b'').decode().strip()
    if '\n' in copying or copying.count('.') != 1 or not copying.endswith('.') or 'no licence' not in copying:
        faults.append(f'COPYING is not one sentence saying there is no licence: "{copying}"')
    return faults


def main():
    args = sys.argv[1:]
    split = args.index('--')
    tarball, source_dir, binary_dir = args[:split]
    remake = args[split + 1:]
    machine_paths = [os.path.realpath(source_dir), os.path.realpath(binary_dir), source_dir, binary_dir]

    with open(tarball, 'rb') as f:
        data = f.read()
    faults = gzip_header_faults(data)
    with tarfile.open(tarball, 'r:gz') as tar:
        member, contents = member_faults(tar, machine_paths)
        faults += member + metadata_faults(tar, contents)

    # Made again elsewhere, a little later: the same bytes.
    time.sleep(1.1)
    with tempfile.TemporaryDirectory() as scratch:
        again = os.path.join(scratch, 'again.tar.gz')
        subprocess.run(remake + [f'-DWORK_DIR={scratch}/work', f'-DOUTPUT={again}', '-P',
                                 os.path.join(source_dir, 'packaging', 'make_package.cmake')], check=True)
        with open(again, 'rb') as f:
            if f.read() != data:
                faults.append('made again in another folder, the tarball differs')

    for fault in faults:
        print('FAILED:', fault)
    if faults:
        return 1
    print(f'{tarball}: {len(contents)} files, all sources, help, metadata or build files')
    return 0


if __name__ == '__main__':
    sys.exit(main())
