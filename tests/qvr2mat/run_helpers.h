// Whole runs of qvr2mat inside the test process: a folder of its own for
// each test, the program's standard output and error caught, and MAT files
// read back with matlab_io's loadmat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output_store.h"
#include "qvr_fixture.h"

namespace qvr2mat_test {

struct run_result {
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
};

// How a run meets the world, where a test wants it otherwise.
struct run_settings {
  bool err_terminal = false;        // whether standard error counts as a terminal
  std::int64_t window_samples = 0;  // 0: the program's own
  std::string standard_input;       // what the run reads on its standard input
  output_store* store = nullptr;    // null: files on the file system
};

// args after the program's name.
run_result run(const std::vector<std::string>& args, const run_settings& settings);
run_result run(const std::vector<std::string>& args, bool err_terminal = false);

struct mat_variable {
  std::string name;
  std::int32_t type;  // the type word; values are widened from its precision
  std::int32_t rows;
  std::int32_t cols;
  std::vector<double> values;

  std::string text() const;  // the values as character codes
};

// Every variable of a MAT level-4 file, in file order; a failure of loadmat
// before the file's end is a test failure.
std::vector<mat_variable> load_mat(const std::string& path);
const mat_variable* find(const std::vector<mat_variable>& vars, const std::string& name);
std::vector<std::string> names_of(const std::vector<mat_variable>& vars);

// A folder removed with everything in it at the end of the scope.
class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;

  std::string path(const std::string& leaf) const { return path_ + "/" + leaf; }
  std::string write(const std::string& leaf, const fixture::bytes& contents) const;
  std::vector<std::string> listing() const;  // leaf names, sorted
  // Every file and folder (ending in /) under `below`, by path from the top, sorted.
  std::vector<std::string> tree(const std::string& below = "") const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

}  // namespace qvr2mat_test
