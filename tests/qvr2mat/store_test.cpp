// The file store on a real folder, with each kind of temporary: what the
// folder holds while an output is written, and after it is put in place,
// refused or abandoned; the mode a new output gets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "file_store.h"
#include "run_helpers.h"

namespace {

using namespace qvr2mat_test;

bool folder_takes_unnamed_files(const std::string& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The umask of the test process set for one scope.
class umask_set {
 public:
  explicit umask_set(mode_t mask) : old_(umask(mask)) {}
  ~umask_set() { umask(old_); }

 private:
  mode_t old_;
};

class Store : public testing::TestWithParam<temporary_kind> {
 protected:
  // Whether this store writes into files without a name in `dir`.
  bool unnamed() const {
    return GetParam() == temporary_kind::unnamed_where_possible && folder_takes_unnamed_files(dir.path("."));
  }

  // What the folder holds while "o.mat" is being written: nothing more than
  // before, or one hidden temporary beside it.
  void expect_writing_shows(const std::vector<std::string>& before) const {
    std::vector<std::string> now = dir.listing();
    if (unnamed()) {
      EXPECT_EQ(now, before);
      return;
    }
    ASSERT_EQ(now.size(), before.size() + 1);
    bool temporary_seen = false;
    for (const std::string& leaf : now)
      temporary_seen = temporary_seen || std::regex_match(leaf, std::regex(R"(\.o\.mat\.[A-Za-z0-9]{6})"));
    EXPECT_TRUE(temporary_seen) << now.size();
  }

  std::FILE* begin(file_store& store, std::int64_t expected_bytes = 0) {
    std::string error;
    std::FILE* stream = store.begin(dir.path("o.mat"), expected_bytes, error);
    EXPECT_NE(stream, nullptr) << error;
    return stream;
  }

  temp_folder dir;
};

TEST_P(Store, OutputAppearsWhenCompleteWithTheModeOfANewFile) {
  const umask_set mask(027);
  file_store store(GetParam());
  std::FILE* stream = begin(store, 1 << 20);
  ASSERT_NE(stream, nullptr);
  std::fputs("new", stream);
  expect_writing_shows({});
  std::string error;
  ASSERT_EQ(store.finish(stream, dir.path("o.mat"), false, error), finish_result::placed) << error;
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"o.mat"});
  EXPECT_EQ(read_file(dir.path("o.mat")), "new");  // the room set aside is given back
  struct stat st;
  ASSERT_EQ(stat(dir.path("o.mat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_P(Store, ExistingFileReplacedOnlyWhenAsked) {
  file_store store(GetParam());
  dir.write("o.mat", fixture::bytes().raw("old"));
  std::FILE* refused = begin(store);
  ASSERT_NE(refused, nullptr);
  std::fputs("new", refused);
  expect_writing_shows({"o.mat"});
  std::string error;
  EXPECT_EQ(store.finish(refused, dir.path("o.mat"), false, error), finish_result::name_taken);
  EXPECT_EQ(error, "already exists (-f overwrites it)");
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"o.mat"});
  EXPECT_EQ(read_file(dir.path("o.mat")), "old");

  std::FILE* replacing = begin(store);
  ASSERT_NE(replacing, nullptr);
  std::fputs("new", replacing);
  ASSERT_EQ(store.finish(replacing, dir.path("o.mat"), true, error), finish_result::placed) << error;
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"o.mat"});
  EXPECT_EQ(read_file(dir.path("o.mat")), "new");
}

TEST_P(Store, AbandonedOutputLeavesNothing) {
  file_store store(GetParam());
  std::FILE* stream = begin(store, 1 << 20);
  ASSERT_NE(stream, nullptr);
  std::fputs("half", stream);
  store.abandon(stream);
  EXPECT_EQ(dir.listing(), std::vector<std::string>{});
}

TEST_P(Store, FolderThatCannotTakeTheOutput) {
  file_store store(GetParam());
  std::string error;
  EXPECT_EQ(store.begin(dir.path("none/o.mat"), 0, error), nullptr);
  EXPECT_EQ(error, "the folder " + dir.path("none") + " does not exist");
  const std::string file = dir.write("file", fixture::bytes().raw("x"));
  EXPECT_EQ(store.begin(file + "/o.mat", 0, error), nullptr);
  EXPECT_EQ(error, "cannot make a file in the folder " + file + ": Not a directory");
}

// A hidden temporary beside an output whose name takes 248 to 255 of the
// 255 bytes a name may have cannot carry the whole name: written new and
// written over, such an output is put in place all the same, its temporary
// named by as much of the name as fits, cut where a character begins.
TEST_P(Store, OutputNamesOfTheLongestLengths) {
  std::string two_byte_characters;
  while (two_byte_characters.size() < 250) two_byte_characters += "\xc3\xa9";  // e acute in UTF-8
  for (const std::string& leaf :
       {std::string(244, 'n') + ".mat", std::string(251, 'n') + ".mat", two_byte_characters + ".mat"}) {
    SCOPED_TRACE(leaf.size());
    file_store store(GetParam());
    const std::string name = dir.path(leaf);
    for (const bool replace : {false, true}) {
      std::string error;
      std::FILE* stream = store.begin(name, 0, error);
      ASSERT_NE(stream, nullptr) << error;
      std::fputs(replace ? "second" : "first", stream);
      if (!unnamed() && !replace) {
        const std::vector<std::string> writing = dir.listing();
        ASSERT_EQ(writing.size(), 1u);
        const std::string& hidden = writing[0];
        EXPECT_LE(hidden.size(), 255u);
        ASSERT_GT(hidden.size(), 8u);
        const std::string kept = hidden.substr(1, hidden.size() - 8);
        EXPECT_EQ(hidden[0], '.');
        EXPECT_EQ(leaf.compare(0, kept.size(), kept), 0) << hidden;
        EXPECT_NE(static_cast<unsigned char>(leaf[kept.size()]) & 0xc0u, 0x80u) << "cut inside a character";
      }
      ASSERT_EQ(store.finish(stream, name, replace, error), finish_result::placed) << error;
      EXPECT_EQ(read_file(name), replace ? "second" : "first");
    }
    EXPECT_EQ(dir.listing(), std::vector<std::string>{leaf});
    std::remove(name.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(EachKind, Store,
                         testing::Values(temporary_kind::unnamed_where_possible, temporary_kind::named),
                         [](const testing::TestParamInfo<temporary_kind>& kind) {
                           return kind.param == temporary_kind::named ? "Named" : "UnnamedWherePossible";
                         });

}  // namespace
