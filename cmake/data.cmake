# The sample data set of the run tree: the run directory's files (bin/) and data/. The message
# catalogue is sealed on its way (tools/msgSeal), so that a damaged copy is refused as such.
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/korv3Msg.msg"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin"
                   COMMAND msgSeal "${CMAKE_SOURCE_DIR}/data/korv3Msg.msg" "${KORV3_RUN_DIR}/bin/korv3Msg.msg"
                   DEPENDS msgSeal "${CMAKE_SOURCE_DIR}/data/korv3Msg.msg")
add_custom_target(sample_data ALL DEPENDS "${KORV3_RUN_DIR}/bin/korv3Msg.msg")

# Image archives made by tools/imgArchive, and the font file that names the font sheets.
set(KORV3_IMAGE_ARCHIVES "${KORV3_RUN_DIR}/data/common/fonts/rimage.qbd" "${KORV3_RUN_DIR}/data/common/textures/texture.qbd"
                         "${KORV3_RUN_DIR}/data/common/textures/rtexture.qbd"
                         "${KORV3_RUN_DIR}/data/common/textures/mechtexS.qbd" "${KORV3_RUN_DIR}/data/common/textures/rmechtex.qbd")
add_custom_command(OUTPUT ${KORV3_IMAGE_ARCHIVES}
                   COMMAND imgArchive sample "${KORV3_RUN_DIR}/data"
                   DEPENDS imgArchive)
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/data/common/qrdr/fonts.qrd"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/data/common/qrdr"
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/fonts.qrd" "${KORV3_RUN_DIR}/data/common/qrdr/fonts.qrd"
                   DEPENDS "${CMAKE_SOURCE_DIR}/data/fonts.qrd")
add_custom_target(sample_images ALL DEPENDS ${KORV3_IMAGE_ARCHIVES} "${KORV3_RUN_DIR}/data/common/qrdr/fonts.qrd")

# The game's rule files as loose reader files, and all reader files packed into the reader
# archive the game falls back on.
set(KORV3_RULE_FILES detail.qrd intensity.qrd dialog.qrd dlgMessage.qrd dlgFile.qrd dlgPause.qrd dlgVantryII.qrd dlgCredits.qrd dlgWin.qrd dlgSalvage.qrd dlgOptions.qrd dlgMultiplayer.qrd briefing.qrd hud.qrd
                     maps.qrd landmines.qrd)
set(KORV3_RULE_OUTPUTS "")
foreach(f ${KORV3_RULE_FILES})
  add_custom_command(OUTPUT "${KORV3_RUN_DIR}/data/common/qrdr/${f}"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/data/common/qrdr"
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/sample/${f}" "${KORV3_RUN_DIR}/data/common/qrdr/${f}"
                     DEPENDS "${CMAKE_SOURCE_DIR}/data/sample/${f}")
  list(APPEND KORV3_RULE_OUTPUTS "${KORV3_RUN_DIR}/data/common/qrdr/${f}")
endforeach()
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/data/common/qrdr/fmv.qrd"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/data/common/qrdr"
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/fmv.qrd" "${KORV3_RUN_DIR}/data/common/qrdr/fmv.qrd"
                   DEPENDS "${CMAKE_SOURCE_DIR}/data/fmv.qrd")
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/qbd/reader.qbd"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin/qbd"
                   COMMAND rdrArchive -D FRENCH_BUILD "${KORV3_RUN_DIR}/data/common/qrdr" "${KORV3_RUN_DIR}/bin/qbd/reader.qbd"
                   DEPENDS rdrArchive ${KORV3_RULE_OUTPUTS} "${KORV3_RUN_DIR}/data/common/qrdr/fonts.qrd"
                           "${KORV3_RUN_DIR}/data/common/qrdr/fmv.qrd")
add_custom_target(sample_rules ALL DEPENDS ${KORV3_RULE_OUTPUTS} "${KORV3_RUN_DIR}/bin/qbd/reader.qbd")

# The sample world, its textures and the node-tree library, made by tools/sampleData from the
# text sources in data/sample with the engine's own writers.
set(KORV3_SAMPLE_WORLD "${KORV3_RUN_DIR}/bin/qbd/world1.qbd" "${KORV3_RUN_DIR}/bin/qbd/mechlib.qbd"
                       "${KORV3_RUN_DIR}/data/common/textures/world.qbd"
                       "${KORV3_RUN_DIR}/bin/qbd/scripted.qbd" "${KORV3_RUN_DIR}/bin/qbd/interp.qbd")
