# What the class library takes out of the program and into it: PNG pictures and picture files,
# the clipboard, settings files, pop-up menus and their shortcuts, the progress bar.
add_executable(test_vcl_files
  ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp)
target_link_libraries(test_vcl_files PRIVATE framorix_vcl GTest::gtest)
gtest_discover_tests(test_vcl_files PROPERTIES DISCOVERY_TIMEOUT 60)
framorix_test_environment(test_vcl_files "${FRAMORIX_TEST_ENV}")
