! Reads a record file of records of LENGTH bytes back the way a Fortran
! program does, in the layout its compiler's flags give, checks each record
! against RAW_INPUT padded with zeros, and prints the count of records it
! read before the end of the file. With END_RECORD 1, an empty record
! must follow the data records, last.
!   read_layout RECORD_FILE RAW_INPUT LENGTH END_RECORD
program read_layout
  use iso_fortran_env, only: int8, iostat_end
  implicit none
  character(len=4096) :: record_path, raw_path, argument
  integer(int8), allocatable :: raw(:), data(:), expected(:)
  integer(int8) :: one
  integer :: unit, ios, raw_size, length, end_record, records, first, last

  call get_command_argument(1, record_path)
  call get_command_argument(2, raw_path)
  call get_command_argument(3, argument)
  read(argument, *) length
  call get_command_argument(4, argument)
  read(argument, *) end_record

  open(newunit=unit, file=raw_path, access='stream', form='unformatted', status='old')
  inquire(unit=unit, size=raw_size)
  allocate(raw(raw_size), data(length), expected(length))
  if (raw_size > 0) read(unit) raw
  close(unit)

  open(newunit=unit, file=record_path, form='unformatted', access='sequential', status='old')
  records = 0
  do while (records * length < raw_size)
    read(unit, iostat=ios) data
    if (ios /= 0) error stop 'a data record is missing or short'
    first = records * length + 1
    last = min(first + length - 1, raw_size)
    expected = 0
    expected(1:last - first + 1) = raw(first:last)
    if (any(data /= expected)) error stop 'a data record differs from the input'
    records = records + 1
  end do
  if (end_record == 1) then
    ! One byte of an empty record runs past its end; a data record would
    ! give it, and the end of the file would say so.
    read(unit, iostat=ios) one
    if (ios == 0) error stop 'data where the end record should be'
    if (ios == iostat_end) error stop 'no end record'
    records = records + 1
  end if
  read(unit, iostat=ios)
  if (ios /= iostat_end) error stop 'records after the last'
  close(unit)
  print '(i0)', records
end program read_layout
