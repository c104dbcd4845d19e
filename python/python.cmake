# The Python module `veltrana` for Debian's python3, built where pybind11 and the Python headers
# are installed. In the build tree it sits in python/ (PYTHONPATH for the tests); it installs into
# Debian's dist-packages.
if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python_EXECUTABLE /usr/bin/python3)
endif()
set(PYBIND11_FINDPYTHON ON)
find_package(pybind11 CONFIG QUIET)
if(NOT pybind11_FOUND)
  message(STATUS "pybind11 not found: the Python module is not built")
  return()
endif()

set(VELTRANA_PYTHON_BUILD_DIR ${CMAKE_CURRENT_BINARY_DIR}/python)
pybind11_add_module(veltrana_python ${CMAKE_CURRENT_SOURCE_DIR}/python/module.cpp)
target_link_libraries(veltrana_python PRIVATE veltrana_core)
set_target_properties(veltrana_python PROPERTIES OUTPUT_NAME _veltrana
                      LIBRARY_OUTPUT_DIRECTORY ${VELTRANA_PYTHON_BUILD_DIR}/veltrana)
add_custom_command(TARGET veltrana_python POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/python/veltrana/__init__.py
          ${VELTRANA_PYTHON_BUILD_DIR}/veltrana/__init__.py)

# /usr takes Debian's shared dist-packages; another prefix its versioned one, which Debian's
# python3 searches under /usr/local.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(VELTRANA_PYTHON_DEFAULT lib/python3/dist-packages)
else()
  set(VELTRANA_PYTHON_DEFAULT lib/python${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}/dist-packages)
endif()
set(VELTRANA_PYTHON_DIR ${VELTRANA_PYTHON_DEFAULT} CACHE STRING "Where the Python module installs, under the prefix")
install(TARGETS veltrana_python LIBRARY DESTINATION ${VELTRANA_PYTHON_DIR}/veltrana)
install(FILES python/veltrana/__init__.py DESTINATION ${VELTRANA_PYTHON_DIR}/veltrana)
