#pragma once
// The workbench's operations by name, run through the same routines as the program's panel.
// An operation either finishes or leaves the mesh exactly as it was.
#include <string>
#include <string_view>
#include <vector>

#include "veltrana/mesh.h"
#include "veltrana/status.h"

namespace veltrana::api {

// What one operation did: its text as given, the counts before and after, whether positions
// or faces changed, the program's own line about it, and its time.
struct OperationReport {
    std::string name;       // "rm-redundant"
    std::string parameter;  // "0.0009", or empty
    MeshCounts before, after;
    bool changed = false;
    std::string summary;    // as the program's progress strip says it, "Rm red ver: ..."
    double seconds = 0.0;
};

// Runs one operation, "NAME" or "NAME=VALUE" (see `operation_names`), on `mesh` and fills
// `report`. Fails on an unknown name, a bad value, an empty handle or memory that could not be
// had; the mesh is then as it was.
Status run_operation(Mesh& mesh, std::string_view operation, OperationReport& report);

// Runs a comma-separated list in order, one report per operation that finished. Stops at the
// first failure, whose status names the operation; the operations before it stay done.
Status run_operations(Mesh& mesh, std::string_view list, std::vector<OperationReport>& reports);

// One line per operation: its name with its parameter, and what it does.
struct OperationHelp {
    std::string name;  // "rm-redundant[=TOL]"
    std::string description;
};
const std::vector<OperationHelp>& operation_names();

}  // namespace veltrana::api
