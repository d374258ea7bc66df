add_executable(bench_chain ${CMAKE_CURRENT_LIST_DIR}/bench_chain.cpp)
target_link_libraries(bench_chain PRIVATE talmora_core talmora_marker_render benchmark::benchmark)
