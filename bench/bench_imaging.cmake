add_executable(bench_imaging ${CMAKE_CURRENT_LIST_DIR}/bench_imaging.cpp)
target_link_libraries(bench_imaging PRIVATE talmora_imaging benchmark::benchmark)
