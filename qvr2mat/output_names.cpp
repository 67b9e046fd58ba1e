/*
 * Derives output names by editing strings alone, without looking at the file system. One search
 * for the last component's extension serves the default name, the split base and the test for
 * .mat, so they agree on what an extension is. A split run takes its base from split_base, then
 * adds the case number or -index to it.
 */
#include "output_names.h"

#include <cstddef>

namespace {

// Where the last component's extension starts, or npos. A leading dot
// (".hidden") is part of the name, not an extension.
std::size_t extension_at(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t leaf = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  // Also rules out a dot in a folder's name: in "runs.d/a" the dot is at 4 and the leaf at 7.
  if (dot == std::string::npos || dot <= leaf) return std::string::npos;
  return dot;
}

bool ends_with_mat(const std::string& name) {
  const std::size_t at = extension_at(name);
  if (at == std::string::npos || name.size() - at != 4) return false;
  std::string ext = name.substr(at + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "mat";
}

std::string without_extension(const std::string& name) {
  const std::size_t at = extension_at(name);
  return at == std::string::npos ? name : name.substr(0, at);
}

}  // namespace

std::string default_output_name(const std::string& input) { return without_extension(input) + ".mat"; }

std::string split_base(const std::string& output, const std::string& input) {
  if (output.empty()) return without_extension(input);
  // Only .mat is dropped, in capitals too: "run.MAT" gives "run", while "run.v2" stays whole.
  return ends_with_mat(output) ? without_extension(output) : output;
}

std::string split_case_name(const std::string& base, std::uint32_t case_number, std::uint32_t count) {
  const std::string digits = std::to_string(case_number);
  // Case 3 of 12 becomes -03, so the names sort in case order.
  const std::size_t width = std::to_string(count).size();
  const std::string padding = digits.size() < width ? std::string(width - digits.size(), '0') : "";
  return base + "-" + padding + digits + ".mat";
}

std::string split_index_name(const std::string& base) { return base + "-index.mat"; }

std::string folder_of(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/a.mat" the part before the slash is empty, but the folder is the root.
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string leaf_of(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}
