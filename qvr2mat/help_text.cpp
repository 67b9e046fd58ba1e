#include "help_text.h"

namespace {

constexpr const char* usage_text =
    "Usage: qvr2mat [OPTION]... FILE.qvr\n"
    "Convert the cases of a QUIVAR (QVR) file into a MAT level-4 file, with the\n"
    "values quivload gives in MATLAB or Octave.\n"
    "\n"
    "  -o, --output OUT    write OUT (default: FILE.mat beside FILE.qvr);\n"
    "                      - writes to standard output\n"
    "      --list          print the brief index of the file and write nothing\n"
    "  -v, --verbose       with --list: the verbose index\n"
    "      --cases LIST    convert only these cases, as 1,4-7 (default: all)\n"
    "      --split         one file per case, FILE-0001.mat ..., and the index\n"
    "                      in FILE-index.mat\n"
    "      --release REL   read and name as release REL does: V05-05 (default)\n"
    "                      or V05-04 (header versions 1 and 2 only)\n"
    "  -f, --force         overwrite existing output files\n"
    "  -q, --quiet         no progress line\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "For case k the file holds x<k> (the samples; length by channels times\n"
    "realisations, with dims<k> the three sizes where the array has three),\n"
    "c<k> (comment), i<k> (increment), dn<k> (domain name), cn<k> (channel\n"
    "names), ds<k> (domain start), and once ncases and comments.\n"
    "\n"
    "Exit status: 0 every wanted case converted, 1 some could not be (or the\n"
    "output could not be written), 2 a wrong command line.\n";

}  // namespace

void print_usage(std::FILE* out) { std::fputs(usage_text, out); }

void print_version(std::FILE* out) {
  std::fputs("qvr2mat 1.0\nReads QVR files as quivload V05-05 and V05-04 do; writes MAT level-4 files.\n", out);
}
