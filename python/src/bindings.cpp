// quivload._core: the core's files for the Python package. The package's
// Python checks a call's arguments and makes its arrays; this reads.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <optional>
#include <stdexcept>

#include "case_sizes.h"
#include "core_file.h"
#include "release_texts.h"

namespace py = pybind11;

namespace {

qvr_release release_named(const std::string& name) {
  if (name == "V05-05") return qvr_release::v05_05;
  if (name == "V05-04") return qvr_release::v05_04;
  throw py::value_error("release must be \"V05-05\" or \"V05-04\", not \"" + name + "\"");
}

const char* release_name(qvr_release release) { return release == qvr_release::v05_04 ? "V05-04" : "V05-05"; }

// Texts are the file's bytes; undecodable ones survive as surrogates.
py::str text_of(std::string_view bytes) {
  PyObject* s = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// The package's exception classes, by the kind of failure.
void raise_failure(const qvr_failure& f, const std::string& path) {
  py::module_ errors = py::module_::import("quivload._errors");
  const char* name = "QvrError";
  switch (f.kind) {
    case failure_kind::io: name = "QvrIOError"; break;
    case failure_kind::header: name = "QvrHeaderError"; break;
    case failure_kind::data: name = "QvrDataError"; break;
    case failure_kind::unsupported: name = "QvrUnsupportedError"; break;
    case failure_kind::too_large: name = "QvrCaseTooLargeError"; break;
    case failure_kind::changed: name = "QvrFileChangedError"; break;
    case failure_kind::closed: PyErr_SetString(PyExc_ValueError, f.message.c_str()); return;
    case failure_kind::argument: PyErr_SetString(PyExc_ValueError, f.message.c_str()); return;
  }
  py::object cls = errors.attr(name);
  py::object error = f.kind == failure_kind::io ? cls(f.error_number, f.message, path) : cls(f.message);
  PyErr_SetObject(cls.ptr(), error.ptr());
}

py::dict header_of(const core_file& file, const case_entry& e, std::size_t index) {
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
  d["domain_name"] = text_of(file.domain_name(e));
  d["comment"] = text_of(file.comment(e));
  py::list names, mins, maxs;
  for (const std::string_view n : file.channel_names(e)) names.append(text_of(n));
  for (std::int32_t c = 0; c < stored_channel_count(s.nchan); ++c) {
    mins.append(file.channel_min(e)[c]);
    maxs.append(file.channel_max(e)[c]);
  }
  d["channel_names"] = names;
  d["channel_min"] = mins;
  d["channel_max"] = maxs;
  qvr_details details;
  file.fill(e, details);
  d["three_sizes"] = has_three_sizes(details);
  d["fits_host"] = samples_fit_host(details);
  d["readable"] = file.refusal(index) == nullptr;
  return d;
}

// The comment list, written straight into the string's own storage where
// it is ASCII (as lists of comments mostly are): a list of 100,000 cases is
// then made and first touched once, not twice.
py::str comment_list_of(const core_file& file) {
  const std::size_t chars = file.comment_list_chars();
  if (!file.comments_ascii()) {
    std::string list(chars, '\0');
    list.resize(file.write_comment_list(list.data(), chars));
    return text_of(list);
  }
  py::str list = py::reinterpret_steal<py::str>(PyUnicode_New(static_cast<Py_ssize_t>(chars), 127));
  if (!list) throw py::error_already_set();
  if (file.write_comment_list(reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(list.ptr())), chars) != chars)
    throw std::logic_error("the comment list came out shorter than it was counted");
  return list;
}

// Opens a file: failures become the package's exceptions.
std::unique_ptr<core_file> open_file(const std::string& path, const std::string& release, py::object identity) {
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
  realisation_selection taken = every_realisation;
  if (realisations) {
    taken = {false, realisations->data(), static_cast<std::size_t>(realisations->size())};
    for (std::size_t k = 0; k < taken.count; ++k)
      if (taken.listed[k] < 0 || taken.listed[k] >= shape.nrlzns) throw py::index_error("realisation outside the case");
  }
  const std::int64_t realisation_count =
      taken.every ? (shape.nrlzns > 0 ? shape.nrlzns : 0) : static_cast<std::int64_t>(taken.count);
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

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The QVR reader's core for the quivload package (use quivload.open).";
  py::class_<core_file>(m, "CoreFile", "An open QVR file and its index (internal: use quivload.File).")
      .def(py::init(&open_file), py::arg("path"), py::arg("release"), py::arg("identity") = py::none())
      .def_property_readonly("path", &core_file::path)
      .def_property_readonly("release", [](const core_file& f) { return release_name(f.release()); })
      .def_property_readonly("identity",
                             [](const core_file& f) {
                               const file_identity_key& k = f.identity();
                               return py::make_tuple(k.device, k.inode, k.size, k.mtime_ns);
                             })
      .def("__len__", [](const core_file& f) { return f.cases().size(); })
      .def("header",
           [](const core_file& f, std::size_t index) {
             if (index >= f.cases().size()) throw py::index_error("no such case");
             return header_of(f, f.cases()[index], index);
           })
      .def_property_readonly("comments", comment_list_of)
      .def_property_readonly("end_text", [](const core_file& f) { return text_of(f.end_text()); })
      .def_property_readonly("end_case", &core_file::end_case)
      .def("release_text",
           [](const core_file& f, const std::string& name) {
             const release_texts& texts = texts_for(f.release());
             std::string text;
             if (name == "many_channels") {
               // The module prints it over lines, the later ones indented under
               // the first; a message holds it on one.
               for (const char* line : texts.many_channels) {
                 if (line == nullptr) continue;
                 std::string part = line;
                 part.erase(0, part.find_first_not_of(' '));
                 while (!part.empty() && (part.back() == '\n' || part.back() == ' ')) part.pop_back();
                 text += (text.empty() ? "" : " ") + part;
               }
               return text;
             }
             text = name == "short_read"  ? texts.short_read
                    : name == "case_zero" ? texts.case_zero
                                          : throw py::value_error("no such text");
             while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
             return text;
           })
      .def("read_into", &read_into, py::arg("index"), py::arg("start"), py::arg("stop"), py::arg("channels"),
           py::arg("kind"), py::arg("out"), py::arg("realisations") = py::none())
      .def("close",
           [](core_file& f) {
             py::gil_scoped_release unlocked;  // waits for reads on other threads
             f.close();
           })
      .def_property_readonly("closed", &core_file::closed);
}
