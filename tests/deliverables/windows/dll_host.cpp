// Loads quivload.dll the way MATLAB does on Windows: LoadLibrary, the entry
// point found under its exported name _mexFunction, the string table read
// with LoadString. The MATLAB functions come from the stand-in libmx.dll and
// libmex.dll beside this program. Then runs a table of index, recall and
// error calls of release V05-05 on fixture files written here, and checks
// every output, the console, standard output and the error text, and that
// each call leaves its file closed and, when it succeeds, no memory held.
//
// Usage (Windows paths): dll_host <quivload.dll> <directory for fixture files>

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "call_table.h"
#include "expected_texts.h"
#include "qvr_fixture.h"
#include "standin_win.h"

namespace {

using namespace deliverable_test;

// --- values to and from the stand-in libmx ----------------------------------

mxArray* to_host(const array_value& v) {
  // mxCreateString() reads up to the first NUL and makes a single row, so a table text must not
  // contain a NUL.
  if (v.is_text) return mxCreateString(v.text.c_str());
  std::vector<mwSize> dims(v.dims.begin(), v.dims.end());
  mxArray* a = mxCreateNumericArray(dims.size(), dims.data(), mxDOUBLE_CLASS, mxREAL);
  // The array has room for the product of its dims and no more, so the table must give exactly
  // that many values: 12 for a 4-by-3 matrix.
  std::copy(v.real.begin(), v.real.end(), mxGetPr(a));
  return a;
}

array_value from_host(const mxArray* a) {
  mwSize ndim = 0;
  const mwSize* dims = standin_dimensions(a, &ndim);
  array_value v;
  v.is_text = mxIsChar(a);
  v.dims.assign(dims, dims + ndim);
  // The element count is the product of all dims: 2-by-2-by-2 gives 8, and a dimension of 0 gives
  // no elements.
  std::size_t n = 1;
  for (std::size_t d : v.dims) n *= d;
  if (v.is_text) {
    // One more than the number of columns, for the terminating NUL that mxGetString() writes.
    std::vector<char> buffer(mxGetN(a) + 1);
    mxGetString(a, buffer.data(), buffer.size());
    v.text = buffer.data();
  } else {
    v.real.assign(mxGetPr(a), mxGetPr(a) + n);
  }
  return v;
}

// --- files ---------------------------------------------------------------------

bool write_all(HANDLE h, const std::string& bytes) {
  // WriteFile() can succeed with fewer bytes than asked, so the count is compared as well.
  DWORD done = 0;
  return bytes.empty() ||
         (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size());
}

// The case's data file, written through the Win32 file API, so that the
// part after a hole lands at its 64-bit offset independently of the C
// runtime's seeks that the module makes.
bool write_case_file(const std::string& path, const call_case& c) {
  // CREATE_ALWAYS empties a file of the same name left by an earlier run, so no old bytes can
  // follow the new ones.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = write_all(h, c.file.str());
  if (ok && (c.hole != 0 || c.after_hole.size() != 0)) {
    LARGE_INTEGER at;
    // With the big case this is beyond 4,294,967,296, which is why the 64-bit QuadPart and
    // SetFilePointerEx() are used. Moving the pointer alone does not lengthen the file; the write
    // after it does.
    at.QuadPart = static_cast<LONGLONG>(c.file.size() + c.hole);
    ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && write_all(h, c.after_hole.str());
  }
  // CloseHandle() stands first so that it runs even when a write has failed.
  return CloseHandle(h) && ok;
}

// Nothing holds the file open: it can be opened with no sharing at all.
bool nobody_has_open(const std::string& path) {
  // A share mode of 0 makes the open fail while another handle to the file exists, including one
  // held by this same process.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Only a sharing violation means that somebody has the file open; a failure for another reason,
  // such as a missing file, does not count.
  if (h == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_SHARING_VIOLATION;
  CloseHandle(h);
  return true;
}

// Standard output of the C runtime, which the module shares with this
// program, sent to a file for the length of one call.
class stdout_capture {
 public:
  // The flush sends what this program has already printed to the real output before descriptor 1
  // changes, so that it does not end up in the capture.
  explicit stdout_capture(const std::string& path) : path_(path) {
    std::fflush(stdout);
    file_ = std::fopen(path_.c_str(), "w+b");
    saved_ = _dup(1);
    if (file_ != nullptr && saved_ >= 0) _dup2(_fileno(file_), 1);
  }
  // Must be called once for each capture: it puts descriptor 1 back, and until then the program's
  // own reports would go to the file too.
  std::string finish() {
    // Text still in the buffer belongs to the call, so it is flushed while descriptor 1 still
    // leads to the file.
    std::fflush(stdout);
    if (saved_ >= 0) {
      _dup2(saved_, 1);
      _close(saved_);
    }
    std::string text;
    // This text matches no expected output, so a capture that could not open its file makes the
    // case fail.
    if (file_ == nullptr) return "(standard output not captured)";
    // The duplicated descriptor shares its position with file_, so after the call's writes it
    // stands at the end; reading has to start over.
    std::rewind(file_);
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) text.append(chunk, n);
    std::fclose(file_);
    DeleteFileA(path_.c_str());
    return text;
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// --- one call ----------------------------------------------------------------

// What a case that replaces its file at an allocation needs in the hook.
struct replacement_plan {
  // Borrows the case and the path from run_case(), so the hook must be removed before those go
  // away.
  const call_case* c;
  const std::string* path;
  bool done;
};

// Swaps the file at the first allocation of the awaited size. The plan comes through the context
// pointer, and done stays false if the swap failed, so a later allocation of that size tries
// again.
void replace_when_asked(std::size_t bytes, void* context) {
  auto& plan = *static_cast<replacement_plan*>(context);
  if (!plan.done && bytes == plan.c->replace_at_allocation) plan.done = replace_file(*plan.path, plan.c->replacement);
}

call_outcome run_case(standin_entry entry, const call_case& c, const std::string& dir, int number) {
  call_outcome o;
  const std::string path = dir + "\\case" + std::to_string(number) + ".qvr";
  if (!write_case_file(path, c)) {
    o.problems.push_back("cannot write the fixture file " + path);
    return o;
  }
  std::vector<const mxArray*> prhs;
  for (const array_value& v : c.inputs(path)) prhs.push_back(to_host(v));
  // There is at least one slot even for nlhs 0, since a MEX function may set plhs[0] then;
  // asking() sizes the expected outputs the same way.
  std::vector<mxArray*> plhs(static_cast<std::size_t>(c.nlhs > 0 ? c.nlhs : 1), nullptr);

  standin_clear_console();
  replacement_plan plan{&c, &path, false};
  // Installed only after the inputs have been built, so that the host's own allocations for them
  // cannot set off the swap.
  if (c.replace_at_allocation != 0) standin_on_allocation(&replace_when_asked, &plan);
  stdout_capture capture(dir + "\\stdout.txt");
  const char* error = standin_call(entry, c.nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
  // Removed straight after the call: the hook points at a local plan, and a later case must not
  // inherit it.
  standin_on_allocation(nullptr, nullptr);
  if (c.replace_at_allocation != 0 && !plan.done) o.problems.push_back("the file was not replaced");
  o.standard_output = capture.finish();
  o.console = standin_console();

  // Outputs pass to the caller; an error discards them, as MATLAB does.
  o.outputs.resize(plhs.size());
  if (error != nullptr) {
    o.error = error;
  } else {
    for (std::size_t k = 0; k < plhs.size(); ++k)
      if (plhs[k] != nullptr) o.outputs[k] = from_host(plhs[k]);
    if (standin_blocks_held() != 0)
      o.problems.push_back("a successful call left " + std::to_string(standin_blocks_held()) + " blocks allocated");
  }
  if (standin_faults() != 0) o.problems.push_back(std::to_string(standin_faults()) + " misuses of libmx");
  standin_reclaim();

  // Must come before the deletion. Once the file is gone the open would fail as not found, and a
  // leaked handle could pass unnoticed.
  if (!nobody_has_open(path)) o.problems.push_back("the call left its file open");
  DeleteFileA(path.c_str());
  return o;
}

// --- the cases of release V05-05 ------------------------------------------------

std::vector<call_case> cases() {
  const expected::user_texts& texts = expected::v05_05_texts;
  std::vector<call_case> t;
  const array_value q = text("q");

  const fixture::bytes two_cases = zeros_case(3, 4, "first").append(zeros_case(1, 2, "second"));
  t.push_back(call("brief index of two cases: heading once, then tab-separated lines")
                  .on(two_cases)
                  .asking(2)
                  .gives({number(2), text("  1: first|  2: second")})
                  .prints("Case\tNChan\tLength\tComment \n"
                          "   1\t    3\t     4;\tfirst\n"
                          "   2\t    1\t     2;\tsecond\n"));

  fixture::native_header grid = native(3, 4, 2, "grid");
  grid.domain_name = "time";
  // Both this and -1.25 are exact in binary, so the outputs can be compared with == after going
  // from float to double.
  grid.incr = 0.5f;
  grid.start = -1.25f;
  grid.names = {"a", "b", "c"};
  t.push_back(call("3 channels of 4 samples recall as a 4-by-3 array, with all six outputs")
                  .on(fixture::native_case(grid, fixture::i16_samples({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12})))
                  .with({number(1)})
                  .asking(6)
                  .gives({matrix({4, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12}), text("grid"), number(0.5),
                          text("time"), text("a|b|c"), number(-1.25)}));

  // 2 samples, 2 channels and 2 realisations make the 8 values written, and they come back in file
  // order as the columns. The Linux table expects its release to stop at a version-3 header
  // instead.
  fixture::native_header v3 = native(2, 2, 2, "two realisations");
  v3.version = 3;
  v3.ndim = 3;
  v3.nrlzns = 2;
  t.push_back(call("a version-3 case of 2 realisations recalls as a 2-by-2-by-2 array")
                  .on(fixture::native_case(v3, fixture::i16_samples({1, 2, 3, 4, 5, 6, 7, 8})))
                  .with({number(1)})
                  .gives({matrix({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8})}));

  // The second header has version 4 and 60 zero bytes after it. The call still succeeds and
  // returns the 1 case before it.
  t.push_back(call("an unknown header version ends the index, with the warning on standard output")
                  .on(zeros_case(1, 1, "kept").append(fixture::bytes().i32(4).fill(60, '\0')))
                  .with({q})
                  .asking(2)
                  .gives({number(1), text("  1: kept")})
                  .writes(texts.bad_version));

  t.push_back(call("65 channels: the two-line warning")
                  .on(zeros_case(65, 1, "wide"))
                  .with({number(1)})
                  .gives({matrix({1, 65}, std::vector<double>(65, 0.0))})
                  .prints(texts.many_channels));

  // The skipped block is 2^32 + 12 bytes long. An offset cut to 32 bits would land 12 bytes into
  // the hole and never find the case "after".
  const fixture::bytes big = fixture::encode(native(1, big_length, 4, "big"));
  const fixture::bytes after = fixture::native_case(native(1, 2, 2, "after"), fixture::i16_samples({7, -8}));
  t.push_back(call("index across a 4 GiB data block")
                  .on_sparse(big, big_block, after)
                  .with({q})
                  .asking(2)
                  .gives({number(2), text("  1: big|  2: after")}));
  t.push_back(call("recall of the case after a 4 GiB data block")
                  .on_sparse(big, big_block, after)
                  .with({number(2)})
                  .asking(2)
                  .gives({matrix({2, 1}, {7, -8}), text("after")}));
  // Here the case itself is recalled: its doubles would take 8,589,934,616 bytes, so the call must
  // fail with this text.
  t.push_back(call("a case too large for a 32-bit host")
                  .on_sparse(big, big_block, after)
                  .with({number(1)})
                  .fails(texts.case_too_large));

  t.push_back(call("help screen of this release")
                  .without_inputs()
                  .asking(0)
                  .prints_containing({texts.help[expected::help_release_line], texts.help[expected::help_cases_line]}));

  // One more than the six outputs of the full recall above.
  t.push_back(call("too many outputs").on(two_cases).asking(7).fails(texts.too_many_outputs));
  t.push_back(call("a file that cannot be opened").on_missing_file().with({q}).fails(texts.opening_file));
  t.push_back(call("an option other than v or q").on(two_cases).with({text("x")}).fails(texts.bad_option));
  t.push_back(call("a case beyond the last").on(two_cases).with({number(3)}).fails(texts.reading_qvr_file));
  t.push_back(call("VMS BITMAP format").on(vms_case(-1)).with({q}).fails(texts.vms_format_bitmap));
  // The 2 samples present are kept and the other 2 of the promised 4 read as 0; the shortage shows
  // only in the console note.
  t.push_back(call("a short data block: the note, and zeros for what is missing")
                  .on(fixture::native_case(native(1, 4, 2, ""), fixture::i16_samples({5, -6})))
                  .with({number(1)})
                  .gives({matrix({4, 1}, {5, -6, 0, 0})})
                  .prints(texts.short_read_note));
  add_file_changed_cases(t, texts.file_changed);
  return t;
}

// What MATLAB reads from the module before calling it.
std::vector<std::string> binding_problems(HMODULE module, standin_entry entry) {
  std::vector<std::string> p;
  if (entry == nullptr) p.push_back("no export _mexFunction");
  // GetProcAddress() matches names exactly, so the plain name and the one with the underscore are
  // separate exports, and only the latter may exist.
  if (GetProcAddress(module, "mexFunction") != nullptr) p.push_back("an export mexFunction besides _mexFunction");
  const struct {
    UINT id;
    // Null means that the string must be absent or empty.
    const char* text;
  } strings[] = {{100, "MATLAB R11 native"}, {101, "not inlined"}, {102, nullptr}};
  for (const auto& s : strings) {
    char buffer[256];
    // LoadStringA() returns the length without the NUL, and 0 when there is no such string; both a
    // missing and an empty string therefore become "".
    const int n = LoadStringA(module, s.id, buffer, sizeof buffer);
    const std::string got = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
    const std::string want = s.text != nullptr ? s.text : "";
    if (got != want) p.push_back("string " + std::to_string(s.id) + " is " + shown(got) + ", expected " + shown(want));
  }
  return p;
}

}  // namespace

// Exits with 2 for wrong usage, 1 when the module does not load or a case fails, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <quivload.dll> <directory for fixture files>\n", argv[0]);
    return 2;
  }
  HMODULE module = LoadLibraryA(argv[1]);
  if (module == nullptr) {
    std::fprintf(stderr, "LoadLibrary %s failed: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  auto entry = reinterpret_cast<standin_entry>(reinterpret_cast<void*>(GetProcAddress(module, "_mexFunction")));

  tally results;
  // Reported as one case, so a missing entry point still gives a failing exit code although no
  // call is run.
  results.report("binding: the one export and the string table", binding_problems(module, entry));
  if (entry != nullptr) {
    int number = 0;
    // The number goes into the fixture's file name, starting with case1.qvr, so each case writes
    // to a name of its own.
    for (const call_case& c : cases()) results.report(c.name, differences(c, run_case(entry, c, argv[2], ++number)));
  }
  // Only after the last call, because entry points into the module.
  FreeLibrary(module);
  return results.finish();
}
