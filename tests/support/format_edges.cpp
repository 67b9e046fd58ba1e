/*
 * Parses a text table of format cases into memory and turns doubles into text that can be compared
 * exactly. Each row is split at the bars, its fields are converted by the helpers, and its byte
 * count is checked against its sample count before it is kept. The first bad row throws with its
 * line number, so callers get the whole table or an exception.
 */
#include "format_edges.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fixture {
namespace {

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(std::string(QVR_FORMAT_EDGES_FILE) + ":" + std::to_string(line) + ": " + why);
}

std::string trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t\r");
  // Dropping \r lets a table with CRLF line ends parse alike.
  return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(" \t\r") + 1 - first);
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// strtod, unlike a stream, takes inf and nan.
std::vector<double> numbers(const std::string& text, int line) {
  std::vector<double> out;
  for (const std::string& w : words(text)) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(w.c_str(), &end);
    // Trailing characters, as in 1.5x, fail through end; overflow, as in 1e999, shows only in
    // errno, hence the reset before each call.
    if (*end != '\0' || errno != 0) fail(line, "not a number: " + w);
    out.push_back(v);
  }
  return out;
}

std::string hex_bytes(const std::string& text, int line) {
  std::string out;
  for (const std::string& w : words(text)) {
    if (w.size() != 2 || !std::isxdigit(static_cast<unsigned char>(w[0])) ||
        !std::isxdigit(static_cast<unsigned char>(w[1])))
      fail(line, "not a byte in hex: " + w);
    out += static_cast<char>(std::stoi(w, nullptr, 16));
  }
  return out;
}

std::vector<format_edge> read_table() {
  std::ifstream in(QVR_FORMAT_EDGES_FILE);
  if (!in) fail(0, "cannot be read");
  std::vector<format_edge> rows;
  int line = 0;
  for (std::string text; std::getline(in, text);) {
    ++line;
    if (trimmed(text).empty() || trimmed(text)[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream split(text);
    for (std::string f; std::getline(split, f, '|');) fields.push_back(trimmed(f));
    // getline yields no field after a final bar, so a row with an empty fifth field counts 4 and
    // fails here.
    if (fields.size() != 5) fail(line, "wants 5 fields separated by |");
    char* end = nullptr;
    const long format = std::strtol(fields[1].c_str(), &end, 10);
    const std::vector<double> range = numbers(fields[2], line);
    // strtol on an empty field also stops at the terminator, so emptiness needs its own test.
    if (fields[1].empty() || *end != '\0' || range.size() != 2) fail(line, "wants one format and two range ends");
    const format_edge e{fields[0], static_cast<std::int32_t>(format), range[0],
                        range[1],  hex_bytes(fields[3], line),        numbers(fields[4], line)};
    // A BITMAP block holds whole bytes, the others whole samples.
    const std::size_t n = e.samples.size();
    // Nine samples take (9 + 7) / 8 = 2 bytes in format -1; three in format 2 take 6.
    const std::size_t block = e.format == -1 ? (n + 7) / 8 : n * static_cast<std::size_t>(std::abs(e.format));
    if (n == 0 || e.block.size() != block) fail(line, "the bytes do not hold the samples");
    rows.push_back(e);
  }
  if (rows.empty()) fail(line, "holds no cases");
  return rows;
}

}  // namespace

const std::vector<format_edge>& format_edges() {
  // If the read throws, rows stays uninitialised and the next call reads the file again.
  static const std::vector<format_edge> rows = read_table();
  return rows;
}

std::string exact_text(double v) {
  if (std::isnan(v)) return "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

}  // namespace fixture
