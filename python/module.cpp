// The Python face of the library: NumPy arrays in and out, the GIL released while the engine
// works, failures raised as veltrana.Error carrying the file and the reason.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "batch/batch_commands.h"
#include "batch/json_text.h"
#include "veltrana/veltrana.h"

namespace py = pybind11;
namespace api = veltrana::api;
namespace batch = veltrana::batch;

namespace {

// Created when the module is initialised and held for the rest of the process, so every failure
// raises the same class.
PyObject* error_type = nullptr;

// Builds the exception object, hangs the details on it as attributes and throws it through
// pybind11. It creates Python objects, so the GIL must be held: callers leave their
// gil_scoped_release block before they look at the status. `reports` stays None except where
// clean() passes the operations already done.
[[noreturn]] void raise(const api::Status& status, py::object reports = py::none()) {
    py::object error = py::reinterpret_borrow<py::object>(error_type)(status.text());
    error.attr("file") = status.file;
    error.attr("reason") = status.reason;
    error.attr("reports") = reports;
    // The error has to be pending in the interpreter first, because error_already_set picks it up
    // from there when it is constructed.
    PyErr_SetObject(error_type, error.ptr());
    throw py::error_already_set();
}

// Returns quietly on success, so it can follow each engine call. Like raise(), it needs the GIL.
void check(const api::Status& status) {
    if (!status.ok()) raise(status);
}

using FloatRows = py::array_t<float, py::array::c_style | py::array::forcecast>;
using IndexRows = py::array_t<uint32_t, py::array::c_style | py::array::forcecast>;

void check_rows(const py::array& array, const char* name) {
    // The number of dimensions is tested first, since a one-dimensional array has no shape(1). An
    // array of shape (0, 3) passes here and is left to the engine to judge.
    if (array.ndim() != 2 || array.shape(1) != 3) throw py::value_error(std::string(name) + " must have the shape (n, 3)");
}

// The argument types have already made pybind11 convert the input to packed float32 and uint32
// rows, copying where needed. The engine can therefore read them as flat spans: 4 vertices arrive
// as 12 floats.
api::Mesh make_mesh(const FloatRows& vertices, const IndexRows& faces) {
    check_rows(vertices, "vertices");
    check_rows(faces, "faces");
    api::Mesh mesh;
    api::Status status;
    {
        // The arrays stay referenced by the caller during the call, so their memory may be read
        // without the GIL. The inner block ends before check(), which needs it again.
        py::gil_scoped_release released;
        status = api::make_mesh({vertices.data(), static_cast<std::size_t>(vertices.size())},
                                {faces.data(), static_cast<std::size_t>(faces.size())}, mesh);
    }
    check(status);
    return mesh;
}

// pybind11 has already converted the path to a C++ string, so no Python object is touched while
// the GIL is released.
api::Mesh load(const std::string& path) {
    api::Mesh mesh;
    api::Status status;
    {
        py::gil_scoped_release released;
        status = api::load(path, mesh);
    }
    check(status);
    return mesh;
}

// A read-only view of the mesh's own array, no copy: the pin it holds keeps that memory as it
// is after the mesh changes or goes.
template <typename T>
py::array rows_of(std::span<const T> values, std::shared_ptr<const void> pin) {
    // The capsule owns a heap copy of the pin and becomes the array's base. When the last view of
    // the array goes, the capsule's destructor deletes that copy and so lets go of the memory.
    // Without a base, pybind11 would copy the values instead of viewing them.
    py::capsule owner(new std::shared_ptr<const void>(std::move(pin)),
                      [](void* held) { delete static_cast<std::shared_ptr<const void>*>(held); });
    // Twelve floats become shape (4, 3), with strides of 12 bytes between rows and 4 between
    // columns.
    py::array array(py::dtype::of<T>(), {static_cast<py::ssize_t>(values.size() / 3), py::ssize_t{3}},
                    {static_cast<py::ssize_t>(3 * sizeof(T)), static_cast<py::ssize_t>(sizeof(T))}, values.data(),
                    owner);
    // An array built over foreign memory starts out writable, and a write from Python would go
    // straight into the mesh's arrays, so the flag is cleared before the array is handed out.
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
}

py::dict counts_dict(const api::MeshCounts& counts) {
    py::dict d;
    d["vertices"] = counts.vertices;
    d["faces"] = counts.faces;
    d["edges"] = counts.edges;
    d["chunks"] = counts.chunks;
    d["collided_edges"] = counts.collided_edges;
    d["inner_vertices"] = counts.inner_vertices;
    return d;
}

// Turns the engine's reports into plain Python dicts, in the order the operations ran. The GIL
// must be held, so this runs only after the engine call has returned.
py::list report_list(const std::vector<api::OperationReport>& reports) {
    py::list list;
    for (const api::OperationReport& report : reports) {
        py::dict d;
        d["name"] = report.name;
        d["parameter"] = report.parameter;
        d["before"] = counts_dict(report.before);
        d["after"] = counts_dict(report.after);
        d["changed"] = report.changed;
        d["summary"] = report.summary;
        d["seconds"] = report.seconds;
        list.append(d);
    }
    return list;
}

py::array_t<uint8_t> render(api::Mesh& mesh, int mode, int width, int height, std::array<int, 3> turn, int threads) {
    api::RenderOptions options;
    options.mode = mode;
    options.width = width;
    options.height = height;
    // In C++ the remainder of a negative number is negative, hence the added 256 and second
    // remainder: -1 becomes 255 and 300 becomes 44, so any whole number is a valid turn.
    for (int axis = 0; axis < 3; ++axis) options.turn[axis] = static_cast<uint8_t>(((turn[axis] % 256) + 256) % 256);
    options.threads = threads;
    // Refused before the array below is created with these sizes. The empty first field means that
    // no file is involved.
    if (width <= 0 || height <= 0) check({{}, "the picture must be 16 to 16384 pixels wide and high"});
    // The engine draws straight into the memory of the returned array, with no copy afterwards. A
    // picture 256 pixels wide and high takes 256 * 256 * 3 = 196608 bytes.
    py::array_t<uint8_t> picture({static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width), py::ssize_t{3}});
    // The pointer is taken while the GIL is still held; the drawing then needs only this span.
    std::span<uint8_t> bytes(picture.mutable_data(), static_cast<std::size_t>(picture.size()));
    api::Status status;
    {
        py::gil_scoped_release released;
        status = api::render_rgb(mesh, options, bytes);
    }
    check(status);
    return picture;
}

