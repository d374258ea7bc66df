# Synthetic marker frames for tests, benchmarks and sample videos; needs nothing of core/.
add_library(talmora_marker_render STATIC ${CMAKE_CURRENT_LIST_DIR}/marker_render.cpp)
target_include_directories(talmora_marker_render PUBLIC ${CMAKE_SOURCE_DIR})