add_custom_command(OUTPUT ${KORV3_SAMPLE_WORLD}
                   COMMAND sampleData "${CMAKE_SOURCE_DIR}/data/sample" "${KORV3_RUN_DIR}"
                   DEPENDS sampleData "${CMAKE_SOURCE_DIR}/data/sample/world.qrd" "${CMAKE_SOURCE_DIR}/data/sample/walker.qrd"
                           "${CMAKE_SOURCE_DIR}/data/sample/scene.gw" "${CMAKE_SOURCE_DIR}/data/sample/materials.gs")
add_custom_target(sample_world ALL DEPENDS ${KORV3_SAMPLE_WORLD})

# The sample effect table and animations: the table copied beside the reader files, the
# animations compiled by tools/animCompile into the run directory's qbd folder.
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/data/common/qrdr/effects.qrd"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/data/common/qrdr"
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/sample/effects.qrd" "${KORV3_RUN_DIR}/data/common/qrdr/effects.qrd"
                   DEPENDS "${CMAKE_SOURCE_DIR}/data/sample/effects.qrd")
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/qbd/anim.qbd"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin/qbd"
                   COMMAND animCompile "${CMAKE_SOURCE_DIR}/data/sample/anims.qrd" "${KORV3_RUN_DIR}/bin/qbd/anim.qbd"
                   DEPENDS animCompile "${CMAKE_SOURCE_DIR}/data/sample/anims.qrd")
add_custom_target(sample_animations ALL DEPENDS "${KORV3_RUN_DIR}/data/common/qrdr/effects.qrd" "${KORV3_RUN_DIR}/bin/qbd/anim.qbd")
# The sample sounds: two sound banks and a music track made by tools/soundData, and the sound
# configuration.
set(KORV3_SAMPLE_SOUNDS "${KORV3_RUN_DIR}/data/common/sounds/soundsH.qbd" "${KORV3_RUN_DIR}/data/common/sounds/soundsL.qbd")
add_custom_command(OUTPUT ${KORV3_SAMPLE_SOUNDS}
                   COMMAND soundData "${KORV3_RUN_DIR}/data"
                   DEPENDS soundData)
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/data/common/qrdr/sounds.qrd"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/data/common/qrdr"
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/sounds.qrd" "${KORV3_RUN_DIR}/data/common/qrdr/sounds.qrd"
                   DEPENDS "${CMAKE_SOURCE_DIR}/data/sounds.qrd")
add_custom_target(sample_sounds ALL DEPENDS ${KORV3_SAMPLE_SOUNDS} "${KORV3_RUN_DIR}/data/common/qrdr/sounds.qrd")
# The sample weapon types, beside the other reader files.
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/data/common/qrdr/weapons.qrd"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/data/common/qrdr"
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/sample/weapons.qrd" "${KORV3_RUN_DIR}/data/common/qrdr/weapons.qrd"
                   DEPENDS "${CMAKE_SOURCE_DIR}/data/sample/weapons.qrd")
# The sample terrain-feature configuration, beside it.
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/data/common/qrdr/declient.qrd"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/data/common/qrdr"
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/sample/declient.qrd" "${KORV3_RUN_DIR}/data/common/qrdr/declient.qrd"
                   DEPENDS "${CMAKE_SOURCE_DIR}/data/sample/declient.qrd")
add_custom_target(sample_weapons ALL DEPENDS "${KORV3_RUN_DIR}/data/common/qrdr/weapons.qrd"
                                             "${KORV3_RUN_DIR}/data/common/qrdr/declient.qrd")
# The menu's attract movie made by tools/movieData (an MPEG movie: with the movie libraries
# only), played by the scripts of fmv.qrd.
set(KORV3_SAMPLE_MOVIES "")
if(LIBAV_FOUND)
  set(KORV3_SAMPLE_MOVIES "${KORV3_RUN_DIR}/data/common/movies/attract.mpg")
  add_custom_command(OUTPUT ${KORV3_SAMPLE_MOVIES}
                     COMMAND movieData "${KORV3_RUN_DIR}/data"
                     DEPENDS movieData "${CMAKE_SOURCE_DIR}/tools/movieWrite.h")
