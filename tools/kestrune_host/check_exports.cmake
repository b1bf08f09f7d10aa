# cmake -DTOOL=nm|objdump -DLIBRARY=... -P check_exports.cmake : the library exports the 25
# retro_ and 13 vtrl_ entry points, undecorated, and nothing else: a missing, extra or
# decorated name fails.
cmake_minimum_required(VERSION 3.25)
set(expected
  retro_set_environment retro_set_video_refresh retro_set_audio_sample retro_set_audio_sample_batch
  retro_set_input_poll retro_set_input_state retro_api_version retro_get_system_info
  retro_get_system_av_info retro_set_controller_port_device retro_init retro_deinit retro_load_game
  retro_load_game_special retro_unload_game retro_run retro_reset retro_get_region
  retro_serialize_size retro_serialize retro_unserialize retro_get_memory_data retro_get_memory_size
  retro_cheat_reset retro_cheat_set
  vtrl_version vtrl_set_mute vtrl_set_pwm vtrl_set_levels vtrl_set_sound_log vtrl_memory
  vtrl_set_cpu_hook vtrl_dasm_sh2 vtrl_regs vtrl_vdp_reg vtrl_vdp_poke vtrl_pwm_state vtrl_sound_state)
list(LENGTH expected count)
if(NOT count EQUAL 38)
  message(FATAL_ERROR "the list holds ${count} names, not 38")
endif()

if(TOOL MATCHES "objdump")
  execute_process(COMMAND ${TOOL} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  # The name pointer table, up to the blank line after it: "[   3] retro_init".
  string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
  if(at LESS 0)
    set(table "")
  else()
    string(SUBSTRING "${dump}" ${at} -1 table)
    string(FIND "${table}" "\n\n" end)
    if(end GREATER 0)
      string(SUBSTRING "${table}" 0 ${end} table)
    endif()
  endif()
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\r\n]+" lines "${table}")
  set(names)
  foreach(line ${lines})
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${line}")
    string(STRIP "${name}" name)
    list(APPEND names "${name}")
  endforeach()
else()
  execute_process(COMMAND ${TOOL} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  string(REGEX MATCHALL "[0-9a-fA-F]+ [A-Za-z] [^\r\n]+" lines "${dump}")
  set(names)
  foreach(line ${lines})
    string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} cannot read ${LIBRARY}")
endif()

set(extra)
foreach(name ${names})
  if(NOT name IN_LIST expected)
    list(APPEND extra "${name}")
  endif()
endforeach()
set(missing)
foreach(name ${expected})
  if(NOT name IN_LIST names)
    list(APPEND missing ${name})
  endif()
endforeach()
list(LENGTH names found)
message(STATUS "${LIBRARY}: ${found} exports")
if(extra)
  message(FATAL_ERROR "${LIBRARY} exports names it must not (or decorated ones): ${extra}")
endif()
if(missing)
  message(FATAL_ERROR "${LIBRARY} lacks the entry points: ${missing}")
endif()