// Changes the mesh in place and returns what each operation did. `reports` is filled while the GIL
// is released and turned into Python objects once it is held again.
py::list clean(api::Mesh& mesh, const std::string& operations) {
    std::vector<api::OperationReport> reports;
    api::Status status;
    {
        py::gil_scoped_release released;
        status = api::run_operations(mesh, operations, reports);
    }
    // Earlier operations stay applied when a later one fails, so their reports travel with the
    // exception; otherwise the caller could not tell how far the mesh was changed.
    if (!status.ok()) raise(status, report_list(reports));
    return report_list(reports);
}

// `export` is a C++ keyword, so the Python name is given only where the function is bound.
void export_mesh(api::Mesh& mesh, const std::string& path) {
    api::Status status;
    {
        py::gil_scoped_release released;
        status = api::export_mesh(mesh, path);
    }
    check(status);
}

py::list operations() {
    py::list list;
    for (const api::OperationHelp& help : api::operation_names()) list.append(py::make_tuple(help.name, help.description));
    return list;
}

// One file's options, checked as the batch command checks its command line: the words of its
// options with `file` (read as a file even where it starts with '-').
batch::BatchOptions batch_options(batch::BatchCommand command, std::vector<std::string> words,
                                  const std::string& file, const std::string& out_dir) {
    // Tested here because a Python string may hold a NUL, whereas a path passed to the system ends
    // at the first one.
    if (file.find('\0') != std::string::npos || out_dir.find('\0') != std::string::npos)
        throw py::value_error("a path holds a NUL character");  // a command line cannot
    // The prefix stops the parser from taking such a name for an option: "-a.obj" goes in as
    // "./-a.obj". A lone "-" is passed on unchanged.
    words.insert(words.end(), {"--out", out_dir, file.size() > 1 && file[0] == '-' ? "./" + file : file});
    batch::ParsedOptions parsed = batch::parse_batch_options(command, words);
    // Wrong options are the caller's mistake, so they become ValueError, not veltrana.Error.
    if (!parsed.error.empty()) throw py::value_error(parsed.error);
    // Puts back the name as the caller gave it, without the prefix, so that stems and reports are
    // made from that name.
    parsed.options.files = {file};
    return parsed.options;
}

