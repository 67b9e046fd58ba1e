#include "run_helpers.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "file_store.h"
#include "matlab_io.h"
#include "program.h"

namespace qvr2mat_test {

run_result run(const std::vector<std::string>& args, const run_settings& settings) {
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  file_store files;
  program_io io{out, err, false, settings.err_terminal, settings.store != nullptr ? settings.store : &files};
  if (settings.window_samples > 0) io.window_samples = settings.window_samples;
  run_result r;
  r.status = run_qvr2mat(args, io);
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

std::string mat_variable::text() const {
  std::string t;
  for (double v : values) t.push_back(static_cast<char>(static_cast<unsigned char>(v)));
  return t;
}

std::vector<mat_variable> load_mat(const std::string& path) {
  std::vector<mat_variable> vars;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return vars;
  }
  while (true) {
    const int c = std::fgetc(f);
    if (c == EOF) break;
    std::ungetc(c, f);
    mat_variable v;
    char name[256];
    std::int32_t imagf = 0;
    double* real = nullptr;
    double* imag = nullptr;
    if (loadmat(f, &v.type, name, sizeof name, &v.rows, &v.cols, &imagf, &real, &imag) != 0) {
      ADD_FAILURE() << path << ": loadmat failed after " << vars.size() << " variables";
      break;
    }
    EXPECT_EQ(imagf, 0) << name;
    v.name = name;
    v.values.assign(real, real + static_cast<std::size_t>(v.rows) * static_cast<std::size_t>(v.cols));
    std::free(real);
    vars.push_back(v);
  }
  std::fclose(f);
  return vars;
}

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
  if (mkdtemp(&pattern[0]) == nullptr) std::abort();
  path_ = pattern;
}

temp_folder::~temp_folder() {
  for (const std::string& leaf : listing()) {
    const std::string p = path(leaf);
    if (std::remove(p.c_str()) != 0) rmdir(p.c_str());
  }
  rmdir(path_.c_str());
}

std::string temp_folder::write(const std::string& leaf, const fixture::bytes& contents) const {
  const std::string p = path(leaf);
  std::ofstream(p, std::ios::binary) << contents.str();
  return p;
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

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qvr2mat_test
