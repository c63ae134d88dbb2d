# Manual pages are generated from the programs' own --help and --version, so
# they cannot drift from them; data/man/ holds what --help does not say.
find_program(HELP2MAN_EXECUTABLE help2man)
if(NOT HELP2MAN_EXECUTABLE)
  message(STATUS "help2man not found: no manual pages (scripts/install-deps --package)")
endif()

# quenzel_manual_page(TARGET NAME "one-line summary" [HELP_OPTION --help-all])
function(quenzel_manual_page target)
  cmake_parse_arguments(M "" "NAME;HELP_OPTION" "" ${ARGN})
  if(NOT HELP2MAN_EXECUTABLE)
    return()
  endif()
  if(NOT M_HELP_OPTION)
    set(M_HELP_OPTION --help)
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  set(parts ${PROJECT_SOURCE_DIR}/data/man/${target}.h2m ${PROJECT_SOURCE_DIR}/data/man/common.h2m)
  add_custom_command(
    OUTPUT ${page}.gz
    # The English page, whatever the language of the machine that builds it.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 LC_ALL=C LANGUAGE=
            ${HELP2MAN_EXECUTABLE} --no-info --section=1 --help-option=${M_HELP_OPTION}
            --name=${M_NAME} --include=${PROJECT_SOURCE_DIR}/data/man/${target}.h2m
            --include=${PROJECT_SOURCE_DIR}/data/man/common.h2m --output=${page}
            $<TARGET_FILE:${target}>
    # Debian wants manual pages compressed, without a time stamp.
    COMMAND gzip -9nf ${page}
    DEPENDS ${target} ${parts}
    COMMENT "Writing the manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}-manual ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
