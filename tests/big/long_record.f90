! A record longer than 4-byte markers count, for bin2rec to write and
! gfortran to read back.
!   long_record write DATA_FILE SIZE      SIZE bytes of a pattern, as a stream
!   long_record read RECORD_FILE LENGTH SIZE
!       reads one record of LENGTH bytes, the pattern's first SIZE bytes and
!       zeros after, and then the end of the file
program long_record
  use iso_fortran_env, only: int8, int64, iostat_end
  implicit none
  character(len=4096) :: mode, path, argument
  integer(int8), allocatable :: bytes(:)
  integer(int64) :: length, size, k
  integer :: unit, ios

  call get_command_argument(1, mode)
  call get_command_argument(2, path)
  call get_command_argument(3, argument)
  read(argument, *) length
  size = length
  if (mode == 'read') then
    call get_command_argument(4, argument)
    read(argument, *) size
  end if
  allocate(bytes(length))
  if (mode == 'write') then
    do k = 1, length
      bytes(k) = int(mod(k, 251_int64) - 125, int8)
    end do
    open(newunit=unit, file=path, form='unformatted', access='stream', status='replace')
    write(unit) bytes
    close(unit)
  else
    open(newunit=unit, file=path, form='unformatted', access='sequential', status='old')
    read(unit, iostat=ios) bytes
    if (ios /= 0) error stop 'the record is missing or short'
    do k = 1, length
      if (k <= size) then
        if (bytes(k) /= int(mod(k, 251_int64) - 125, int8)) error stop 'the data differ'
      else if (bytes(k) /= 0) then
        error stop 'the padding is not zeros'
      end if
    end do
    read(unit, iostat=ios)
    if (ios /= iostat_end) error stop 'more records follow'
    close(unit)
  end if
end program long_record
