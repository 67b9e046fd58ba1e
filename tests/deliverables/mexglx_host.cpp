// Loads quivload.mexglx the way MATLAB does on Linux: a 32-bit process opens
// the shared object, looks up mexFunction and mexVersion at the symbol
// version MEX, and supplies the array and MEX functions itself (the stand-in
// host, exported from this executable). Then runs a table of index, recall
// and error calls of release V05-04 on fixture files and checks every
// output, the console, standard output and the error text. The host raises
// errors by throwing from mexErrMsgTxt, so each error case also shows that
// the exception unwinds through the module's frames.
//
// Usage: mexglx_host <path of quivload.mexglx>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "call_table.h"
#include "expected_texts.h"
#include "qvr_fixture.h"
#include "standin_host.h"

namespace {

using namespace deliverable_test;

// A text is rebuilt from its characters alone and its dims are not passed on; a numeric value
// hands over its dims with the data in column order.
standin::value to_host(const array_value& v) {
  return v.is_text ? standin::value::make_text(v.text) : standin::value::make_matrix(v.dims, v.real);
}

// Copies all four fields whichever kind the value is, because operator== compares all four: a text
// that came back with numbers attached would show up as a difference.
array_value from_host(const standin::value& v) {
  array_value a;
  a.is_text = v.is_text;
  a.dims = v.dims;
  a.real.assign(v.real.begin(), v.real.end());
  a.text = v.text;
  return a;
}

// The case's data file; the part after the hole is written by pwrite at its
// 64-bit offset, independently of the stdio seeks the module makes.
struct case_file {
  // Holds the data file for the length of one call, so the object must outlive both the call and
  // any replacement made during it.
  fixture::temp_file file;
  explicit case_file(const call_case& c) : file(c.file) {
    if (c.hole == 0 && c.after_hole.size() == 0) return;
    const int fd = open(file.path().c_str(), O_WRONLY);
    // The sum is taken in 64 bits because the hole is a uint64: for the big case the hole alone is
    // 4,294,967,308 bytes, more than 32 bits can count.
    const off_t at = static_cast<off_t>(c.file.size() + c.hole);
    const std::string& tail = c.after_hole.str();
    // A short write counts as a failure. Writing past the end of the file makes the gap read as
    // zeros without 4 GiB being written.
    const bool ok = fd >= 0 && pwrite(fd, tail.data(), tail.size(), at) == static_cast<ssize_t>(tail.size());
    // Closed before the throw below, so that a failed setup leaves no descriptor behind.
    if (fd >= 0) close(fd);
    if (!ok) throw std::runtime_error("cannot write the part after the hole");
  }
};

// Runs one case from fixture file to outcome. It only records what happened and what the host
// found wrong; differences() compares that with the table.
call_outcome run_case(standin::entry_point entry, const call_case& c) {
  case_file f(c);
  std::vector<standin::value> inputs;
  for (const array_value& v : c.inputs(f.file.path())) inputs.push_back(to_host(v));
  standin::call_options options;
  bool replaced = false;
  if (c.replace_at_allocation != 0) {
    options.on_allocation = [&](std::size_t bytes) {
      // Only the first allocation of exactly this size triggers the swap. If replace_file() fails,
      // the flag stays false and the next allocation of that size tries again.
      if (!replaced && bytes == c.replace_at_allocation) replaced = replace_file(f.file.path(), c.replacement);
    };
  }
  const standin::call_result r = standin::call_entry(entry, c.nlhs, inputs, options);

  call_outcome o;
  // Without this check, a module that never made an allocation of the awaited size would be judged
  // as if the swap had taken place.
  if (c.replace_at_allocation != 0 && !replaced) o.problems.push_back("the file was not replaced");
  // A slot the module left unassigned stays nullopt, so it differs from one holding an empty
  // array.
  for (const auto& out : r.outputs) o.outputs.push_back(out ? std::optional(from_host(*out)) : std::nullopt);
  o.error = r.error;
  o.console = r.console;
  o.standard_output = r.standard_output;
  // Checked for failing calls too: an error must not leave the data file open.
  if (r.descriptors_leaked != 0)
    o.problems.push_back("left " + std::to_string(r.descriptors_leaked) + " descriptors open");
  for (const std::string& fault : r.faults) o.problems.push_back("host fault: " + fault);
  // Blocks count only after success. MATLAB frees a MEX function's memory when it ends in an
  // error, so blocks left by a failing call are no problem here.
  if (r.ok() && r.blocks_left != 0)
    o.problems.push_back("a successful call left " + std::to_string(r.blocks_left) + " blocks allocated");
  return o;
}

// A native header whose text field at `field` (0 domain name, 1 comment, 2
// first channel name) has a count one past what the record holds.
fixture::bytes overlong_text(int field) {
  // Each limit is the longest text its field accepts, so the counts written are 64, 512 and 80.
  const std::int32_t limits[3] = {63, 511, 79};
  fixture::bytes b;
  b.i32(2).i32(1).i32(0).i32(2);
  for (int k = 0; k < 3; ++k) {
    // The record ends right after the long text, whose characters are all present: for field 0, a
    // count of 64 and then 64 bytes. The rejection is thus due to the length and not to a file cut
    // short.
    if (k == field) return b.i32(limits[k] + 1).fill(static_cast<std::size_t>(limits[k] + 1), 'x');
    b.counted("");
    // Two floats lie between the first text and the second; without them fields 1 and 2 would not
    // be read at their proper place.
    if (k == 0) b.f32(1.0f).f32(0.0f);
  }
  return b;
}

std::vector<call_case> cases() {
  const expected::user_texts& texts = expected::v05_04_texts;
  std::vector<call_case> t;
  const array_value q = text("q");

  const fixture::bytes two_cases = zeros_case(3, 4, "first").append(zeros_case(1, 2, "second"));
  t.push_back(call("brief index of two cases: heading once, then blank-separated lines")
                  .on(two_cases)
                  .asking(2)
                  .gives({number(2), text("  1: first|  2: second")})
                  .prints("Case  NChan Length  Comment \n"
                          "   1    3      4; first \n"
                          "   2    1      2; second \n"));

  fixture::native_header v3 = native(1, 2, 2, "newer");
  v3.version = 3;
  v3.nrlzns = 2;
  // The third case is sound in itself, so a count of 1 shows that reading stopped at the second
  // and did not step over it.
  const fixture::bytes with_v3 =
      zeros_case(1, 1, "kept").append(fixture::native_case_zeros(v3)).append(zeros_case(1, 1, "never"));
  t.push_back(call("a version-3 case ends the index; the cases before it are counted")
                  .on(with_v3)
                  .asking(2)
                  .gives({number(1), text("  1: kept")})
                  .prints("Case  NChan Length  Comment \n   1    1      1; kept \n")
                  .writes(texts.bad_version));
  t.push_back(call("a recall of a version-3 case fails there")
                  .on(with_v3)
                  .with({number(2)})
                  .fails(texts.reading_qvr_file)
                  .writes(texts.bad_version));

  fixture::native_header grid = native(3, 4, 2, "grid");
  grid.domain_name = "time";
  // 0.5 and -1.25 are exact in binary, so they survive the way from float to double and can be
  // compared with ==.
  grid.incr = 0.5f;
  grid.start = -1.25f;
  grid.names = {"a", "b", "c"};
  t.push_back(call("3 channels of 4 samples recall as a 4-by-3 array, with all six outputs")
                  .on(fixture::native_case(grid, fixture::i16_samples({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12})))
                  .with({number(1)})
                  .asking(6)
                  .gives({matrix({4, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12}), text("grid"), number(0.5),
                          text("time"), text("a|b|c"), number(-1.25)}));

  fixture::vms_header vms;
  vms.nchan = 2;
  vms.length = 3;
  vms.format = 2;
  fixture::bytes vms_file = fixture::encode(vms);
  // Three samples take 6 bytes, and 506 zeros complete the 512. A reader that ignored the padding
  // would return zeros for the second channel instead of 4, 5, 6.
  vms_file.append(fixture::i16_samples({1, 2, 3})).fill(506, '\0');
  vms_file.append(fixture::i16_samples({4, 5, 6})).fill(506, '\0');
  t.push_back(call("a VMS case: channel runs padded to 512 bytes")
                  .on(vms_file)
                  .with({number(1)})
                  .gives({matrix({3, 2}, {1, 2, 3, 4, 5, 6})}));

  t.push_back(call("65 channels: the one-line warning, and a 1-by-65 array")
                  .on(zeros_case(65, 1, "wide"))
                  .with({number(1)})
                  .gives({matrix({1, 65}, std::vector<double>(65, 0.0))})
                  .prints(texts.many_channels));

  // asking(0) still leaves one expected slot, unassigned, so the help screen must not set an
  // output. The release line has to open the console text; the cases line may stand anywhere in
  // it.
  t.push_back(call("help screen of this release")
                  .without_inputs()
                  .asking(0)
                  .prints_containing({texts.help[expected::help_release_line], texts.help[expected::help_cases_line]}));

  // Only the header is encoded; the block is the hole. Its size is 2^32 + 12 bytes, so a skip cut
  // to 32 bits would move just 12 bytes and land among the zeros.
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
  // As doubles the samples need 8 * (2^30 + 3) = 8,589,934,616 bytes, twice what a 32-bit address
  // can reach.
  t.push_back(call("a case too large for a 32-bit host")
                  .on_sparse(big, big_block, after)
                  .with({number(1)})
                  .fails(texts.case_too_large));

  // Every other text of this release.
  t.push_back(call("too many outputs").on(two_cases).asking(7).fails(texts.too_many_outputs));
  t.push_back(call("a file that cannot be opened").on_missing_file().with({q}).fails(texts.opening_file));
  t.push_back(call("an option other than v or q").on(two_cases).with({text("x")}).fails(texts.bad_option));
  t.push_back(call("a case beyond the last").on(two_cases).with({number(3)}).fails(texts.reading_qvr_file));
  t.push_back(call("a case number of 0").on(two_cases).with({number(0)}).fails(texts.case_zero));
  t.push_back(call("a file name that is not text").named_by(number(3)).fails(texts.name_not_text));
  // The header promises 4 samples and none follow: the note is printed and the call fails. With 2
  // of the 4 present, as in the next case, the note is the same but the call succeeds.
  t.push_back(call("a case with no data at all")
                  .on(fixture::encode(native(1, 4, 2, "")))
                  .with({number(1)})
                  .fails(texts.reading_data)
                  .prints(texts.short_read_note));
  t.push_back(call("a short data block: the note, and zeros for what is missing")
                  .on(fixture::native_case(native(1, 4, 2, ""), fixture::i16_samples({5, -6})))
                  .with({number(1)})
                  .gives({matrix({4, 1}, {5, -6, 0, 0})})
                  .prints(texts.short_read_note));
  t.push_back(call("VMS format 1").on(vms_case(1)).with({q}).fails(texts.vms_format_1));
  t.push_back(call("VMS format -2").on(vms_case(-2)).with({q}).fails(texts.vms_format_minus_2));
  t.push_back(call("VMS BITMAP format").on(vms_case(-1)).with({q}).fails(texts.vms_format_bitmap));

  // The header reader's rejections end the index; a text that is too long
  // is named by what its field held from the case before.
  struct rejection {
    const char* name;
    fixture::bytes second_case;
    const char* message;
  };
  // A length of 0 means no data block, so the second case starts right after this header. Its
  // texts "abc", "one" and "ch" are the ones the three too-long messages quote.
  fixture::native_header first = native(1, 0, 2, "one");
  first.domain_name = "abc";
  first.names = {"ch"};
  const rejection rejections[] = {
      {"a header cut short", fixture::bytes().i32(2).i32(1), texts.cut_short},
      {"a negative count", fixture::bytes().i32(2).i32(-1).i32(0).i32(2), texts.negative_count},
      {"a VMS block of 10 channels", fixture::bytes().i32(1).i32(10).fill(504, '\0'), texts.bad_vms_channel_count},
      {"a domain name too long", overlong_text(0), "Domain name too long: abc\n"},
      {"a comment too long", overlong_text(1), "Comment too long: one\n"},
      {"a channel name too long", overlong_text(2), "Channel name too long: ch\n"},
  };
  // None of these raises an error: the index returns the 1 case it had read, and the message goes
  // to standard output.
  for (const rejection& r : rejections)
    t.push_back(
        call(r.name).on(fixture::encode(first).append(r.second_case)).with({q}).gives({number(1)}).writes(r.message));
  add_file_changed_cases(t, texts.file_changed);
  return t;
}

}  // namespace

