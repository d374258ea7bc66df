# The sample video (build/sample/markers.avi and markers.tif), made by every build.
add_library(talmora_sample_scene STATIC ${CMAKE_CURRENT_LIST_DIR}/sample_scene.cpp)
target_link_libraries(talmora_sample_scene PUBLIC talmora_marker_render)

add_executable(make_sample_video ${CMAKE_CURRENT_LIST_DIR}/make_sample_video.cpp)
target_link_libraries(make_sample_video PRIVATE talmora_sample_scene talmora_imaging)

set(TALMORA_SAMPLE_DIR ${CMAKE_BINARY_DIR}/sample)
add_custom_command(
  OUTPUT ${TALMORA_SAMPLE_DIR}/markers.avi ${TALMORA_SAMPLE_DIR}/markers.tif
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TALMORA_SAMPLE_DIR}
  COMMAND make_sample_video ${TALMORA_SAMPLE_DIR}/markers.avi ${TALMORA_SAMPLE_DIR}/markers.tif
  DEPENDS make_sample_video
  COMMENT "Making the sample video in ${TALMORA_SAMPLE_DIR}")
add_custom_target(sample_video ALL
                  DEPENDS ${TALMORA_SAMPLE_DIR}/markers.avi ${TALMORA_SAMPLE_DIR}/markers.tif)
