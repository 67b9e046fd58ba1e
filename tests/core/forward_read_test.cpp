// Every kind of source over the same bytes: the module's stream (a pipe, a
// file, a memory stream, a stream that cannot seek at all, the Windows
// module's only data path), a descriptor (a file, a pipe) and memory. A
// case's block is read behind a gap, which a source that reads forward
// only reads past; a walk skips over blocks the same way on each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "byte_source.h"
#include "case_data.h"
#include "file_io.h"
#include "scan_reader.h"
#include "test_runners.h"

namespace {

using namespace std::string_literals;

qvr_details native_case(std::int32_t format, std::int32_t length) {
  qvr_details d{};
  d.version = 2;
  d.ndim = 2;
  d.nrlzns = 1;
  d.nchan = 1;
  d.length = length;
  d.format = format;
  return d;
}

// A writer on another thread feeds the pipe, which holds far less than the
// bytes; closing the read end early makes its writes fail (SIGPIPE is
// ignored meanwhile), so it always ends.
class pipe_stream {
 public:
  explicit pipe_stream(std::string bytes) : bytes_(std::move(bytes)) {
    old_handler_ = std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe(fds) != 0) return;
    stream_ = fdopen(fds[0], "rb");
    writer_ = std::thread([this, fd = fds[1]] {
      std::size_t done = 0;
      while (done < bytes_.size()) {
        const ssize_t n = write(fd, bytes_.data() + done, bytes_.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(fd);
    });
  }
  ~pipe_stream() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (writer_.joinable()) writer_.join();
    std::signal(SIGPIPE, old_handler_);
  }
  pipe_stream(const pipe_stream&) = delete;
  pipe_stream& operator=(const pipe_stream&) = delete;
  std::FILE* get() const { return stream_; }

 private:
  std::string bytes_;
  std::FILE* stream_ = nullptr;
  std::thread writer_;
  void (*old_handler_)(int) = SIG_DFL;
};

// A stream over bytes in memory with no seek at all and no descriptor.
struct cookie_bytes {
  std::string bytes;
  std::size_t at = 0;
};

ssize_t read_cookie(void* context, char* into, std::size_t n) {
  auto& c = *static_cast<cookie_bytes*>(context);
  const std::size_t left = c.bytes.size() - c.at;
  const std::size_t got = n < left ? n : left;
  std::memcpy(into, c.bytes.data() + c.at, got);
  c.at += got;
  return static_cast<ssize_t>(got);
}

std::FILE* unseekable_stream(cookie_bytes& c) {
  return fopencookie(&c, "rb", cookie_io_functions_t{&read_cookie, nullptr, nullptr, nullptr});
}

std::FILE* regular_file(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) return nullptr;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Each kind of source over the same bytes, handed to `use`, and whether
// it reads at any offset from several threads.
struct source_kind {
  const char* name;
  bool concurrent;
  std::function<void(const std::string& bytes, const std::function<void(const byte_source&)>& use)> open;
};

void with_stream(std::FILE* f, const std::function<void(const byte_source&)>& use) {
  ASSERT_NE(f, nullptr);
  stream_source_state state{&f, 0, true};
  use(stream_block_source(state));
}

std::vector<source_kind> source_kinds() {
  return {
      {"stream of a pipe", false,
       [](const std::string& bytes, const std::function<void(const byte_source&)>& use) {
         const pipe_stream p(bytes);
         with_stream(p.get(), use);
       }},
      {"stream of a file", true,
       [](const std::string& bytes, const std::function<void(const byte_source&)>& use) {
         std::FILE* f = regular_file(bytes);
         with_stream(f, use);
         if (f != nullptr) std::fclose(f);
       }},
      {"memory stream that seeks", false,
       [](const std::string& bytes, const std::function<void(const byte_source&)>& use) {
         std::string copy = bytes;
         std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
         with_stream(f, use);
         if (f != nullptr) std::fclose(f);
       }},
      {"stream that cannot seek", false,
       [](const std::string& bytes, const std::function<void(const byte_source&)>& use) {
         cookie_bytes c{bytes};
         std::FILE* f = unseekable_stream(c);
         with_stream(f, use);
         if (f != nullptr) std::fclose(f);
       }},
      {"descriptor of a file", true,
       [](const std::string& bytes, const std::function<void(const byte_source&)>& use) {
         std::FILE* f = regular_file(bytes);
         ASSERT_NE(f, nullptr);
         descriptor_source_state state{fileno(f), true, 0};
         use(descriptor_source(state));
         std::fclose(f);
       }},
      {"descriptor of a pipe", false,
       [](const std::string& bytes, const std::function<void(const byte_source&)>& use) {
         const pipe_stream p(bytes);
         ASSERT_NE(p.get(), nullptr);
         descriptor_source_state state{fileno(p.get()), true, 0};
         use(descriptor_source(state));
       }},
      {"memory", true,
       [](const std::string& bytes, const std::function<void(const byte_source&)>& use) {
         memory_source_state state{reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<std::int64_t>(bytes.size())};
         use(memory_source(state));
       }},
  };
}

struct read_back {
  case_read_result result;
  std::vector<double> values;
};

read_back read_case(const qvr_details& d, const byte_source& source, std::int64_t offset, const plan_kind& kind) {
  read_back r;
  r.values.assign(static_cast<std::size_t>(d.length), -99.0);
  std::vector<unsigned char> scratch(scratch_bytes_for(kind.use_runner ? &kind.runner : nullptr));
  const conversion_plan plan{scratch.data(), kind.use_runner ? &kind.runner : nullptr, 8};
  r.result = read_qvr_case(d, source, offset, -1, r.values.data(), plan);
  return r;
}

}  // namespace

