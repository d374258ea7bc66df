# talmora_fuzz_seeds <folder>: small valid files of every format, the fuzz targets' seeds.
add_executable(talmora_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds.cpp)
target_link_libraries(talmora_fuzz_seeds PRIVATE talmora_imaging)
