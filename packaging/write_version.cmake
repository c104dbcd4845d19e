# Run at every build: writes OUTPUT (a header defining VELTRANA_VERSION) from the git
# description of SOURCE_DIR, or FALLBACK outside a git checkout. The header is only
# rewritten when the text changes, so an unchanged version recompiles nothing.
find_package(Git QUIET)
set(version "${FALLBACK}")
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --tags --dirty
                  OUTPUT_VARIABLE described RESULT_VARIABLE tagged OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT tagged EQUAL 0)
    # No tag yet: the release number with the commit, as "0.1.0-g87d5c49".
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=7
                    OUTPUT_VARIABLE commit RESULT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(found EQUAL 0)
      set(described "${FALLBACK}-g${commit}")
    endif()
  endif()
  if(described)
    string(REGEX REPLACE "^v" "" version "${described}")
  endif()
endif()
set(text "#pragma once\n#define VELTRANA_VERSION \"${version}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
