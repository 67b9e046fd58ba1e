// Writes the table of the texts each release shows (expected_texts.h, what
// the host tests expect) as the Octave function qt_texts_table, so that the
// Octave scripts expect the same texts without a copy of their own.
//
// Usage: write_octave_texts <qt_texts_table.m to write>

#include <cstdio>
#include <string>

#include "expected_texts.h"

namespace {

// An Octave double-quoted string holding exactly the bytes of s.
std::string octave_string(const char* s) {
  std::string out = "\"";
  for (const char* p = s; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (c < 0x20 || c > 0x7E) {
          char octal[5];
          std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(c));
          out += octal;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

const char* group_of(expected::shown where) {
  switch (where) {
    case expected::shown::raised: return "raised";
    case expected::shown::console: return "console";
    case expected::shown::standard_output: return "standard_output";
  }
  return "";
}

std::string release_case(const expected::user_texts& t) {
  std::string s = "    case '" + std::string(t.release) + "'\n      t.help = {";
  for (std::size_t k = 0; k < t.help.size(); ++k) {
    s += (k == 0 ? "" : ", ...\n                ") + octave_string(t.help[k]);
  }
  s += "};\n";
  expected::for_each_text(t, [&s](const char* name, const char* text, expected::shown where) {
    s += "      t." + std::string(group_of(where)) + "." + name + " = " + octave_string(text) + ";\n";
  });
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <qt_texts_table.m>\n", argv[0]);
    return 2;
  }
  const std::string text =
      "function t = qt_texts_table (release)\n"
      "  % The texts RELEASE shows its user: the help screen, one text per\n"
      "  % console call, and the texts raised, printed on the console and\n"
      "  % printed on standard output, by their names in the host tests' table.\n"
      "  % Written by write_octave_texts from tests/unit/both/expected_texts.h.\n"
      "  switch (release)\n" +
      release_case(expected::v05_05_texts) + release_case(expected::v05_04_texts) +
      "    otherwise\n"
      "      error ('qt_texts_table: unknown release %s', release);\n"
      "  end\n"
      "end\n";
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
