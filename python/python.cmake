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
target_link_libraries(veltrana_python PRIVATE veltrana_batch veltrana_core)
set_target_properties(veltrana_python PROPERTIES OUTPUT_NAME _veltrana
                      LIBRARY_OUTPUT_DIRECTORY ${VELTRANA_PYTHON_BUILD_DIR}/veltrana)
# The package's Python files beside the module, copied again whenever one changes.
set(VELTRANA_PYTHON_SOURCES)
set(VELTRANA_PYTHON_COPIES)
foreach(name __init__.py dask.py)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/python/veltrana/${name})
  set(copy ${VELTRANA_PYTHON_BUILD_DIR}/veltrana/${name})
  add_custom_command(OUTPUT ${copy} COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy} DEPENDS ${source})
  list(APPEND VELTRANA_PYTHON_SOURCES ${source})
  list(APPEND VELTRANA_PYTHON_COPIES ${copy})
endforeach()
add_custom_target(veltrana_python_sources ALL DEPENDS ${VELTRANA_PYTHON_COPIES})
add_dependencies(veltrana_python veltrana_python_sources)

# Debian keeps its own modules in /usr/lib/python3/dist-packages, and its python3 searches
# /usr/local/lib/python3.X/dist-packages for others: the place is taken from the prefix at
# install time, so that the package (prefix /usr) and an install from source each get theirs.
set(VELTRANA_PYTHON_LOCAL_DIR lib/python${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}/dist-packages)
set(VELTRANA_PYTHON_DIRS lib/python3/dist-packages ${VELTRANA_PYTHON_LOCAL_DIR})
install(CODE "
  set(python_dir \"${VELTRANA_PYTHON_LOCAL_DIR}\")
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(python_dir lib/python3/dist-packages)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${python_dir}/veltrana\" TYPE FILE
       FILES \"$<TARGET_FILE:veltrana_python>\" \"${CMAKE_CURRENT_SOURCE_DIR}/python/veltrana/__init__.py\"
             \"${CMAKE_CURRENT_SOURCE_DIR}/python/veltrana/dask.py\")
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${python_dir}/veltrana/$<TARGET_FILE_NAME:veltrana_python>\")
  endif()")
math(EXPR next_minor "${Python_VERSION_MINOR} + 1")
set(VELTRANA_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), python3 (<< ${Python_VERSION_MAJOR}.${next_minor}), python3-numpy")

# Each suite is one CTest test: the module's calls, and the cluster helpers on worker processes of
# their own.
if(VELTRANA_TESTS)
  foreach(suite module dask)
    set(suite_file test_${suite}.py)
    if(suite STREQUAL "module")
      set(suite_file test_veltrana.py)
    endif()
    if(VELTRANA_SANITIZE OR VELTRANA_THREAD_SANITIZE OR VELTRANA_FUZZ)
      # The interpreter is not built with the sanitizers, whose runtime must load first.
      add_test(NAME python.${suite}_tests
               COMMAND ${CMAKE_COMMAND} -E echo "skipped: the Python tests do not run in sanitizer builds")
      set_tests_properties(python.${suite}_tests PROPERTIES SKIP_REGULAR_EXPRESSION "skipped:")
    else()
      add_test(NAME python.${suite}_tests
               COMMAND ${Python_EXECUTABLE} -m pytest -q -p no:cacheprovider
                       ${CMAKE_CURRENT_SOURCE_DIR}/tests/python/${suite_file})
      set_tests_properties(python.${suite}_tests PROPERTIES TIMEOUT 900 ENVIRONMENT
        "PYTHONPATH=${VELTRANA_PYTHON_BUILD_DIR};PYTHONDONTWRITEBYTECODE=1;VELTRANA_PROGRAM=$<TARGET_FILE:veltrana>;VELTRANA_MODELS_DIR=${VELTRANA_MODELS_DIR}")
    endif()
  endforeach()
endif()