endif()
# The cut-scenes and the campaign's closing movie, rendered by the engine in the sample worlds
# (tools/cutsceneData), once the worlds, their textures, the chassis and the sounds are made.
set(KORV3_SAMPLE_CUTSCENES "")
foreach(movie campaign c1m1 c1m2 c1m3 c1m4 c4win)
  list(APPEND KORV3_SAMPLE_CUTSCENES "${KORV3_RUN_DIR}/data/common/movies/${movie}.avi")
endforeach()
add_custom_command(OUTPUT ${KORV3_SAMPLE_CUTSCENES}
                   COMMAND cutsceneData "${KORV3_RUN_DIR}"
                   DEPENDS cutsceneData "${CMAKE_SOURCE_DIR}/tools/movieWrite.h" "${CMAKE_SOURCE_DIR}/tools/cutsceneStage.h"
                           "${CMAKE_SOURCE_DIR}/tools/cutsceneScenes.h" ${KORV3_SAMPLE_WORLD} ${KORV3_SAMPLE_SOUNDS})
add_custom_target(sample_movies ALL DEPENDS ${KORV3_SAMPLE_MOVIES} ${KORV3_SAMPLE_CUTSCENES})
# The sample mission kind "c1": its scene scripts in the run directory, its reader files in
# data/c1/qrdr (the instant-action battle's own in aipath/ia1).
set(KORV3_C1_FILES "bin/c1.gs" "bin/support/c1size.gw" "bin/support/c1kit.gs" "data/c1/qrdr/world.qrd" "data/c1/qrdr/objectives.qrd"
                   "data/c1/qrdr/player.qrd" "data/c1/qrdr/vehicle.qrd" "data/c1/qrdr/aiv.qrd" "data/c1/qrdr/aiTurrets.qrd"
                   "data/c1/qrdr/targets.qrd" "data/c1/qrdr/valves.qrd"
                   "data/c1/qrdr/aipath/net_01.qrd" "data/c1/qrdr/aipath/net_02.qrd" "data/c1/qrdr/aipath/net_05.qrd"
                   "data/c1/qrdr/aipath/waynet_1.qrd" "data/c1/qrdr/aipath/reg_inside_base.qrd"
                   "data/c1/qrdr/aipath/ia1/waynet_ia1.qrd")
set(KORV3_C1_OUTPUTS "")
foreach(f ${KORV3_C1_FILES})
  string(REGEX REPLACE "^(bin|data/c1)/" "" from "${f}")
  add_custom_command(OUTPUT "${KORV3_RUN_DIR}/${f}"
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/c1/${from}" "${KORV3_RUN_DIR}/${f}"
                     DEPENDS "${CMAKE_SOURCE_DIR}/data/c1/${from}")
  list(APPEND KORV3_C1_OUTPUTS "${KORV3_RUN_DIR}/${f}")
endforeach()
# Every sample world kind's animation file, compiled beside its reader archives: the kind's own
# animations (none for the snowfield), those of the pieces every world shares (the kit's) and
# the chassis' deaths, written by tools/deathData.
set(KORV3_DEATH_ANIMS "${CMAKE_BINARY_DIR}/generated/mechDeaths.qrd")
add_custom_command(OUTPUT "${KORV3_DEATH_ANIMS}"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
                   COMMAND deathData "${KORV3_DEATH_ANIMS}"
                   DEPENDS deathData "${CMAKE_SOURCE_DIR}/tools/deathSample.h" "${CMAKE_SOURCE_DIR}/tools/motionSample.h")
set(KORV3_KIT_ANIMS "${CMAKE_SOURCE_DIR}/data/c1/kitAnims.qrd" "${KORV3_DEATH_ANIMS}")
foreach(pair "c1=data/c1/anims.qrd" "t1=data/c1/anims.qrd" "c2=data/c2/anims.qrd" "c3=")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 kind)
  list(LENGTH pair n)
  set(own "")
  if(n GREATER 1)
    list(GET pair 1 own)
  endif()
  if(own)
    set(own "${CMAKE_SOURCE_DIR}/${own}")
  endif()
  add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/qbd/${kind}/anim.qbd"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin/qbd/${kind}"
                     COMMAND animCompile ${own} ${KORV3_KIT_ANIMS} "${KORV3_RUN_DIR}/bin/qbd/${kind}/anim.qbd"
                     DEPENDS animCompile ${own} ${KORV3_KIT_ANIMS})
  list(APPEND KORV3_C1_OUTPUTS "${KORV3_RUN_DIR}/bin/qbd/${kind}/anim.qbd")
