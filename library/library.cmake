# libveltrana, shared and static, from one set of objects: every layer of the program and the
# public functions of include/veltrana/. The program and the tests link the static one.
add_library(veltrana_objects OBJECT ${VELTRANA_SOURCES} ${VELTRANA_LIBRARY_SOURCES})
set_target_properties(veltrana_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Position-independent code would otherwise keep calls inside the library from being inlined.
target_compile_options(veltrana_objects PRIVATE -fno-semantic-interposition)
target_include_directories(veltrana_objects PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/include)
# SDL is loaded when the first window opens (platform/sdl_calls.h): only its headers are needed here.
target_include_directories(veltrana_objects PUBLIC ${SDL2_INCLUDE_DIRS})
target_compile_options(veltrana_objects PUBLIC ${SDL2_CFLAGS_OTHER})
# The import library too is loaded when a file first needs it (platform/assimp_calls.h).
get_target_property(VELTRANA_ASSIMP_INCLUDES assimp::assimp INTERFACE_INCLUDE_DIRECTORIES)
if(VELTRANA_ASSIMP_INCLUDES)
  target_include_directories(veltrana_objects PUBLIC ${VELTRANA_ASSIMP_INCLUDES})
endif()
target_compile_definitions(veltrana_objects PRIVATE VELTRANA_ASSIMP_SONAME="libassimp.so.${assimp_VERSION_MAJOR}")
target_link_libraries(veltrana_objects PUBLIC PNG::PNG Threads::Threads ${CMAKE_DL_LIBS})

add_library(veltrana_core STATIC $<TARGET_OBJECTS:veltrana_objects>)
target_link_libraries(veltrana_core PUBLIC veltrana_objects)
set_target_properties(veltrana_core PROPERTIES OUTPUT_NAME veltrana)

add_library(veltrana_shared SHARED $<TARGET_OBJECTS:veltrana_objects>)
target_link_libraries(veltrana_shared PRIVATE PNG::PNG Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(veltrana_shared INTERFACE
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(veltrana_shared INTERFACE cxx_std_20)
set_target_properties(veltrana_shared PROPERTIES OUTPUT_NAME veltrana EXPORT_NAME veltrana
                      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
add_library(Veltrana::veltrana ALIAS veltrana_shared)

# The library goes into the multiarch folder, where Debian's linker, ldconfig and pkg-config
# (also when cross-compiling) look, under any prefix.
set(VELTRANA_LIBDIR ${CMAKE_INSTALL_LIBDIR})
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT VELTRANA_LIBDIR MATCHES "/${CMAKE_LIBRARY_ARCHITECTURE}$")
  string(APPEND VELTRANA_LIBDIR /${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(VELTRANA_CMAKE_DIR ${VELTRANA_LIBDIR}/cmake/Veltrana)
set(VELTRANA_PKGCONFIG_DIR ${VELTRANA_LIBDIR}/pkgconfig)
# The shared library and its soname link are the package libveltrana0; the link to build
# against, the static library, the headers, the CMake package and the pkg-config file are
# libveltrana-dev.
install(TARGETS veltrana_shared EXPORT VeltranaTargets
        LIBRARY DESTINATION ${VELTRANA_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(TARGETS veltrana_core ARCHIVE DESTINATION ${VELTRANA_LIBDIR} COMPONENT development)
install(DIRECTORY include/veltrana DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT VeltranaTargets NAMESPACE Veltrana:: DESTINATION ${VELTRANA_CMAKE_DIR} COMPONENT development)

include(CMakePackageConfigHelpers)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/VeltranaConfig.cmake
     "include(\${CMAKE_CURRENT_LIST_DIR}/VeltranaTargets.cmake)\n")
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VeltranaConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VeltranaConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/VeltranaConfigVersion.cmake
        DESTINATION ${VELTRANA_CMAKE_DIR} COMPONENT development)

# The pkg-config file finds the prefix from its own place, so any --prefix or DESTDIR works.
file(RELATIVE_PATH VELTRANA_PC_TO_PREFIX /${VELTRANA_PKGCONFIG_DIR} /)
configure_file(library/veltrana.pc.in ${CMAKE_CURRENT_BINARY_DIR}/veltrana.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/veltrana.pc DESTINATION ${VELTRANA_PKGCONFIG_DIR} COMPONENT development)
