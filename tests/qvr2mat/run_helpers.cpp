/*
 * Runs the converter inside the test process and gives tests the means to look at what it left
 * behind. A test typically writes its input into a temp_folder, calls run with the arguments, and
 * then checks the captured texts and status, or reads the output back through load_mat. The MAT
 * reader turns elements of each stored precision into doubles, so tests compare values in one type
 * while the type word stays available. Problems in reading a MAT file are recorded as test
 * failures without ending the test.
 */
#include "run_helpers.h"

#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "file_store.h"
#include "mat_types.h"
#include "program.h"

namespace qvr2mat_test {

run_result run(const std::vector<std::string>& args, const run_settings& settings) {
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  // The stream reads straight from this buffer, so the copy has to outlive it; fmemopen also wants
  // a pointer to non-const.
  std::string input = settings.standard_input;
  // fmemopen refuses a buffer of no bytes: an empty stream is an empty file.
  std::FILE* in = input.empty() ? std::tmpfile() : fmemopen(&input[0], input.size(), "rb");
  file_store files;
  program_io io{out, err, false, settings.err_terminal, settings.store != nullptr ? settings.store : &files};
  // Zero leaves the window size that program_io starts with.
  if (settings.window_samples > 0) io.window_samples = settings.window_samples;
  io.in = in;
  run_result r;
  r.status = run_qvr2mat(args, io);
  // Closing comes before the copies below: open_memstream brings the pointers and sizes up to date
  // only on a flush or close. The buffers are then ours to free.
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  r.out.assign(out_text, out_size);
  r.err.assign(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  return r;
}

run_result run(const std::vector<std::string>& args, bool err_terminal) {
  run_settings settings;
  settings.err_terminal = err_terminal;
  return run(args, settings);
}

// Expects codes from 0 to 255. The step through unsigned char matters where char is signed:
// converting 200.0 to it directly would be undefined.
std::string mat_variable::text() const {
  std::string t;
  for (double v : values) t.push_back(static_cast<char>(static_cast<unsigned char>(v)));
  return t;
}

namespace {

// Loses nothing for the types used below: a double holds every float and every integer of up to 32
// bits exactly.
template <typename T>
std::vector<double> widened(const void* elements, std::size_t n) {
  const T* e = static_cast<const T*>(elements);
  return std::vector<double>(e, e + n);
}

// Picks the element type from the type word; a word that mat_type_of does not know gives an empty
// vector.
std::vector<double> widened(const void* elements, std::size_t n, std::int32_t type) {
  mat_type t{};
  if (!mat_type_of(type, &t)) return {};
  switch (t.precision) {
    case mat_precision::float64: return widened<double>(elements, n);
    case mat_precision::float32: return widened<float>(elements, n);
    case mat_precision::int32: return widened<std::int32_t>(elements, n);
    case mat_precision::int16: return widened<std::int16_t>(elements, n);
    case mat_precision::uint16: return widened<std::uint16_t>(elements, n);
    case mat_precision::uint8: return widened<std::uint8_t>(elements, n);
  }
  return {};
}

}  // namespace

// Returns the variables in file order. After a failure the result holds those read before it, so
// callers may get a short or empty list.
std::vector<mat_variable> load_mat(const std::string& path) {
  std::vector<mat_variable> vars;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return vars;
  }
  while (true) {
    // A file may end only between variables, so one byte is read and put back before each.
    const int c = std::fgetc(f);
    if (c == EOF) break;
    std::ungetc(c, f);
    mat_variable v;
    char name[256];
    std::int32_t imagf = 0;
    void* real = nullptr;
    void* imag = nullptr;
    if (loadmat_values(f, &v.type, name, sizeof name, &v.rows, &v.cols, &imagf, &real, &imag) != 0) {
      ADD_FAILURE() << path << ": loadmat failed after " << vars.size() << " variables";
      break;
    }
    EXPECT_EQ(imagf, 0) << name;
    v.name = name;
    v.values = widened(real, static_cast<std::size_t>(v.rows) * static_cast<std::size_t>(v.cols), v.type);
    std::free(real);
    vars.push_back(v);
  }
  std::fclose(f);
  return vars;
}

// The result points into vars, so it is good only while that vector lives unchanged; it is null
// when no variable has the name.
const mat_variable* find(const std::vector<mat_variable>& vars, const std::string& name) {
  for (const mat_variable& v : vars)
    if (v.name == name) return &v;
  return nullptr;
}

std::vector<std::string> names_of(const std::vector<mat_variable>& vars) {
  std::vector<std::string> names;
  for (const mat_variable& v : vars) names.push_back(v.name);
  return names;
}

temp_folder::temp_folder() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr ? dir : "/tmp") + "/qvr2mat-test-XXXXXX";
  // mkdtemp writes the final name over the X's in place, so path_ can be set only afterwards.
  if (mkdtemp(&pattern[0]) == nullptr) std::abort();
  path_ = pattern;
}

temp_folder::~temp_folder() {
  // Depth first, links as links: everything a test made, folders too.
  nftw(
      path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return std::remove(p); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

std::string temp_folder::write(const std::string& leaf, const fixture::bytes& contents) const {
  const std::string p = path(leaf);
  // The unnamed stream closes at the end of this statement, so the file is complete when its path
  // is returned.
  std::ofstream(p, std::ios::binary) << contents.str();
  return p;
}

// Names are relative to the temporary folder even when below is given, and folders end in a slash.
std::vector<std::string> temp_folder::tree(const std::string& below) const {
  std::vector<std::string> names;
  const std::string top = below.empty() ? path_ : path(below);
  DIR* d = opendir(top.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    const std::string rel = below.empty() ? n : below + "/" + n;
    struct stat s;
    // lstat does not follow links, so a link to a folder is listed as a plain name and cannot lead
    // the walk outside or in circles.
    if (lstat(path(rel).c_str(), &s) == 0 && S_ISDIR(s.st_mode)) {
      names.push_back(rel + "/");
      for (const std::string& inner : tree(rel)) names.push_back(inner);
    } else {
      names.push_back(rel);
    }
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> temp_folder::listing() const {
  std::vector<std::string> names;
  DIR* d = opendir(path_.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qvr2mat_test
