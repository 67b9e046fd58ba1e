// A table of calls for a host that loads a deliverable: each case names its
// data file, its inputs and everything the call must give. The host runs a
// case however its platform does and hands back what it saw; differences()
// says what is wrong with it. Shared by the Linux and the Windows host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qvr_fixture.h"

namespace deliverable_test {

// A MATLAB value as the table writes it: a real double array or a text.
struct array_value {
  bool is_text = false;
  std::vector<std::size_t> dims;
  std::vector<double> real;  // column order
  std::string text;

  bool operator==(const array_value& o) const {
    return is_text == o.is_text && dims == o.dims && real == o.real && text == o.text;
  }
  bool operator!=(const array_value& o) const { return !(*this == o); }
};

inline array_value text(std::string s) {
  array_value v;
  v.is_text = true;
  v.dims = {s.empty() ? 0u : 1u, s.size()};
  v.text = std::move(s);
  return v;
}

inline array_value matrix(std::vector<std::size_t> dims, std::vector<double> data) {
  array_value v;
  v.dims = std::move(dims);
  v.real = std::move(data);
  return v;
}

inline array_value number(double x) { return matrix({1, 1}, {x}); }

// One call, written as a chain:
//   call("...").on(file).with({number(2)}).asking(2).gives({...}).prints("...")
struct call_case {
  enum class first_input { file, missing_file, given, none };

  std::string name;
  fixture::bytes file;        // the data file
  std::uint64_t hole = 0;     // then this many bytes never written (a sparse run of zeros)
  fixture::bytes after_hole;  // and these after it
  first_input first = first_input::file;
  array_value given_first;        // the first input when it is not the file's name
  std::vector<array_value> rest;  // inputs after the first
  int nlhs = 1;
  std::vector<std::optional<array_value>> outputs{std::nullopt};  // one per slot; nullopt: unassigned
  std::optional<std::string> error;
  std::string console;                   // exact, unless console_has is given
  std::vector<std::string> console_has;  // pieces that must appear, the first at the start
  std::string standard_output;
  // Another program replaces the data file (a new file under its name) when
  // the module first asks the host for this many bytes; 0: never.
  std::size_t replace_at_allocation = 0;
  fixture::bytes replacement;

  call_case& on(const fixture::bytes& b) {
    file = b;
    return *this;
  }
  call_case& on_sparse(const fixture::bytes& head, std::uint64_t gap, const fixture::bytes& tail) {
    file = head;
    hole = gap;
    after_hole = tail;
    return *this;
  }
  call_case& on_missing_file() {
    first = first_input::missing_file;
    return *this;
  }
  call_case& without_inputs() {
    first = first_input::none;
    return *this;
  }
  call_case& named_by(array_value v) {
    first = first_input::given;
    given_first = std::move(v);
    return *this;
  }
  call_case& with(std::vector<array_value> v) {
    rest = std::move(v);
    return *this;
  }
  call_case& asking(int n) {
    nlhs = n;
    outputs.assign(static_cast<std::size_t>(n > 0 ? n : 1), std::nullopt);
    return *this;
  }
  call_case& gives(std::vector<std::optional<array_value>> v) {
    outputs = std::move(v);
    return *this;
  }
  call_case& fails(std::string e) {
    error = std::move(e);
    return *this;
  }
  call_case& prints(std::string c) {
    console = std::move(c);
    return *this;
  }
  call_case& prints_containing(std::vector<std::string> parts) {
    console_has = std::move(parts);
    return *this;
  }
  call_case& writes(std::string out) {
    standard_output = std::move(out);
    return *this;
  }
  call_case& replaced_when_allocating(std::size_t bytes, fixture::bytes contents) {
    replace_at_allocation = bytes;
    replacement = std::move(contents);
    return *this;
  }

  // The inputs of the call, given the data file's name.
  std::vector<array_value> inputs(const std::string& path) const {
    std::vector<array_value> in;
    switch (first) {
      case first_input::file: in.push_back(text(path)); break;
      case first_input::missing_file: in.push_back(text(path + ".missing")); break;
      case first_input::given: in.push_back(given_first); break;
      case first_input::none: return in;
    }
    in.insert(in.end(), rest.begin(), rest.end());
    return in;
  }
};

inline call_case call(std::string name) {
  call_case c;
  c.name = std::move(name);
  return c;
}

// What the host saw. `problems` holds what the host itself found wrong:
// leaked files or memory, misuse of its functions.
struct call_outcome {
  std::vector<std::optional<array_value>> outputs;
  std::optional<std::string> error;
  std::string console;
  std::string standard_output;
  std::vector<std::string> problems;
};

inline std::string shown(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '\n')
      r += "\\n";
    else if (c == '\t')
      r += "\\t";
    else
      r += c;
  }
  return r + "\"";
}

inline std::string shown(const std::optional<array_value>& v) {
  if (!v) return "unassigned";
  if (v->is_text) return "text " + shown(v->text);
  std::string r = "double [";
  for (std::size_t k = 0; k < v->dims.size(); ++k) r += (k ? "x" : "") + std::to_string(v->dims[k]);
  r += "] {";
  for (std::size_t k = 0; k < v->real.size() && k < 16; ++k) r += (k ? " " : "") + std::to_string(v->real[k]);
  return r + (v->real.size() > 16 ? " ...}" : "}");
}

