// The whole qvr2mat run on the input as its QVR file, the outputs kept in
// memory by an output store of the target's own, whose files (and standard
// output) take a bounded number of bytes each and refuse the rest as a full
// disk would.
//
// Input: byte 0 chooses the run (bits 0-1: one file, --split, standard
// output or --list; bit 2: -v with --list, else byte 1 says more; bit 3:
// --release V05-04; bits 4-5: the cases; bit 6: an output there already,
// with -f; bit 7: the same without -f); the rest is the file. Byte 1, for a
// conversion with bit 2 set: bit 0: a second input, the file's second half,
// with outputs into a folder (-d) instead of -o; bit 1: -n instead of -f;
// bit 2: --strict; bit 3: a case's output of --split there already; bits
// 4-5: --type (none, single, stored, double); bit 6: --threads 1 instead of
// 2 (two workers split a window as any number does, and start a sixth as
// many threads as the default's eight on each window).
//
// Checked after every run: the exit status is 0 or 1; every message names
// the program and a file; no descriptor and no output stream is left open;
// --list writes no file; a run that succeeded has put its output in place;
// every output in place (and standard output after a success) reads whole
// with the MAT reader of every precision, each case's variables complete
// and in order, and its samples of the type asked for: doubles but where
// --type says single or stored.
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "mat_types.h"
#include "matlab_io.h"
#include "memory_input.h"
#include "program.h"

namespace {

// Enough for every seed's output, small enough that a hostile length meets
// the full disk within a window or two.
constexpr std::size_t file_capacity = std::size_t{2} << 20;

// Windows of 8 Ki samples: cases of a few kilobytes already cross windows
// (and the writer thread), and a hostile length costs two small windows
// before the full disk ends it.
constexpr std::int64_t fuzz_window_samples = 8192;

// A stream into memory that takes at most file_capacity bytes.
struct memory_file {
  std::string bytes;
  bool full = false;
};

ssize_t write_memory(void* cookie, const char* data, std::size_t size) {
  auto& f = *static_cast<memory_file*>(cookie);
  if (f.bytes.size() + size > file_capacity) {
    f.full = true;
    errno = ENOSPC;
    return 0;
  }
  f.bytes.append(data, size);
  return static_cast<ssize_t>(size);
}

std::FILE* open_memory(memory_file& f) {
  cookie_io_functions_t io{};
  io.write = &write_memory;
  return fopencookie(&f, "w", io);
}

class memory_store : public output_store {
 public:
  std::map<std::string, std::string> files;  // in place
  int open_streams = 0;

  output_target inspect(const std::string& name, const std::string& input) override {
    if (name == input) return output_target::the_input;
    return files.count(name) != 0 ? output_target::existing_file : output_target::absent;
  }

  // Like a file system that cannot set room aside: a full disk shows in the
  // writes, which is the path worth fuzzing.
  std::FILE* begin(const std::string& name, std::int64_t /*expected_bytes*/, std::string& error) override {
    auto* f = new memory_file;
    std::FILE* stream = open_memory(*f);
    if (stream == nullptr) {
      delete f;
      error = "cannot open a memory stream";
      return nullptr;
    }
    writing_[stream] = {name, f};
    ++open_streams;
    return stream;
  }

  finish_result finish(std::FILE* stream, const std::string& name, bool replace, std::string& error) override {
    const auto [expected_name, f] = writing_[stream];
    FUZZ_REQUIRE(expected_name == name, "finished under another name");
    writing_.erase(stream);
    --open_streams;
    const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    const bool closed = std::fclose(stream) == 0;
    finish_result placed = finish_result::failed;
    if (!flushed || !closed || f->full) {
      error = "cannot write: No space left on device";
    } else if (!replace && files.count(name) != 0) {
      error = "already exists (-f overwrites it)";
      placed = finish_result::name_taken;
    } else {
      files[name] = f->bytes;
      placed = finish_result::placed;
    }
    delete f;
    return placed;
  }

  void abandon(std::FILE* stream) override {
    const auto entry = writing_[stream];
    writing_.erase(stream);
    --open_streams;
    std::fclose(stream);
    delete entry.second;
  }

