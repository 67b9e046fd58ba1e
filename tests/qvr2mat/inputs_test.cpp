// Where a run's inputs come from and its outputs go: several files listed,
// a QVR stream on standard input, folders walked with -r into sub-folders
// of -d, and a folder for the outputs that cannot take them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run_helpers.h"

namespace {

using fixture::bytes;
using namespace qvr2mat_test;

// A file of one case with one channel "a" holding value and -value, so that a result can be traced
// to its input by its numbers as well as by its comment. Cases can be appended to each other to
// make a longer file. The negation must fit in 16 bits, which rules out -32768.
bytes one_case(const std::string& comment, std::int16_t value) {
  fixture::native_header h;
  h.format = 2;
  h.nchan = 1;
  h.length = 2;
  h.comment = comment;
  h.names = {"a"};
  return fixture::native_case(h, fixture::i16_samples({value, static_cast<std::int16_t>(-value)}));
}

TEST(Inputs, ListingsOfSeveralFilesHeadedAsHeadHeadsThem) {
  temp_folder dir;
  const std::string a = dir.write("a.qvr", one_case("first", 1));
  const std::string b = dir.write("b.qvr", bytes(one_case("second", 2)).append(one_case("third", 3)));
  const std::string picture = dir.write("p.png", bytes().raw("QV"));
  // The missing file stands between two good ones to show that a failure does not stop the
  // listing: b is still listed, and only the exit status and standard error tell of the trouble.
  const run_result r = run({"--list", a, dir.path("none.qvr"), b, picture});
  EXPECT_EQ(r.status, 1);
  // A blank line goes before each heading but the first. The file that cannot be opened gets no
  // heading, while the picture, which opens but is no QVR file, gets one with nothing under it.
  EXPECT_EQ(r.out,
            "==> " + a + " <==\nCase\tNChan\tLength\tComment \n   1\t    1\t     2;\tfirst\n\n==> " + b +
                " <==\nCase\tNChan\tLength\tComment \n   1\t    1\t     2;\tsecond\n   2\t    1\t     2;\tthird\n"
                "\n==> " +
                picture + " <==\n");
  EXPECT_EQ(r.err, "qvr2mat: " + dir.path("none.qvr") + ": cannot be opened: No such file or directory\n" +
                       "qvr2mat: " + picture + ": not a QVR file: its 2 bytes are too few for a header\n");
  // One file alone is listed as the module lists it, without a heading.
  EXPECT_EQ(run({"--list", a}).out, "Case\tNChan\tLength\tComment \n   1\t    1\t     2;\tfirst\n");
}

TEST(Inputs, StandardInputConvertsAsTheFileDoes) {
  temp_folder dir;
  const bytes file = bytes(one_case("first", 1)).append(one_case("second", 2));
  const std::string in = dir.write("f.qvr", file);
  // Without -o the output goes beside the input as f.mat, which is the reference for the runs on
  // the stream below.
  ASSERT_EQ(run({in}).status, 0);
  run_settings stream;
  stream.standard_input = file.str();

  const run_result to_file = run({"-o", dir.path("s.mat"), "-"}, stream);
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.err, "");
  // The outputs are compared byte for byte, so nothing in a MAT file may depend on the name of its
  // input or on whether it came from a stream.
  EXPECT_EQ(read_file(dir.path("s.mat")), read_file(dir.path("f.mat")));
  const run_result to_out = run({"-o", "-", "-"}, stream);
  EXPECT_EQ(to_out.status, 0);
  EXPECT_EQ(to_out.out, read_file(dir.path("f.mat")));
  // With --split the name given to -o is only a pattern: p.mat itself is not written, but p-1.mat
  // and p-2.mat for the two cases and p-index.mat are.
  ASSERT_EQ(run({"--split", "-o", dir.path("p.mat"), "-"}, stream).status, 0);
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"f.mat", "f.qvr", "p-1.mat", "p-2.mat", "p-index.mat", "s.mat"}))
      << "the copy of the stream leaves nothing behind";

  const run_result listed = run({"--list", "-"}, stream);
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "Case\tNChan\tLength\tComment \n   1\t    1\t     2;\tfirst\n   2\t    1\t     2;\tsecond\n");
}