endforeach()
# The instant-action battle's own reader files (data/c1/ia1), packed into the archive the
# battle opens before the world's files.
foreach(ia ia1)
  file(GLOB KORV3_C1_IA_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/data/c1/${ia}/*.qrd")
  add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/qbd/c1/reader${ia}.qbd"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin/qbd/c1"
                     COMMAND rdrArchive -D FRENCH_BUILD "${CMAKE_SOURCE_DIR}/data/c1/${ia}" "${KORV3_RUN_DIR}/bin/qbd/c1/reader${ia}.qbd"
                     DEPENDS rdrArchive ${KORV3_C1_IA_FILES})
  list(APPEND KORV3_C1_OUTPUTS "${KORV3_RUN_DIR}/bin/qbd/c1/reader${ia}.qbd")
endforeach()
# The campaign missions' own reader files (data/c1/m2 .. m4), packed the same way.
foreach(m m2 m3 m4)
  file(GLOB KORV3_C1_M_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/data/c1/${m}/*.qrd")
  add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/qbd/c1/reader${m}.qbd"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin/qbd/c1"
                     COMMAND rdrArchive -D FRENCH_BUILD "${CMAKE_SOURCE_DIR}/data/c1/${m}" "${KORV3_RUN_DIR}/bin/qbd/c1/reader${m}.qbd"
                     DEPENDS rdrArchive ${KORV3_C1_M_FILES})
  list(APPEND KORV3_C1_OUTPUTS "${KORV3_RUN_DIR}/bin/qbd/c1/reader${m}.qbd")
endforeach()
# Its ground, made by tools/terrainData.
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/support/c1ground.gs"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin/support"
                   COMMAND terrainData world1 c1_ground "${KORV3_RUN_DIR}/bin/support/c1ground.gs"
                   DEPENDS terrainData)
list(APPEND KORV3_C1_OUTPUTS "${KORV3_RUN_DIR}/bin/support/c1ground.gs")
# Its sky, made by tools/terrainData.
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/support/c1sky.gs"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin/support"
                   COMMAND terrainData sky world1 c1 "${KORV3_RUN_DIR}/bin/support/c1sky.gs"
                   DEPENDS terrainData)
list(APPEND KORV3_C1_OUTPUTS "${KORV3_RUN_DIR}/bin/support/c1sky.gs")
# Its base, woods, the tank's parts and the field base's tree, made by tools/propData.
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/support/c1base.gs" "${KORV3_RUN_DIR}/bin/support/c1tank.gs"
                          "${KORV3_RUN_DIR}/bin/support/c1mfb.gs"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin/support"
                   COMMAND propData base world1 "${KORV3_RUN_DIR}/bin/support/c1base.gs"
                   COMMAND propData tank "${KORV3_RUN_DIR}/bin/support/c1tank.gs"
                   COMMAND propData fieldbase "${KORV3_RUN_DIR}/bin/support/c1mfb.gs"
                   DEPENDS propData)
list(APPEND KORV3_C1_OUTPUTS "${KORV3_RUN_DIR}/bin/support/c1base.gs" "${KORV3_RUN_DIR}/bin/support/c1tank.gs"
     "${KORV3_RUN_DIR}/bin/support/c1mfb.gs")
# The light points of each sample world kind (the sun's flare, the beacons, the field base's
# lamps): a scene file its scene script reads first and a script that hangs them in the world,
# made by tools/lightData.
foreach(kind c1 c2 c3)
  add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/qbd/${kind}/lights.qbd" "${KORV3_RUN_DIR}/bin/support/${kind}lights.gs"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin/qbd/${kind}" "${KORV3_RUN_DIR}/bin/support"
                     COMMAND lightData ${kind} "${KORV3_RUN_DIR}/bin/qbd/${kind}/lights.qbd" "${KORV3_RUN_DIR}/bin/support/${kind}lights.gs"
                     DEPENDS lightData)
  list(APPEND KORV3_C1_OUTPUTS "${KORV3_RUN_DIR}/bin/qbd/${kind}/lights.qbd" "${KORV3_RUN_DIR}/bin/support/${kind}lights.gs")
endforeach()
# The training ground "t1": the valley of "c1" with lessons of its own. Its scene scripts and
# its world settings, objectives and vehicles are its own; the rest of its reader files and its
# animations are those of "c1", copied beside them (each lesson reads its waynet "waynet_<n>").
set(KORV3_T1_FILES "bin/t1.gs" "bin/support/t1size.gw" "data/t1/qrdr/world.qrd" "data/t1/qrdr/objectives.qrd"
                   "data/t1/qrdr/aiv.qrd")
foreach(f ${KORV3_T1_FILES})
  string(REGEX REPLACE "^(bin|data/t1)/" "" from "${f}")
  add_custom_command(OUTPUT "${KORV3_RUN_DIR}/${f}"
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/t1/${from}" "${KORV3_RUN_DIR}/${f}"
                     DEPENDS "${CMAKE_SOURCE_DIR}/data/t1/${from}")
  list(APPEND KORV3_C1_OUTPUTS "${KORV3_RUN_DIR}/${f}")
endforeach()
set(KORV3_T1_SHARED "player.qrd=player.qrd" "vehicle.qrd=vehicle.qrd" "aiTurrets.qrd=aiTurrets.qrd"
                    "targets.qrd=targets.qrd" "valves.qrd=valves.qrd" "aipath/net_01.qrd=aipath/net_01.qrd"
                    "aipath/net_05.qrd=aipath/net_05.qrd" "aipath/reg_inside_base.qrd=aipath/reg_inside_base.qrd"
                    "aipath/waynet_1.qrd=aipath/waynet_1.qrd" "aipath/waynet_1.qrd=aipath/waynet_2.qrd"
                    "aipath/waynet_1.qrd=aipath/waynet_3.qrd" "aipath/waynet_1.qrd=aipath/waynet_4.qrd")
foreach(pair ${KORV3_T1_SHARED})
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT "${KORV3_RUN_DIR}/data/t1/qrdr/${to}"
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/c1/qrdr/${from}" "${KORV3_RUN_DIR}/data/t1/qrdr/${to}"
                     DEPENDS "${CMAKE_SOURCE_DIR}/data/c1/qrdr/${from}")
  list(APPEND KORV3_C1_OUTPUTS "${KORV3_RUN_DIR}/data/t1/qrdr/${to}")
endforeach()
# The sample world kinds "c2" (the lake basin at dusk) and "c3" (the snowfield): each its own
# scene, land, sky, outposts, world settings, objectives and network spawn points; the player's
# and the vehicles' settings, the valves, the order nets and the instant-action battle's starts
# and waypoints are those of "c1", copied beside them.
foreach(kind c2 c3)
  foreach(f "bin/${kind}.gs" "bin/support/${kind}size.gw" "data/${kind}/qrdr/world.qrd" "data/${kind}/qrdr/objectives.qrd"
            "data/${kind}/qrdr/aiv.qrd")
    string(REGEX REPLACE "^(bin|data/${kind})/" "" from "${f}")
    add_custom_command(OUTPUT "${KORV3_RUN_DIR}/${f}"
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/${kind}/${from}" "${KORV3_RUN_DIR}/${f}"
                       DEPENDS "${CMAKE_SOURCE_DIR}/data/${kind}/${from}")
    list(APPEND KORV3_C1_OUTPUTS "${KORV3_RUN_DIR}/${f}")
  endforeach()
  foreach(from player.qrd vehicle.qrd valves.qrd aipath/net_01.qrd aipath/net_02.qrd aipath/ia1/waynet_ia1.qrd)
    add_custom_command(OUTPUT "${KORV3_RUN_DIR}/data/${kind}/qrdr/${from}"
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/c1/qrdr/${from}" "${KORV3_RUN_DIR}/data/${kind}/qrdr/${from}"
                       DEPENDS "${CMAKE_SOURCE_DIR}/data/c1/qrdr/${from}")
    list(APPEND KORV3_C1_OUTPUTS "${KORV3_RUN_DIR}/data/${kind}/qrdr/${from}")
  endforeach()
  add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/qbd/${kind}/readeria1.qbd"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin/qbd/${kind}"
                     COMMAND rdrArchive -D FRENCH_BUILD "${CMAKE_SOURCE_DIR}/data/c1/ia1" "${KORV3_RUN_DIR}/bin/qbd/${kind}/readeria1.qbd"
                     DEPENDS rdrArchive ${KORV3_C1_IA_FILES})
  add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/support/${kind}ground.gs" "${KORV3_RUN_DIR}/bin/support/${kind}sky.gs"
                            "${KORV3_RUN_DIR}/bin/support/${kind}land.gs"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin/support"
                     COMMAND terrainData world1 ${kind}_ground "${KORV3_RUN_DIR}/bin/support/${kind}ground.gs" ${kind}
                     COMMAND terrainData sky world1 ${kind} "${KORV3_RUN_DIR}/bin/support/${kind}sky.gs"
                     COMMAND propData land world1 ${kind} "${KORV3_RUN_DIR}/bin/support/${kind}land.gs"
                     DEPENDS terrainData propData)
  list(APPEND KORV3_C1_OUTPUTS "${KORV3_RUN_DIR}/bin/qbd/${kind}/readeria1.qbd" "${KORV3_RUN_DIR}/bin/support/${kind}ground.gs"
       "${KORV3_RUN_DIR}/bin/support/${kind}sky.gs" "${KORV3_RUN_DIR}/bin/support/${kind}land.gs")
endforeach()
add_custom_target(sample_mission ALL DEPENDS ${KORV3_C1_OUTPUTS})
# The mission kind "lab": the world the customisation lab loads when no world runs, with the
# floor and the light of its 3-D preview; its scene scripts go into the run directory.
set(KORV3_LAB_OUTPUTS "")
foreach(f "lab.gs" "support/labsize.gw")
  add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/${f}"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin/support"
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/lab/${f}" "${KORV3_RUN_DIR}/bin/${f}"
                     DEPENDS "${CMAKE_SOURCE_DIR}/data/lab/${f}")
  list(APPEND KORV3_LAB_OUTPUTS "${KORV3_RUN_DIR}/bin/${f}")
endforeach()
add_custom_target(sample_lab ALL DEPENDS ${KORV3_LAB_OUTPUTS})
add_dependencies(sample_mission sample_lab)

# The sample chassis: their definition files beside the reader files, and their motions, made
# by tools/motionData as text .qan files and as entries of the motion archive.
set(KORV3_SAMPLE_CHASSIS_OUTPUTS "")
foreach(chassis threnn quenlet grondar dellor)
  add_custom_command(OUTPUT "${KORV3_RUN_DIR}/data/common/qrdr/mechs/dfn_${chassis}.qrd"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/data/common/qrdr/mechs"
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/sample/dfn_${chassis}.qrd" "${KORV3_RUN_DIR}/data/common/qrdr/mechs/dfn_${chassis}.qrd"
                     DEPENDS "${CMAKE_SOURCE_DIR}/data/sample/dfn_${chassis}.qrd")
  list(APPEND KORV3_SAMPLE_CHASSIS_OUTPUTS "${KORV3_RUN_DIR}/data/common/qrdr/mechs/dfn_${chassis}.qrd")
endforeach()
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/qbd/motion.qbd"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin/qbd"
                   COMMAND motionData "${KORV3_RUN_DIR}/data/common/mechs/animations" "${KORV3_RUN_DIR}/bin/qbd/motion.qbd"
                   DEPENDS motionData "${CMAKE_SOURCE_DIR}/tools/motionSample.h")
add_custom_target(sample_mechs ALL DEPENDS ${KORV3_SAMPLE_CHASSIS_OUTPUTS} "${KORV3_RUN_DIR}/bin/qbd/motion.qbd")
# The cut-scenes load the mission worlds and the chassis.
add_dependencies(sample_movies sample_rules sample_images sample_world sample_sounds sample_mission sample_mechs)

# The force-feedback effect project, written by tools/forceData beside the reader files.
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/data/common/qrdr/force_eff.ifr"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/data/common/qrdr"
                   COMMAND forceData "${KORV3_RUN_DIR}/data/common/qrdr/force_eff.ifr"
                   DEPENDS forceData)
add_custom_target(sample_force ALL DEPENDS "${KORV3_RUN_DIR}/data/common/qrdr/force_eff.ifr")
