# The decoders of disc images and archives: Tremor with libogg (Ogg Vorbis tracks), FLAC
# and zstd (CHD codecs), the LZMA SDK's decoder (CHD codec) with its 7z decoder (the .7z
# reader), minizip (ZIP archives) and libmpg123 (the MP3 soundtracks of cartridges). Gives
# the targets vantrel::ogg, vantrel::tremor, vantrel::flac, vantrel::zstd, vantrel::minizip,
# vantrel::mpg123, vantrel_lzma_dec, vantrel_7z_dec (with vantrel_lzma_enc, the SDK's
# encoder, for test writers).
#
# Native builds use Debian's -dev packages. A cross build (mingw-w64) compiles the
# .orig sources of Debian's source packages libogg, libvorbisidec, flac, libzstd, mpg123
# (through its own ports/cmake) and minizip, fetched with apt-get through a private deb-src list of bookworm main made from
# the machine's apt sources, once per build tree into <build>/deps; a later configure finds
# them there. The LZMA SDK's LZMA decoder comes from Debian's lzma-dev for every
# toolchain; its 7z decoder, which lzma-dev lacks, from the .orig sources of the same
# version (Debian's source package lzma), also for every toolchain.

set(VANTREL_LZMA_SDK /usr/include/lzma CACHE PATH "Folder of the LZMA SDK's C sources (Debian's lzma-dev)")
if(NOT EXISTS ${VANTREL_LZMA_SDK}/LzmaDec.c)
  message(FATAL_ERROR "The LZMA SDK sources are missing (${VANTREL_LZMA_SDK}); install lzma-dev")
endif()
add_library(vantrel_lzma_dec STATIC ${VANTREL_LZMA_SDK}/LzmaDec.c)
target_include_directories(vantrel_lzma_dec SYSTEM PUBLIC ${VANTREL_LZMA_SDK})
add_library(vantrel_lzma_enc STATIC EXCLUDE_FROM_ALL ${VANTREL_LZMA_SDK}/LzmaEnc.c ${VANTREL_LZMA_SDK}/LzFind.c)
target_include_directories(vantrel_lzma_enc SYSTEM PUBLIC ${VANTREL_LZMA_SDK})
target_compile_definitions(vantrel_lzma_enc PRIVATE _7ZIP_ST)
target_compile_options(vantrel_lzma_enc PRIVATE -w)