inline std::vector<std::string> differences(const call_case& c, const call_outcome& r) {
  std::vector<std::string> d = r.problems;
  auto optional_text = [](const std::optional<std::string>& s) { return s ? shown(*s) : std::string("none"); };
  if (r.error != c.error) d.push_back("error " + optional_text(r.error) + ", expected " + optional_text(c.error));
  if (c.console_has.empty()) {
    if (r.console != c.console) d.push_back("console " + shown(r.console) + ", expected " + shown(c.console));
  } else {
    for (std::size_t k = 0; k < c.console_has.size(); ++k) {
      const std::size_t at = r.console.find(c.console_has[k]);
      if (at == std::string::npos || (k == 0 && at != 0))
        d.push_back("console " + shown(r.console) + " lacks " + shown(c.console_has[k]));
    }
  }
  if (r.standard_output != c.standard_output)
    d.push_back("standard output " + shown(r.standard_output) + ", expected " + shown(c.standard_output));
  if (r.outputs.size() != c.outputs.size()) {
    d.push_back(std::to_string(r.outputs.size()) + " output slots, expected " + std::to_string(c.outputs.size()));
  } else {
    for (std::size_t k = 0; k < c.outputs.size(); ++k)
      if (r.outputs[k] != c.outputs[k])
        d.push_back("output " + std::to_string(k + 1) + ": " + shown(r.outputs[k]) + ", expected " +
                    shown(c.outputs[k]));
  }
  return d;
}

// Counts and reports cases; finish() prints the closing line.
class tally {
 public:
  void report(const std::string& name, const std::vector<std::string>& problems) {
    if (problems.empty()) {
      ++passed_;
      return;
    }
    ++failed_;
    std::printf("FAILED: %s\n", name.c_str());
    for (const std::string& p : problems) std::printf("    %s\n", p.c_str());
  }
  int finish() const {
    std::printf("%d passed, %d failed\n", passed_, failed_);
    std::fflush(stdout);
    return failed_ == 0 ? 0 : 1;
  }

 private:
  int passed_ = 0;
  int failed_ = 0;
};

// Fixture pieces both hosts use.
inline fixture::native_header native(std::int32_t nchan, std::int32_t length, std::int32_t format,
                                     const std::string& comment) {
  fixture::native_header h;
  h.nchan = nchan;
  h.length = length;
  h.format = format;
  h.comment = comment;
  return h;
}

// A case of 16-bit zeros.
inline fixture::bytes zeros_case(std::int32_t nchan, std::int32_t length, const std::string& comment) {
  return fixture::native_case_zeros(native(nchan, length, 2, comment));
}

// A one-channel VMS case of 4 samples in the given format.
inline fixture::bytes vms_case(std::int32_t format) {
  fixture::vms_header h;
  h.nchan = 1;
  h.length = 4;
  h.format = format;
  return fixture::encode(h).fill(512, '\0');
}

// Replaces the file at path by a new one holding contents, the way an
// editor saves: written beside it, then renamed onto its name (removed first
// where a rename does not replace). False when that failed.
inline bool replace_file(const std::string& path, const fixture::bytes& contents) {
  const std::string fresh = path + ".new";
  std::FILE* f = std::fopen(fresh.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(contents.str().data(), 1, contents.size(), f) == contents.size();
  if (std::fclose(f) != 0 || !written) return false;
  if (std::rename(fresh.c_str(), path.c_str()) == 0) return true;
  return std::remove(path.c_str()) == 0 && std::rename(fresh.c_str(), path.c_str()) == 0;
}

// A case of 1000 samples 0, 1, 2, ...: output 1 takes 8000 bytes, which no
// other allocation of the call does.
inline fixture::bytes counting_case() {
  std::vector<std::int16_t> v;
  for (std::int16_t k = 0; k < 1000; ++k) v.push_back(k);
  return fixture::native_case(native(1, 1000, 2, "counting"), fixture::i16_samples(v));
}
constexpr std::size_t counting_output_bytes = 8000;

// The module opens the file again after making output 1, and must find it
// replaced: by a shorter copy that ends before the data block, and by
// another file altogether.
inline void add_file_changed_cases(std::vector<call_case>& t, const std::string& file_changed) {
  const fixture::bytes file = counting_case();
  const std::string head = file.str().substr(0, file.size() - 2000 - 1);
  t.push_back(call("the file replaced by one that ends before the data block while output 1 is made")
                  .on(file)
                  .with({number(1)})
                  .replaced_when_allocating(counting_output_bytes, fixture::bytes().raw(head))
                  .fails(file_changed));
  t.push_back(call("the file replaced by another while output 1 is made")
                  .on(file)
                  .with({number(1)})
                  .replaced_when_allocating(counting_output_bytes, fixture::bytes().fill(9000, '\x11'))
                  .fails(file_changed));
}

// A case whose data block is 4 GiB and a little more (format 4): skipping it
// needs 64-bit offsets, and its double array does not fit a 32-bit address
// space. Written as a header, a hole of the block's size, and what follows.
constexpr std::int32_t big_length = (1 << 30) + 3;
constexpr std::uint64_t big_block = 4ull * static_cast<std::uint64_t>(big_length);

}  // namespace deliverable_test
