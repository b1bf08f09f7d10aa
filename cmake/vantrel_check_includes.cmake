# cmake -DROOT=dir -DSEARCH=dir|dir... -DSYSTEM=name|name... -DSTAMP=file -P vantrel_check_includes.cmake
# cmake -DROOT=dir -DSEARCH=dir|dir... -DGUARD=dir -DOPEN=name|name... [-DEXEMPT=path|path...]
#       -DSTAMP=file -P vantrel_check_includes.cmake
#
# Checks every #include of the sources and headers under ROOT, and fails listing every
# include that breaks the rule; otherwise it touches STAMP.
#
# Without GUARD, nothing may reach out of ROOT: a quoted name must name a file under ROOT,
# found beside the including file or in one of the SEARCH folders (as the compiler looks
# for it); a bracketed name must be a header of the C or C++ standard library or one of
# the SYSTEM headers.
#
# With GUARD, ROOT may use only the OPEN headers of the folder GUARD (names relative to
# it): an include, quoted or bracketed, that the compiler would find in GUARD (beside the
# including file or in a SEARCH folder) must be one of them. The EXEMPT paths under ROOT
# (a folder when it ends in "/", else a file) may include any header of GUARD.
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
string(REPLACE "|" ";" open "${OPEN}")
string(REPLACE "|" ";" exempt "${EXEMPT}")
get_filename_component(root "${ROOT}" ABSOLUTE)
if(GUARD)
  get_filename_component(guard "${GUARD}" ABSOLUTE)
  get_filename_component(guard_name "${guard}" NAME)
endif()

# The file the compiler would take for name: beside the including file (quoted names
# only), then in the SEARCH folders; "" when none holds it.
function(resolve_include name dir quoted out)
  set(bases ${search})
  if(quoted)
    list(PREPEND bases "${dir}")
  endif()
  foreach(base ${bases})
    get_filename_component(candidate "${base}/${name}" ABSOLUTE)
    if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
      set(${out} "${candidate}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# 1 when the path (relative to ROOT) is one of the EXEMPT files or lies in an EXEMPT folder.
function(is_exempt shown out)
  foreach(path ${exempt})
    if(path MATCHES "/$")
      string(FIND "${shown}" "${path}" at)
      if(at EQUAL 0)
        set(${out} 1 PARENT_SCOPE)
        return()
      endif()
    elseif(shown STREQUAL path)
      set(${out} 1 PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} 0 PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files "${root}/*.h" "${root}/*.hpp" "${root}/*.inc" "${root}/*.c" "${root}/*.cpp")
list(SORT files)
set(faults "")
foreach(file ${files})
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  get_filename_component(dir "${file}" DIRECTORY)
  file(RELATIVE_PATH shown "${root}" "${file}")
  if(GUARD)
    is_exempt("${shown}" skip)
    if(skip)
      continue()
    endif()
  endif()
  foreach(line ${lines})
    set(quoted 0)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(quoted 1)
      set(name "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      set(name "${CMAKE_MATCH_1}")
    else()
      list(APPEND faults "${shown}: cannot read \"${line}\"")
      continue()
    endif()
    if(GUARD)
      resolve_include("${name}" "${dir}" ${quoted} found)
      if(found)
        file(RELATIVE_PATH inside "${guard}" "${found}")
        if(NOT inside MATCHES "^\\.\\./" AND NOT IS_ABSOLUTE "${inside}" AND NOT inside IN_LIST open)
          list(APPEND faults "${shown}: \"${name}\" is ${guard_name}/${inside}")
        endif()
      endif()
    elseif(quoted)
      resolve_include("${name}" "${dir}" 1 found)
      if(NOT found)
        list(APPEND faults "${shown}: \"${name}\" is not a file of ${root}")
      else()
        file(RELATIVE_PATH inside "${root}" "${found}")
        if(inside MATCHES "^\\.\\./" OR IS_ABSOLUTE "${inside}")
          list(APPEND faults "${shown}: \"${name}\" lies outside ${root}")
        endif()
      endif()
    elseif(NOT name IN_LIST cxx_headers AND NOT name IN_LIST c_headers AND NOT name IN_LIST system)
      list(APPEND faults "${shown}: <${name}> is neither a standard header nor one of: ${system}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  if(GUARD)
    list(TRANSFORM open PREPEND "${guard_name}/")
    list(JOIN open ", " allowed)
    message(FATAL_ERROR "Includes of ${guard_name}/ that ${root} may not use (only ${allowed}):\n  ${text}")
  endif()
  message(FATAL_ERROR "Includes that leave ${root}:\n  ${text}")
endif()
file(TOUCH "${STAMP}")
