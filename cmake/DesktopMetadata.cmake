# What desktops and software centres read about the window: the AppStream
# metadata (its releases taken from the changelog) and the file manager's
# actions on files and folders.
set(QUENZEL_HOMEPAGE "https://quenzel.example/" CACHE STRING "Home page named in the AppStream metadata")
set(QUENZEL_SCREENSHOTS "https://quenzel.example/screenshots" CACHE STRING
    "Where the AppStream metadata's screenshots (encipher.png, safe.png) are published")

file(STRINGS data/changelog.in changelog_lines)
set(QUENZEL_RELEASES "")
set(release_version "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^quenzel \\(([^)]+)\\)")
    string(CONFIGURE "${CMAKE_MATCH_1}" release_version @ONLY)
  elseif(line MATCHES "^ -- .*  [A-Za-z]+, ([0-9]+) ([A-Za-z]+) ([0-9]+) " AND release_version)
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months "${CMAKE_MATCH_2}" month)
    math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
    if(month LESS 10)
      set(month "0${month}")
    endif()
    if(day LESS 10)
      set(day "0${day}")
    endif()
    string(APPEND QUENZEL_RELEASES
           "    <release version=\"${release_version}\" date=\"${year}-${month}-${day}\"/>\n")
    set(release_version "")
  endif()
endforeach()

set(QUENZEL_METAINFO ${PROJECT_BINARY_DIR}/io.github.quenzel.quenzel.metainfo.xml)
configure_file(data/io.github.quenzel.quenzel.metainfo.xml.in ${QUENZEL_METAINFO} @ONLY)
install(FILES ${QUENZEL_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/servicemenus/quenzel-file.desktop data/servicemenus/quenzel-folder.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus)
