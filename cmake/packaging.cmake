# The Debian package, built by CPack's DEB generator (scripts/package). Its
# runtime dependencies are computed from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Quillane developers <developers@quillane.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "replace an outdated notice in web pages, in place")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Quillane rewrites a set of web pages (HTML, HTM, ASP, CSS and JSP) in place,"
  "replacing an outdated piece of text, typically a copyright notice, by a new"
  "notice. The window collects the pages in a check-box list; quillane-batch"
  "does the same from the command line, for lists of pages or whole sites."
  "Pages are rewritten byte for byte through a private scratch copy, so that"
  "no failure loses text.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# quillane-batch's completion needs bash-completion's helpers.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