TEST(Inputs, StandardInputJudgedAsAFileIs) {
  temp_folder dir;
  struct row {
    std::string stream;
    std::vector<std::string> options;
    int status;
    std::string err;
  };
  // One whole case followed by 8 bytes, which are too few for the header of a second case.
  const std::string cut = bytes(one_case("first", 1)).i32(2).i32(1).str();
  // In the --strict row the first case is sound, yet x.mat is not written because the headers end
  // in damage. The last row fails on the copy of the stream, which is kept in the output's folder;
  // that folder does not exist, so the message names it and not x.mat.
  const row rows[] = {
      {"", {"-o", dir.path("x.mat")}, 1, "qvr2mat: standard input: not a QVR file: it is empty\n"},
      {"", {"--list"}, 1, "qvr2mat: standard input: not a QVR file: it is empty\n"},
      {"QV", {"--list"}, 1, "qvr2mat: standard input: not a QVR file: its 2 bytes are too few for a header\n"},
      {cut,
       {"-o", dir.path("x.mat"), "--strict"},
       1,
       "qvr2mat: standard input: case 2: the headers end here (Warning: QVR header cut short): nothing after case 1 "
       "is read\nqvr2mat: " +
           dir.path("x.mat") + ": not written: a damaged header ends the headers\n"},
      {one_case("first", 1).str(),
       {"-o", dir.path("none/x.mat")},
       1,
       "qvr2mat: standard input: cannot keep a copy of the stream in " + dir.path("none") +
           ": No such file or directory\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.options));
    run_settings stream;
    stream.standard_input = r.stream;
    std::vector<std::string> args = r.options;
    args.push_back("-");
    const run_result got = run(args, stream);
    EXPECT_EQ(got.status, r.status);
    EXPECT_EQ(got.err, r.err);
    // The folder is shared by the rows, so it has to be empty after each one: neither an output
    // nor a copy of the stream may stay behind a failed run.
    EXPECT_EQ(dir.listing(), std::vector<std::string>{});
  }
}

TEST(Inputs, FoldersWalkedIntoSubFoldersOfTheOutputFolder) {
  temp_folder dir;
  // Parents come before their sub-folders, since mkdir makes one level at a time.
  for (const char* folder : {"archive", "archive/1998", "archive/1998/may", "archive/empty", "out"})
    ASSERT_EQ(mkdir(dir.path(folder).c_str(), 0755), 0);
  dir.write("archive/top.qvr", one_case("top", 1));
  dir.write("archive/1998/a.QVR", one_case("a", 2));
  dir.write("archive/1998/notes.txt", bytes().raw("not QVR"));
  dir.write("archive/1998/may/b.qvr", one_case("b", 3));
  // The link has a matching name but is passed over in the walk; if it were followed, the summary
  // would count 5 inputs and out/1998 would hold a link.mat.
  ASSERT_EQ(symlink(dir.path("archive/top.qvr").c_str(), dir.path("archive/1998/link.qvr").c_str()), 0);
  const std::string lone = dir.write("lone.qvr", one_case("lone", 4));

  const run_result r = run({"-r", "-d", dir.path("out"), dir.path("archive"), lone});
  EXPECT_EQ(r.status, 0);
  // The four are top.qvr, a.QVR, b.qvr and lone.qvr: the extension matches in capitals too, and
  // notes.txt is neither converted nor complained about.
  EXPECT_EQ(r.err, "qvr2mat: 4 input files: 4 converted whole, 0 with losses, 0 not converted\n");
  // Paths are kept from below the folder named on the command line, so "archive" itself does not
  // appear: archive/1998/may/b.qvr goes to out/1998/may/b.mat. A file named directly goes to the
  // top of out, and archive/empty leaves no folder because nothing in it is converted.
  EXPECT_EQ(dir.tree("out"), (std::vector<std::string>{"out/1998/", "out/1998/a.mat", "out/1998/may/",
                                                       "out/1998/may/b.mat", "out/lone.mat", "out/top.mat"}));
  EXPECT_EQ(find(load_mat(dir.path("out/1998/may/b.mat")), "x1")->values, (std::vector<double>{3, -3}));

  // Beside their inputs without -d; the listing walks the same files.
  EXPECT_EQ(run({"-r", "-q", dir.path("archive")}).status, 0);
  EXPECT_EQ(dir.tree("archive/1998/may"),
            (std::vector<std::string>{"archive/1998/may/b.mat", "archive/1998/may/b.qvr"}));
  // The run before has left .mat files in these folders, and the listing must not take them for
  // inputs. Files come in the order of their paths, 1998/ before top.qvr.
  EXPECT_EQ(run({"--list", "-r", dir.path("archive")}).out,
            "==> " + dir.path("archive/1998/a.QVR") +
                " <==\nCase\tNChan\tLength\tComment \n   1\t    1\t     2;\ta\n\n" + "==> " +
                dir.path("archive/1998/may/b.qvr") +
                " <==\nCase\tNChan\tLength\tComment \n   1\t    1\t     2;\tb\n\n" + "==> " +
                dir.path("archive/top.qvr") + " <==\nCase\tNChan\tLength\tComment \n   1\t    1\t     2;\ttop\n");
}

TEST(Inputs, FoldersThatGiveNothingOrClash) {
  temp_folder dir;
  for (const char* folder : {"a", "a/x", "b", "b/x", "empty", "out"})
    ASSERT_EQ(mkdir(dir.path(folder).c_str(), 0755), 0);
  dir.write("a/x/r.qvr", one_case("a", 1));
  dir.write("b/x/r.qvr", one_case("b", 2));

  // Both inputs lose the folder they were found through, a or b, and so map to the same
  // out/x/r.mat.
  const run_result clash = run({"-r", "-d", dir.path("out"), dir.path("a"), dir.path("b")});
  // A clash gives status 2 and a pointer to --help, unlike the status 1 of inputs that fail.
  EXPECT_EQ(clash.status, 2);
  EXPECT_EQ(clash.err, "qvr2mat: " + dir.path("a/x/r.qvr") + " and " + dir.path("b/x/r.qvr") +
                           " would both be written to " + dir.path("out") +
                           "/x/r.mat (qvr2mat --help lists the options)\n");
  // Not even out/x is there, so the clash has to be found before any folder is made or any file is
  // converted.
  EXPECT_EQ(dir.tree("out"), std::vector<std::string>{});

  const run_result nothing = run({"-r", dir.path("empty")});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err, "qvr2mat: " + dir.path("empty") + ": no QVR file (NAME.qvr) in the folder or below it\n");
  // Without -r a folder is an input that cannot be read, as ever.
  EXPECT_EQ(run({dir.path("a")}).err, "qvr2mat: " + dir.path("a") + ": cannot be opened: Is a directory\n");
}

