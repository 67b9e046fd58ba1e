// The file is closed around the host's large allocations and opened again by
// its name. Whatever another program does meanwhile, the call reads this
// file's bytes or says it cannot: a file replaced under the same name, or
// cut shorter than where reading resumes, is refused; a file cut inside the
// block being read is read as far as it now goes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "test_helpers.h"

using namespace host_test;

namespace {

fixture::native_header header(std::int32_t length, const std::string& comment) {
  fixture::native_header h;
  h.nchan = 1;
  h.length = length;
  h.format = 2;
  h.comment = comment;
  return h;
}

// Case 1: 1000 samples 0, 1, 2, ...; the output array takes 8000 bytes.
fixture::bytes counting_case(const std::string& comment = "counting") {
  std::vector<std::int16_t> v;
  for (std::int16_t k = 0; k < 1000; ++k) v.push_back(k);
  return fixture::native_case(header(1000, comment), fixture::i16_samples(v));
}

std::vector<double> counting(std::size_t read) {
  std::vector<double> v(1000, 0.0);
  for (std::size_t k = 0; k < read; ++k) v[k] = static_cast<double>(k);
  return v;
}

// Calls with `change` run once, at the first allocation of `bytes` bytes.
call_result run_changing(const std::vector<value>& inputs, int nlhs, std::size_t bytes,
                         const std::function<void()>& change) {
  standin::call_options options = test_options();
  bool done = false;
  options.on_allocation = [&](std::size_t n) {
    if (!done && n == bytes) {
      done = true;
      change();
    }
  };
  const call_result r = call_quivload(nlhs, inputs, options);
  EXPECT_TRUE(done) << "no allocation of " << bytes << " bytes";
  expect_clean(r);
  return r;
}

void replace(const std::string& path, const fixture::bytes& contents) {
  const std::string other = path + ".new";
  std::FILE* f = std::fopen(other.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(contents.str().data(), 1, contents.size(), f);
  std::fclose(f);
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
}

void cut_to(const std::string& path, off_t size) { ASSERT_EQ(truncate(path.c_str(), size), 0); }

}  // namespace

TEST(FileChanged, WhileTheOutputArrayIsMade) {
  const fixture::bytes file = counting_case();
  const off_t block = static_cast<off_t>(file.size() - 2000);
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
    std::optional<std::string> error;
    std::string console;
    std::size_t samples_read;
  } rows[] = {
      {"replaced by a copy of itself", [&](const std::string& p) { replace(p, file); }, texts.file_changed, "", 0},
      {"replaced by another file", [&](const std::string& p) { replace(p, fixture::bytes().fill(9000, '\x11')); },
       texts.file_changed, "", 0},
      {"cut before the data block", [&](const std::string& p) { cut_to(p, block - 1); }, texts.file_changed, "", 0},
      {"cut where the data block starts", [&](const std::string& p) { cut_to(p, block); }, texts.reading_data,
       texts.short_read_note, 0},
      {"cut inside the data block", [&](const std::string& p) { cut_to(p, block + 601); }, std::nullopt,
       texts.short_read_note, 300},
      {"grown",
       [&](const std::string& p) {
         std::FILE* f = std::fopen(p.c_str(), "ab");
         std::fputs("more", f);
         std::fclose(f);
       },
       std::nullopt, "", 1000},
      {"removed", [&](const std::string& p) { std::remove(p.c_str()); }, texts.opening_file, "", 0},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.what);
    fixture::temp_file f(file);
    const call_result r = run_changing({text(f.path()), number(1)}, 1, 8000, [&] { c.change(f.path()); });
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.console, c.console);
    if (!c.error) {
      EXPECT_EQ(r.out(0).real, counting(c.samples_read));
    }
  }
}

TEST(FileChanged, WhileTheCommentListGrows) {
  // Comments of 200 characters. The list's first block (4096 bytes, then
  // grown to what the file may need) is taken with the file closed, after
  // the first case's header; the file is opened again after it.
  fixture::bytes file;
  for (int k = 0; k < 30; ++k) file.append(counting_case(std::string(200, static_cast<char>('a' + k % 26))));
  fixture::temp_file f(file);
  const call_result changed = run_changing({text(f.path()), text("q")}, 2, 4096, [&] { replace(f.path(), file); });
  EXPECT_EQ(changed.error, texts.file_changed);

  // Left alone, the scan reads on where it stood.
  const call_result r = run_changing({text(f.path()), text("q")}, 2, 4096, [] {});
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.out(0).real, std::vector<double>{30.0});
  EXPECT_EQ(r.out(1).text.size(), 30u * 205 + 29);
}
