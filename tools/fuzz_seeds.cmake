# talmora_fuzz_seeds <folder>: the fuzz targets' seeds, small valid files of every format
# and the hand-made codec variants.
add_executable(talmora_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds.cpp)
target_link_libraries(talmora_fuzz_seeds PRIVATE talmora_imaging)
target_include_directories(talmora_fuzz_seeds PRIVATE ${CMAKE_SOURCE_DIR})
# The formats whose <name>_replaced/ pairs it writes, as "tiff,jpeg,png".
string(REPLACE ";" "," rereading "${TALMORA_REREADING_READERS}")
target_compile_definitions(talmora_fuzz_seeds PRIVATE REREADING_READERS="${rereading}")
