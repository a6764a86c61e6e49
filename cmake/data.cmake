# The sample data set of the run tree: the run directory's files (bin/) and data/.
add_custom_command(OUTPUT "${KORV3_RUN_DIR}/bin/korv3Msg.msg"
                   COMMAND ${CMAKE_COMMAND} -E make_directory "${KORV3_RUN_DIR}/bin"
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/data/korv3Msg.msg" "${KORV3_RUN_DIR}/bin/korv3Msg.msg"
                   DEPENDS "${CMAKE_SOURCE_DIR}/data/korv3Msg.msg")
add_custom_target(sample_data ALL DEPENDS "${KORV3_RUN_DIR}/bin/korv3Msg.msg")