// The stem names files inside the output folder only.
std::string checked_stem(const std::optional<std::string>& stem, const std::string& file) {
    // With no stem given, a single file gets the name the batch command would give it alone,
    // without a number for repeated names.
    if (!stem) return batch::output_stems({file}).front();
    // The length 2 is needed: without it the string would end at its NUL and only '/' would be
    // searched for. "." and ".." are refused because they name folders.
    if (stem->empty() || *stem == "." || *stem == ".." || stem->find_first_of(std::string("/\0", 2)) != std::string::npos)
        throw py::value_error("stem must be a file name, without '/': \"" + *stem + "\"");
    return *stem;
}

// The file through the batch command's own routine, on a workspace of `threads` drawing threads;
// its report line as a dict.
py::dict run_batch_file(const batch::BatchOptions& options, const std::optional<std::string>& stem, int threads) {
    const std::string& file = options.files.front();
    // Checked before the GIL is released, because it may raise, and before the folder is made, so
    // that a bad stem leaves nothing on disk.
    const std::string file_stem = checked_stem(stem, file);
    std::string folder_error;
    batch::FileOutcome outcome;
    {
        py::gil_scoped_release released;
        folder_error = batch::make_out_dir(options.out_dir);
        // The workspace is made only once the folder is there. A null handle then stands for
        // either failure, and folder_error tells them apart.
        batch::WorkspaceHandle workspace = folder_error.empty() ? batch::make_workspace(threads) : nullptr;
        veltrana::SweptFolders swept;
        // Running out of memory becomes a report line of a failed file, not an exception. After a
        // folder failure this line is filled as well, but the raise below comes before anyone sees
        // it.
        if (!workspace) outcome.report_line = batch::failed_file_json(file, "not enough memory to work on it");
        else if (options.command == batch::BatchCommand::render)
            outcome = batch::render_file(*workspace, options, file, file_stem, swept);
        else
            outcome = batch::clean_file(*workspace, options, file, file_stem);
    }
    // Only a folder that cannot be made raises; failures of the file itself come back in the
    // report.
    if (!folder_error.empty()) raise({options.out_dir, folder_error});
    // The report line is JSON text, so Python's own parser turns it into the dict.
    return py::module_::import("json").attr("loads")(outcome.report_line);
}

// Writes the arguments as command-line words, so that the batch parser applies its own limits to
// them. The defaults give --mode 18 --size 256x256 --views 8.
std::vector<std::string> render_words(int mode, int width, int height, int views, int threads) {
    std::vector<std::string> words = {"--mode", std::to_string(mode), "--size",
                                      std::to_string(width) + "x" + std::to_string(height), "--views",
                                      std::to_string(views)};
    // 0 leaves the option out, so the parser sees no thread count; any other value, negative ones
    // included, goes to the parser to be judged.
    if (threads != 0) words.insert(words.end(), {"--threads", std::to_string(threads)});
    return words;
}

std::vector<std::string> clean_words(const std::string& ops, const std::string& format) {
    return {"--ops", ops, "--format", format};
}

py::dict render_file(const std::string& file, const std::string& out_dir, int mode, int width, int height, int views,
                     std::optional<std::string> stem, int threads) {
    // The thread count goes two ways: among the words, where the parser checks it, and to
    // run_batch_file, which makes the workspace with it. The options are parsed before any work
    // starts, so a refused value touches no file.
    const std::vector<std::string> words = render_words(mode, width, height, views, threads);
    return run_batch_file(batch_options(batch::BatchCommand::render, words, file, out_dir), stem, threads);
}

py::dict clean_file(const std::string& file, const std::string& out_dir, const std::string& ops,
                    const std::string& format, std::optional<std::string> stem) {
    // Cleaning offers no thread option, so the workspace is made with 0.
    return run_batch_file(batch_options(batch::BatchCommand::clean, clean_words(ops, format), file, out_dir),
                          stem, 0);
}

// Runs the parsing step of render_file and drops the result. "file" and "." merely fill the places
// of the paths and are not opened, so only the options can fail.
void check_render_options(int mode, int width, int height, int views, int threads) {
    batch_options(batch::BatchCommand::render, render_words(mode, width, height, views, threads), "file", ".");
}

// The same check for clean_file, through the same word list, so both accept and refuse the same
// options.
void check_clean_options(const std::string& ops, const std::string& format) {
    batch_options(batch::BatchCommand::clean, clean_words(ops, format), "file", ".");
}

}  // namespace

