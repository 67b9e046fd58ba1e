// quivload._core: the core's files for the Python package. The package's
// Python checks a call's arguments and makes its arrays; this reads.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "case_data.h"
#include "case_sizes.h"
#include "core_file.h"
#include "input_faults.h"
#include "message_text.h"
#include "python_sources.h"
#include "release_texts.h"
#include "task_runner.h"

namespace py = pybind11;

void bind_writer(py::module_& m);   // writer_bindings.cpp
void bind_catalog(py::module_& m);  // catalog.cpp

namespace {

// Matches the exact spelling only; anything else becomes a ValueError that quotes what was given.
qvr_release release_named(const std::string& name) {
  if (name == "V05-05") return qvr_release::v05_05;
  if (name == "V05-04") return qvr_release::v05_04;
  throw py::value_error("release must be \"V05-05\" or \"V05-04\", not \"" + name + "\"");
}

// The inverse of release_named: what the "release" property returns can be passed to the
// constructor again. A release added to one must be added to both.
const char* release_name(qvr_release release) { return release == qvr_release::v05_04 ? "V05-04" : "V05-05"; }

// Texts go to Python as the file's bytes: the package decodes them with
// the File's encoding.
py::bytes bytes_of(std::string_view text) { return py::bytes(text.data(), text.size()); }

// A text of the reader's own (a message, a rejection quoting a header's
// field) as the package's default decoding gives it: UTF-8 where its bytes
// are UTF-8, each byte one character otherwise. Never a surrogate, so that
// every message can be written out.
py::str text_of(std::string_view bytes) {
  const auto size = static_cast<Py_ssize_t>(bytes.size());
  PyObject* s = PyUnicode_DecodeUTF8(bytes.data(), size, "strict");
  if (s == nullptr) {
    PyErr_Clear();
    s = PyUnicode_DecodeLatin1(bytes.data(), size, "strict");
  }
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// A file name as Python's os.fsdecode gives it: bytes that are no UTF-8
// survive as surrogates, as os.listdir and glob give such names.
py::str path_of(const std::string& path) {
  PyObject* s = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// A file's name as a message shows it: as it is, or, where it holds bytes
// that are no text (surrogates), as its repr, which can be written out
// anywhere (a message with a surrogate cannot be printed or logged).
py::str name_in_message(const std::string& path) {
  py::str name = path_of(path);
  if (PyUnicode_AsUTF8AndSize(name.ptr(), nullptr) == nullptr) {
    PyErr_Clear();
    return py::repr(name);
  }
  return name;
}

// The exception class for a failure to open or read: the one that is also
// Python's own OSError subclass for the system's reason, where there is one.
const char* io_error_class(int error_number) {
  switch (error_number) {
    case ENOENT: return "QvrFileNotFoundError";
    case EACCES:
    case EPERM: return "QvrPermissionError";
    case EISDIR: return "QvrIsADirectoryError";
    default: return "QvrIOError";
  }
}

// The package's exception classes, by the kind of failure. A message of the
// core starts with the file's name; here the name is decoded as a file
// name, the rest as a text, and the module's own text is kept beside the
// message as `module_text`.
void raise_failure(const qvr_failure& f, const std::string& path) {
  py::module_ errors = py::module_::import("quivload._errors");
  const char* name = "QvrError";
  switch (f.kind) {
    case failure_kind::io: name = io_error_class(f.error_number); break;
    case failure_kind::header: name = "QvrHeaderError"; break;
    case failure_kind::data: name = "QvrDataError"; break;
    case failure_kind::unsupported: name = "QvrUnsupportedError"; break;
    case failure_kind::too_large: name = "QvrCaseTooLargeError"; break;
    case failure_kind::changed: name = "QvrFileChangedError"; break;
    case failure_kind::closed: PyErr_SetString(PyExc_ValueError, f.message.c_str()); return;
    case failure_kind::argument: PyErr_SetString(PyExc_ValueError, f.message.c_str()); return;
  }
  // The message starts with the file's name, decoded as a file name; the
  // rest is the core's words.
  const bool named = f.message.compare(0, path.size(), path) == 0;
  const py::str message =
      named ? name_in_message(path) + text_of(std::string_view(f.message).substr(path.size())) : text_of(f.message);
  py::object cls = errors.attr(name);
  py::object error = cls(message);
  if (f.kind == failure_kind::io) {
    // An OSError's parts, as Python's own give them; its text is the core's.
    error.attr("errno") = f.error_number != 0 ? py::object(py::int_(f.error_number)) : py::none();
    error.attr("strerror") = f.error_number != 0 ? py::object(text_of(std::strerror(f.error_number))) : py::none();
    error.attr("filename") = path_of(path);
  }
  error.attr("module_text") = f.module_text.empty() ? py::object(py::none()) : py::object(text_of(f.module_text));
  PyErr_SetObject(cls.ptr(), error.ptr());
}

// A VMS header pads its texts with blanks: they are no part of them.
std::string_view unpadded(std::string_view text, bool vms) {
  if (vms)
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The header of a case: its texts as the file's bytes, and, where the File
// decodes them by default, as that decoding gives them too (made here, where
// it costs a tenth of what it costs in Python, for every File opened).
py::dict header_of(const core_file& file, const case_entry& e, std::size_t index, bool decoded) {
  py::dict d;
  d["number"] = index + 1;
  const case_shape& s = file.shape(e);
  d["version"] = s.version;
  d["ndim"] = s.ndim;
  d["realisations"] = s.nrlzns;
  d["channels"] = s.nchan;
  d["length"] = s.length;
  d["format"] = s.format;
  d["increment"] = static_cast<double>(s.incr);
  d["domain_start"] = static_cast<double>(s.start);
  d["domain_name"] = bytes_of(file.domain_name(e));
  d["comment"] = bytes_of(file.comment(e));
  py::list names, mins, maxs;
  for (const std::string_view n : file.channel_names(e)) names.append(bytes_of(n));
  for (std::int32_t c = 0; c < stored_channel_count(s.nchan); ++c) {
    mins.append(file.channel_min(e)[c]);
    maxs.append(file.channel_max(e)[c]);
  }
  d["channel_names"] = names;
  d["channel_min"] = mins;
  d["channel_max"] = maxs;
  if (decoded) {
    const bool vms = s.version == 1;
    d["domain_name decoded"] = text_of(unpadded(file.domain_name(e), vms));
    d["comment decoded"] = text_of(unpadded(file.comment(e), vms));
    const std::vector<std::string_view> stored = file.channel_names(e);
    py::tuple texts(stored.size());
    for (std::size_t k = 0; k < stored.size(); ++k) texts[k] = text_of(unpadded(stored[k], vms));
    d["channel_names decoded"] = texts;
  }
  qvr_details details;
  file.fill(e, details);
  d["three_sizes"] = has_three_sizes(details);
  d["fits_host"] = samples_fit_host(details);
  d["readable"] = file.refusal(index) == nullptr;
  d["samples"] = sample_count(details);
  const indexed_file& index_of = file.index();
  d["missing_values"] = index_of.missing_values(index);
  // What the file held of the block when it was opened, in the core's words
  // where it holds less than the whole.
  const case_read_result held = index_of.held_elements(index);
  d["short_text"] = py::str(held.short_read() ? fault_text(block_fault(details, held)) : std::string());
  return d;
}

// The comment list, written straight into the string's own storage where
// it is ASCII (as lists of comments mostly are): a list of 100,000 cases is
// then made and first touched once, not twice. A list that is not ASCII is
// given as bytes, for the package to decode comment by comment.
py::object comment_list_of(const core_file& file) {
  const std::size_t chars = file.comment_list_chars();
  if (!file.comments_ascii()) {
    std::string list(chars, '\0');
    list.resize(file.write_comment_list(list.data(), chars));
    return bytes_of(list);
  }
  py::str list = py::reinterpret_steal<py::str>(PyUnicode_New(static_cast<Py_ssize_t>(chars), 127));
  if (!list) throw py::error_already_set();
  if (file.write_comment_list(reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(list.ptr())), chars) != chars)
    throw std::logic_error("the comment list came out shorter than it was counted");
  return std::move(list);
}

// Each case's comment length in bytes, to find the comments in a list of
// bytes.
py::array_t<std::int64_t> comment_sizes_of(const core_file& file) {
  const std::vector<case_entry>& cases = file.cases();
  py::array_t<std::int64_t> sizes(static_cast<py::ssize_t>(cases.size()));
  std::int64_t* out = sizes.mutable_data();
  for (std::size_t k = 0; k < cases.size(); ++k) out[k] = cases[k].comment_chars;
  return sizes;
}

// Opens a file: failures become the package's exceptions.
// The name comes as bytes (os.fsencode), so that any name the system has
// can be opened.
std::unique_ptr<core_file> open_file(const py::bytes& name, const std::string& release, py::object identity) {
  const std::string path = name;
  const qvr_release r = release_named(release);
  file_identity_key key{};
  const bool check = !identity.is_none();
  if (check) {
    const auto t = identity.cast<py::tuple>();
    if (t.size() != 4) throw py::value_error("a file identity is (device, inode, size, mtime_ns)");
    key = {t[0].cast<std::uint64_t>(), t[1].cast<std::uint64_t>(), t[2].cast<std::int64_t>(),
           t[3].cast<std::int64_t>()};
  }
  try {
    py::gil_scoped_release unlocked;
    return std::make_unique<core_file>(path, r, check ? &key : nullptr);
  } catch (const qvr_failure& f) {
    raise_failure(f, path);
    throw py::error_already_set();
  }
}

// Opens a source of another kind than a path: a file object, a buffer, a
// remote object. `identity`, for a remote object, is the (etag, size,
// mtime_ns) it had where it was first opened.
std::unique_ptr<core_file> open_source(const source_description& desc, const std::string& release,
                                       py::object identity) {
  const qvr_release r = release_named(release);
  source_identity expected{};
  const bool check = !identity.is_none();
  if (check) {
    if (desc.what() != source_description::kind::remote) throw py::value_error("only a remote object has an identity");
    const auto t = identity.cast<py::tuple>();
    if (t.size() != 3) throw py::value_error("a remote object's identity is (etag, size, mtime_ns)");
    expected = remote_identity(t[0].cast<std::string>(), t[1].cast<std::int64_t>(), t[2].cast<std::int64_t>());
  }
  std::unique_ptr<input_source> source = desc.make();
  try {
    py::gil_scoped_release unlocked;
    return std::make_unique<core_file>(desc.name(), std::move(source), r, check ? &expected : nullptr);
  } catch (const qvr_failure& f) {
    raise_failure(f, desc.name());
    throw py::error_already_set();
  }
}

using index_array = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

py::tuple read_into(const core_file& file, std::size_t index, std::int64_t start, std::int64_t stop,
                    index_array channels, const std::string& kind_name, py::array out,
                    std::optional<index_array> realisations) {
  if (index >= file.cases().size()) throw py::index_error("no such case");
  const case_shape& shape = file.shape(file.cases()[index]);
  const value_kind kind = kind_name == "float64"   ? value_kind::float64
                          : kind_name == "float32" ? value_kind::float32
                          : kind_name == "raw"     ? value_kind::stored
                                                   : throw py::value_error("unknown kind of values");
  // The Python side made or checked `out`; these guard the memory itself.
  if (start < 0 || stop < start || stop > shape.length) throw py::index_error("window outside the case");
  const auto* ch = channels.data();
  const auto count = static_cast<std::size_t>(channels.size());
  for (std::size_t j = 0; j < count; ++j)
    if (ch[j] < 0 || ch[j] >= shape.nchan) throw py::index_error("channel outside the case");
  // A plain matrix has no realisation axis, whatever its count of them (a
  // count of 0 is no data, which the read says).
  qvr_details details;
  file.fill(file.cases()[index], details);
  realisation_selection taken = every_realisation;
  if (realisations) {
    taken = {false, realisations->data(), static_cast<std::size_t>(realisations->size())};
    for (std::size_t k = 0; k < taken.count; ++k)
      if (taken.listed[k] < 0 || taken.listed[k] >= shape.nrlzns) throw py::index_error("realisation outside the case");
  }
  const std::int64_t realisation_count = !taken.every               ? static_cast<std::int64_t>(taken.count)
                                         : has_three_sizes(details) ? details.nrlzns
                                                                    : 1;
  const std::int64_t values =
      saturating_mul(saturating_mul(stop - start, static_cast<std::int64_t>(count)), realisation_count);
  if (!(out.flags() & py::array::f_style) || !out.writeable() ||
      static_cast<std::size_t>(out.itemsize()) != value_bytes(shape.format, kind) || out.size() != values)
    throw py::value_error("output array of the wrong size, type or order");
  void* data = out.mutable_data();

  window_result result{};
  try {
    py::gil_scoped_release unlocked;
    result = file.read(index, start, stop, ch, count, taken, kind, data);
  } catch (const qvr_failure& f) {
    raise_failure(f, file.path());
    throw py::error_already_set();
  }
  return py::make_tuple(result.read.elements_read, result.read.elements_wanted, result.zero_values, result.values);
}

// The catalogue's columns of texts: each distinct text is one object that
// many rows refer to, mostly the same as the row before. These go over a
// million rows in a millisecond or so, where a loop in Python takes a
// hundred times that; the catalogue's texts change only where they must.

bool holds_surrogate(PyObject* text) {
  if (!PyUnicode_Check(text) || PyUnicode_KIND(text) == PyUnicode_1BYTE_KIND) return false;
  const int kind = PyUnicode_KIND(text);
  const void* data = PyUnicode_DATA(text);
  for (Py_ssize_t i = 0, n = PyUnicode_GET_LENGTH(text); i < n; ++i) {
    const Py_UCS4 c = PyUnicode_READ(kind, data, i);
    if (c >= 0xD800 && c <= 0xDFFF) return true;
  }
  return false;
}

PyObject* const* object_rows(const py::array& column) {
  if (column.dtype().kind() != 'O' || column.ndim() != 1 || !(column.flags() & py::array::c_style))
    throw py::value_error("a column is a one-dimensional contiguous array of objects");
  return static_cast<PyObject* const*>(column.data());
}

bool row_free_of_surrogates(PyObject* x) {
  if (!PyTuple_Check(x)) return !holds_surrogate(x);
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(x); ++k)
    if (holds_surrogate(PyTuple_GET_ITEM(x, k))) return false;
  return true;
}

// What the catalogue needs to know of its rows: which are VMS cases' (their
// texts are padded), which have a status (the few a file ends with), and
// whether any text holds a surrogate (a text that is no UTF-8). Rows
// [first, end) are one piece, looked at on one of the runner's threads.
struct catalogue_columns {
  const std::int64_t* version;
  PyObject* const* status;
  std::vector<PyObject* const*> texts;
};

struct catalogue_piece {
  py::ssize_t first;
  py::ssize_t end;
  std::vector<std::int64_t> vms_rows;
  std::vector<std::int64_t> status_rows;
  bool surrogates = false;
};

struct catalogue_search {
  catalogue_columns columns;
  std::vector<catalogue_piece> pieces;
};

void search_piece(void* context, std::size_t index, std::size_t) {
  auto& search = *static_cast<catalogue_search*>(context);
  const catalogue_columns& c = search.columns;
  catalogue_piece& piece = search.pieces[index];
  const PyObject* last_status = nullptr;
  bool last_has_status = false;
  for (py::ssize_t i = piece.first; i < piece.end; ++i) {
    if (c.version[i] == 1) piece.vms_rows.push_back(i);
    PyObject* status = c.status[i];
    if (status != last_status) {
      last_status = status;
      last_has_status = status != nullptr && (!PyUnicode_Check(status) || PyUnicode_GET_LENGTH(status) > 0);
    }
    if (last_has_status) piece.status_rows.push_back(i);
  }
  for (PyObject* const* rows : c.texts) {
    const PyObject* last = piece.first > 0 ? rows[piece.first - 1] : nullptr;
    for (py::ssize_t i = piece.first; i < piece.end && !piece.surrogates; ++i) {
      PyObject* x = rows[i];
      if (x == last || x == nullptr) continue;
      last = x;
      piece.surrogates = !row_free_of_surrogates(x);
    }
  }
}

py::array_t<std::int64_t> joined_rows(const std::vector<catalogue_piece>& pieces,
                                      std::vector<std::int64_t> catalogue_piece::*rows) {
  std::size_t n = 0;
  for (const catalogue_piece& piece : pieces) n += (piece.*rows).size();
  py::array_t<std::int64_t> joined(static_cast<py::ssize_t>(n));
  std::int64_t* out = joined.mutable_data();
  for (const catalogue_piece& piece : pieces) out = std::copy((piece.*rows).begin(), (piece.*rows).end(), out);
  return joined;
}

// One pass over the columns, on several threads without the GIL: reading
// them is what this costs (8 bytes a row of each, a million rows), and the
// objects they refer to are held by them and never change.
py::tuple catalogue_rows(const py::array_t<std::int64_t, py::array::c_style>& version, const py::array& status,
                         const std::vector<py::array>& texts) {
  const py::ssize_t n = version.size();
  catalogue_search search{{version.data(), object_rows(status), {}}, {}};
  if (status.size() != n) throw py::value_error("the columns differ in length");
  for (const py::array& column : texts) {
    if (column.size() != n) throw py::value_error("the columns differ in length");
    search.columns.texts.push_back(object_rows(column));
  }
  constexpr py::ssize_t piece_rows = 1 << 17;
  for (py::ssize_t first = 0; first < n; first += piece_rows)
    search.pieces.push_back({first, first + piece_rows < n ? first + piece_rows : n, {}, {}, false});
  {
    const task_runner runner = thread_task_runner();
    py::gil_scoped_release unlocked;
    runner.run(search.pieces.size(), runner.workers, &search_piece, &search);
  }
  bool surrogates = false;
  for (const catalogue_piece& piece : search.pieces) surrogates = surrogates || piece.surrogates;
  return py::make_tuple(joined_rows(search.pieces, &catalogue_piece::vms_rows),
                        joined_rows(search.pieces, &catalogue_piece::status_rows), !surrogates);
}

py::array map_distinct(const py::array& column, const py::function& function) {
  PyObject* const* rows = object_rows(column);
  const py::ssize_t n = column.size();
  py::array mapped(py::dtype("O"), std::vector<py::ssize_t>{n});
  auto** out = static_cast<PyObject**>(mapped.mutable_data());  // numpy fills an object array with nulls
  std::unordered_map<PyObject*, py::object> done;
  PyObject* last = nullptr;
  PyObject* last_result = nullptr;
  for (py::ssize_t i = 0; i < n; ++i) {
    PyObject* x = rows[i] != nullptr ? rows[i] : Py_None;
    if (x != last || last_result == nullptr) {
      auto found = done.find(x);
      if (found == done.end()) found = done.emplace(x, function(py::handle(x))).first;
      last = x;
      last_result = found->second.ptr();
    }
    Py_INCREF(last_result);
    out[i] = last_result;
  }
  return mapped;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The QVR reader's core for the quivload package (use quivload.open).";
  py::class_<source_description>(m, "InputSource", "What a File reads other than a path (internal: use quivload.open).")
      .def_static(
          "file_object",
          [](py::object file, const std::string& name) {
            return source_description(source_description::kind::file_object, std::move(file), name);
          },
          py::arg("file"), py::arg("name"), "An open binary file object: read with its seek and readinto or read.")
      .def_static(
          "buffer",
          [](py::object buffer, const std::string& name) {
            return source_description(source_description::kind::buffer, std::move(buffer), name);
          },
          py::arg("buffer"), py::arg("name"), "A contiguous buffer, held while a File reads it.")
      .def_static(
          "remote",
          [](py::object reader, const std::string& name) {
            return source_description(source_description::kind::remote, std::move(reader), name);
          },
          py::arg("reader"), py::arg("name"),
          "A remote object read by ranges: reader.info() gives (size, etag, mtime_ns), reader.read(start, end) "
          "the bytes, reader.read_ranges(starts, ends) several ranges fetched at once.")
      .def_property_readonly("name", &source_description::name)
      .def_property_readonly("target", [](const source_description& s) { return s.target(); });
  py::class_<core_file>(m, "CoreFile", "An open QVR file and its index (internal: use quivload.File).")
      .def(py::init(&open_file), py::arg("path"), py::arg("release"), py::arg("identity") = py::none())
      .def(py::init(&open_source), py::arg("source"), py::arg("release"), py::arg("identity") = py::none())
      .def_property_readonly("path", [](const core_file& f) { return bytes_of(f.path()); })
      .def_property_readonly("release", [](const core_file& f) { return release_name(f.release()); })
      .def_property_readonly("identity",
                             [](const core_file& f) -> py::object {
                               if (!f.identified()) return py::none();
                               const file_identity_key& k = f.identity();
                               return py::make_tuple(k.device, k.inode, k.size, k.mtime_ns);
                             })
      .def("__len__", [](const core_file& f) { return f.cases().size(); })
      .def(
          "header",
          [](const core_file& f, std::size_t index, bool decoded) {
            if (index >= f.cases().size()) throw py::index_error("no such case");
            return header_of(f, f.cases()[index], index, decoded);
          },
          py::arg("index"), py::arg("decoded") = false)
      .def_property_readonly("comments", comment_list_of)
      .def("comment_sizes", comment_sizes_of)
      .def_property_readonly("end_text", [](const core_file& f) { return bytes_of(f.end_text()); })
      .def_property_readonly("end_case", &core_file::end_case)
      .def(
          "release_text",
          [](const core_file& f, const std::string& name, bool whole) {
            const release_texts& texts = texts_for(f.release());
            std::string text;
            if (name == "many_channels") {
              for (const char* line : texts.many_channels) text += line == nullptr ? "" : line;
            } else {
              text = name == "short_read"       ? texts.short_read
                     : name == "case_zero"      ? texts.case_zero
                     : name == "case_too_large" ? texts.case_too_large
                     : name == "reading_data"   ? texts.reading_data
                                                : throw py::value_error("no such text");
            }
            // As a message carries it, or whole, as the module shows it.
            return whole ? module_text_of(text.c_str()) : message_text_of(text.c_str());
          },
          py::arg("name"), py::arg("whole") = false)
      .def(
          "block_text",
          [](const core_file& f, std::size_t index, std::int64_t elements_read, std::int64_t elements_wanted) {
            if (index >= f.cases().size()) throw py::index_error("no such case");
            qvr_details details;
            f.index().fill_numbers(index, details);
            return fault_text(block_fault(details, {elements_read, elements_wanted}));
          },
          py::arg("index"), py::arg("elements_read"), py::arg("elements_wanted"),
          "The core's words for a case's block of which a read found only so many stored elements.")
      .def("read_into", &read_into, py::arg("index"), py::arg("start"), py::arg("stop"), py::arg("channels"),
           py::arg("kind"), py::arg("out"), py::arg("realisations") = py::none())
      .def("close",
           [](core_file& f) {
             py::gil_scoped_release unlocked;  // waits for reads on other threads
             f.close();
           })
      .def_property_readonly("closed", &core_file::closed);
  m.def("catalogue_rows", &catalogue_rows, py::arg("version"), py::arg("status"), py::arg("texts"),
        "The catalogue's rows of version 1 and those with a status, and whether no text (of the text "
        "columns, or of their tuples) holds a surrogate.");
  m.def("map_distinct", &map_distinct, py::arg("column"), py::arg("function"),
        "The column with function(x) for each distinct object x (by identity), called once for each.");
  bind_writer(m);
  bind_catalog(m);
  m.attr("__version__") = QUIVLOAD_VERSION;
}
