# Drawing classes: canvas pixel rules, bitmaps, pictures, JPEG pictures.
add_executable(test_vcl_graphics
  ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphics_canvas_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphics_image_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphics_jpeg_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphics_extreme_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphics_copy_rows_test.cpp)
target_link_libraries(test_vcl_graphics PRIVATE framorix_vcl GTest::gtest)
gtest_discover_tests(test_vcl_graphics PROPERTIES DISCOVERY_TIMEOUT 60)
framorix_test_environment(test_vcl_graphics "${FRAMORIX_TEST_ENV}")
