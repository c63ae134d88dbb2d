# The message catalogues: po/<language>.po, compiled by msgfmt (which checks
# that every translation keeps its %1, %2 ...) into the build tree's locale/
# folder, where the tests and `make run` point QUENZEL_LOCALEDIR, and installed
# where gettext looks.
find_program(QUENZEL_MSGFMT msgfmt REQUIRED)
find_program(QUENZEL_XGETTEXT xgettext REQUIRED)
set(QUENZEL_LOCALE_BUILD_DIR ${PROJECT_BINARY_DIR}/locale)

file(GLOB quenzel_po_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
set(quenzel_mo_files "")
foreach(po IN LISTS quenzel_po_files)
  get_filename_component(language ${po} NAME_WE)
  set(folder ${QUENZEL_LOCALE_BUILD_DIR}/${language}/LC_MESSAGES)
  add_custom_command(OUTPUT ${folder}/quenzel.mo
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${QUENZEL_MSGFMT} --check -o ${folder}/quenzel.mo ${po}
    DEPENDS ${po} VERBATIM)
  list(APPEND quenzel_mo_files ${folder}/quenzel.mo)
  install(FILES ${folder}/quenzel.mo DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
add_custom_target(quenzel_translations ALL DEPENDS ${quenzel_mo_files})

# The marked texts: Tr("..."), TrN("one", "many", n). `cmake --build build
# --target pot` writes po/quenzel.pot anew; msgmerge brings a catalogue up to it.
set(QUENZEL_XGETTEXT_ARGS --from-code=UTF-8 --language=C++ --keyword= --keyword=Tr
    --keyword=TrLater --keyword=TrN:1,2 --qt
    --add-comments=Translators: --sort-by-file --package-name=Quenzel
    --package-version=${PROJECT_VERSION})
# Joined here, not by $<JOIN>: the comma of TrN:1,2 would end that expression.
string(JOIN " " quenzel_xgettext_command ${QUENZEL_XGETTEXT} ${QUENZEL_XGETTEXT_ARGS})
add_custom_target(pot
  COMMAND sh -c "find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort | \
${quenzel_xgettext_command} --files-from=- -o po/quenzel.pot"
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