 private:
  std::map<std::FILE*, std::pair<std::string, memory_file*>> writing_;
};

int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  FUZZ_REQUIRE(d != nullptr, "list descriptors");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A case variable's name: the letters, then the case number (or nothing).
std::string case_number_of(const std::string& name, const std::string& letters) {
  return starts_with(name, letters) ? name.substr(letters.size()) : std::string("?");
}

enum class sample_type { none, single, stored, double_asked };

// Reads a MAT stream whole; each case's x comes with its variables in order,
// in a precision the type asked for allows.
void check_mat(const std::string& bytes, bool index_expected, sample_type asked) {
  std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  if (bytes.empty()) {
    FUZZ_REQUIRE(!index_expected, "an output without its index");
    return;
  }
  FUZZ_REQUIRE(f != nullptr, "fmemopen");
  std::vector<std::string> names;
  long consumed = 0;
  while (consumed < static_cast<long>(bytes.size())) {
    std::int32_t type, rows, cols, imagf;
    char name[64];
    void* real = nullptr;
    void* imag = nullptr;
    FUZZ_REQUIRE(loadmat_values(f, &type, name, sizeof name, &rows, &cols, &imagf, &real, &imag) == 0,
                 "an output that the MAT reader cannot read whole");
    std::free(real);
    FUZZ_REQUIRE(imagf == 0, "a complex variable");
    mat_type t{};
    FUZZ_REQUIRE(mat_type_of(type, &t) && t.order == mat_byte_order::little_endian, "type word");
    const bool samples = name[0] == 'x' && !starts_with(name, "xmin") && !starts_with(name, "xmax");
    if (!samples || asked == sample_type::none || asked == sample_type::double_asked) {
      FUZZ_REQUIRE(t.precision == mat_precision::float64, "doubles where no other type is asked for");
    } else if (asked == sample_type::single) {
      FUZZ_REQUIRE(t.precision == mat_precision::float32, "--type single wrote another precision");
    } else {
      FUZZ_REQUIRE(t.precision != mat_precision::float64 && t.precision != mat_precision::int32,
                   "--type stored wrote doubles or int32");
    }
    names.push_back(name);
    consumed = std::ftell(f);
  }
  std::fclose(f);
  std::size_t i = 0;
  if (index_expected) {
    FUZZ_REQUIRE(names.size() >= 2 && names[0] == "ncases" && names[1] == "comments", "the index first");
    i = 2;
    if (i < names.size() && names[i] == "unconverted") ++i;
  }
  while (i < names.size()) {
    const std::string k = case_number_of(names[i], "x");
    FUZZ_REQUIRE(k != "?", "a case that does not start with x");
    ++i;
    if (i < names.size() && names[i] == "dims" + k) ++i;
    if (i < names.size() && names[i] == "xmin" + k) {
      ++i;
      FUZZ_REQUIRE(asked == sample_type::stored && i < names.size() && names[i] == "xmax" + k,
                   "a scaled case's ranges");
      ++i;
    }
    for (const char* v : {"c", "i", "dn", "cn", "ds"}) {
      FUZZ_REQUIRE(i < names.size() && names[i] == v + k, "a case's variables incomplete or out of order");
      ++i;
    }
  }
}

struct captured_text {
  std::string text;
};

ssize_t write_text(void* cookie, const char* data, std::size_t size) {
  auto& t = *static_cast<captured_text*>(cookie);
  if (t.text.size() < file_capacity) t.text.append(data, size);
  return static_cast<ssize_t>(size);
}

std::FILE* open_text(captured_text& t) {
  cookie_io_functions_t io{};
  io.write = &write_text;
  return fopencookie(&t, "w", io);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t b0 = size > 0 ? data[0] : 0;
  enum class run_mode { one_file, split, to_stdout, list };
  const run_mode mode = static_cast<run_mode>(b0 & 3);
  const bool more = mode != run_mode::list && (b0 & 4) != 0 && size > 1;
  const std::uint8_t b1 = more ? data[1] : 0;
  const std::size_t skip = size == 0 ? 0 : (more ? 2 : 1);
  const std::string& input = memory_input_file(data + skip, size - skip);
  const auto asked = static_cast<sample_type>((b1 >> 4) & 3);
  // The second input: the file's second half, so that both say something.
  const bool two_inputs = (b1 & 1) != 0 && mode != run_mode::to_stdout;
  const std::size_t half = skip + (size - skip) / 2;
  const std::string second = two_inputs ? memory_input_file(data + half, size - half, 1) : "";
  const int descriptors = open_descriptors();

  const char* const case_lists[] = {nullptr, "1", "2-3,5", "1-4294967295"};
  const std::string out_name = "out.mat";
  const bool into_folder = two_inputs;
  std::vector<std::string> args;
  if (mode == run_mode::list) {
    args.push_back("--list");
    if ((b0 & 4) != 0) args.push_back("-v");
  } else {
    args.push_back("-q");
    if (mode == run_mode::split) args.push_back("--split");
    if (into_folder) {
      args.push_back("-d");
      args.push_back("out");
    } else {
      args.push_back("-o");
      args.push_back(mode == run_mode::to_stdout ? "-" : out_name);
    }
    if (const char* cases = case_lists[(b0 >> 4) & 3]) {
      args.push_back("--cases");
      args.push_back(cases);
    }
    const bool no_clobber = (b1 & 2) != 0 && mode != run_mode::to_stdout;
    if (no_clobber) args.push_back("-n");
    if ((b0 & 0x40) != 0 && !no_clobber) args.push_back("-f");
    if ((b1 & 4) != 0) args.push_back("--strict");
    constexpr const char* type_options[] = {nullptr, "--type=single", "--type=stored", "--type=double"};
    if (const char* option = type_options[(b1 >> 4) & 3]; option != nullptr) args.push_back(option);
    args.push_back((b1 & 0x40) != 0 ? "--threads=1" : "--threads=2");
  }
  if ((b0 & 8) != 0) args.push_back("--release=V05-04");
  args.push_back(input);
  if (two_inputs) args.push_back(second);
  // What the first input's outputs are called.
  const std::string base = into_folder ? "out/" + input.substr(input.rfind('/') + 1) : "out";

  memory_store store;
  const bool existing = ((b0 & 0xC0) != 0 || (b1 & 8) != 0) && mode != run_mode::list;
  const std::string old_output = "an older file";
  if ((b0 & 0xC0) != 0 && mode != run_mode::list)
    store.files[mode == run_mode::split ? base + "-index.mat" : base + ".mat"] = old_output;
  if ((b1 & 8) != 0 && mode == run_mode::split) store.files[base + "-1.mat"] = old_output;

  memory_file out_file;
  captured_text err_text;
  std::FILE* out = open_memory(out_file);
  std::FILE* err = open_text(err_text);
  program_io io{out, err, false, false, &store};
  io.window_samples = fuzz_window_samples;
  const int status = run_qvr2mat(args, io);
  std::fclose(out);
  std::fclose(err);

  FUZZ_REQUIRE(status == exit_done || status == exit_failed, "an exit status other than 0 or 1");
  FUZZ_REQUIRE(store.open_streams == 0, "an output stream left open");
  FUZZ_REQUIRE(open_descriptors() == descriptors, "a descriptor left open");

  std::size_t from = 0;
  while (from < err_text.text.size()) {
    const std::size_t end = err_text.text.find('\n', from);
    FUZZ_REQUIRE(end != std::string::npos, "a message without its line feed");
    const std::string line = err_text.text.substr(from, end - from);
    FUZZ_REQUIRE(
        starts_with(line, "qvr2mat: " + input + ": ") || starts_with(line, "qvr2mat: out") ||
            starts_with(line, "qvr2mat: standard output: ") ||
            (two_inputs && (starts_with(line, "qvr2mat: " + second + ": ") ||
                            (starts_with(line, "qvr2mat: 2 input files: ") && end == err_text.text.size() - 1))),
        "a message that names no file");
    from = end + 1;
  }

  if (mode == run_mode::list) {
    FUZZ_REQUIRE(store.files.empty(), "--list wrote a file");
    return 0;
  }
  if (status == exit_done && mode == run_mode::one_file)
    FUZZ_REQUIRE(store.files.count(base + ".mat") != 0, "no output after a success");
  if (status == exit_done && mode == run_mode::split)
    FUZZ_REQUIRE(store.files.count(base + "-index.mat") != 0, "no index file");
  for (const auto& [name, bytes] : store.files) {
    if (existing && bytes == old_output) continue;  // refused or not replaced
    const bool index_file =
        mode != run_mode::split || (name.size() >= 10 && name.compare(name.size() - 10, 10, "-index.mat") == 0);
    check_mat(bytes, index_file, asked);
  }
  if (mode == run_mode::to_stdout && status == exit_done) check_mat(out_file.bytes, true, asked);
  return 0;
}
