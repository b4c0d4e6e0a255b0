# The Windows program, cross-built with MinGW-w64 (cmake/mingw-w64-x86_64.cmake, the `windows`
# preset): the engine with its Win32 platform layer and winmm's output, and the native window
# of src/win32. No Qt, no SDL, no modules: one statically linked .exe.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

add_subdirectory(src/platform)
add_subdirectory(src/library)
add_subdirectory(src/playlist)
add_subdirectory(src/playback)
add_subdirectory(src/texts)
# The window (TForm1, its resources and the program's main) makes the target orvane-player.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src/win32/CMakeLists.txt)
  add_subdirectory(src/win32)
endif()

if(ORVANE_BUILD_TESTS)
  enable_testing()
  # GoogleTest from Debian's sources (package googletest), built with the cross compiler.
  set(ORVANE_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ORVANE_GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # (It names its targets GTest::gtest and GTest::gtest_main, as the installed package does.)
  # Each test runs under Wine in this build's own Wine prefix (scripts/wine-run.sh).
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/scripts/wine-run.sh
                                    ${CMAKE_BINARY_DIR}/wine-prefix)
  add_subdirectory(tests)
endif()

# `make windows`: the .exe, the licence and the README for Windows users, zipped.
if(TARGET orvane-player)
  set(ORVANE_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/orvane-player-${PROJECT_VERSION}-windows-x64.zip)
  set(ORVANE_WINDOWS_STAGE ${CMAKE_BINARY_DIR}/zip/orvane-player)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/zip)
  add_custom_command(
    OUTPUT ${ORVANE_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ORVANE_WINDOWS_STAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANE_WINDOWS_STAGE}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:orvane-player> ${ORVANE_WINDOWS_STAGE}/
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/data/copyright
            ${ORVANE_WINDOWS_STAGE}/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/data/windows/README.txt
            ${ORVANE_WINDOWS_STAGE}/README.txt
    COMMAND ${CMAKE_COMMAND} -E rm -f ${ORVANE_WINDOWS_ZIP}
    # The texts get Windows' line ends (-l), the program stays as it is.
    COMMAND zip -q -X ${ORVANE_WINDOWS_ZIP} orvane-player/orvane-player.exe
    COMMAND zip -q -X -l ${ORVANE_WINDOWS_ZIP} orvane-player/LICENSE.txt orvane-player/README.txt
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/zip
    DEPENDS orvane-player ${CMAKE_CURRENT_SOURCE_DIR}/data/copyright
            ${CMAKE_CURRENT_SOURCE_DIR}/data/windows/README.txt
    COMMENT "Zipping the Windows program")
  add_custom_target(windows_zip ALL DEPENDS ${ORVANE_WINDOWS_ZIP})
endif()
