! Writes, the way gfortran writes a record longer than its 4-byte markers
! can count, one record of LENGTH bytes, then one of 800: RECORD_FILE, and
! their data alone in DATA_FILE.
!   record_in_parts RECORD_FILE DATA_FILE LENGTH
program record_in_parts
  use iso_fortran_env, only: int8, int64
  implicit none
  character(len=4096) :: record_path, data_path, argument
  integer(int8), allocatable :: long(:), short(:)
  integer(int64) :: length, k
  integer :: unit

  call get_command_argument(1, record_path)
  call get_command_argument(2, data_path)
  call get_command_argument(3, argument)
  read(argument, *) length
  allocate(long(length), short(800))
  do k = 1, length
    long(k) = int(mod(k, 251_int64) - 125, int8)
  end do
  short = 7_int8

  open(newunit=unit, file=record_path, form='unformatted', access='sequential', status='replace')
  write(unit) long
  write(unit) short
  close(unit)
  open(newunit=unit, file=data_path, form='unformatted', access='stream', status='replace')
  write(unit) long, short
  close(unit)
end program record_in_parts
