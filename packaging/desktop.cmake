# Installing the program as a desktop tool: the icon (drawn by the program itself at build
# time), the desktop entry with its MIME types, the manual page, the licence notes, an
# uninstall target and the Debian package built from the same rules.
include(GNUInstallDirs)

# Shrinks PNG pictures, for the icon and the gallery.
add_executable(png_thumbnail ${CMAKE_CURRENT_SOURCE_DIR}/tools/png_thumbnail.cpp)
target_link_libraries(png_thumbnail PRIVATE PNG::PNG)

set(VELTRANA_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icon)
set(VELTRANA_ICON_SIZES 48 64 128 256)
file(MAKE_DIRECTORY ${VELTRANA_ICON_DIR})
add_custom_command(
  OUTPUT ${VELTRANA_ICON_DIR}/icon_source.png
  # A 942 x 612 screen gives a 512 x 512 view.
  COMMAND $<TARGET_FILE:veltrana> --headless --screen 942x612
          --script ${CMAKE_CURRENT_SOURCE_DIR}/packaging/icon.script ${CMAKE_CURRENT_SOURCE_DIR}/samples/torus_knot.3ds
  WORKING_DIRECTORY ${VELTRANA_ICON_DIR}
  DEPENDS veltrana ${CMAKE_CURRENT_SOURCE_DIR}/packaging/icon.script ${CMAKE_CURRENT_SOURCE_DIR}/samples/torus_knot.3ds
  COMMENT "Drawing the icon"
  VERBATIM)
set(icon_files "")
foreach(size IN LISTS VELTRANA_ICON_SIZES)
  set(icon ${VELTRANA_ICON_DIR}/${size}x${size}/veltrana.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELTRANA_ICON_DIR}/${size}x${size}
    COMMAND $<TARGET_FILE:png_thumbnail> --clear-background ${VELTRANA_ICON_DIR}/icon_source.png ${size} ${icon}
    DEPENDS png_thumbnail ${VELTRANA_ICON_DIR}/icon_source.png
    VERBATIM)
  list(APPEND icon_files ${icon})
endforeach()

set(VELTRANA_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/man/veltrana.1.gz)
add_custom_command(
  OUTPUT ${VELTRANA_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/packaging/veltrana.1 ${CMAKE_CURRENT_BINARY_DIR}/man/veltrana.1
  COMMAND gzip -9nf ${CMAKE_CURRENT_BINARY_DIR}/man/veltrana.1
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/veltrana.1
  VERBATIM)
# The maintainer, named once: the package's field, its changelog and its copyright file.
set(VELTRANA_MAINTAINER "Veltrana maintainers <maintainers@veltrana.org>" CACHE STRING
    "Maintainer of the Debian package")
set(VELTRANA_COPYRIGHT ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright)
configure_file(packaging/copyright.in ${VELTRANA_COPYRIGHT} @ONLY)
# The package is built from this tree, so it is a native one, with the project's version and
# its changelog as changelog.gz.
configure_file(packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog @ONLY)
set(VELTRANA_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${VELTRANA_CHANGELOG}
  COMMAND gzip -9nkf ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
  VERBATIM)
add_custom_target(desktop_files ALL DEPENDS ${icon_files} ${VELTRANA_MAN_PAGE} ${VELTRANA_CHANGELOG})

# Folders the install is about to create are recorded, so that uninstall can take them away
# again without touching folders that were there before.
set(VELTRANA_INSTALL_FOLDERS ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR}/applications
    ${CMAKE_INSTALL_DATADIR}/mime/packages ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DOCDIR}
    ${CMAKE_INSTALL_DATAROOTDIR}/doc/libveltrana0 ${CMAKE_INSTALL_DATAROOTDIR}/doc/libveltrana-dev
    ${CMAKE_INSTALL_DATADIR}/veltrana ${CMAKE_INSTALL_INCLUDEDIR}/veltrana ${VELTRANA_CMAKE_DIR}
    ${VELTRANA_PKGCONFIG_DIR})
foreach(python_dir IN LISTS VELTRANA_PYTHON_DIRS)
  list(APPEND VELTRANA_INSTALL_FOLDERS ${python_dir}/veltrana)