// Exits with 2 for wrong usage, 1 when the module does not load or a case fails, and 0 when all
// pass.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <quivload.mexglx>\n", argv[0]);
    return 2;
  }
  // RTLD_NOW resolves the module's functions at once, so one that this executable does not export
  // fails here and not in the middle of a case.
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  // dlvsym() gives null when the name exists only at another version. That is reported as a failed
  // case below, not treated as a reason to stop.
  auto entry = reinterpret_cast<standin::entry_point>(dlvsym(module, "mexFunction", "MEX"));
  auto version = reinterpret_cast<const char* (*)()>(dlvsym(module, "mexVersion", "MEX"));

  tally results;
  std::vector<std::string> binding;
  if (entry == nullptr) binding.push_back("no mexFunction at version MEX");
  if (version == nullptr)
    binding.push_back("no mexVersion at version MEX");
  else if (std::strcmp(version(), "MATLAB R12 native") != 0)
    binding.push_back("mexVersion() gives " + shown(version()));
  results.report("binding: mexFunction and mexVersion at version MEX", binding);

  if (entry != nullptr)
    for (const call_case& c : cases()) results.report(c.name, differences(c, run_case(entry, c)));

  // Comes after the last call, since entry and version point into the module.
  dlclose(module);
  return results.finish();
}
