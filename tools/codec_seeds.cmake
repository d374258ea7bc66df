# talmora_codec_seeds <folder>: the hand-made codec variants as fuzz seeds.
add_executable(talmora_codec_seeds ${CMAKE_CURRENT_LIST_DIR}/codec_seeds.cpp)
target_link_libraries(talmora_codec_seeds PRIVATE talmora_imaging)
target_include_directories(talmora_codec_seeds PRIVATE ${CMAKE_SOURCE_DIR})
