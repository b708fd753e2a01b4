! Writes a record file the way Fortran programs do: one sequential
! unformatted record per LENGTH, each the next LENGTH bytes of RAW_INPUT.
! A length of 0 writes an empty record, which is the end record.
!   write_records RAW_INPUT RECORD_FILE LENGTH...
program write_records
  use iso_fortran_env, only: int8
  implicit none
  character(len=4096) :: raw_path, record_path, argument
  integer(int8), allocatable :: raw(:)
  integer :: unit, raw_size, k, length, first

  call get_command_argument(1, raw_path)
  call get_command_argument(2, record_path)

  open(newunit=unit, file=raw_path, access='stream', form='unformatted', status='old')
  inquire(unit=unit, size=raw_size)
  allocate(raw(raw_size))
  if (raw_size > 0) read(unit) raw
  close(unit)

  open(newunit=unit, file=record_path, form='unformatted', access='sequential', status='replace')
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
