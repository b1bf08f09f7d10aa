# Sourced by the RetroArch checks. retroarch_run CORE CONTENT WORK FRAMES : Debian's
# RetroArch runs CORE on CONTENT for FRAMES frames under an Xvfb of its own, with its own
# configuration and home folder in WORK (null audio and menu, SDL2 video, the screenshot
# taken from the core's frame into WORK/last.png, the log in WORK/retroarch.log). Returns 0
# when RetroArch exited 0 and left the screenshot; else it says why and returns 1.
retroarch_run() {
  local core="$1" content="$2" work="$3" frames="$4"
  mkdir -p "$work/home" "$work/saves" "$work/states" "$work/system" "$work/shots" || return 1
  cat >"$work/retroarch.cfg" <<CFG
audio_driver = "null"
menu_driver = "null"
video_driver = "sdl2"
video_gpu_screenshot = "false"
video_fullscreen = "false"
video_vsync = "false"
pause_nonactive = "false"
config_save_on_exit = "false"
savefile_directory = "$work/saves"
savestate_directory = "$work/states"
system_directory = "$work/system"
screenshot_directory = "$work/shots"
log_to_file = "false"
CFG
  local n=$(( 500 + RANDOM % 400 ))
  Xvfb ":$n" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  sleep 1
  local shot="$work/last.png"
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" DISPLAY=":$n" SDL_AUDIODRIVER=dummy \
    timeout 120 retroarch --verbose --config="$work/retroarch.cfg" -L "$core" "$content" \
    --max-frames="$frames" --max-frames-ss --max-frames-ss-path="$shot" >"$work/retroarch.log" 2>&1
  local rc=$?
  kill "$xvfb" 2>/dev/null
  if [ "$rc" -ne 0 ]; then
    tail -30 "$work/retroarch.log"
    echo "retroarch exited with $rc"
    return 1
  fi
  if [ ! -s "$shot" ]; then
    tail -30 "$work/retroarch.log"
    echo "no screenshot at $shot"
    return 1
  fi
  return 0
}
