/*
 * Finds the input files and prepares the folders for their outputs. find_inputs takes the operands
 * in order and hands folders to walk, which goes down depth first and records each file with its
 * path relative to the operand. make_folders_below can later rebuild that relative path under
 * another folder. A folder that cannot be read is reported and clears `complete`, but the search
 * goes on with the others.
 */
#include "input_walk.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Lowers only A to Z, whatever the locale: a.QVR counts, and so does a file named just .qvr.
bool named_as_qvr(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".qvr";
}

std::string joined(const std::string& folder, const std::string& leaf) {
  return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + leaf;
}

void walk(const std::string& folder, const std::string& below, found_inputs& found, console& err) {
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) {
    err.message(folder, std::string("cannot read the folder: ") + std::strerror(errno));
    found.complete = false;
    return;
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno tells them apart. It is saved
  // before closedir can change it.
  errno = 0;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  const int read_error = errno;
  closedir(d);
  if (read_error != 0) {
    err.message(folder, std::string("cannot read the folder: ") + std::strerror(read_error));
    found.complete = false;
  }
  // Directory order is arbitrary; sorting gives the same order on each run. Names read before an
  // error are still walked.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = joined(folder, name);
    struct stat s;
    // lstat describes a link itself, which is neither a folder nor a regular file here, so links
    // are passed over and cannot lead the walk in a circle.
    if (lstat(path.c_str(), &s) != 0) continue;  // gone since the folder was read
    if (S_ISDIR(s.st_mode)) {
      // For the operand data, the file data/a/b/x.qvr is recorded with `below` as a/b; a file
      // directly in data has it empty.
      walk(path, below.empty() ? name : below + "/" + name, found, err);
    } else if (S_ISREG(s.st_mode) && named_as_qvr(name)) {
      found.entries.push_back({path, below});
    }
  }
}

}  // namespace

found_inputs find_inputs(const run_options& options, console& err) {
  found_inputs found;
  for (const std::string& operand : options.inputs) {
    struct stat s;
    // An operand that stat cannot reach is kept as an input like any file, not dropped here.
    if (options.recursive && operand != standard_input_operand && stat(operand.c_str(), &s) == 0 &&
        S_ISDIR(s.st_mode)) {
      const std::size_t before = found.entries.size();
      walk(operand, "", found, err);
      if (found.entries.size() == before) {
        err.message(operand, "no QVR file (NAME.qvr) in the folder or below it");
        found.complete = false;
      }
    } else {
      found.entries.push_back({operand, ""});
    }
  }
  return found;
}

std::string output_folder_fault(const std::string& folder) {
  const std::string what = "the folder for the outputs (-d) ";
  struct stat s;
  if (stat(folder.c_str(), &s) != 0) {
    if (errno == ENOENT) return what + "does not exist";
    return what + "cannot be reached: " + std::strerror(errno);
  }
  if (!S_ISDIR(s.st_mode)) return what + "is not a folder";
  // Making an entry in a folder takes both write and search permission.
  if (access(folder.c_str(), W_OK | X_OK) != 0) return what + "cannot be written: " + std::strerror(errno);
  return "";
}

bool make_folders_below(const std::string& folder, const std::string& below, std::string& error_folder,
                        std::string& error) {
  std::string path = folder;
  // With a/b the first turn makes folder/a and sets `at` to 2, the second makes folder/a/b and
  // sets it to 4, past the end. An empty `below` makes nothing.
  for (std::size_t at = 0; at < below.size();) {
    const std::size_t slash = below.find('/', at);
    const std::size_t end = slash == std::string::npos ? below.size() : slash;
    path = joined(path, below.substr(at, end - at));
    at = end + 1;
    if (mkdir(path.c_str(), 0777) == 0) continue;
    const int e = errno;
    struct stat s;
    // A folder already there is fine, whether from an earlier output or made meanwhile by another
    // process. errno was saved first because stat may overwrite it.
    if (e == EEXIST && stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode)) continue;
    error_folder = path;
    error =
        e == EEXIST ? std::string("is there and is not a folder") : std::string("cannot be made: ") + std::strerror(e);
    return false;
  }
  return true;
}