// Runs once, when Python first imports the module. The exception class is made first because the
// functions bound below raise it, and Mesh is registered before them so that their generated
// signatures can show it by name.
PYBIND11_MODULE(_veltrana, m) {
    m.doc() = "Veltrana's software renderer and mesh workbench: load or make a mesh, clean it with the "
              "workbench's operations, render it in any of the 22 shading modes, export it.";
    error_type = PyErr_NewExceptionWithDoc(
        "veltrana.Error",
        "A failure of the engine. str(error) is 'FILE: REASON'; error.file names the file (empty when none "
        "was involved), error.reason says why, error.reports holds the reports of the operations of a "
        "clean() that finished before it failed.",
        PyExc_RuntimeError, nullptr);
    // Borrowing adds a reference for the module's attribute and leaves the one in error_type
    // alone, so deleting the attribute from Python does not take the class away from raise().
    m.attr("Error") = py::reinterpret_borrow<py::object>(error_type);
    m.attr("RAY_CAST_SHADOWS") = api::ray_cast_shadow_mode;

    py::class_<api::Mesh>(m, "Mesh",
                          "A triangle mesh held by the engine, fitted into the unit cube and prepared "
                          "(normals, texture coordinates, edges) as the program prepares a loaded file.")
        .def(py::init(&make_mesh), py::arg("vertices"), py::arg("faces"),
             "Mesh(vertices, faces)\n\nvertices: array-like of shape (n, 3), taken as float32 positions.\n"
             "faces: array-like of shape (m, 3), taken as uint32 vertex indices, each below n.\n"
             "Raises veltrana.Error for indices past the last vertex, non-finite positions or no face.")
        .def_property_readonly(
            "vertices", [](api::Mesh& mesh) { return rows_of(api::positions(mesh), api::pin_arrays(mesh)); },
            "float32 array (n, 3): the positions as the engine holds them (fitted into the unit cube); a "
            "read-only view, no copy, that keeps what it shows when the mesh changes later.")
        .def_property_readonly(
            "faces", [](api::Mesh& mesh) { return rows_of(api::faces(mesh), api::pin_arrays(mesh)); },
            "uint32 array (m, 3): the vertex indices of every face; a read-only view, no copy, that keeps "
            "what it shows when the mesh changes later.")
        .def_property_readonly(
            "counts", [](const api::Mesh& mesh) { return counts_dict(api::counts(mesh)); },
            "dict of the counts: vertices, faces, edges, chunks, collided_edges, inner_vertices.");

    m.def("load", &load, py::arg("path"),
          "load(path) -> Mesh\n\nReads an object file the program opens: 3DS, ASC, OBJ, PLY, STL, OFF or glTF. "
          "Raises veltrana.Error naming the file and why (missing, a folder, empty, not an object file, "
          "damaged at byte N, ...).\n"
          "path: the file's path (str); its extension, in either letter case, picks the reader.");
    // The default turn is converted to a Python object while the function is being bound, through
    // the std::array conversion of pybind11/stl.h.
    m.def("render", &render, py::arg("mesh"), py::arg("mode") = 18, py::arg("width") = 256,
          py::arg("height") = 256, py::arg("turn") = std::array<int, 3>{0, 0, 0}, py::arg("threads") = 0,
          "render(mesh, mode=18, width=256, height=256, turn=(0, 0, 0), threads=0) -> ndarray\n\n"
          "Draws the mesh as the program's view shows it and returns uint8 RGB pixels of shape "
          "(height, width, 3), row 0 at the top.\n"
          "mesh: the Mesh to draw; it is not changed.\n"
          "mode: the shading mode, 0 to 21 (18 is glass with texture mapping), or RAY_CAST_SHADOWS (100).\n"
          "width, height: the picture's size in pixels, 16 to 16384.\n"
          "turn: the rotation counters x, y, z in 256ths of a turn.\n"
          "threads: threads that draw, 0 for all processors; the picture is the same on any number.\n"
          "The GIL is released while it draws, so threads render in parallel.");
    m.def("clean", &clean, py::arg("mesh"), py::arg("operations"),
          "clean(mesh, operations) -> list of dict\n\nRuns the comma-separated operations in order, for "
          "example \"rm-unused,rm-redundant=0.0009\" (see operations()). Returns one dict per operation: "
          "name, parameter, before and after (counts), changed (positions or faces differ), summary (the "
          "program's own line about it), seconds. An "
          "operation finishes or leaves the mesh as it was; the first that fails raises veltrana.Error, "
          "whose reports hold those done before it.\n"
          "mesh: the Mesh to change in place.\n"
          "operations: str of operation names, each NAME or NAME=VALUE, separated by commas.");
    m.def("export", &export_mesh, py::arg("mesh"), py::arg("path"),
          "export(mesh, path)\n\nWrites the mesh as the program's \"Export as...\" does, in the format the "
          "extension names (.obj, .ply, .stl, .off, .glb, .3ds, .asc), in the coordinates of the file it came "
          "from. Raises veltrana.Error naming the file and why.\n"
          "mesh: the Mesh to write; it is not changed.\n"
          "path: the file to write (str), replaced only once the new one is complete.");
    m.def("render_file", &render_file, py::arg("file"), py::arg("out_dir"), py::arg("mode") = 18,
          py::arg("width") = 256, py::arg("height") = 256, py::arg("views") = 8, py::arg("stem") = py::none(),
          py::arg("threads") = 0,
          "render_file(file, out_dir, mode=18, width=256, height=256, views=8, stem=None, threads=0) -> dict\n\n"
          "Does for one file what `veltrana render` does for each of its files, with the same routine: loads "
          "it, draws it from `views` turns about the vertical axis and writes OUT_DIR/STEM_turnKK.png, making "
          "the folder where missing. Returns the file's report line of `veltrana render --report` as a dict "
          "(file, status, error of a failed file, vertices, faces, pictures, turns, seconds); a file that "
          "cannot be read or drawn gives status 'failed', not an exception.\n"
          "file: the object file to draw (str).\n"
          "out_dir: the folder of the pictures (str).\n"
          "mode, width, height, views: as the command's --mode, --size and --views; ValueError where it "
          "would refuse them.\n"
          "stem: the start of the picture names; None takes the file name without its extension.\n"
          "threads: threads that draw each picture, 0 for all processors; the files are the same bytes on any "
          "number.\n"
          "Raises veltrana.Error when the folder cannot be made. The GIL is released while it works.");
    m.def("clean_file", &clean_file, py::arg("file"), py::arg("out_dir"), py::arg("ops"), py::arg("format") = "ply",
          py::arg("stem") = py::none(),
          "clean_file(file, out_dir, ops, format='ply', stem=None) -> dict\n\n"
          "Does for one file what `veltrana clean` does for each of its files, with the same routine: loads "
          "it, runs the comma-separated operations `ops` in order and writes OUT_DIR/STEM.FORMAT, making the "
          "folder where missing. Returns the file's report line of `veltrana clean --report` as a dict (file, "
          "status, error of a failed file, output, before, after, operations, seconds); a file that cannot "
          "be read, changed or written gives status 'failed', not an exception.\n"
          "file: the object file to clean (str).\n"
          "out_dir: the folder of the result (str).\n"
          "ops, format: as the command's --ops and --format (ply, obj, stl, off, glb, 3ds or asc); "
          "ValueError where it would refuse them.\n"
          "stem: the output's name without the extension; None takes the file name without its extension.\n"
          "Raises veltrana.Error when the folder cannot be made. The GIL is released while it works.");
    // Bound directly to the batch routine, with the list of names converted both ways by
    // pybind11/stl.h. Passing all files in one call matters: the numbers for repeated names come
    // from comparing them, which separate calls cannot do.
    m.def("output_stems", &batch::output_stems, py::arg("files"),
          "output_stems(files) -> list of str\n\nThe names the batch commands give each file's outputs: the "
          "file name without its extension, then -2, -3, ... for a later file of a name already taken (same "
          "name, other folder).");
    // The leading underscore marks these two checks as internal by Python custom. They let a
    // caller reject bad options once, before starting on a list of files.
    m.def("_check_render_options", &check_render_options, py::arg("mode"), py::arg("width"), py::arg("height"),
          py::arg("views"), py::arg("threads"),
          "Raises the ValueError render_file() would raise for these options, touching no file.");
    m.def("_check_clean_options", &check_clean_options, py::arg("ops"), py::arg("format"),
          "Raises the ValueError clean_file() would raise for these options, touching no file.");
    m.def("operations", &operations,
          "operations() -> list of (name, description)\n\nThe operations clean() accepts, with their "
          "parameters, for example ('rm-redundant[=TOL]', 'merges vertices closer than TOL ...').");
}
