# The Windows build's tests: the engine's and the platform layer's suites that need nothing of
# Linux, the Win32 platform layer's own, and winmm's sound, each cross-built and run under Wine
# (CMAKE_CROSSCOMPILING_EMULATOR, cmake/windows.cmake).
add_library(orvane_test_support STATIC support/temp_dir_win32.cpp support/folder_contents.cpp
            support/library_fixture_win32.cpp
            support/unprivileged_win32.cpp support/identified_tracks.cpp)
target_include_directories(orvane_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${ORVANE_SRC_DIR})
target_link_libraries(orvane_test_support PUBLIC GTest::gtest)

# A program that Wine ends from another thread (a crash inside a system DLL, say) may still
# exit with 0: a suite passes only when GoogleTest said so at its end, and failed tests fail it.
set(ORVANE_GTEST_VERDICT PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
                         FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")

# The Wine prefix is made once, before any test starts a program in it: made while the tests'
# programs start side by side, Wine's first-run set-up held them up for many seconds.
add_test(NAME windows.wine_prefix
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix cmd.exe /c
                 exit 0)
set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)

# orvane_windows_tests(<name> [SKIP <gtest pattern>] <sources>...): one program, one test, run
# under Wine. SKIP leaves out the cases that need what Windows has not (a child process of
# another user, a FIFO).
function(orvane_windows_tests name)
  cmake_parse_arguments(ARG "" "SKIP" "" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE orvane_playback orvane_test_support)
  set(filter)
  if(ARG_SKIP)
    set(filter --gtest_filter=-${ARG_SKIP})
  endif()
  add_test(NAME windows.${name} COMMAND ${name} ${filter})
  set_tests_properties(windows.${name} PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine_prefix
                                                  ${ORVANE_GTEST_VERDICT})
endfunction()

# C.UTF-8 is a locale of the C library of Linux; Windows' C runtime has none of that name.
orvane_windows_tests(windows_platform_tests SKIP *C_UTF_8 locale_main.cpp platform/locale_text_test.cpp
                     platform/file_system_win32_test.cpp platform/atomic_write_win32_test.cpp)
# Left out: the locale C.UTF-8, FIFOs and a folder unreadable to a child of another user, and
# folders whose names differ in case alone (Windows finds one of them by either name).
orvane_windows_tests(windows_library_tests
                     SKIP *C_UTF_8:ScanLibrary.UnreadableGroupIsListedEmpty:ScanLibrary.ListsEachLayoutExactly:ScanLibrary.ReadsGroupsAndTracksInTheGamesNameOrder
                     locale_main.cpp library/library_scan_test.cpp
                     library/track_names_test.cpp)
# Left out: FIFOs, links (Wine makes none), names of bytes that are not UTF-8 (no Windows name is
# such), the locale C.UTF-8, and a list in a missing folder, which Windows names by its own code
# for a path not found ("Invalid filename").
orvane_windows_tests(windows_playlist_tests
                     SKIP *Fifo*:AddFailureTest.LinkOutOfTheMusicFolderIsInvalidFilename:*NamesDifferingInBytesThatAreNotText*:*C_UTF_8:ReadPlaylistFileTest.MissingFolderIsAFolderNotFound
                     playlist/playlist_test.cpp
                     playlist/playlist_file_test.cpp)
target_link_libraries(windows_playlist_tests PRIVATE GTest::gtest_main)
orvane_windows_tests(windows_playback_tests playback/time_display_test.cpp
                     playback/identified_tracks_test.cpp)
target_link_libraries(windows_playback_tests PRIVATE GTest::gtest_main)

# winmm's sound under Wine, recorded from a private PulseAudio server. The server comes from the
# Linux build's with_sound_server (make test builds that first); the test runs on the host, and
# the test program under Wine.
set(ORVANE_HOST_BUILD_DIR ${CMAKE_SOURCE_DIR}/build CACHE PATH
    "The Linux build whose test tools (with_sound_server) the Windows sound test uses")
add_executable(windows_sound_tests playback/winmm_sound_test.cpp)
target_link_libraries(windows_sound_tests PRIVATE orvane_playback orvane_test_support
                                                  GTest::gtest_main)
add_test(NAME windows.windows_sound_tests
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/playback/winmm_sound_test.sh
                 ${ORVANE_HOST_BUILD_DIR}/tests/playback/with_sound_server
                 ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix
                 $<TARGET_FILE:windows_sound_tests>)
set_tests_properties(windows.windows_sound_tests PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: "
                     TIMEOUT 300 FIXTURES_REQUIRED wine_prefix ${ORVANE_GTEST_VERDICT})

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/win32/CMakeLists.txt)
  # Its tests, too, want the fixture wine_prefix (FIXTURES_REQUIRED).
  add_subdirectory(win32)
endif()