set(deps ${CMAKE_BINARY_DIR}/deps)
function(vantrel_dep_target name include)
  add_library(vantrel::${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(vantrel::${name} SYSTEM INTERFACE ${include})
  target_link_libraries(vantrel::${name} INTERFACE ${ARGN})
endfunction()

# The .orig tarballs come through the private deb-src route of vantrel_deb_source.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/vantrel_deb_source.cmake)
function(vantrel_dep_fetch packages)
  vantrel_deb_source_fetch("${packages}" ${deps})
endfunction()

function(vantrel_dep_source package out)
  file(GLOB tarball ${deps}/download/${package}_*.orig.tar.*)
  list(FILTER tarball EXCLUDE REGEX "\\.asc$")
  list(GET tarball 0 tarball)
  set(dir ${deps}/src/${package})
  file(REMOVE_RECURSE ${dir})
  file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${dir})
  file(GLOB top LIST_DIRECTORIES true ${dir}/*)
  list(GET top 0 top)
  set(${out} ${top} PARENT_SCOPE)
endfunction()


# Sources compiled with the project, kept unpacked in <build>/deps/kept: the LZMA SDK's
# 7z decoder from Debian's lzma (the version of lzma-dev, whose LZMA decoder it shares),
# and for a cross build minizip.
set(kept ${deps}/kept)
function(vantrel_dep_kept package out)
  file(GLOB top LIST_DIRECTORIES true ${kept}/${package}/*)
  if(NOT top)
    vantrel_dep_fetch("${package}")
    file(GLOB tarball ${deps}/download/${package}_*.orig.tar.*)
    list(FILTER tarball EXCLUDE REGEX "\\.asc$")
    list(GET tarball 0 tarball)
    file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${kept}/${package})
    file(GLOB top LIST_DIRECTORIES true ${kept}/${package}/*)
  endif()
  list(GET top 0 top)
  set(${out} ${top} PARENT_SCOPE)
endfunction()
vantrel_dep_kept(lzma lzma_src)
set(sdk ${lzma_src}/C)
add_library(vantrel_7z_dec STATIC ${sdk}/7zIn.c ${sdk}/7zDec.c ${sdk}/7zBuf.c ${sdk}/7zCrc.c
  ${sdk}/7zCrcOpt.c ${sdk}/7zStream.c ${sdk}/7zFile.c ${sdk}/Lzma2Dec.c ${sdk}/Bcj2.c ${sdk}/Bra.c
  ${sdk}/Bra86.c ${sdk}/BraIA64.c ${sdk}/CpuArch.c)
# Its own headers first; the LZMA decoder is lzma-dev's, the same version.
target_include_directories(vantrel_7z_dec SYSTEM BEFORE PUBLIC ${sdk})
target_link_libraries(vantrel_7z_dec PUBLIC vantrel_lzma_dec)
# The SDK reads its little-endian fields with unaligned loads on x86, as it means to.
target_compile_options(vantrel_7z_dec PRIVATE -w $<$<BOOL:${VANTREL_SANITIZE}>:-fno-sanitize=alignment>)

if(NOT CMAKE_CROSSCOMPILING)
  find_path(VANTREL_TREMOR_INCLUDE tremor/ivorbisfile.h)
  find_path(VANTREL_FLAC_INCLUDE FLAC/stream_decoder.h)
  find_path(VANTREL_ZSTD_INCLUDE zstd.h)
  find_library(VANTREL_OGG_LIB ogg)
  find_library(VANTREL_TREMOR_LIB vorbisidec)
  find_library(VANTREL_FLAC_LIB FLAC)
  find_library(VANTREL_ZSTD_LIB zstd)
  foreach(v VANTREL_TREMOR_INCLUDE VANTREL_FLAC_INCLUDE VANTREL_ZSTD_INCLUDE VANTREL_OGG_LIB
            VANTREL_TREMOR_LIB VANTREL_FLAC_LIB VANTREL_ZSTD_LIB)
    if(NOT ${v})
      message(FATAL_ERROR "${v} not found: run scripts/install-deps.sh (libvorbisidec-dev, libflac-dev, libzstd-dev)")
    endif()
  endforeach()
  vantrel_dep_target(ogg ${VANTREL_TREMOR_INCLUDE} ${VANTREL_OGG_LIB})
  vantrel_dep_target(tremor ${VANTREL_TREMOR_INCLUDE} ${VANTREL_TREMOR_LIB} vantrel::ogg)
  vantrel_dep_target(flac ${VANTREL_FLAC_INCLUDE} ${VANTREL_FLAC_LIB})
  vantrel_dep_target(zstd ${VANTREL_ZSTD_INCLUDE} ${VANTREL_ZSTD_LIB})
  find_path(VANTREL_MINIZIP_INCLUDE minizip/unzip.h)
  find_library(VANTREL_MINIZIP_LIB minizip)
  if(NOT VANTREL_MINIZIP_INCLUDE OR NOT VANTREL_MINIZIP_LIB)
    message(FATAL_ERROR "minizip not found: run scripts/install-deps.sh (libminizip-dev)")
  endif()
  vantrel_dep_target(minizip ${VANTREL_MINIZIP_INCLUDE} ${VANTREL_MINIZIP_LIB} ZLIB::ZLIB)
  find_path(VANTREL_MPG123_INCLUDE mpg123.h)
  find_library(VANTREL_MPG123_LIB mpg123)
  if(NOT VANTREL_MPG123_INCLUDE OR NOT VANTREL_MPG123_LIB)
    message(FATAL_ERROR "libmpg123 not found: run scripts/install-deps.sh (libmpg123-dev)")
  endif()
  vantrel_dep_target(mpg123 ${VANTREL_MPG123_INCLUDE} ${VANTREL_MPG123_LIB})
  return()
endif()

# --- Cross build -------------------------------------------------------------------
set(prefix ${deps}/install)
set(stamp ${prefix}/built-1)
set(packages libogg libvorbisidec flac libzstd)

function(vantrel_dep_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
endfunction()

if(NOT EXISTS ${stamp})
  string(TIMESTAMP began "%s")
  vantrel_dep_fetch("${packages}")
  vantrel_dep_source(libogg ogg_src)
  vantrel_dep_source(libvorbisidec tremor_src)
  vantrel_dep_source(libzstd zstd_src)
  vantrel_dep_source(flac flac_src)
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    set(cores $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  endif()
  set(toolchain -G Ninja -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_INSTALL_PREFIX=${prefix})
  message(STATUS "Building libogg, Tremor and zstd for ${CMAKE_SYSTEM_PROCESSOR}")
  vantrel_dep_run("Configuring libogg, Tremor and zstd" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/deps
    -B ${deps}/build/decoders ${toolchain} -DOGG_SOURCE=${ogg_src} -DTREMOR_SOURCE=${tremor_src}
    -DZSTD_SOURCE=${zstd_src})
  vantrel_dep_run("Building libogg, Tremor and zstd" ${CMAKE_COMMAND} --build ${deps}/build/decoders
    --target install -j ${cores})
  message(STATUS "Building FLAC for ${CMAKE_SYSTEM_PROCESSOR}")
  vantrel_dep_run("Configuring FLAC" ${CMAKE_COMMAND} -S ${flac_src} -B ${deps}/build/flac ${toolchain}
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULES=OFF -DINSTALL_CMAKE_CONFIG_MODULE=OFF
    -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF)
  vantrel_dep_run("Building FLAC" ${CMAKE_COMMAND} --build ${deps}/build/flac --target install -j ${cores})
  file(REMOVE_RECURSE ${deps}/src ${deps}/build)
  string(TIMESTAMP ended "%s")
  math(EXPR seconds "${ended} - ${began}")
  message(STATUS "Decoders built for ${CMAKE_SYSTEM_PROCESSOR} in ${seconds} s")
  file(WRITE ${stamp} "")
endif()

# libmpg123, static, through the ports/cmake build of Debian's mpg123 sources.
set(mpg123_stamp ${prefix}/built-mpg123-1)
if(NOT EXISTS ${mpg123_stamp})
  vantrel_dep_fetch(mpg123)
  vantrel_dep_source(mpg123 mpg123_src)
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    set(cores $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  endif()
  message(STATUS "Building libmpg123 for ${CMAKE_SYSTEM_PROCESSOR}")
  vantrel_dep_run("Configuring libmpg123" ${CMAKE_COMMAND} -S ${mpg123_src}/ports/cmake -B ${deps}/build/mpg123
    -G Ninja -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${prefix} -DBUILD_SHARED_LIBS=OFF -DBUILD_LIBOUT123=OFF -DBUILD_PROGRAMS=OFF)
  vantrel_dep_run("Building libmpg123" ${CMAKE_COMMAND} --build ${deps}/build/mpg123 --target install -j ${cores})
  file(REMOVE_RECURSE ${deps}/src ${deps}/build)
  file(WRITE ${mpg123_stamp} "")
endif()

vantrel_dep_target(ogg ${prefix}/include ${prefix}/lib/libogg.a)
vantrel_dep_target(tremor ${prefix}/include ${prefix}/lib/libvorbisidec.a vantrel::ogg)
vantrel_dep_target(flac ${prefix}/include ${prefix}/lib/libFLAC.a)
target_compile_definitions(vantrel::flac INTERFACE FLAC__NO_DLL)
vantrel_dep_target(zstd ${prefix}/include ${prefix}/lib/libzstd.a)
vantrel_dep_target(mpg123 ${prefix}/include ${prefix}/lib/libmpg123.a shlwapi)
target_compile_definitions(vantrel::mpg123 INTERFACE MPG123_STATIC)
# minizip's reader and writer (ioapi.c, unzip.c, zip.c compile as they are), kept unpacked
# like the 7z decoder; <minizip/unzip.h> as with Debian's libminizip-dev.
vantrel_dep_kept(minizip minizip_src)
add_library(vantrel_minizip STATIC ${minizip_src}/ioapi.c ${minizip_src}/unzip.c ${minizip_src}/zip.c)
target_include_directories(vantrel_minizip PRIVATE ${minizip_src})
target_link_libraries(vantrel_minizip PUBLIC ZLIB::ZLIB)
target_compile_options(vantrel_minizip PRIVATE -w)
vantrel_dep_target(minizip ${kept}/minizip vantrel_minizip)
