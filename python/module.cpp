// The Python face of the library: NumPy arrays in and out, the GIL released while the engine
// works, failures raised as veltrana.Error carrying the file and the reason.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "veltrana/veltrana.h"

namespace py = pybind11;
namespace api = veltrana::api;

namespace {

PyObject* error_type = nullptr;

[[noreturn]] void raise(const api::Status& status, py::object reports = py::none()) {
    py::object error = py::reinterpret_borrow<py::object>(error_type)(status.text());
    error.attr("file") = status.file;
    error.attr("reason") = status.reason;
    error.attr("reports") = reports;
    PyErr_SetObject(error_type, error.ptr());
    throw py::error_already_set();
}

void check(const api::Status& status) {
    if (!status.ok()) raise(status);
}

using FloatRows = py::array_t<float, py::array::c_style | py::array::forcecast>;
using IndexRows = py::array_t<uint32_t, py::array::c_style | py::array::forcecast>;

void check_rows(const py::array& array, const char* name) {
    if (array.ndim() != 2 || array.shape(1) != 3) throw py::value_error(std::string(name) + " must have the shape (n, 3)");
}

api::Mesh make_mesh(const FloatRows& vertices, const IndexRows& faces) {
    check_rows(vertices, "vertices");
    check_rows(faces, "faces");
    api::Mesh mesh;
    api::Status status;
    {
        py::gil_scoped_release released;
        status = api::make_mesh({vertices.data(), static_cast<std::size_t>(vertices.size())},
                                {faces.data(), static_cast<std::size_t>(faces.size())}, mesh);
    }
    check(status);
    return mesh;
}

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
    py::capsule owner(new std::shared_ptr<const void>(std::move(pin)),
                      [](void* held) { delete static_cast<std::shared_ptr<const void>*>(held); });
    py::array array(py::dtype::of<T>(), {static_cast<py::ssize_t>(values.size() / 3), py::ssize_t{3}},
                    {static_cast<py::ssize_t>(3 * sizeof(T)), static_cast<py::ssize_t>(sizeof(T))}, values.data(),
                    owner);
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
    for (int axis = 0; axis < 3; ++axis) options.turn[axis] = static_cast<uint8_t>(((turn[axis] % 256) + 256) % 256);
    options.threads = threads;
    if (width <= 0 || height <= 0) check({{}, "the picture must be 16 to 16384 pixels wide and high"});
    py::array_t<uint8_t> picture({static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width), py::ssize_t{3}});
    std::span<uint8_t> bytes(picture.mutable_data(), static_cast<std::size_t>(picture.size()));
    api::Status status;
    {
        py::gil_scoped_release released;
        status = api::render_rgb(mesh, options, bytes);
    }
    check(status);
    return picture;
}

py::list clean(api::Mesh& mesh, const std::string& operations) {
    std::vector<api::OperationReport> reports;
    api::Status status;
    {
        py::gil_scoped_release released;
        status = api::run_operations(mesh, operations, reports);
    }
    if (!status.ok()) raise(status, report_list(reports));
    return report_list(reports);
}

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

}  // namespace

PYBIND11_MODULE(_veltrana, m) {
    m.doc() = "Veltrana's software renderer and mesh workbench: load or make a mesh, clean it with the "
              "workbench's operations, render it in any of the 22 shading modes, export it.";
    error_type = PyErr_NewExceptionWithDoc(
        "veltrana.Error",
        "A failure of the engine. str(error) is 'FILE: REASON'; error.file names the file (empty when none "
        "was involved), error.reason says why, error.reports holds the reports of the operations of a "
        "clean() that finished before it failed.",
        PyExc_RuntimeError, nullptr);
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
          "damaged at byte N, ...).");
    m.def("render", &render, py::arg("mesh"), py::arg("mode") = 18, py::arg("width") = 256,
          py::arg("height") = 256, py::arg("turn") = std::array<int, 3>{0, 0, 0}, py::arg("threads") = 0,
          "render(mesh, mode=18, width=256, height=256, turn=(0, 0, 0), threads=0) -> ndarray\n\n"
          "Draws the mesh as the program's view shows it and returns uint8 RGB pixels of shape "
          "(height, width, 3), row 0 at the top.\n"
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
          "whose reports hold those done before it.");
    m.def("export", &export_mesh, py::arg("mesh"), py::arg("path"),
          "export(mesh, path)\n\nWrites the mesh as the program's \"Export as...\" does, in the format the "
          "extension names (.obj, .ply, .stl, .off, .glb, .3ds, .asc), in the coordinates of the file it came "
          "from. Raises veltrana.Error naming the file and why.");
    m.def("operations", &operations,
          "operations() -> list of (name, description)\n\nThe operations clean() accepts, with their "
          "parameters, for example ('rm-redundant[=TOL]', 'merges vertices closer than TOL ...').");
}
