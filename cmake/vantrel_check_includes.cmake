# cmake -DROOT=dir -DSEARCH=dir|dir... -DSYSTEM=name|name... -DSTAMP=file -P vantrel_check_includes.cmake
#
# Checks every #include of the sources and headers under ROOT. A quoted name must name a
# file under ROOT, found beside the including file or in one of the SEARCH folders (as the
# compiler looks for it); a bracketed name must be a header of the C or C++ standard
# library or one of the SYSTEM headers. Every include that reaches further is listed and
# the script fails; otherwise it touches STAMP.
cmake_minimum_required(VERSION 3.25)

set(cxx_headers
  algorithm any array atomic bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
  climits clocale cmath codecvt complex condition_variable csetjmp csignal cstdarg cstddef cstdint
  cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution filesystem
  forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
  iterator limits list locale map memory memory_resource mutex new numeric optional ostream queue
  random ratio regex scoped_allocator set shared_mutex sstream stack stdexcept streambuf string
  string_view system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set
  utility valarray variant vector)
set(c_headers
  assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h signal.h
  stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h)

string(REPLACE "|" ";" search "${SEARCH}")
string(REPLACE "|" ";" system "${SYSTEM}")
get_filename_component(root "${ROOT}" ABSOLUTE)

file(GLOB_RECURSE files "${root}/*.h" "${root}/*.hpp" "${root}/*.inc" "${root}/*.c" "${root}/*.cpp")
list(SORT files)
set(faults "")
foreach(file ${files})
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  get_filename_component(dir "${file}" DIRECTORY)
  file(RELATIVE_PATH shown "${root}" "${file}")
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(name "${CMAKE_MATCH_1}")
      set(found "")
      foreach(base "${dir}" ${search})
        get_filename_component(candidate "${base}/${name}" ABSOLUTE)
        if(EXISTS "${candidate}")
          set(found "${candidate}")
          break()
        endif()
      endforeach()
      if(NOT found)
        list(APPEND faults "${shown}: \"${name}\" is not a file of ${root}")
      else()
        file(RELATIVE_PATH inside "${root}" "${found}")
        if(inside MATCHES "^\\.\\./" OR IS_ABSOLUTE "${inside}")
          list(APPEND faults "${shown}: \"${name}\" lies outside ${root}")
        endif()
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      set(name "${CMAKE_MATCH_1}")
      if(NOT name IN_LIST cxx_headers AND NOT name IN_LIST c_headers AND NOT name IN_LIST system)
        list(APPEND faults "${shown}: <${name}> is neither a standard header nor one of: ${system}")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include")
      list(APPEND faults "${shown}: cannot read \"${line}\"")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes that leave ${root}:\n  ${text}")
endif()
file(TOUCH "${STAMP}")
