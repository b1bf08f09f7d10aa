# Assembles test programs into binaries in the build tree.
#
# vantrel_asm_m68k(OUT_VAR NAME name SOURCE file [OUTPUT_NAME file] [DEFS SYM=VAL...]
#                  [INCLUDES dir...] [DEPENDS file...])
#   68000 source through m68k-linux-gnu-as -m68000, ld (text at 0) and objcopy -O binary.
# vantrel_asm_z80(OUT_VAR NAME name SOURCE file [OUTPUT_NAME file] [DEFS SYM=VAL...]
#                 [INCLUDES dir...] [DEPENDS file...])
#   Z80 source through z80asm; DEFS become equates of a small wrapper that includes the source.
# vantrel_asm_sh2(OUT_VAR NAME name SOURCE file [OUTPUT_NAME file] [DEFS SYM=VAL...]
#                 [INCLUDES dir...] [DEPENDS file...])
#   Big-endian SH-2 source through sh-elf-as -big --isa=sh2, ld (text at 0) and objcopy -O binary.
#
# OUT_VAR receives the full path of the binary, placed in ${CMAKE_CURRENT_BINARY_DIR}/asm/.
# OUTPUT_NAME sets the file name (the extension decides how the core loader sees a game:
# .sms, .gg, .sg or anything else for the Mega Drive); the default is NAME.bin.
# VANTREL_ASM_M68K_FOUND, VANTREL_ASM_Z80_FOUND and VANTREL_ASM_SH2_FOUND say whether the
# tools exist.

find_program(VANTREL_M68K_AS m68k-linux-gnu-as)
find_program(VANTREL_M68K_LD m68k-linux-gnu-ld)
find_program(VANTREL_M68K_OBJCOPY m68k-linux-gnu-objcopy)
find_program(VANTREL_Z80ASM z80asm)
find_program(VANTREL_SH_AS sh-elf-as)
find_program(VANTREL_SH_LD sh-elf-ld)
find_program(VANTREL_SH_OBJCOPY sh-elf-objcopy)
find_program(VANTREL_SH_OBJDUMP sh-elf-objdump)

if(VANTREL_M68K_AS AND VANTREL_M68K_LD AND VANTREL_M68K_OBJCOPY)
  set(VANTREL_ASM_M68K_FOUND TRUE)
else()
  set(VANTREL_ASM_M68K_FOUND FALSE)
endif()
if(VANTREL_Z80ASM)
  set(VANTREL_ASM_Z80_FOUND TRUE)
else()
  set(VANTREL_ASM_Z80_FOUND FALSE)
endif()
if(VANTREL_SH_AS AND VANTREL_SH_LD AND VANTREL_SH_OBJCOPY)
  set(VANTREL_ASM_SH2_FOUND TRUE)
else()
  set(VANTREL_ASM_SH2_FOUND FALSE)
endif()

function(_vantrel_asm_common out_var)
  cmake_parse_arguments(A "" "NAME;SOURCE;OUTPUT_NAME" "DEFS;INCLUDES;DEPENDS" ${ARGN})
  if(NOT A_NAME OR NOT A_SOURCE)
    message(FATAL_ERROR "vantrel_asm: NAME and SOURCE are required")
  endif()
  get_filename_component(src "${A_SOURCE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(A_OUTPUT_NAME)
    set(file_name "${A_OUTPUT_NAME}")
  else()
    set(file_name "${A_NAME}.bin")
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/asm")
  file(MAKE_DIRECTORY "${dir}")
  set(_src "${src}" PARENT_SCOPE)
  set(_dir "${dir}" PARENT_SCOPE)
  set(_out "${dir}/${file_name}" PARENT_SCOPE)
  set(_name "${A_NAME}" PARENT_SCOPE)
  set(_defs "${A_DEFS}" PARENT_SCOPE)
  set(_depends "${A_DEPENDS}" PARENT_SCOPE)
  get_filename_component(src_dir "${src}" DIRECTORY)
  set(_includes "${src_dir}" ${A_INCLUDES} PARENT_SCOPE)
endfunction()

# GNU as, ld (text at 0) and objcopy -O binary for one program of _vantrel_asm_common.
# PREFIX names the tools (VANTREL_<PREFIX>_AS, _LD, _OBJCOPY).
function(_vantrel_asm_binutils out_var prefix cpu as_flags ld_flags)
  set(flags ${as_flags})
  foreach(d ${_defs})
    list(APPEND flags --defsym ${d})
  endforeach()
  foreach(i ${_includes})
    list(APPEND flags -I ${i})
  endforeach()
  set(obj "${_dir}/${_name}.o")
  set(elf "${_dir}/${_name}.elf")
  add_custom_command(OUTPUT "${_out}"
    COMMAND ${VANTREL_${prefix}_AS} ${flags} -o "${obj}" "${_src}"
    COMMAND ${VANTREL_${prefix}_LD} ${ld_flags} -nostdlib -N --no-warn-rwx-segments -Ttext=0 -e 0 -o "${elf}" "${obj}"
    COMMAND ${VANTREL_${prefix}_OBJCOPY} -O binary -j .text "${elf}" "${_out}"
    DEPENDS "${_src}" ${_depends}
    COMMENT "Assembling ${cpu} program ${_name}"
    VERBATIM)
  set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()

function(vantrel_asm_m68k out_var)
  if(NOT VANTREL_ASM_M68K_FOUND)
    message(FATAL_ERROR "vantrel_asm_m68k: m68k-linux-gnu binutils not found")
  endif()
  _vantrel_asm_common(${out_var} ${ARGN})
  _vantrel_asm_binutils(out M68K 68000 -m68000 "")
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

function(vantrel_asm_sh2 out_var)
  if(NOT VANTREL_ASM_SH2_FOUND)
    message(FATAL_ERROR "vantrel_asm_sh2: sh-elf binutils not found")
  endif()
  _vantrel_asm_common(${out_var} ${ARGN})
  _vantrel_asm_binutils(out SH SH-2 "-big;--isa=sh2" -EB)
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

function(vantrel_asm_z80 out_var)
  if(NOT VANTREL_ASM_Z80_FOUND)
    message(FATAL_ERROR "vantrel_asm_z80: z80asm not found")
  endif()
  _vantrel_asm_common(${out_var} ${ARGN})
  # z80asm has no command-line symbols: a wrapper defines them and includes the source.
  set(wrapper "${_dir}/${_name}.wrap.asm")
  set(text "")
  foreach(d ${_defs})
    string(REPLACE "=" ";" kv "${d}")
    list(GET kv 0 k)
    list(GET kv 1 v)
    string(APPEND text "${k}: equ ${v}\n")
  endforeach()
  string(APPEND text "\tinclude \"${_src}\"\n")
  file(CONFIGURE OUTPUT "${wrapper}" CONTENT "${text}" @ONLY)
  set(flags "")
  foreach(i ${_includes})
    list(APPEND flags -I ${i})
  endforeach()
  add_custom_command(OUTPUT "${_out}"
    COMMAND ${VANTREL_Z80ASM} ${flags} -o "${_out}" "${wrapper}"
    DEPENDS "${_src}" "${wrapper}" ${_depends}
    COMMENT "Assembling Z80 program ${_name}"
    VERBATIM)
  set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()
