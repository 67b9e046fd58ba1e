/*
 * Holds the help as one constant text and writes it, or the two version lines, to the stream the
 * caller gives. Nothing here chooses between standard output and standard error or ends the
 * program; both are left to the caller. The result of the write is not returned either, so a
 * caller that needs it has to ask the stream.
 */
#include "help_text.h"

namespace {

// The pieces are joined into one string, so each needs its own \n. Explanations start after 22
// characters, and options without a short letter are indented by six so that the long names line
// up. Where an option fills the 22 characters, as "  -d, --output-dir DIR" does, its explanation
// starts on the next line. The limits, defaults and release names are plain words that nothing
// computes: when an option changes elsewhere, its text has to be changed here by hand.
constexpr const char* usage_text =
    "Usage: qvr2mat [OPTION]... FILE.qvr...\n"
    "Convert the cases of QUIVAR (QVR) files into MAT level-4 files, with the\n"
    "values quivload gives in MATLAB or Octave: FILE.mat beside each FILE.qvr.\n"
    "FILE - reads a QVR stream from standard input (with -o, or --list).\n"
    "\n"
    "  -o, --output OUT    write OUT (one input only); - writes to standard output\n"
    "  -d, --output-dir DIR\n"
    "                      write every output into DIR, not beside its input\n"
    "  -r, --recursive     convert the QVR files (NAME.qvr) of folders and of the\n"
    "                      folders below them; with -d, sub-folders as there\n"
    "      --type TYPE     the samples' type: double (the default: the module's\n"
    "                      values), single (each rounded once), or stored (each\n"
    "                      format's own: int16 for formats 1 and 2, single for 4,\n"
    "                      uint16 codes for -2 with xmin and xmax, uint8 bits)\n"
    "      --threads N     convert on N threads (1 to 64; default: the processors\n"
    "                      this process may use, at most 8)\n"
    "      --list          print the brief index of each file and write nothing\n"
    "  -v, --verbose       with --list: the verbose index\n"
    "      --cases LIST    convert only these cases, as 1,4-7 (default: all)\n"
    "      --split         one file per case, FILE-1.mat ..., the number as wide\n"
    "                      as the case count (FILE-01.mat ... FILE-12.mat for 12\n"
    "                      cases), and the index in FILE-index.mat\n"
    "      --strict        write no output for a file whose wanted cases cannot\n"
    "                      all be converted whole (without it: the others, their\n"
    "                      numbers in unconverted)\n"
    "      --release REL   read and name as release REL does: V05-05 (default)\n"
    "                      or V05-04 (header versions 1 and 2 only)\n"
    "  -f, --force         overwrite existing output files\n"
    "  -n, --no-clobber    keep existing output files and write the others\n"
    "  -q, --quiet         no progress line (of the input read so far)\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Long options may be shortened to any unique prefix (--li for --list).\n"
    "\n"
    "For case k the file holds x<k> (the samples; length by channels times\n"
    "realisations, with dims<k> the three sizes where the array has three),\n"
    "c<k> (comment), i<k> (increment), dn<k> (domain name), cn<k> (channel\n"
    "names), ds<k> (domain start), and once ncases and comments, and unconverted\n"
    "(the wanted cases left out) when there are any.\n"
    "\n"
    "An interrupt (SIGINT, SIGTERM, SIGHUP) writes no partial output; on a\n"
    "terminal it says which outputs were written.\n"
    "\n"
    "Exit status: 0 every wanted case converted whole, 1 something lost (not a\n"
    "QVR file, headers that end early, zeros for a short case, a case left out,\n"
    "an output that exists or could not be written), 2 a wrong command line;\n"
    "the worst of them for several inputs. Ended by SIGINT, SIGTERM or SIGHUP,\n"
    "qvr2mat ends by that signal after removing what it was writing.\n"
    "man qvr2mat tells more.\n";

}  // namespace

// fputs takes the text as it stands, so a percent sign in the help would need no doubling; it also
// adds no newline, so the text ends with its own.
void print_usage(std::FILE* out) { std::fputs(usage_text, out); }

// The releases named here are fixed words too, to be kept in step with those the help gives for
// --release.
void print_version(std::FILE* out) {
  std::fputs("qvr2mat 1.0\nReads QVR files as quivload V05-05 and V05-04 do; writes MAT level-4 files.\n", out);
}
