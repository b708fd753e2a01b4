# Reads cmake/linux_hosts.txt into linux_hosts, the triplets in its order;
# linux_cross_hosts, all but the first (the build machine's own); and for
# each TRIPLET, linux_host_TRIPLET_debian, _processor, _emulator ("-" where
# it runs natively) and _machine.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/linux_hosts.txt linux_host_rows REGEX "^[^#]")
set(linux_hosts)
foreach(row IN LISTS linux_host_rows)
  if(NOT row MATCHES "^([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +(.+)$")
    message(FATAL_ERROR "cmake/linux_hosts.txt: not a row of five fields: ${row}")
  endif()
  list(APPEND linux_hosts ${CMAKE_MATCH_1})
  set(linux_host_${CMAKE_MATCH_1}_debian ${CMAKE_MATCH_2})
  set(linux_host_${CMAKE_MATCH_1}_processor ${CMAKE_MATCH_3})
  set(linux_host_${CMAKE_MATCH_1}_emulator ${CMAKE_MATCH_4})
  set(linux_host_${CMAKE_MATCH_1}_machine ${CMAKE_MATCH_5})
endforeach()
set(linux_cross_hosts ${linux_hosts})
list(REMOVE_AT linux_cross_hosts 0)