// Two cases, each behind a gap wider than what one read past takes, read
// one after the other as a front end reads them, on every way of splitting
// the work.
TEST(ForwardRead, CasesBehindGapsFromEveryKindOfStream) {
  const qvr_details first = native_case(2, 5);
  const qvr_details second = native_case(1, 3);
  constexpr std::int64_t first_at = 200'003;
  constexpr std::int64_t second_at = first_at + 10 + 70'001;
  const std::string bytes = std::string(first_at, '\x55') + "\x01\x00\xFE\xFF\x2C\x01\x00\x80\xFF\x7F"s +
                            std::string(70'001, '\x55') + "\xFF\x7F\x80" + std::string(9, '\x55');
  for (const source_kind& kind_of_source : source_kinds()) {
    for (const plan_kind& kind : plans()) {
      SCOPED_TRACE(testing::Message() << kind_of_source.name << ", " << kind.name);
      kind_of_source.open(bytes, [&](const byte_source& source) {
        EXPECT_EQ(source.concurrent, kind_of_source.concurrent);
        const read_back a = read_case(first, source, first_at, kind);
        EXPECT_EQ(a.values, (std::vector<double>{1, -2, 300, -32768, 32767}));
        EXPECT_FALSE(a.result.short_read());
        const read_back b = read_case(second, source, second_at, kind);
        EXPECT_EQ(b.values, (std::vector<double>{-1, 127, -128}));
        EXPECT_FALSE(b.result.short_read());
      });
    }
  }
}

// The stream ends in the gap before the block, or inside it: what was read
// counts, the rest decodes as zero bytes, and reading past the gap stops at
// the end instead of waiting for bytes that never come.
TEST(ForwardRead, StreamEndsBeforeOrInsideTheBlock) {
  const qvr_details d = native_case(2, 4);
  constexpr std::int64_t at = 150'000;
  struct row {
    const char* what;
    std::string bytes;
    std::int64_t elements_read;
    std::vector<double> values;
  };
  const row rows[] = {
      {"ends in the gap", std::string(100'000, '\x55'), 0, {0, 0, 0, 0}},
      {"ends inside the block", std::string(at, '\x55') + "\x07\x00\xF9\xFF\x01"s, 2, {7, -7, 0, 0}},
  };
  for (const row& r : rows) {
    for (const source_kind& kind_of_source : source_kinds()) {
      SCOPED_TRACE(testing::Message() << r.what << ", " << kind_of_source.name);
      kind_of_source.open(r.bytes, [&](const byte_source& source) {
        const read_back b = read_case(d, source, at, plans()[0]);
        EXPECT_EQ(b.result.elements_read, r.elements_read);
        EXPECT_EQ(b.result.elements_wanted, 4);
        EXPECT_EQ(b.values, r.values);
      });
    }
  }
}

// A walk's skips: within what it holds, past it to a later read, and past
// the end, where the next read finds nothing; the same on every source,
// those that read forward only reading past what is skipped.
TEST(ForwardRead, WalkSkipsOnEverySource) {
  const std::string bytes =
      "\x0B\0\0\0"s + std::string(3000, '\x55') + "\x16\0\0\0"s + std::string(200'000, '\x55') + "\x21\0\0\0"s;
  const auto i32_at = [](scan_reader& in) {
    const held_bytes held = in.ensure(4);
    if (held.size < 4) return std::int64_t{-1};
    const std::int64_t v = held.data[0];
    in.consume(4);
    return v;
  };
  for (const source_kind& kind_of_source : source_kinds()) {
    SCOPED_TRACE(kind_of_source.name);
    for (const bool past_the_end : {false, true}) {
      kind_of_source.open(bytes, [&](const byte_source& source) {
        std::vector<unsigned char> buffer(scan_buffer_bytes);
        scan_reader in(source, buffer.data(), buffer.size());
        EXPECT_EQ(i32_at(in), 11);
        in.skip(3000);
        EXPECT_EQ(i32_at(in), 22);
        in.skip(past_the_end ? 300'000 : 200'000);
        EXPECT_EQ(i32_at(in), past_the_end ? -1 : 33);
        EXPECT_EQ(in.error(), 0);
      });
    }
  }
}
