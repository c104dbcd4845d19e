#pragma once
// The whole library: meshes, operations, pictures and files.
#include "veltrana/export.h"
#include "veltrana/mesh.h"
#include "veltrana/operations.h"
#include "veltrana/render.h"
#include "veltrana/status.h"