endforeach()
foreach(size IN LISTS VELTRANA_ICON_SIZES)
  list(APPEND VELTRANA_INSTALL_FOLDERS ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/install_folder_list.cmake
     "set(VELTRANA_FOLDER_RECORD \"${CMAKE_CURRENT_BINARY_DIR}/install_folders.txt\")
set(VELTRANA_INSTALL_FOLDERS \"${VELTRANA_INSTALL_FOLDERS}\")\n")
install(TARGETS veltrana RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(size IN LISTS VELTRANA_ICON_SIZES)
  install(FILES ${VELTRANA_ICON_DIR}/${size}x${size}/veltrana.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES packaging/veltrana.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/veltrana-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME veltrana.xml)
install(FILES ${VELTRANA_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/THIRD_PARTY.md ${VELTRANA_COPYRIGHT} ${VELTRANA_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES samples/torus_knot.3ds DESTINATION ${CMAKE_INSTALL_DATADIR}/veltrana)
# Every package carries the copyright file and the changelog in a folder of its own name.
foreach(component library development)
  set(package libveltrana0)
  if(component STREQUAL "development")
    set(package libveltrana-dev)
  endif()
  install(FILES ${VELTRANA_COPYRIGHT} ${VELTRANA_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component})
endforeach()

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_CURRENT_BINARY_DIR}/install_manifest.txt
          -DFOLDERS=${CMAKE_CURRENT_BINARY_DIR}/install_folders.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/uninstall.cmake
  COMMENT "Removing the installed files"
  VERBATIM)

# `cpack -G DEB` in the build tree makes three packages: veltrana (the program and the Python
# module, which carry the engine inside them), libveltrana0 (the shared library) and
# libveltrana-dev (what a program needs to be built against it). The shared-library dependencies
# (libpng, ISA-L, the C++ runtime) come from dpkg-shlibdeps; SDL2, which the program loads when
# it opens its window, is named here. Debian's triggers refresh the MIME,
# desktop and icon caches when the program's package is installed or removed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrana)
set(CPACK_PACKAGE_VENDOR "Veltrana developers")
set(CPACK_PACKAGE_CONTACT ${VELTRANA_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified library development)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};veltrana;ALL;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE veltrana)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME veltrana)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION
    "real-time software 3D renderer and mesh workbench
Veltrana holds one triangle mesh read from a 3D Studio .3ds or .asc
file or an OBJ, PLY, STL, OFF or glTF file, turns it continuously and
renders every frame in software on worker threads, in one of 22 shading
modes, beside a control panel that holds every setting. It also works
on the mesh: normals, clean-up, triangulation, chunks, displacement and
editing.
The package also holds the Python 3 module veltrana, the same engine for
scripts, whose veltrana.dask runs the batch jobs on a Dask cluster.")
# SDL and the import library are loaded when first needed, so their packages are named here.
set(VELTRANA_ASSIMP_PACKAGE "libassimp${assimp_VERSION_MAJOR}")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS
    "libsdl2-2.0-0, ${VELTRANA_ASSIMP_PACKAGE}, ${VELTRANA_PYTHON_PACKAGE_DEPENDS}")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS "zenity | kdialog")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SUGGESTS "man-db, python3-distributed")  # veltrana.dask

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libveltrana0)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "software 3D renderer and mesh workbench library
libveltrana holds Veltrana's engine for other programs: it loads meshes
from 3D Studio, OBJ, PLY, STL, OFF and glTF files or makes them from
arrays, cleans them with the workbench's operations, renders them in any
of the 22 shading modes and exports them.
This package holds the shared library.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${VELTRANA_ASSIMP_PACKAGE}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/ldconfig_trigger.cmake)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libveltrana-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "software 3D renderer and mesh workbench library - development files
libveltrana holds Veltrana's engine for other programs: it loads meshes
from 3D Studio, OBJ, PLY, STL, OFF and glTF files or makes them from
arrays, cleans them with the workbench's operations, renders them in any
of the 22 shading modes and exports them.
This package holds the C++ headers, the static library, the CMake
package Veltrana and the pkg-config file veltrana.")
# The pkg-config file names the libraries the static one needs.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libveltrana0 (= ${PROJECT_VERSION}), libsdl2-dev, libpng-dev, libassimp-dev")
include(CPack)
