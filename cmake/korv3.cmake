# korv3_collect_sources(<out> <out_sdl> <root>)
# Every .cpp below <root> except test/ folders; files named *Sdl.cpp go to <out_sdl>
# (the SDL2 backends, built only when SDL2 is there).
function(korv3_collect_sources out out_sdl root)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${root}/*.cpp" "${root}/*.c")
  list(FILTER all EXCLUDE REGEX "/test/")
  set(sdl ${all})
  list(FILTER sdl INCLUDE REGEX "Sdl\\.cpp$")
  list(FILTER all EXCLUDE REGEX "Sdl\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
  set(${out_sdl} ${sdl} PARENT_SCOPE)
endfunction()
