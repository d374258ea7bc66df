add_executable(bench_calibration ${CMAKE_CURRENT_LIST_DIR}/bench_calibration.cpp)
target_link_libraries(bench_calibration PRIVATE talmora_core benchmark::benchmark)
