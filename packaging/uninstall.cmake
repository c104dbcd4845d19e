# Removes what the last `cmake --install` of this build tree put in place: the files listed
# in MANIFEST (install_manifest.txt), then the folders listed in FOLDERS that the install
# created, deepest first and only when empty. Paths are taken below $DESTDIR, which must be
# what it was for that install: cpack's staging install also rewrites both lists, and they
# must not be applied to the real prefix.
if(NOT EXISTS "${MANIFEST}" OR NOT EXISTS "${FOLDERS}")
  message(FATAL_ERROR "Nothing to uninstall: run cmake --install first.")
endif()
file(STRINGS "${FOLDERS}" created_folders)
list(POP_FRONT created_folders recorded_destination)
if(NOT recorded_destination STREQUAL "DESTDIR=$ENV{DESTDIR}")
  message(FATAL_ERROR "The last install of this build tree went to ${recorded_destination}; "
                      "uninstall with that DESTDIR, or install again first.")
endif()

file(STRINGS "${MANIFEST}" installed_files)
foreach(listed IN LISTS installed_files)
  set(file "$ENV{DESTDIR}${listed}")
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
endforeach()

list(SORT created_folders)
list(REVERSE created_folders)  # a folder sorts before the folders inside it
foreach(listed IN LISTS created_folders)
  set(folder "$ENV{DESTDIR}${listed}")
  file(GLOB left_over "${folder}/*")
  if(IS_DIRECTORY "${folder}" AND NOT left_over)
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
file(REMOVE "${MANIFEST}" "${FOLDERS}")
