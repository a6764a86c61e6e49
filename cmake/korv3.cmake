# korv3_collect_sources(<out> <out_sdl> <root>)
# Every .cpp below <root> except test/ folders; files named *Sdl.cpp (but *NoSdl.cpp) go to
# <out_sdl> (the SDL2 backends, built only when SDL2 is there).
function(korv3_collect_sources out out_sdl root)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${root}/*.cpp" "${root}/*.c")
  list(FILTER all EXCLUDE REGEX "/test/")
  set(sdl ${all})
  list(FILTER sdl INCLUDE REGEX "Sdl\\.cpp$")
  # *NoSdl.cpp are the fallbacks built in every configuration (empty when SDL2 is there).
  list(FILTER sdl EXCLUDE REGEX "NoSdl\\.cpp$")
  if(sdl)
    list(REMOVE_ITEM all ${sdl})
  endif()
  set(${out} ${all} PARENT_SCOPE)
  set(${out_sdl} ${sdl} PARENT_SCOPE)
endfunction()
