! Writes a record file the way Fortran programs do: one sequential
! unformatted record per LENGTH, each the next LENGTH bytes of RAW_INPUT.
! A length of 0 writes an empty record, which is the end record. The
! markers' byte order is RECORD_CONVERT's (big_endian, little_endian), as
! the open's convert= takes it, or the compiler's (-fconvert) where it is
! not set.
!   write_records RAW_INPUT RECORD_FILE LENGTH...
program write_records
  use iso_fortran_env, only: int8
  implicit none
  character(len=4096) :: raw_path, record_path, argument
  character(len=32) :: convert
  integer(int8), allocatable :: raw(:)
  integer :: unit, raw_size, k, length, first, status

  call get_command_argument(1, raw_path)
  call get_command_argument(2, record_path)

  open(newunit=unit, file=raw_path, access='stream', form='unformatted', status='old')
  inquire(unit=unit, size=raw_size)
  allocate(raw(raw_size))
  if (raw_size > 0) read(unit) raw
  close(unit)

  call get_environment_variable('RECORD_CONVERT', convert, status=status)
  if (status == 0) then
    open(newunit=unit, file=record_path, form='unformatted', access='sequential', status='replace', &
         convert=trim(convert))
  else
    open(newunit=unit, file=record_path, form='unformatted', access='sequential', status='replace')
  end if
  first = 1
  do k = 3, command_argument_count()
    call get_command_argument(k, argument)
    read(argument, *) length
    if (first + length - 1 > raw_size) error stop 'RAW_INPUT is shorter than the records'
    write(unit) raw(first:first + length - 1)
    first = first + length
  end do
  close(unit)
end program write_records
