# Sourced by the tests that convert an input past 4 GiB: a sparse file of
# $big_size bytes that ends in "end", and the last data record and end
# record that its conversion must end in, built by hand.
big_size=$((4 * 1024 * 1024 * 1024 + 3))

# make_big_input FILE
make_big_input() {
  truncate -s $((big_size - 3)) "$1"
  printf end >> "$1"
}

# big_expected_tail FILE: the last 10256 bytes of the record file.
big_expected_tail() {
  records=$(((big_size + 10239) / 10240))
  in_last=$((big_size - (records - 1) * 10240))  # input bytes in the last record
  {
    printf '\000\050\000\000'
    head -c $((in_last - 3)) /dev/zero
    printf end
    head -c $((10240 - in_last)) /dev/zero
    printf '\000\050\000\000'
    head -c 8 /dev/zero
  } > "$1"
}
