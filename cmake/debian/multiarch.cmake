# Run by cpack (CPACK_POST_BUILD_SCRIPTS) once it has made the .deb: adds
# "Multi-Arch: foreign", which cpack cannot write, as the commands serve
# a system of any architecture. dpkg-deb unpacks and packs it again, with
# the same files, times and md5sums, gzipped as cpack packs it.
if(NOT CPACK_GENERATOR STREQUAL DEB)
  return()
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/control control)
  string(REPLACE "\nPriority: " "\nMulti-Arch: foreign\nPriority: " control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")
  execute_process(COMMAND sh -c "umask 022 && dpkg-deb --root-owner-group -Zgzip -b \"$1\" \"$2\" >/dev/null" sh ${tree} ${deb}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
