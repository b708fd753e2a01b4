# The packages that cpack makes from a build, chosen by its platform: on
# Windows the zip; on Linux the .deb, and for x86-64 also the RPM, or with
# BIN2REC_STATIC a tarball; elsewhere (macOS, the BSDs) a plain tarball of
# what the build installs.
set(CPACK_PACKAGE_NAME bin2rec)
set(CPACK_PACKAGE_CONTACT ${maintainer})
set(CPACK_PACKAGE_VENDOR "bin2rec developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert raw bytes to and from record files of fixed-length records")
set(CPACK_PACKAGE_DESCRIPTION
    "bin2rec INPUT OUTPUT writes the bytes of INPUT to OUTPUT as a record file:
fixed 10240-byte data records, each framed by a 4-byte little-endian length
marker before and after, closed by an empty end record. That is the layout
of sequential unformatted files that Fortran programs and scipy.io.FortranFile
read. rec2bin RECORDS OUTPUT reads such a file back, checks every marker and
writes the data of its records to OUTPUT; a damaged file is told apart by its
exit status and a message that names the record and its byte offset. Every
failure is reported, and a file cut short never passes for a complete one.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # The zip's own layout, every file at its root (CMakeLists.txt).
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};zip;/")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME bin2rec-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME bin2rec-${PROJECT_VERSION}-win32)
  endif()
elseif(CMAKE_SYSTEM_NAME STREQUAL Linux AND BIN2REC_STATIC)
  # One folder, bin2rec-VERSION-linux-PROCESSOR, to unpack anywhere.
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME bin2rec-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
elseif(CMAKE_SYSTEM_NAME STREQUAL Linux)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # Depends from the symbols that the commands use, as dpkg-shlibdeps finds
  # them in the libc6 package of the target's architecture (multiarch
  # libc6:ARCH for a cross build).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Debian's name of the build's processor.
  include(${CMAKE_CURRENT_LIST_DIR}/linux_hosts.cmake)
  foreach(host IN LISTS linux_hosts)
    if(linux_host_${host}_processor STREQUAL CMAKE_SYSTEM_PROCESSOR)
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${linux_host_${host}_debian})
    endif()
  endforeach()

  if(CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64)
    find_program(RPMBUILD rpmbuild)
    if(RPMBUILD)
      list(APPEND CPACK_GENERATOR RPM)
    else()
      message(STATUS "rpmbuild not found: cpack makes the .deb alone (apt-get install rpm for the RPM too)")
    endif()
  endif()
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  # The RPM's documents and licence as rpm's systems lay them out
  # (cmake/staged_files.cmake), and its changelog made from NEWS.md.
  set(CPACK_RPM_USER_FILELIST "%license /usr/share/licenses/bin2rec/LICENSE" "%doc /usr/share/doc/bin2rec/README.md"
                              "%doc /usr/share/doc/bin2rec/NEWS.md")
  add_custom_command(OUTPUT rpm-changelog
                     COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.sh -r ${PROJECT_SOURCE_DIR}/NEWS.md
                             ${maintainer} rpm-changelog
                     DEPENDS NEWS.md cmake/debian/changelog.sh VERBATIM)
  add_custom_target(rpm_changelog ALL DEPENDS rpm-changelog)
  set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm-changelog)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  # rpm's standard group for such tools, where CPack would write "unknown".
  set(CPACK_RPM_PACKAGE_GROUP Applications/File)
  # The summary names both commands, which rpmlint counts as the package's
  # name repeated (name-repeated-in-summary): so it is meant
  # (tests/release/rpmlint.toml names rpmlint's other false positives).
  set(CPACK_RPM_PACKAGE_SUMMARY "Convert raw bytes to and from record files: bin2rec and rec2bin")
  set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
  # Installed where it was built for, /usr: no Prefix for rpm --relocate.
  set(CPACK_PACKAGE_RELOCATABLE OFF)
  # Folders that the C library's and man's packages own.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1 /usr/share/licenses)
  # rpm takes the build time and host from its own macros, whatever the
  # environment says: the time becomes SOURCE_DATE_EPOCH, as do the files'
  # times, and the host a fixed word. The .build-id links would be files
  # that the debug information packages of others also own.
  set(CPACK_RPM_SPEC_MORE_DEFINE
      "%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible
%define _build_id_links none
%define packager ${maintainer}")
  # cpack's RPM names bin2rec-VERSION-1.src.rpm as its source: the release
  # holds it, made from this spec file and the source archive.
  configure_file(cmake/rpm/bin2rec.spec.in bin2rec.spec @ONLY)
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER ${CMAKE_SYSTEM_NAME} system)
  set(CPACK_PACKAGE_FILE_NAME bin2rec-${PROJECT_VERSION}-${system}-${CMAKE_SYSTEM_PROCESSOR})
endif()
# A tarball's folder is made in its staged files (cmake/staged_files.cmake),
# so that it has an entry of its own.
if(CPACK_GENERATOR STREQUAL TGZ)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
# What each package's staged files need before cpack packs them; cpack
# hands the script the CPACK_ variables alone.
set(CPACK_BIN2REC_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_BIN2REC_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/staged_files.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/multiarch.cmake)
include(CPack)
