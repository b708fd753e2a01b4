# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the files it has staged for a
# package, before it packs them.
set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
if(CPACK_GENERATOR STREQUAL DEB)
  # Debian's layout: its copyright file and changelog.gz in the package's
  # documentation folder, in place of LICENSE.
  set(docs ${staged}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/bin2rec)
  file(REMOVE ${docs}/LICENSE)
  file(COPY ${CPACK_BIN2REC_SOURCE_DIR}/cmake/debian/copyright ${CPACK_BIN2REC_BINARY_DIR}/changelog.gz
       DESTINATION ${docs})
elseif(CPACK_GENERATOR STREQUAL RPM)
  # rpm's systems lay the files out otherwise: the changelog is in the
  # RPM's header (rpm -q --changelog); LICENSE goes where %license puts
  # licences, and NEWS.md beside the README.
  set(staged ${staged}${CPACK_PACKAGING_INSTALL_PREFIX})
  file(MAKE_DIRECTORY ${staged}/share/licenses/bin2rec)
  file(RENAME ${staged}/share/doc/bin2rec/LICENSE ${staged}/share/licenses/bin2rec/LICENSE)
  file(COPY ${CPACK_BIN2REC_SOURCE_DIR}/NEWS.md DESTINATION ${staged}/share/doc/bin2rec)
  # rpm lowers to SOURCE_DATE_EPOCH only the times after it: files dated
  # now get that time, where a source file's own older time would differ
  # from checkout to checkout.
  file(GLOB_RECURSE files ${staged}/*)
  file(TOUCH_NOCREATE ${files})
elseif(CPACK_GENERATOR STREQUAL TGZ)
  # The tarball's one folder, moved into the staged tree so that the
  # tarball holds an entry for it too (with its mode and owner), which
  # cpack gives no top-level folder of its own making.
  file(GLOB entries LIST_DIRECTORIES true ${staged}/*)
  set(folder ${staged}/${CPACK_PACKAGE_FILE_NAME})
  file(MAKE_DIRECTORY ${folder})
  foreach(entry IN LISTS entries)
    get_filename_component(name ${entry} NAME)
    file(RENAME ${entry} ${folder}/${name})
  endforeach()
endif()