TEST(Inputs, OutputFolderThatCannotTakeOutputs) {
  temp_folder dir;
  const std::string in = dir.write("r.qvr", one_case("r", 1));
  const std::string file = dir.write("file", bytes().raw("x"));
  const std::pair<std::string, std::string> rows[] = {
      {dir.path("none"), "the folder for the outputs (-d) does not exist"},
      {file, "the folder for the outputs (-d) is not a folder"},
  };
  // The input is sound in both rows, so the single message about the folder is all that may appear
  // on standard error.
  for (const auto& [folder, why] : rows) {
    const run_result r = run({"-d", folder, in});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qvr2mat: " + folder + ": " + why + "\n");
  }
  // The missing folder is not created, and the output does not fall back to r.mat beside the
  // input.
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"file", "r.qvr"}));
}

TEST(Inputs, OutputFolderWithoutWritePermission) {
  // Such a process, root for example, could write into the locked folder, and the run would
  // succeed where a failure is expected.
  if (fixture::permissions_ignored()) GTEST_SKIP() << "this process writes files whatever their permissions";
  temp_folder dir;
  const std::string in = dir.write("r.qvr", one_case("r", 1));
  const std::string folder = dir.path("locked");
  // Mode 0555 lets the folder be entered and read but not written, so the refusal can only come
  // from the missing write permission.
  ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
  const run_result r = run({"-d", folder, in});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qvr2mat: " + folder + ": the folder for the outputs (-d) cannot be written: Permission denied\n");
}

}  // namespace
