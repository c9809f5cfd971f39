# Drawing classes: canvas pixel rules, bitmaps, pictures, JPEG pictures.
# Built from the drawing sources and the base classes only, so these tests do not wait for the
# rest of the class library.
set(FRAMORIX_VCL_DIR ${FRAMORIX_ROOT}/platform/vcl)
add_library(framorix_vcl_graphics_test_lib STATIC
  ${FRAMORIX_VCL_DIR}/graphics.cpp
  ${FRAMORIX_VCL_DIR}/jpeg.cpp
  ${FRAMORIX_VCL_DIR}/classes.cpp)
target_include_directories(framorix_vcl_graphics_test_lib PUBLIC ${FRAMORIX_ROOT}/platform ${FRAMORIX_ROOT})
target_link_libraries(framorix_vcl_graphics_test_lib PUBLIC Qt6::Widgets JPEG::JPEG)
if(TARGET framorix_winapi)
  target_link_libraries(framorix_vcl_graphics_test_lib PUBLIC framorix_winapi)
endif()

add_executable(test_vcl_graphics
  ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphics_canvas_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphics_image_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphics_jpeg_test.cpp)
target_link_libraries(test_vcl_graphics PRIVATE framorix_vcl_graphics_test_lib GTest::gtest)
# The base classes refer to the layout reader, which these tests never reach.
target_link_options(test_vcl_graphics PRIVATE -Wl,--defsym=_ZNK12TLayoutValue5AsIntEv=0)
gtest_discover_tests(test_vcl_graphics PROPERTIES ENVIRONMENT "${FRAMORIX_TEST_ENV}" DISCOVERY_TIMEOUT 60)
