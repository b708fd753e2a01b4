! Reads a record file back the way Fortran programs do and checks it
! against the raw input: read_records RECORD_FILE RAW_INPUT
program read_records
  use iso_fortran_env, only: int8, int64, iostat_end
  implicit none
  integer, parameter :: record_length = 10240
  character(len=4096) :: record_path, raw_path
  integer(int8), allocatable :: raw(:)
  integer(int8) :: data(record_length), expected(record_length), one
  integer(int64) :: file_size
  integer :: unit, ios, raw_size, records, k, first, last

  call get_command_argument(1, record_path)
  call get_command_argument(2, raw_path)

  open(newunit=unit, file=raw_path, access='stream', form='unformatted', status='old')
  inquire(unit=unit, size=raw_size)
  allocate(raw(raw_size))
  if (raw_size > 0) read(unit) raw
  close(unit)
  records = (raw_size + record_length - 1) / record_length

  open(newunit=unit, file=record_path, form='unformatted', access='sequential', status='old')
  ! The data records and 8 bytes, which only a record of length 0 fills.
  inquire(unit=unit, size=file_size)
  if (file_size /= records * (record_length + 8_int64) + 8) error stop 'not the size of the records and an end record'
  do k = 1, records
    read(unit, iostat=ios) data
    if (ios /= 0) error stop 'a data record is missing or short'
    first = (k - 1) * record_length + 1
    last = min(k * record_length, raw_size)
    expected = 0
    expected(1:last - first + 1) = raw(first:last)
    if (any(data /= expected)) error stop 'a data record differs from the input'
  end do
  ! Reading one byte of the end record runs past its end; a data record
  ! would give the byte.
  read(unit, iostat=ios) one
  if (ios == 0) error stop 'data where the end record should be'
  if (ios == iostat_end) error stop 'no end record'
  read(unit, iostat=ios)
  if (ios /= iostat_end) error stop 'records after the end record'
  close(unit)
end program read_records
