# Installation layout and the Debian package (cpack -G DEB, run by ./package).
#   /usr/bin/varsel, /usr/bin/varsel-batch
#   /usr/share/applications/varsel.desktop, /usr/share/icons/hicolor/scalable/apps/varsel.svg
#   /usr/share/man/man1/*.1.gz (English), /usr/share/man/ru/man1/*.1.gz (Russian, UTF-8)
#   /usr/share/doc/varsel/{copyright,changelog.gz,examples/}
# Man pages and the changelog are made (version filled in, gzip -9n) at configure time; an
# edited page reconfigures the build by itself, since configure_file watches its input.
include(GNUInstallDirs)

set(VARSEL_MAINTAINER "Varsel maintainers <maintainers@users.noreply.c-seed-02c2a31d.example>")
set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_gen ${PROJECT_BINARY_DIR}/packaging)
find_program(VARSEL_GZIP gzip REQUIRED)

# gzip -9n: no name and no time stamp inside, so the same page gives the same bytes.
function(varsel_gzip_configured input output)
  configure_file(${input} ${output} @ONLY)
  execute_process(COMMAND ${VARSEL_GZIP} -9nf ${output} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip ${output} failed")
  endif()
endfunction()

set(VERSION ${PROJECT_VERSION})
foreach(_page varsel varsel-batch)
  varsel_gzip_configured(${_pkg}/man/${_page}.1 ${_gen}/man/${_page}.1)
  varsel_gzip_configured(${_pkg}/man/ru/${_page}.1 ${_gen}/man/ru/${_page}.1)
  install(FILES ${_gen}/man/${_page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${_gen}/man/ru/${_page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
endforeach()

string(TIMESTAMP VARSEL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
varsel_gzip_configured(${_pkg}/changelog.in ${_gen}/changelog)

if(TARGET varsel)
  install(TARGETS varsel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET varsel-batch)
  install(TARGETS varsel-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The watcher as a systemd user unit, installed disabled (varsel-batch(1) says how to enable it).
  install(FILES ${_pkg}/systemd/varsel-watch.service DESTINATION lib/systemd/user)
endif()
install(FILES ${_pkg}/varsel.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${_pkg}/varsel.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)

set(_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/varsel)
install(FILES ${_pkg}/copyright ${_gen}/changelog.gz DESTINATION ${_doc})
install(FILES ${_pkg}/OSTREL.CNF ${PROJECT_SOURCE_DIR}/scripts/prepare-demo.sh
        DESTINATION ${_doc}/examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/ DESTINATION ${_doc}/examples/demo)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varsel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VARSEL_MAINTAINER})
set(CPACK_PACKAGE_VENDOR "Varsel maintainers")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VARSEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Shared libraries come from dpkg-shlibdeps. The window needs a Qt platform plugin (xcb) to
# open at all; Qt's own texts in Russian and xdg-email (the default mail client) are wanted.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"sending desk of an upper-air (radiosonde) station
After an ascent the operator picks the ascent's index file and sends, one
button each, the four TEMP parts, the layer bulletin and the BUFR TEMP
bulletins (BUFR-AB and BUFR-ABCD), by mail or into a sending folder.
varsel-batch makes and sends the same products without a window.
.
Рабочее место отправки аэрологической станции: после выпуска радиозонда
оператор выбирает индексный файл выпуска и отправляет части TEMP (TTAA,
TTBB, TTCC, TTDD), бюллетень «СЛОЙ» и бюллетени BUFR TEMP (BUFR-AB,
BUFR-ABCD) почтой или в папку отправки; varsel-batch делает то же без окна.")
include(CPack)

# The package test builds the package with ./package, so it runs only when asked for
# (VARSEL_PACKAGE_TEST=1 when configuring; .ci/run sets it).
if(VARSEL_TESTS AND "$ENV{VARSEL_PACKAGE_TEST}" STREQUAL "1")
  add_test(NAME package COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh)
  set_tests_properties(package PROPERTIES
    ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8;TMPDIR=${PROJECT_BINARY_DIR}/tests/tmp/package"
    TIMEOUT 3600 RUN_SERIAL ON)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/tests/tmp/package)
endif()
