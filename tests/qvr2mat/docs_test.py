#!/usr/bin/env python3
"""The documents of qvr2mat against the program and each other.

usage: docs_test.py QVR2MAT SOURCE_DIR MAKE_SAMPLE_QVR [unittest arguments]

The manual page renders through man -l without a warning and has its
sections; --help, the manual page and README.md's qvr2mat(1) section list
the same options, each short option with the same long one; and the --split
names that the documents show are the names qvr2mat writes.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

QVR2MAT, SOURCE, MAKE_SAMPLE = sys.argv[1:4]
MAN_PAGE = os.path.join(SOURCE, 'docs', 'qvr2mat.1')
README = os.path.join(SOURCE, 'README.md')


def rendered_man_page():
    env = dict(os.environ, MANWIDTH='80', LC_ALL='C.UTF-8', MAN_KEEP_FORMATTING='')
    r = subprocess.run(['man', '--warnings', '-l', MAN_PAGE], env=env, capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


def option_lines_of_help():
    """(short or None, long) for every option line of --help."""
    out = subprocess.run([QVR2MAT, '--help'], capture_output=True, text=True, check=True).stdout
    return {(m.group(1), m.group(2)) for m in re.finditer(r'^  (?:(-\w), |    )(--[\w-]+)', out, re.M)}


def option_lines_of_man_page():
    """(short or None, long) for the tag of every .TP in OPTIONS."""
    text = open(MAN_PAGE).read()
    section = text.split('.SH OPTIONS\n', 1)[1].split('\n.SH ', 1)[0]
    pairs = set()
    for tag in re.findall(r'^\.TP\n(.*)$', section, re.M):
        tag = tag.replace('\\-', '-').split('\\fI')[0]
        short = re.search(r'(?<![-\w])-(\w)\b', tag)
        long = re.search(r'--[\w-]+', tag)
        pairs.add((short and '-' + short.group(1), long.group(0)))
    return pairs


def options_of_readme():
    """Every option named at the head of an item of the qvr2mat(1) OPTIONS."""
    text = open(README).read()
    section = text.split('## qvr2mat(1)', 1)[1].split('### OPTIONS', 1)[1].split('\n### ', 1)[0]
    names = set()
    for item in re.findall(r'^- (.*?)(?::|\.$)', section, re.M):
        names |= set(re.findall(r'`(--?[\w-]+)', item))
    return names


def spellings(pairs):
    return {name for pair in pairs for name in pair if name}


class Docs(unittest.TestCase):
    def test_man_renders_without_warnings_with_its_sections(self):
        status, out, err = rendered_man_page()
        self.assertEqual(status, 0, err)
        self.assertEqual(err, '')
        headings = re.findall(r'^([A-Z][A-Z -]+)$', out, re.M)
        for section in ['NAME', 'SYNOPSIS', 'DESCRIPTION', 'OPTIONS', 'VARIABLES', 'DIAGNOSTICS', 'EXIT STATUS',
                        'EXAMPLES', 'SEE ALSO']:
            self.assertIn(section, headings)
        self.assertRegex(out, r'\n       qvr2mat - convert QUIVAR \(QVR\) files to MAT level-4 files')
        self.assertIn('of input read', out)

    def test_help_man_page_and_readme_name_the_same_options(self):
        help_pairs = option_lines_of_help()
        self.assertIn(('-o', '--output'), help_pairs)
        self.assertIn((None, '--list'), help_pairs)
        self.assertEqual(help_pairs, option_lines_of_man_page())
        self.assertEqual(spellings(help_pairs), options_of_readme())

    def test_every_option_of_help_is_taken(self):
        # Each documented option, on its own before a missing input, is
        # refused for the input (or shows help or the version), never as an
        # unknown option.
        for short, long in option_lines_of_help():
            for name in filter(None, (short, long)):
                r = subprocess.run([QVR2MAT, name, 'x'], capture_output=True, text=True)
                self.assertNotIn('unknown option', r.stderr, name)
                self.assertNotIn('ambiguous option', r.stderr, name)

    def test_split_names_as_the_documents_show_them(self):
        # The widths the documents give: 9 cases, 12 cases (EXAMPLES), and a
        # number as wide as 10,000.
        readme = open(README).read()
        man = open(MAN_PAGE).read().replace('\\-', '-')
        for text in (readme, man):
            self.assertIn('run7-1.mat', text)
            self.assertIn('run7-9.mat', text)
            self.assertIn('run7-01.mat', text)
            self.assertIn('run7-12.mat', text)
            self.assertIn('many-00001.mat', text)
        self.assertIn('FILE-1.mat ...', subprocess.run([QVR2MAT, '--help'], capture_output=True,
                                                       text=True).stdout)
        with tempfile.TemporaryDirectory() as work:
            for cases, first, last in [(9, 'run7-1.mat', 'run7-9.mat'), (12, 'run7-01.mat', 'run7-12.mat'),
                                       (10000, 'many-00001.mat', 'many-10000.mat')]:
                stem = first.split('-')[0]
                sample = os.path.join(work, stem + '.qvr')
                subprocess.run([MAKE_SAMPLE, '--cases', str(cases), '--length', '1', sample], check=True)
                subprocess.run([QVR2MAT, '-q', '-f', '--split', sample], check=True)
                names = sorted(n for n in os.listdir(work) if n.startswith(stem + '-'))
                self.assertEqual(names[0], first)
                self.assertEqual(names[-2], last)
                self.assertEqual(names[-1], stem + '-index.mat')
                self.assertEqual(len(names), cases + 1)
                for n in names:
                    os.remove(os.path.join(work, n))


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
