# Installs the build into a scratch prefix and checks that the programs, the
# desktop entry, the icon, the metadata, the manual pages and the completion
# land where a desktop and a shell look for them.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/quillane bin/quillane-batch share/applications/quillane.desktop
             share/icons/hicolor/scalable/apps/quillane.svg
             share/metainfo/net.quillane.Quillane.metainfo.xml
             share/man/man1/quillane.1.gz share/man/man1/quillane-batch.1.gz
             share/bash-completion/completions/quillane-batch)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/quillane.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=quillane")
  message(FATAL_ERROR "desktop entry starts '${exec}'")
endif()
file(REMOVE_RECURSE "${PREFIX}")
